#include "lyrics/highlightrules.h"
#include "lyrics/lyricsheet.h"
#include "lyrics/timeline.h"

#include <string>

// The colouring rule reader, and the display's timeline built from the same
// bytes taken as a sheet.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto rules = lyrics::readHighlightRules(text);
        rules.findRange("Comentarios_Duplos");
        for (char32_t c : {U' ', U'_', U'=', U'a'})
            rules.isDelimiter(c);
    } catch (const lyrics::HighlightRulesError&) {
    }
    const lyrics::Timeline timeline(lyrics::plainSheet(lyrics::splitSheet(std::string(text))));
    for (int64_t at : {int64_t(0), int64_t(5000), int64_t(65000), int64_t(3'601'000)}) {
        timeline.entryAt(at);
        timeline.nextChangeAfter(at);
    }
    return 0;
}
