// cantolux-lyrics: the lyrics of MP3 files from the command line.
#include "lyrics/lyricstool.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return lyrics::tool::run({argv + 1, argv + argc},
                             {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1});
}
