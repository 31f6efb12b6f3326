// The About window: the product's name, its version information and links.
#pragma once

#include "i18n/traducoes.h"
#include "ui/gradientbutton.h"
#include "ui/imagebutton.h"
#include "ui/skinnedwindow.h"

#include <QLabel>

class DialogLayer;

// A link: a left click hands the caption to the desktop, an address with
// "@" as a mail; when the desktop cannot open it the link switches itself off.
class TLinkLabel : public QLabel {
    Q_OBJECT
  public:
    TLinkLabel(const QString& caption, QWidget* parent);
    bool jumps() const { return m_jumps; }

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    bool m_jumps = true;
};

// The product name in white with a sunken shadow.
class TShadowLabel : public QWidget {
    Q_OBJECT
  public:
    TShadowLabel(const QString& caption, QWidget* parent);
    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString m_caption;
};

class Tform_sobreplayer : public TSkinnedWindow {
    Q_OBJECT
  public:
    // Filled with the current texts each time it is made.
    Tform_sobreplayer(const i18n::Translations& texts, const QCursor& arrow, const QCursor& hand,
                      QWidget* parent = nullptr);

    QLabel* a_01;
    TImageButton* buton_close;
    TShadowLabel* programa_name;
    QLabel *a01, *a02, *a03, *a04;
    TLinkLabel *label_link, *label_email;
    TGradientButton* bt_fechar;

    enum Result { Cancel, Ok };
    // Shows the window modally until it closes.
    Result exec();

  private:
    Result m_result = Cancel;
};
