/*
 * Writes the sheet's lines to disk under one INI section heading and returns an object that
 * remembers the path.
 */
#include "lyrics/lyricindex.h"

#include "lyrics/lyricsheet.h"
#include "platform/fileio.h"

namespace lyrics {

LyricIndex LyricIndex::write(const std::string& path, const std::vector<std::string>& sheetLines) {
    fileio::writeFileReplacing(path, "[letra_musica]\r\n" + joinEndedLines(sheetLines));
    LyricIndex index;
    index.m_path = path;
    return index;
}

} // namespace lyrics
