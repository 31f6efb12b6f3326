// cantolux-lyrics align: a track's lyrics placed on its voice from the
// command line.
#pragma once

#include "lyrics/lyricstool.h"

#include <string>
#include <vector>

namespace align {

// `align FILE.mp3 [TEXT] [--lrc OUT]` (the arguments after "align"). Prints
// one row per sung line: the time in ms (empty when not placed), a tab, the
// confidence 0 to 100, a tab, "ok" or "check", a tab, the text. Writes the
// timed sheet into the file (or an LRC file). Returns 0 when every line was
// placed, 1 when a line was not or a file failed, 2 for a wrong command line.
int runAlign(const std::vector<std::string>& args, lyrics::tool::Console io);

} // namespace align
