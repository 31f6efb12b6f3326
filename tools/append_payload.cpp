// Makes a fixed-language edition: copies a program file and appends a
// language payload (the text file's bytes) and its footer to the copy.
//   append_payload <program> <payload.txt> <output>
#include "i18n/payload.h"
#include "platform/fileio.h"

#include <cstdio>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <program> <payload.txt> <output>\n", argv[0]);
        return 2;
    }
    auto program = fileio::readFile(argv[1]);
    auto payload = fileio::readFile(argv[2]);
    if (!program || !payload) {
        std::fprintf(stderr, "cannot read %s\n", !program ? argv[1] : argv[2]);
        return 1;
    }
    if (program->size() + payload->size() > 0x7FFFFFFF) {
        std::fprintf(stderr, "program and payload are too large for the footer\n");
        return 1;
    }
    std::string out = *program + *payload +
                      i18n::makeFooter(static_cast<int32_t>(program->size()),
                                       static_cast<int32_t>(payload->size()));
    try {
        fileio::writeFileReplacing(argv[3], out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    struct stat st {};
    if (stat(argv[1], &st) == 0) chmod(argv[3], st.st_mode & 0777);
    return 0;
}
