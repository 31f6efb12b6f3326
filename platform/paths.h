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

} // namespace paths
