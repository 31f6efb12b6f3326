// Synchronised lyrics (the ID3v2 SYLT frame, whose bytes id3/syltframe.h
// reads and writes): another program's timing read as a lyric sheet, and our
// own frame of precise times written and read.
#pragma once

#include "lyrics/timeline.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lyrics {

// The frame's body (encoding, language, time stamp format, content type,
// descriptor, then text and 32-bit time pairs) as "mm:ss = text" lines in
// time order. Entries whose text starts with a line break begin a new line
// and the entries between join into it (syllable timing); without such
// breaks each entry is a line. An empty entry becomes "blank". Times past
// 99:59 are shown as 99:59. `msPerMpegFrame` converts MPEG-frame stamps (0:
// unknown, and such a frame gives nothing). What is damaged is skipped: a
// cut entry ends the list, an unknown encoding gives an empty sheet.
std::string syltSheet(std::string_view body, double msPerMpegFrame);
// The same lines, each with the frame's time in milliseconds.
TimedSheet syltTimedSheet(std::string_view body, double msPerMpegFrame);

// Our own frame beside the sheet: it carries the precise time of every timed
// line, and its descriptor tells it from other programs' frames.
constexpr std::string_view kOurSyltDescriptor = "Cantolux";
bool isOurSylt(std::string_view body);
// The body of our frame for a sheet: milliseconds, content type lyrics,
// ISO-8859-1 when every text fits it and UTF-16 with a byte-order mark
// otherwise; every timed line in time order at its precise time, "blank" as
// an empty entry. An empty language is written "XXX".
std::string renderOurSylt(const TimedSheet& sheet, std::string_view language);
// Precise times from our frame for the lines that still agree with it (same
// words, same whole second); the others keep what they had.
TimedSheet withOurTimes(TimedSheet sheet, std::string_view body);

// Our frame made for a save, in one pass over the sheet: each line's stamp
// is read once, and from there its time goes on as a number.
struct OurSylt {
    std::string body; // as renderOurSylt renders it
    // Some line says more than its stamp's whole second (a precise time, or
    // word times that fit it); without one the frame is not worth writing.
    bool worthWriting = false;
    // The sheet's timed lines in the order the frame holds them.
    std::vector<size_t> lines;
};
OurSylt makeOurSylt(const TimedSheet& sheet, std::string_view language);
// What withOurTimes(sheet, ours.body) gives for the sheet `ours` was made
// from, found by the order the frame holds the lines in instead of by
// reading each line's stamp again. Nothing when the frame does not hold one
// line per timed line with that line's words (withOurTimes then decides).
std::optional<TimedSheet> withOurTimesInOrder(TimedSheet sheet, const OurSylt& ours);

} // namespace lyrics
