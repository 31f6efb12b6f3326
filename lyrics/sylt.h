// Synchronised lyrics (the ID3v2 SYLT frame, whose bytes id3/syltframe.h
// reads and writes): another program's timing read as a lyric sheet, and our
// own frame of precise times written and read.
#pragma once

#include "lyrics/timeline.h"

#include <string>
#include <string_view>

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

} // namespace lyrics
