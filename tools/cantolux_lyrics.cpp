// cantolux-lyrics: the lyrics of MP3 files from the command line.
#include "lyrics/lyricstool.h"
#include "online/onlinetool.h"
#ifdef CANTOLUX_ALIGN
#include "align/aligntool.h"
#endif

#include <iostream>
#include <unistd.h>

// Picks a runner by the first argument and returns its result as the exit status; an unknown word
// or an empty command line goes to lyrics::tool::run.
int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const lyrics::tool::Console io{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
    const std::string command = argc >= 2 ? argv[1] : "";
#ifdef CANTOLUX_ALIGN
    // align gets only the arguments after its own name; the other runners still see the command
    // word first.
    if (command == "align") return align::runAlign({argv + 2, argv + argc}, io);
#endif
    if (command == "fetch" || command == "publish") {
        lyrics::tool::Console console = io;
        lyrics::tool::recoverCutSaves(console);
        return online::runOnline({argv + 1, argv + argc}, io, std::cin);
    }
    return lyrics::tool::run({argv + 1, argv + argc}, io);
}
