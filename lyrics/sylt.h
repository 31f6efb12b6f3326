// Synchronised lyrics (the ID3v2 SYLT frame) as a lyric sheet, for tracks
// timed by another program.
#pragma once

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

} // namespace lyrics
