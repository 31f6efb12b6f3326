/*
 * Splits stored lyrics text into lines, joins lines back, and tests whether they hold anything
 * visible.
 */
#include "lyrics/lyricsheet.h"

#include "platform/textcodec.h"

namespace lyrics {

std::vector<std::string> splitSheet(std::string_view text) {
    // Without a NUL, find gives npos and substr keeps the whole text.
    return text::splitLines(text.substr(0, text.find('\0')));
}

std::string joinSheet(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\r\n";
        out += lines[i];
    }
    return out;
}

std::string joinEndedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

bool letra_vazia(const std::vector<std::string>& lines) {
    // The unsigned cast keeps UTF-8 bytes above 0x7F counting as text.
    for (const auto& line : lines)
        for (char c : line)
            if (static_cast<unsigned char>(c) > ' ' && c != '\x7f') return false;
    return true;
}

} // namespace lyrics
