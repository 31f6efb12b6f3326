#include "lyrics/lrc.h"
#include "lyrics/sylt.h"

#include <string>

// LRC text of any kind through import, export, a shift, our SYLT frame and
// the display's timeline: never a crash or a hang.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto lrc = lyrics::importLrc(input);
    lyrics::importLrc(lyrics::exportLrc(lrc.sheet));
    const auto moved = lyrics::shifted(lrc.sheet, -3000);
    lyrics::withOurTimes(moved, lyrics::renderOurSylt(moved, "eng"));
    lyrics::Timeline timeline(moved);
    timeline.nextChangeAfter(timeline.empty() ? 0 : timeline.entries().back().ms);
    lyrics::looksLikeLrc(input);
    return 0;
}
