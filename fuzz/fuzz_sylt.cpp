#include "lyrics/sylt.h"

#include <cstdint>
#include <string>

// SYLT frame bodies of any kind: read as another program's timing, checked
// for ours, our times taken back into a sheet, and written again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const lyrics::TimedSheet sheet = lyrics::syltTimedSheet(body, 26.122);
    lyrics::isOurSylt(body);
    lyrics::withOurTimes(lyrics::plainSheet(lyrics::sheetTexts(sheet)), body);
    const std::string ours = lyrics::renderOurSylt(sheet, body.substr(0, 3));
    // What we write we read back as ours, with every line's time.
    if (!sheet.empty() && !lyrics::isOurSylt(ours)) __builtin_trap();
    const lyrics::TimedSheet back =
        lyrics::withOurTimes(lyrics::plainSheet(lyrics::sheetTexts(sheet)), ours);
    for (size_t i = 0; i < sheet.size(); ++i)
        if (sheet[i].ms <= UINT32_MAX && back[i].ms != sheet[i].ms) __builtin_trap();
    return 0;
}
