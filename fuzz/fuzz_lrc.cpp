#include "lyrics/lrc.h"

#include <string>

// LRC text of any kind through import, export and a shift: never a crash or
// a hang.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto sheet = lyrics::importLrc(std::string_view(reinterpret_cast<const char*>(data), size));
    lyrics::importLrc(lyrics::exportLrc(sheet.lines));
    lyrics::shiftStamps(sheet.lines, -3);
    return 0;
}
