// Time in the lyrics: a sheet whose timed lines may carry a precise time in
// milliseconds beside their whole-second stamp, the edits made to it (stamp,
// nudge, shift) and the one lookup that the display and the editor share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lyrics {

// The seconds of a line's leading "mm:ss =" stamp (blanks allowed around
// it), or -1 when the line carries none.
int stampSeconds(std::string_view line);
// The words after a stamp's "=", trimmed; empty for a line without a stamp.
std::string stampedWords(std::string_view line);

// Whether a precise time still belongs to a line stamped `seconds`: its whole
// second, as the clock shows it or as the sheet clamps it.
bool agrees(int seconds, int64_t ms);

// A sheet larger than this is no song's: it is refused rather than held in
// the editor, the display and the timeline, which would keep the window busy
// for seconds. The longest real sheets are a few hundred lines.
constexpr size_t kMaxSheetBytes = 8u << 20;
constexpr size_t kMaxSheetLines = 50'000;

// A word of a timed line and the time it is sung from.
struct WordStamp {
    std::string word;
    int64_t ms = 0;
    bool operator==(const WordStamp&) const = default;
};

struct SheetLine {
    SheetLine() = default;
    SheetLine(std::string text_, int64_t ms_ = -1, std::vector<WordStamp> words_ = {})
        : text(std::move(text_)), ms(ms_), words(std::move(words_)) {}
    std::string text;
    int64_t ms = -1; // the precise time of a timed line; -1: its whole second
    // Times of some of the line's words, in the words' order. Only those
    // that still fit the line's words count (see wordTimes).
    std::vector<WordStamp> words;
    bool operator==(const SheetLine&) const = default;
};
using TimedSheet = std::vector<SheetLine>;

TimedSheet plainSheet(const std::vector<std::string>& lines);
std::vector<std::string> sheetTexts(const TimedSheet& sheet);
// Precise times that no longer agree with their line's stamp are dropped:
// a stamp edited by hand counts from its whole second.
TimedSheet agreeing(TimedSheet sheet);

// When a line takes effect: its precise time where it has one that agrees,
// else its whole second; -1 for a line without a stamp.
int64_t lineTime(const SheetLine& line);

// Blanks as stamping trims them: spaces and every control character.
std::string_view trimBlanks(std::string_view s);

// F2 at `ms`: the line's old stamp goes, the clock text goes in front of it
// and the precise time rides with it. Word times stay with their words.
SheetLine stampedAt(std::string_view line, int64_t ms);
// The same for a line that may carry word times.
SheetLine restampedAt(const SheetLine& line, int64_t ms);
// F3 at `ms`: a timed "blank".
SheetLine blankAt(int64_t ms);

// A stamp made in the editor: the line it replaces (-1: nothing changes),
// the new line, and where the caret goes after it.
struct LineEdit {
    int line = -1;
    SheetLine text;
    int caretLine = -1;
    int caretColumn = 0;
    bool lastSungLine = false; // stamp-and-advance has no line left to go to
};
// F2 on `line` (the caret line) holding `current` (an empty editor: an
// empty line 0); the caret goes right after the stamp's "mm:ss = ".
LineEdit stampEdit(const SheetLine& current, int line, int64_t ms);
// F3 on the caret line; the caret stays where it was.
LineEdit blankEdit(int caretLine, int caretColumn, int64_t ms);
// Stamp and advance: the caret line, or the next sung line after it, takes
// the stamp, and the caret moves to the start of the sung line after that
// (on the last one it stays after the stamp).
LineEdit stampAndAdvanceEdit(const TimedSheet& sheet, int caretLine, int64_t ms);
// A timed line moved by `deltaMs` (kept at 0 or later); its whole second
// and its word times follow. Untimed lines are returned as they are.
SheetLine movedBy(const SheetLine& line, int64_t deltaMs);
// Every timed line moved by `deltaMs`.
TimedSheet shifted(TimedSheet sheet, int64_t deltaMs);

// The words of a timed line as word times count them: the text after its
// stamp split at blanks ("blank" has none).
std::vector<std::string> lineWords(std::string_view line);
// For each of lineWords(line.text), its time, or -1. A stored word time
// counts for the first word after the one before it with the same text, so
// words edited elsewhere lose their times and the others keep theirs.
std::vector<int64_t> wordTimes(const SheetLine& line);
// The line's word times that fit it, as they would be stored.
std::vector<WordStamp> fittingWords(const SheetLine& line);
// Word `word` (of lineWords) sung from `ms`; the other words keep their
// times. The line's own time follows its first word while it has none or
// was that word's; a line the user timed apart keeps its time.
SheetLine wordStampedAt(const SheetLine& line, size_t word, int64_t ms);
// Word `word`'s time moved by `deltaMs` (kept at 0 or later); a word
// without a time is left as it is.
SheetLine wordMovedBy(const SheetLine& line, size_t word, int64_t deltaMs);
// The word of a timed line (as lineWords counts them) a column of the line
// stands in or right after; -1 outside the words.
int wordAtColumn(std::string_view line, int column);
// The column where word `word` of a timed line starts; -1 when none.
int columnOfWord(std::string_view line, size_t word);

// Lines that are not sung take no stamp from Ctrl+F2: empty lines, "///" and
// "{ … }" comments, "[…]" section labels.
bool isSung(std::string_view line);
// The words a line sings: the text after its stamp, or the whole line
// trimmed; empty for a line that is not sung and for a timed "blank".
std::string sungWords(std::string_view line);
// The first sung line at or after `from`, or -1.
int nextSungLine(const std::vector<std::string>& lines, size_t from);

// A "[name]" line ends the lyrics the player shows: no line after it is
// ever shown, timed or not.
bool endsShownLyrics(std::string_view line);

// The rule of the line in force, for entry times in order within the hour:
// the latest at or before the position within its hour; past the hour,
// until the hour's first time comes round, the hour's last entry (what
// playing through leaves shown). -1 for none.
int entryInForce(const std::vector<int64_t>& entryMs, int64_t positionMs);

// What the lyric label does at an entry's time.
struct Display {
    enum Kind { Keep, Show, Clear };
    Kind kind = Keep;
    std::string text; // for Show
    bool operator==(const Display&) const = default;
};

// What the lyric label shows over time. Built from a sheet with the lookup
// rules of the lyric index (the section ends at the first "[name]" line,
// keys must be clock texts, the first of equal times wins, "blank" clears,
// an empty value changes nothing, values are cut at 2047 characters), each
// line at its precise time. Positions are taken modulo an hour, as the clock
// shows them; past the hour, until the first entry's time comes round, the
// hour's last entry stays in force, as playing through leaves the label.
class Timeline {
  public:
    struct Entry {
        int64_t ms;
        int line; // in the sheet
        Display display;
        std::vector<WordStamp> words; // the line's word times that fit it
    };
    Timeline() = default;
    explicit Timeline(const TimedSheet& sheet);

    bool empty() const { return m_entries.empty(); }
    const std::vector<Entry>& entries() const { return m_entries; }
    // The entry in force at a position (the latest at or before it), or -1.
    int entryAt(int64_t positionMs) const;
    // The time of the next change after a position, or -1 when none comes
    // before the clock wraps.
    int64_t nextChangeAfter(int64_t positionMs) const;

  private:
    std::vector<Entry> m_entries; // in time order
    std::vector<int64_t> m_times; // their times, for the lookup
};

} // namespace lyrics
