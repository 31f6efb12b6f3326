// LRC lyrics ("[mm:ss.xx]text", as other players and taggers keep them) to
// and from our lyric sheet ("mm:ss = text"), and shifting a sheet's stamps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lyrics {

struct LrcImport {
    std::vector<std::string> lines; // the sheet
    bool clamped = false;           // a time past 99:59 was set to 99:59
};

// Reads LRC text (UTF-8 with or without BOM, UTF-16 with BOM, else
// Windows-1252). Each stamp of a line gives one sheet line, sorted by time;
// "[offset:±ms]" is applied; "[ar:]", "[ti:]", "[al:]", "[by:]" become
// untimed header lines ("ar: ..."); word stamps "<mm:ss.xx>" are removed; an
// empty timed text becomes "blank". Never fails: what is not LRC stays as
// untimed text.
LrcImport importLrc(std::string_view bytes);

// The sheet as LRC: "[mm:ss.00]text", "blank" as an empty timed line,
// untimed lines as they are; lines end with CR LF.
std::string exportLrc(const std::vector<std::string>& sheet);

// The seconds of a sheet line's leading "mm:ss =" stamp, or -1 without one.
int stampSeconds(const std::string& line);

// The line in force at `seconds` (the line of the latest stamp not after it,
// the first of equal stamps), or -1 before the first stamp.
int lineInForce(const std::vector<std::string>& lines, int seconds);

// Every timed line's stamp moved by `seconds`, kept between 00:00 and 99:59;
// the rest of each line stays as it is.
std::vector<std::string> shiftStamps(std::vector<std::string> sheet, int seconds);

} // namespace lyrics
