// The online lyrics' settings: the server's address and the switch that
// turns every online function off, kept in the user's settings.
#pragma once

#include "i18n/traducoes.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class OnlineSettingsWindow : public QDialog {
    Q_OBJECT
  public:
    explicit OnlineSettingsWindow(const i18n::Translations& texts, QWidget* parent = nullptr);

    QCheckBox* disabledBox;
    QLineEdit* serverEdit;
    QPushButton *okButton, *cancelButton;

    // Keeps what the window shows; an address that is none is said and not
    // kept (false).
    bool keep();

  private:
    const i18n::Translations& m_texts;
};
