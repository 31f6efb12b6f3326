#include "playlist/playlistfile.h"

#include "platform/fileio.h"
#include "platform/textcodec.h"
#include "playlist/rowtext.h"

#include <cerrno>
#include <cstring>

namespace playlist {

std::vector<std::string> readLines(const std::string& path) {
    auto data = fileio::readFile(path);
    if (!data)
        throw fileio::FileError("Cannot open file \"" + path + "\". " +
                                (errno ? std::strerror(errno) : "Unreadable file"));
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

PlaylistEntry playlistEntry(const std::string& line) {
    return {extrair_campo(4, ";", line), extrair_campo(3, ";", line)};
}

StartupEntry startupEntry(const std::string& folder, const std::string& line) {
    return {folder + extrair_campo(1, ";", line), extrair_campo(2, ";", line)};
}

} // namespace playlist
