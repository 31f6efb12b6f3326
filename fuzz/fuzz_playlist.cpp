/*
 * Decodes arbitrary bytes to text and runs each line through the playlist's entry and row parsers.
 */
#include "platform/textcodec.h"
#include "playlist/playlistfile.h"
#include "playlist/rowtext.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text =
        text::decode8bit(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& line : text::splitLines(text)) {
        playlist::playlistEntry(line);
        playlist::startupEntry("/prog/", line);
        playlist::builderRow(line);
        // For a line such as "a;b", n from 3 to 5 asks for fields past the end.
        for (int n = 1; n <= 5; ++n)
            playlist::extrair_campo(n, ";", line);
    }
    return 0;
}
