// The online settings as the user's settings file keeps them (group
// [Online] of ~/.config/Cantolux.conf, which the program writes through its
// settings class): read here without Qt, for the command-line tool.
#pragma once

#include <string>

namespace online {

// The keys, in the form the settings class uses ("group/key").
constexpr const char* kServerKey = "Online/server";
constexpr const char* kDisabledKey = "Online/disabled";

struct OnlineSettings {
    std::string server;    // the default server when none is set
    bool disabled = false; // every online function is off
};

// $XDG_CONFIG_HOME/Cantolux.conf, else ~/.config/Cantolux.conf.
std::string settingsFile();
OnlineSettings readOnlineSettings();

} // namespace online
