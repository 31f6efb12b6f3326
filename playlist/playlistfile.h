// Playlist files (".lmp": builder rows "number;name;time;path", one per line)
// and the start-up list "lista_player.ldbm" ("relative name;time").
#pragma once

#include <string>
#include <vector>

namespace playlist {

// The lines of a text file: CR, LF or CR LF end a line, a final line break
// adds no empty line, a blank line inside is an entry of its own. Raises
// fileio::FileError when the file cannot be read.
std::vector<std::string> readLines(const std::string& path);

// Writes the rows one per line, each ended by CR LF (UTF-8, no BOM).
void writePlaylistFile(const std::string& path, const std::vector<std::string>& rows);

// One playlist-file line "number;name;time;path". A file name may hold ";"
// ("Artist; Other - Song.mp3"), and then so do the name and the path: the
// fields are taken where the name is the path's file name without its
// extension, as the builder writes every row. A line where no split agrees
// reads field by field, as it always did.
struct BuilderRow {
    std::string number, name, time, path;
};
BuilderRow builderRow(const std::string& line);

// One playlist-file line as the queue uses it.
struct PlaylistEntry {
    std::string path; // field 4
    std::string time; // field 3
};
PlaylistEntry playlistEntry(const std::string& line);

// One line of the start-up list, resolved against the program's folder.
struct StartupEntry {
    std::string path; // folder + field 1
    std::string time; // field 2
};
// `folder` ends with "/". A blank name yields the folder itself.
StartupEntry startupEntry(const std::string& folder, const std::string& line);

} // namespace playlist
