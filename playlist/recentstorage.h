// Where the recent-files list is kept between runs: the user's settings of
// organisation "Cantolux" (on Linux ~/.config/Cantolux.conf), group
// "ListaMP3", values "H0", "H1", ...
#pragma once

#include "playlist/recentfiles.h"

class SettingsRecentStorage : public playlist::RecentStorage {
  public:
    std::vector<std::string> load() override;
    void save(const std::vector<std::string>& entries) override;
};
