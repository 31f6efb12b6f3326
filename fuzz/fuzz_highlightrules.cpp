#include "lyrics/highlightrules.h"
#include "lyrics/lyricindex.h"

#include <string>

// The colouring rule reader, and the lyric index built from the same bytes
// taken as a sheet.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto rules = lyrics::readHighlightRules(text);
        rules.findRange("Comentarios_Duplos");
        for (char32_t c : {U' ', U'_', U'=', U'a'})
            rules.isDelimiter(c);
    } catch (const lyrics::HighlightRulesError&) {
    }
    auto index = lyrics::LyricIndex::fromText("[letra_musica]\r\n" + std::string(text));
    index.lookup("00:05");
    index.inForceAt(65000);
    return 0;
}
