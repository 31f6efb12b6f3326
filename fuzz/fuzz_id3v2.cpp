// Reads arbitrary bytes as the start of an MP3 file; when that succeeds, saves
// the tag to memory, reads it again, and requires the second save to equal
// the first.
#include "id3/id3v2.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    id3::TJvID3v2 tag("ID32");
    try {
        tag.activateFromBytes(bytes);
    } catch (const std::exception&) {
        return 0;
    }
    std::string saved;
    try {
        saved = tag.renderTag();
    } catch (const id3::EJvID3Error&) {
        return 0; // a tag too big to save
    }
    id3::TJvID3v2 again("ID32");
    again.activateFromBytes(saved); // what we write we must read
    std::string second = again.renderTag();
    if (second != saved) std::abort();
    return 0;
}
