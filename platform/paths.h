// Folders of the program: its own folder and the private temporary folder.
#pragma once

#include <string>
#include <vector>

namespace paths {

// The private per-user temporary folder, ending in "/": $XDG_RUNTIME_DIR/cantolux/
// or <system temp>/cantolux-<uid>/, mode 0700. A folder that is a symlink or
// belongs to someone else is refused; the same private folder is then found
// at every start: <cache folder>/temp/, else one <system temp>/cantolux-<uid>-XXXXXX
// of ours. Empty when no folder can be had.
std::string pasta_temporaria();

// The user's private cache folder on disk ($XDG_CACHE_HOME/cantolux/ or
// ~/.cache/cantolux/), ending in "/"; empty when there is none.
std::string cacheFolder();

// The user's private data folder ($XDG_DATA_HOME/cantolux/ or
// ~/.local/share/cantolux/), ending in "/"; empty when there is none.
std::string userDataFolder();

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
// Whether the program runs from an installation (bin/ beside share/cantolux/)
// rather than from its build folder (its "idiomas" beside it).
bool installed();
// Where the program's data (idiomas/, help) lies: beside a built program,
// the installation's share/cantolux/ folder for an installed one.
std::string dataFolder();
// What an installed program misses of its data (an incomplete installation).
std::vector<std::string> missingData();
// The options file: beside a built program where that folder can be
// written; else, and always for an installed program, in the user's
// configuration folder; in the private temporary folder when the user has
// no folder that can be written.
std::string optionsFile();
// False when the options file only lasts for this run.
bool optionsKept();

} // namespace paths
