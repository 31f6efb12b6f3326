/*
 * Builds the text of a stamped line and swaps it into a by-value copy of the editor's lines. Both
 * commands go through replaceLine, which settles the line index and leaves column 0 for them to
 * overwrite.
 */
#include "lyrics/stamping.h"

namespace lyrics {

std::string_view trimBlanks(std::string_view s) {
    // Unsigned, because UTF-8 bytes from 0x80 up can be negative as plain char and would be
    // trimmed as blanks.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

namespace {

Stamped replaceLine(std::vector<std::string> lines, size_t caretLine, std::string text) {
    if (lines.empty()) caretLine = 0;
    // A caret past the end gets empty lines up to it: 2 lines and caret 4 make 5.
    if (caretLine >= lines.size()) lines.resize(caretLine + 1);
    lines[caretLine] = std::move(text);
    return {std::move(lines), caretLine, 0};
}

} // namespace

std::string stampedLine(std::string_view line, std::string_view clock) {
    std::string_view text = line;
    if (size_t first = line.find('='); first != std::string_view::npos) {
        std::string_view after = line.substr(first + 1);
        // "00:10 = a = b" gives "a"; without a second "=", find returns npos and substr keeps the
        // rest.
        text = trimBlanks(after.substr(0, after.find('=')));
    }
    std::string out(clock);
    out += " = ";
    out += text;
    return out;
}

std::string blankLine(std::string_view clock) {
    return std::string(clock) + " = blank";
}

Stamped stampTime(std::vector<std::string> lines, size_t caretLine, std::string_view clock) {
    // This view outlives the move below: moving a vector hands over its buffer, so the strings
    // stay in place.
    std::string_view current =
        caretLine < lines.size() ? std::string_view(lines[caretLine]) : std::string_view();
    Stamped s = replaceLine(std::move(lines), caretLine, stampedLine(current, clock));
    s.caretColumn = clock.size() + 3; // after "mm:ss = "
    return s;
}

Stamped stampBlank(std::vector<std::string> lines, size_t caretLine, size_t caretColumn,
                   std::string_view clock) {
    Stamped s = replaceLine(std::move(lines), caretLine, blankLine(clock));
    s.caretColumn = caretColumn;
    return s;
}

} // namespace lyrics
