/*
 * Shows the server address and the off switch of the online functions and stores them through
 * UserSettings. The constructor fills the widgets from the kept settings. OK calls keep(), which
 * tidies and checks the address before it writes anything, and the window closes only if that
 * succeeds; Cancel closes it without writing.
 */
#include "online/frm_onlinesettings.h"

#include "online/lrclib.h"
#include "platform/dialogs.h"
#include "platform/settings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

OnlineSettingsWindow::OnlineSettingsWindow(const i18n::Translations& texts, QWidget* parent)
    : QDialog(parent), m_texts(texts) {
    using E = i18n::Extra;
    auto text = [&](E key) { return QString::fromStdString(i18n::extraText(texts, key)); };
    setObjectName("OnlineSettingsWindow");
    QString title = text(E::OnlineSettings);
    if (title.endsWith("...")) title.chop(3);
    setWindowTitle(title.remove('&'));
    const UserSettings kept;
    disabledBox = new QCheckBox(text(E::OnlineDisable), this);
    disabledBox->setObjectName("disabledBox");
    disabledBox->setChecked(kept.onlineDisabled());
    // An empty setting means that no server was chosen, and the default one is shown in its place.
    const std::string server = kept.onlineServer();
    serverEdit = new QLineEdit(
        QString::fromStdString(server.empty() ? online::kDefaultServer : server), this);
    serverEdit->setObjectName("serverEdit");
    serverEdit->setPlaceholderText(online::kDefaultServer);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    cancelButton = new QPushButton(text(E::CancelOnline), this);
    okButton->setObjectName("okButton");
    cancelButton->setObjectName("cancelButton");
    okButton->setDefault(true);
    auto* form = new QFormLayout;
    form->addRow(disabledBox);
    form->addRow(text(E::ServerAddress), serverEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addLayout(buttons);
    resize(480, height());
    connect(okButton, &QPushButton::clicked, this, [this] {
        if (keep()) close();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] { close(); });
}

bool OnlineSettingsWindow::keep() {
    std::string server = serverEdit->text().trimmed().toStdString();
    // Slashes at the end are dropped, so "name//" is kept as "name". A text of nothing but slashes
    // becomes empty and falls back to the default below.
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    if (server.empty()) server = online::kDefaultServer;
    // Checked before either setting is written: a refused address leaves the switch unsaved too,
    // and the window stays open for a correction.
    if (!online::usableServer(server)) {
        dialogs().message(this,
                          QString::fromStdString(i18n::withFileName(
                              i18n::extraText(m_texts, i18n::Extra::BadServerAddress), server)),
                          false);
        return false;
    }
    UserSettings kept;
    kept.setOnlineServer(server);
    kept.setOnlineDisabled(disabledBox->isChecked());
    return true;
}
