/*
 * Maps typed getters and setters onto one QSettings object, with a default for each value that was
 * never stored. Single values use full "group/key" names, while the window state and the recent
 * files open a group and use short names inside it. Every beginGroup must meet its endGroup before
 * returning, or later keys would land inside that group.
 */
#include "platform/settings.h"

#include <algorithm>

UserSettings::UserSettings()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, "Cantolux") {}

int UserSettings::volume() const {
    // The file can be edited by hand: 250 reads as 100 and -5 as 0.
    return std::clamp(m_settings.value(kVolume, 100).toInt(), 0, 100);
}

void UserSettings::setVolume(int percent) {
    m_settings.setValue(kVolume, percent);
}

int64_t UserSettings::tapDelay() const {
    return m_settings.value(kTapDelay, 0).toLongLong();
}

void UserSettings::setTapDelay(int64_t ms) {
    // QVariant takes qlonglong, while int64_t may be a plain long.
    m_settings.setValue(kTapDelay, static_cast<qlonglong>(ms));
}

bool UserSettings::snapToVoice() const {
    return m_settings.value(kSnapToVoice, false).toBool();
}

void UserSettings::setSnapToVoice(bool on) {
    m_settings.setValue(kSnapToVoice, on);
}

QByteArray UserSettings::lyricsViewGeometry() const {
    return m_settings.value(kLyricsViewGeometry).toByteArray();
}

void UserSettings::setLyricsViewGeometry(const QByteArray& geometry) {
    m_settings.setValue(kLyricsViewGeometry, geometry);
}

std::string UserSettings::onlineServer() const {
    return m_settings.value(kOnlineServer).toString().toStdString();
}

void UserSettings::setOnlineServer(const std::string& address) {
    m_settings.setValue(kOnlineServer, QString::fromStdString(address));
}

bool UserSettings::onlineDisabled() const {
    return m_settings.value(kOnlineDisabled, false).toBool();
}

void UserSettings::setOnlineDisabled(bool off) {
    m_settings.setValue(kOnlineDisabled, off);
}

// Not const, since opening a group changes the QSettings object.
UserSettings::Windows UserSettings::windows() {
    m_settings.beginGroup(kWindowsGroup);
    Windows w;
    // A missing key would otherwise read as the point (0, 0), which is a real position.
    if (m_settings.contains(kWindowPosition))
        w.position = m_settings.value(kWindowPosition).toPoint();
    w.list = m_settings.value(kListShown).toBool();
    w.tag = m_settings.value(kTagShown).toBool();
    w.editor = m_settings.value(kEditorShown).toBool();
    m_settings.endGroup();
    return w;
}

void UserSettings::setWindows(const Windows& w) {
    m_settings.beginGroup(kWindowsGroup);
    // Without a position, the one stored earlier stays.
    if (w.position) m_settings.setValue(kWindowPosition, *w.position);
    m_settings.setValue(kListShown, w.list);
    m_settings.setValue(kTagShown, w.tag);
    m_settings.setValue(kEditorShown, w.editor);
    m_settings.endGroup();
}

std::vector<std::string> UserSettings::recentFiles(size_t max) {
    m_settings.beginGroup(kRecentGroup);
    std::vector<std::string> entries;
    for (size_t i = 0; i < max; ++i) {
        const QString value = m_settings.value(QString("H%1").arg(i)).toString();
        // The first gap ends the list: H0, H1 and H3 give two entries.
        if (value.isEmpty()) break;
        entries.push_back(value.toStdString());
    }
    m_settings.endGroup();
    return entries;
}

void UserSettings::setRecentFiles(const std::vector<std::string>& entries) {
    // Clears the old entries first: going from five files to two would otherwise leave H2 to H4
    // behind. It comes before beginGroup because names inside a group are relative to it.
    m_settings.remove(kRecentGroup);
    m_settings.beginGroup(kRecentGroup);
    for (size_t i = 0; i < entries.size(); ++i)
        m_settings.setValue(QString("H%1").arg(i), QString::fromStdString(entries[i]));
    m_settings.endGroup();
    m_settings.sync();
}
