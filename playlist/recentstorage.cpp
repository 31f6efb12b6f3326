#include "playlist/recentstorage.h"

#include <QSettings>

namespace {
constexpr const char* kGroup = "ListaMP3";
}

std::vector<std::string> SettingsRecentStorage::load() {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Cantolux");
    settings.beginGroup(kGroup);
    std::vector<std::string> entries;
    for (size_t i = 0; i < playlist::RecentFiles::kMaxEntries; ++i) {
        const QString value = settings.value(QString("H%1").arg(i)).toString();
        if (value.isEmpty()) break;
        entries.push_back(value.toStdString());
    }
    return entries;
}

void SettingsRecentStorage::save(const std::vector<std::string>& entries) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Cantolux");
    settings.remove(kGroup);
    settings.beginGroup(kGroup);
    for (size_t i = 0; i < entries.size(); ++i)
        settings.setValue(QString("H%1").arg(i), QString::fromStdString(entries[i]));
    settings.endGroup();
    settings.sync();
}
