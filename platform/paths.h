// Folders of the program: its own folder and the private temporary folder.
#pragma once

#include <string>

namespace paths {

// The private per-user temporary folder, ending in "/": $XDG_RUNTIME_DIR/cantolux/
// or <system temp>/cantolux-<uid>/, mode 0700. A folder that is a symlink or
// belongs to someone else is refused and a fresh private one made instead.
// Empty when no folder can be had.
std::string pasta_temporaria();

// The user's private cache folder on disk ($XDG_CACHE_HOME/cantolux/ or
// ~/.cache/cantolux/), ending in "/"; empty when there is none.
std::string cacheFolder();

// The folder of the running program file, ending in "/".
std::string programFolder();
// The running program file.
std::string programFile();
// Makes programFolder() answer `folder` (ending in "/"); empty: the real one.
// Tests use it to give the program a folder of its own.
void setProgramFolder(const std::string& folder);

// The user's configuration folder for Cantolux ($XDG_CONFIG_HOME/cantolux/
// or ~/.config/cantolux/), ending in "/"; empty when there is none.
std::string configFolder();
// Where the program's data (idiomas/, help) lies: beside the program when it
// has its "idiomas" there, else the install's share/cantolux/ folder.
std::string dataFolder();
// The options file: beside the program where that folder can be written,
// else in the user's configuration folder.
std::string optionsFile();

} // namespace paths
