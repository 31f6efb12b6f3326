/*
 * Parses arbitrary bytes as an ID3v1 trailer, then reads its text fields.
 */
#include "id3/id3v1.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    id3::TJvID3v1 tag;
    // Of 200 bytes only the last 128 go in; shorter input goes in whole.
    tag.readTrailer(bytes.size() >= 128 ? bytes.substr(bytes.size() - 128) : bytes);
    volatile size_t n = tag.SongName().size() + tag.Artist().size() + tag.Album().size() +
                        tag.Year().size() + tag.Comment().size() + tag.GenreAsString().size();
    (void)n;
    return 0;
}
