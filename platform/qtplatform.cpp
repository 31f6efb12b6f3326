/*
 * Picks the window platform from three environment variables and supplies the notice that explains
 * the choice.
 */
#include "platform/qtplatform.h"

namespace qtplatform {

namespace {
// An empty variable counts as unset.
bool set(const char* (*getenv)(const char*), const char* name) {
    const char* v = getenv(name);
    return v && *v;
}
} // namespace

std::optional<std::string> preferredPlatform(const char* (*getenv)(const char*)) {
    if (set(getenv, "QT_QPA_PLATFORM")) return std::nullopt; // the user's choice stands
    // Both are needed: without DISPLAY there is no X server for xcb to reach.
    if (set(getenv, "WAYLAND_DISPLAY") && set(getenv, "DISPLAY")) return "xcb";
    return std::nullopt;
}

std::string whyX11OnWayland() {
    return "cantolux: running through XWayland: on Wayland a program cannot place its "
           "windows, and the playlist, tag and editor windows dock beside the player "
           "(QT_QPA_PLATFORM=wayland runs it natively)";
}

} // namespace qtplatform
