// The lyrics editor window, docked to the right of the main window.
#pragma once

#include "ui/widgets.h"

#include <QPlainTextEdit>

class Tform_editor : public TSkinnedWindow {
    Q_OBJECT
  public:
    explicit Tform_editor(QWidget* parent = nullptr);

    QLabel* a_01;
    TImageButton* buton_close;
    QLabel* msg;
    QPlainTextEdit* editor_letra;
    QLabel* a_02;

  signals:
    void closed();

  protected:
    void closeEvent(QCloseEvent* e) override;
};
