// The tag window: the ID3v1 fields of the loaded track, read-only.
#pragma once

#include "id3/trackfields.h"
#include "ui/fitlabel.h"
#include "ui/imagebutton.h"
#include "ui/skinnedwindow.h"

#include <QLineEdit>
#include <QMenu>

class TImageButton;

class Tform_tag : public TSkinnedWindow {
    Q_OBJECT
  public:
    explicit Tform_tag(QWidget* parent = nullptr);

    QLabel* a_01;
    TImageButton* buton_close;
    TFitLabel *b_artista, *b_titulo, *b_ano, *b_album, *b_genero, *b_comentario;
    QLineEdit *artista, *titulo, *ano, *album, *genero, *comentario;

    // The loaded track's fields.
    void setFields(const id3::TrackFields& fields);
    void setCursors(const QCursor& arrow, const QCursor& hand);
    // The context menu of every field (copy, select all).
    void setFieldMenu(QMenu* menu);

  signals:
    void closed();              // by any means: the menu item unchecks
    void closedByCloseButton(); // then the main window docks its satellites

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    QPointer<QMenu> m_fieldMenu;
};
