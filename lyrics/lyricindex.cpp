#include "lyrics/lyricindex.h"

#include "lyrics/lyricsheet.h"
#include "platform/clocktext.h"
#include "platform/fileio.h"
#include "platform/textcodec.h"

namespace lyrics {
namespace {
constexpr std::string_view kSection = "letra_musica";
}

LyricIndex LyricIndex::write(const std::string& path, const std::vector<std::string>& sheetLines) {
    const std::string body = "[letra_musica]\r\n" + joinEndedLines(sheetLines);
    fileio::writeFileReplacing(path, body);
    LyricIndex index = fromText(body);
    index.m_path = path;
    return index;
}

LyricIndex LyricIndex::fromText(std::string_view indexText) {
    LyricIndex index;
    // Read as any INI file is read, so the rules are those of the file.
    index.m_doc = profile::IniDocument::parse(text::decode8bit(indexText));
    return index;
}

Display LyricIndex::lookup(std::string_view clock) const {
    std::string value = m_doc.value(kSection, clock, "");
    if (value == "blank") return {Display::Clear, {}};
    if (value.empty()) return {Display::Keep, {}};
    return {Display::Show, std::move(value)};
}

Display LyricIndex::inForceAt(int32_t milliseconds) const {
    // The clock wraps every hour, so a second is looked up by its clock text,
    // exactly as the tick would have looked it up.
    for (int32_t second = milliseconds < 0 ? 0 : milliseconds / 1000; second >= 0; --second) {
        Display d = lookup(clocktext::clock(int64_t(second) * 1000));
        if (d.kind != Display::Keep) return d;
    }
    return {Display::Clear, {}};
}

} // namespace lyrics
