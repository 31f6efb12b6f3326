// The sing-along view's model: the lines a listener sees (what the display
// would show, in time order), which of them is sung at a position, and how
// far each of its words has filled. Plain C++: the window only paints it.
#pragma once

#include "lyrics/timeline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lyrics {

class SingAlong {
  public:
    struct Word {
        std::string text;
        int64_t startMs = -1; // -1: the line has no time for it
        int64_t endMs = -1;   // when its fill is complete
    };
    struct Line {
        int64_t ms = 0;     // when it is sung
        int64_t endMs = -1; // when the next line (or a "blank") takes over; -1: the end
        int sheetLine = -1; // where it stands in the sheet
        std::string text;
        std::vector<Word> words; // empty: the line lights whole
    };

    SingAlong() = default;
    explicit SingAlong(const Timeline& timeline);

    const std::vector<Line>& lines() const { return m_lines; }
    // What the lines were made from; its lookups answer which entry is in
    // force at a position and when the next comes.
    const Timeline& timeline() const { return m_timeline; }
    bool empty() const { return m_lines.empty(); }
    // The line sung at a position, or -1 (before the first line, or after a
    // "blank" cleared the display), by the display's rule (entryInForce).
    int lineAt(int64_t positionMs) const;
    // The last line shown at a position, even when a "blank" has cleared it
    // since (it and those before it are sung), or -1 before the first.
    int lineReached(int64_t positionMs) const;
    // How much of word `word` of line `line` has filled at a position, 0 to 1.
    double fillOf(int line, int word, int64_t positionMs) const;
    // How many of the line's words have begun to fill at a position.
    int wordsBegun(int line, int64_t positionMs) const;
    // The next moment after `positionMs` at which a line changes or a word
    // of the line in force begins to fill; -1 when none.
    int64_t nextMomentAfter(int64_t positionMs) const;
    // The line nearest to a sheet line (the editor's caret), or -1.
    int lineOfSheetLine(int sheetLine) const;

  private:
    Timeline m_timeline;
    std::vector<Line> m_lines;
    std::vector<int> m_entryLine; // for each timeline entry, the line in force after it (-1: none)
    std::vector<int> m_entryReached; // for each timeline entry, the last line shown up to it
};

} // namespace lyrics
