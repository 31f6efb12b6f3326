/*
 * Splits and builds the text of rows. A field is found by turning separators into line breaks and
 * taking the n-th line, while list rows are joined from a padded number, a name and a time text.
 */
#include "playlist/rowtext.h"

#include "platform/clocktext.h"

#include "mpeg/fileinfo.h"
#include "platform/textcodec.h"

namespace playlist {

std::string extrair_campo(int n, std::string_view separator, std::string_view row) {
    if (n < 1) return {};
    std::string joined;
    joined.reserve(row.size());
    if (separator.empty()) {
        joined = row;
    } else {
        // Both sides are upper-cased so a separator with letters matches in either case. The
        // characters are still copied from row at the same index, so a field keeps its own case.
        std::string upperRow = text::toUpperAscii(row);
        std::string upperSep = text::toUpperAscii(separator);
        size_t i = 0;
        while (i < row.size()) {
            if (upperRow.compare(i, upperSep.size(), upperSep) == 0) {
                joined += "\r\n";
                i += upperSep.size();
            } else {
                joined += row[i++];
            }
        }
    }
    std::vector<std::string> lines = text::splitLines(joined);
    // "a;;b" becomes three lines, so field 2 is empty and field 3 is "b"; asking for field 4 ends
    // here.
    if (static_cast<size_t>(n) > lines.size()) return {};
    return lines[static_cast<size_t>(n) - 1];
}

std::string completar_zeros(std::string_view t, int width) {
    std::string r(t);
    if (width > 0 && r.size() < static_cast<size_t>(width))
        r.insert(0, static_cast<size_t>(width) - r.size(), '0');
    return r;
}

std::string formatar_tempo(int32_t milliseconds) {
    return clocktext::clock(milliseconds);
}

std::string duracao_arquivo(const std::string& path) {
    TMPEGAudioInfo info{};
    TFileInfo(path).ReadInfo(info);
    // The cast drops any fraction before the multiplication: 65.9 seconds gives 65000 and so
    // "01:05".
    return formatar_tempo(static_cast<int32_t>(info.Duration) * 1000);
}

int digitCount(int64_t count) {
    return static_cast<int>(std::to_string(count).size());
}

std::string playlistRow(int number, int width, std::string_view name, std::string_view time) {
    std::string row = completar_zeros(std::to_string(number), width);
    row += ';';
    row += name;
    row += ';';
    row += time;
    return row;
}

} // namespace playlist
