// The lyrics command-line tool: embedding LRC files into MP3s, exporting,
// showing and shifting their lyrics, on the same core and the same writer as
// the program.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lyrics::tool {

struct Console {
    std::ostream& out;
    std::ostream& err;
    bool progress = false; // stderr is a terminal: show how a batch goes
};

// Saves a kill cut short are put right (each told on `err`): every command
// does this before it reads a file.
void recoverCutSaves(Console& io);

// Runs one command line (without the program's name). Returns the exit
// status: 0 on success, 1 when a file failed, 2 for a command line that
// makes no sense.
int run(const std::vector<std::string>& args, Console console);

} // namespace lyrics::tool
