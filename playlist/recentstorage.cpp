/*
 * Connects the recent-files list to the user settings, through a short-lived UserSettings object
 * in each call.
 */
#include "playlist/recentstorage.h"

#include "platform/settings.h"

std::vector<std::string> SettingsRecentStorage::load() {
    return UserSettings().recentFiles(playlist::RecentFiles::kMaxEntries);
}

void SettingsRecentStorage::save(const std::vector<std::string>& entries) {
    UserSettings().setRecentFiles(entries);
}
