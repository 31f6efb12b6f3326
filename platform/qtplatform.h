// Which of Qt's window-system platforms the program asks for.
#pragma once

#include <optional>
#include <string>

namespace qtplatform {

// On a Wayland desktop a program cannot place its own windows, and ours dock
// beside the player: when the user chose no platform (QT_QPA_PLATFORM unset)
// and the desktop also offers X (WAYLAND_DISPLAY and DISPLAY set), the X11
// platform ("xcb") is the one to ask for. Returns the platform to ask for,
// if any; `getenv` reads a variable (null when unset or empty).
std::optional<std::string> preferredPlatform(const char* (*getenv)(const char*));

// The one line told on stderr when the program asks for X11 on Wayland.
std::string whyX11OnWayland();

} // namespace qtplatform
