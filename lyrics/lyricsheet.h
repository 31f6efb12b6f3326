// The lyric sheet: the timed lyrics text of one track, lines "mm:ss = text",
// stored in the track's USLT frame.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lyrics {

// The sheet's lines: the text ends at its first NUL; CR LF, CR or LF end a
// line; a final line break adds no empty line.
std::vector<std::string> splitSheet(std::string_view text);

// The lines joined by CR LF, without a break after the last: the editor's
// text and what a save writes into the frame.
std::string joinSheet(const std::vector<std::string>& lines);

// Every line followed by CR LF: the body of the lyric index, and the test of
// whether a loaded sheet holds anything.
std::string joinEndedLines(const std::vector<std::string>& lines);

// True when no line keeps a character once blanks and control characters are
// trimmed from both ends: such a sheet is not worth asking about.
bool letra_vazia(const std::vector<std::string>& lines);

} // namespace lyrics
