/*
 * Starts from built-in defaults and lets non-empty values from the settings file replace them;
 * with no usable directory in the environment, the defaults come back without a file being read.
 */
#include "online/onlinesettings.h"

#include "online/lrclib.h"
#include "platform/profile.h"
#include "platform/textcodec.h"

#include <cstdlib>

namespace online {

std::string settingsFile() {
    // An unset, empty or relative value falls through to HOME.
    if (const char* set = std::getenv("XDG_CONFIG_HOME"); set && *set == '/')
        return std::string(set) + "/Cantolux.conf";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::string(home) + "/.config/Cantolux.conf";
    return {};
}

OnlineSettings readOnlineSettings() {
    OnlineSettings s;
    s.server = kDefaultServer;
    const std::string file = settingsFile();
    if (file.empty()) return s;
    const std::string server = profile::readString(file, "Online", "server", "");
    if (!server.empty()) s.server = server;
    s.disabled =
        text::equalsNoCase(profile::readString(file, "Online", "disabled", "false"), "true");
    return s;
}

} // namespace online
