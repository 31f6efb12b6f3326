/*
 * Turns playlist text into fields and writes rows back to a file. Reading decodes the bytes and
 * splits them into lines; a playlist line then goes through builderRow, whose result playlistEntry
 * cuts down to path and time. Start-up lines have a layout of their own and are split by plain
 * field number.
 */
#include "playlist/playlistfile.h"

#include "platform/fileio.h"
#include "platform/textcodec.h"
#include "playlist/rowtext.h"

#include <cerrno>
#include <cstring>

namespace playlist {

std::vector<std::string> readLines(const std::string& path) {
    auto data = fileio::readFile(path);
    if (!data) throw fileio::FileError(fileio::FileError::Action::Open, path, errno);
    return text::splitLines(text::decode8bit(*data));
}

void writePlaylistFile(const std::string& path, const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& r : rows) {
        out += r;
        out += "\r\n";
    }
    fileio::writeFileReplacing(path, out);
}

BuilderRow builderRow(const std::string& line) {
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t semi = line.find(';', start);
        fields.push_back(line.substr(start, semi == std::string::npos ? semi : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    auto join = [&](size_t from, size_t to) {
        std::string s;
        for (size_t i = from; i < to; ++i)
            s += (i > from ? ";" : "") + fields[i];
        return s;
    };
    // The time field stands between the name and the path; try each place
    // for it until the name and the path agree.
    if (fields.size() > 4)
        for (size_t t = 2; t + 1 < fields.size(); ++t) {
            // For "3;A; B;03:10;/m/A; B.mp3", t = 2 sets the name "A" against the file name "A; B"
            // and fails; t = 3 gives "A; B" on both sides, so the time is "03:10".
            const std::string path = join(t + 1, fields.size());
            const std::string name = join(1, t);
            if (name == fileio::withoutExtension(fileio::fileNameOf(path)))
                return {fields[0], name, fields[t], path};
        }
    // Lines of four fields or fewer come straight here; a field that is missing reads as empty.
    return {extrair_campo(1, ";", line), extrair_campo(2, ";", line), extrair_campo(3, ";", line),
            extrair_campo(4, ";", line)};
}

PlaylistEntry playlistEntry(const std::string& line) {
    const BuilderRow row = builderRow(line);
    return {row.path, row.time};
}

StartupEntry startupEntry(const std::string& folder, const std::string& line) {
    return {folder + extrair_campo(1, ";", line), extrair_campo(2, ";", line)};
}

} // namespace playlist
