// The two stamping commands of the lyrics editor: F2 puts the playback clock
// in front of the caret's line, F3 replaces the line by a timed "blank".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lyrics {

// Blanks as stamping trims them: spaces and every control character.
std::string_view trimBlanks(std::string_view s);

// F2 on one line: a line holding "=" loses its old stamp (it keeps the text
// after the first "=" up to the second, trimmed); a line without "=" is taken
// whole. Result "%s = %s" with the clock text.
std::string stampedLine(std::string_view line, std::string_view clock);

// F3: "%s = blank" with the clock text, whatever the line held.
std::string blankLine(std::string_view clock);

// The editor after a stamp: its lines and where the caret goes (0-based).
struct Stamped {
    std::vector<std::string> lines;
    size_t caretLine = 0;
    size_t caretColumn = 0;
};

// F2 on the caret's line; an editor without lines gets the stamp as its first
// line. The caret goes right after the stamp ("mm:ss = ").
Stamped stampTime(std::vector<std::string> lines, size_t caretLine, std::string_view clock);
// F3 on the caret's line; the caret stays where it was.
Stamped stampBlank(std::vector<std::string> lines, size_t caretLine, size_t caretColumn,
                   std::string_view clock);

} // namespace lyrics
