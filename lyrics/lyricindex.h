// The lyric index of the loaded track: the sheet written as an INI file
// (section "letra_musica") in the temporary folder, and the lookup the 100 ms
// tick makes in it. The parsed copy answers the lookups, so a tick never
// reads the disk.
#pragma once

#include "platform/profile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lyrics {

// What the lyric label does for a clock text.
struct Display {
    enum Kind { Keep, Show, Clear };
    Kind kind = Keep;
    std::string text; // for Show
    bool operator==(const Display&) const = default;
};

class LyricIndex {
  public:
    // Writes "[letra_musica]" and every sheet line, each ended by CR LF, to
    // `path` (replacing what is there) and keeps the parsed text. Raises
    // fileio::FileError when the file cannot be written.
    static LyricIndex write(const std::string& path, const std::vector<std::string>& sheetLines);
    // The index of an index text, without a file.
    static LyricIndex fromText(std::string_view indexText);

    const std::string& path() const { return m_path; }

    // The line for a clock text: shown when its value is not empty and not
    // exactly "blank", cleared on "blank", kept otherwise (no such key).
    Display lookup(std::string_view clock) const;

    // The line in force at a position: the last timed line at or before it,
    // as playing from the start would have left the label. Clear when there
    // is none or when it is "blank".
    Display inForceAt(int32_t milliseconds) const;

  private:
    std::string m_path;
    profile::IniDocument m_doc;
};

} // namespace lyrics
