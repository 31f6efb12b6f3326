// Reads arbitrary bytes as the start of an MP3 file; when that succeeds, saves
// the tag to memory, reads it again, and requires the second save to equal
// the first. A synchronised lyrics frame is also turned into a sheet, which
// must be lines of "mm:ss = text".
#include "id3/id3v2.h"
#include "lyrics/sylt.h"

#include <algorithm>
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
    if (auto* synced = dynamic_cast<id3::TJvID3SkipFrame*>(tag.FindFrame(id3::fiSyncedLyrics))) {
        for (double msPerFrame : {0.0, 26.122}) {
            const std::string sheet = lyrics::syltSheet(synced->Data, msPerFrame);
            for (size_t at = 0; at < sheet.size();) {
                const size_t end = std::min(sheet.find("\r\n", at), sheet.size());
                if (end - at < 8 || sheet.compare(at + 5, 3, " = ") != 0) std::abort();
                at = end + 2;
            }
        }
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
