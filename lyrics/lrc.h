// LRC lyrics ("[mm:ss.xx]text", as other players and taggers keep them) to
// and from our timed sheet ("mm:ss = text" with precise times beside).
#pragma once

#include "lyrics/timeline.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lyrics/timeline.h"

namespace lyrics {

// An import bigger than this is refused: a few stamps in front of a long
// text would otherwise multiply it without bound.
constexpr size_t kMaxLrcSheetBytes = kMaxSheetBytes;
// An LRC file bigger than this is not lyrics, and is not read into memory.
constexpr uint64_t kMaxLrcFileBytes = 16u << 20;
// No time in a song's lyrics lies a day or more from its start, and no
// offset moves them that far.
constexpr int64_t kMaxLrcMs = 24LL * 3600 * 1000;

struct LrcImport {
    TimedSheet sheet;
    bool clamped = false;  // a time past 99:59 was written 99:59 (its precise time is kept)
    bool tooLarge = false; // refused; the sheet is empty
    // Values beyond a day, which are not taken: the offset (the times stay
    // as they are written), and line or word times (a line keeps its text,
    // untimed; a word its place, without a time).
    std::string offsetRefused; // the offset as written
    size_t timesRefused = 0;
};

// Reads LRC text (UTF-8 with or without BOM, UTF-16 with BOM, else
// Windows-1252). Each stamp of a line gives one sheet line at its precise
// time, sorted by time; "[offset:±ms]" is applied (positive: sooner);
// values a day or more away are refused (see LrcImport);
// "[ar:]", "[ti:]", "[al:]", "[by:]", "[length:]" become header lines
// ("ar: ..."); word stamps "<mm:ss.xx>" leave the text and give the word
// they stand before its time; an empty timed text becomes "blank". What is not LRC stays as untimed
// text.
LrcImport importLrc(std::string_view bytes);

// The sheet as LRC: header lines back in brackets, each timed line at its
// precise time to the hundredth with a "<mm:ss.xx>" in front of each word
// that has a time, "blank" as an empty timed line, other
// untimed lines as they are; lines end with CR LF.
std::string exportLrc(const TimedSheet& sheet);

// True for a text that is LRC rather than a sheet: some line starts with a
// time tag and none carries a sheet stamp. Other players embed synced
// lyrics in the USLT frame that way.
bool looksLikeLrc(std::string_view text);

} // namespace lyrics
