// The command-line tool's online commands: fetch lyrics from the server
// into MP3 files, one or a whole folder, and publish a file's timed lyrics.
#pragma once

#include "lyrics/lyricstool.h"
#include "online/transport.h"

#include <istream>
#include <string>
#include <vector>

namespace online {

// Runs "fetch ..." or "publish ..." (the command first). `in` answers the
// publish question. The exit status is the tool's: 0 success, 1 a file
// failed (or, for one file, got no synced lyrics), 2 a command line that
// cannot be run.
int runOnline(const std::vector<std::string>& args, lyrics::tool::Console io, std::istream& in,
              Transport& transport = curlTransport());

} // namespace online
