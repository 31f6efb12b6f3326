// The lyric index of the loaded track: the sheet written as an INI file
// (section "letra_musica") in the temporary folder, for whoever looks at the
// track's lyrics there. The display looks lines up in the Timeline.
#pragma once

#include <string>
#include <vector>

namespace lyrics {

class LyricIndex {
  public:
    // Writes "[letra_musica]" and every sheet line, each ended by CR LF, to
    // `path` (replacing what is there). Raises fileio::FileError when the
    // file cannot be written.
    static LyricIndex write(const std::string& path, const std::vector<std::string>& sheetLines);

    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

} // namespace lyrics
