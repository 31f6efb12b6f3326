// cantolux-lyrics: the lyrics of MP3 files from the command line.
#include "lyrics/lyricstool.h"
#ifdef CANTOLUX_ALIGN
#include "align/aligntool.h"
#endif

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const lyrics::tool::Console io{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
#ifdef CANTOLUX_ALIGN
    if (argc >= 2 && std::string(argv[1]) == "align")
        return align::runAlign({argv + 2, argv + argc}, io);
#endif
    return lyrics::tool::run({argv + 1, argv + argc}, io);
}
