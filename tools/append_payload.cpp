// Makes a fixed-language edition: copies a program file and appends a
// language payload (the text file's bytes) and its footer to the copy.
//   append_payload <program> <payload.txt> <output>
// The payload must hold a line for each of the 76 texts. A program file that
// already carries a payload is refused: append to the program as built.
#include "i18n/payload.h"
#include "i18n/traducoes.h"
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
    const size_t lines = i18n::payloadLines(*payload).size();
    if (lines < size_t(i18n::kTextCount)) {
        std::fprintf(stderr, "%s holds %zu lines; a payload needs one for each of the %d texts\n",
                     argv[2], lines, i18n::kTextCount);
        return 1;
    }
    try {
        if (i18n::TPayload(argv[1]).HasPayload()) {
            std::fprintf(stderr,
                         "%s already carries a payload; append to the program as built instead\n",
                         argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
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
