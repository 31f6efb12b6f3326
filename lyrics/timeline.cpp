/*
 * Converts lines of the form "mm:ss = text" to times and back, and builds from a sheet the
 * time-ordered entries in which a position is looked up. The text stamp is what makes a line
 * timed: lineTime takes the stored milliseconds only while they agree with it, so a stamp edited
 * by hand overrides a stale number. Word times are likewise matched against the current text by
 * wordTimes, and edits carry over what still matches. The edits return new values and share no
 * state. Timeline reads its sheet once, in its constructor; later lookups use its two parallel
 * vectors.
 */
#include "lyrics/timeline.h"

#include "platform/clocktext.h"
#include "platform/profile.h"
#include "platform/textcodec.h"

#include <algorithm>

namespace lyrics {
namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// Where the stamp's five characters start and where its "=" is, or false.
bool findStamp(std::string_view line, size_t& key, size_t& eq) {
    key = line.find_first_not_of(" \t");
    // The length check keeps the five index reads below in range.
    if (key == std::string_view::npos || line.size() < key + 5) return false;
    const std::string_view k = line.substr(key, 5);
    if (!digit(k[0]) || !digit(k[1]) || k[2] != ':' || !digit(k[3]) || !digit(k[4])) return false;
    // Only blanks may stand between the clock and "=", so "01:02 x = y" carries no stamp.
    eq = line.find_first_not_of(" \t", key + 5);
    return eq != std::string_view::npos && line[eq] == '=';
}

// F2's line: a line holding "=" loses its old stamp (it keeps the text
// after the first "=" up to the second, trimmed); a line without "=" is
// taken whole.
std::string stampedLine(std::string_view line, std::string_view clock) {
    std::string_view text = line;
    if (size_t first = line.find('='); first != std::string_view::npos) {
        std::string_view after = line.substr(first + 1);
        // Without a second "=", find gives npos and substr takes the rest: "00:10 = a = b" keeps
        // "a", "00:10 = a" keeps "a" too.
        text = trimBlanks(after.substr(0, after.find('=')));
    }
    std::string out(clock);
    out += " = ";
    out += text;
    return out;
}

int64_t positionInHour(int64_t ms) {
    return ms < 0 ? 0 : ms % clocktext::kHourMs;
}

} // namespace

// The tens of seconds are not limited to 5, so "99:99" gives 99 * 60 + 99 = 6039. Callers that
// need a clock text must check that themselves.
int stampSeconds(std::string_view line) {
    size_t key = 0, eq = 0;
    if (!findStamp(line, key, eq)) return -1;
    const char* k = line.data() + key;
    return ((k[0] - '0') * 10 + (k[1] - '0')) * 60 + (k[3] - '0') * 10 + (k[4] - '0');
}

// Unlike stampedLine, this keeps any further "=" as part of the words.
std::string stampedWords(std::string_view line) {
    size_t key = 0, eq = 0;
    if (!findStamp(line, key, eq)) return {};
    return text::trim(line.substr(eq + 1));
}

bool agrees(int seconds, int64_t ms) {
    // The guard on ms matters: -1 / 1000 is 0, so an unset time would otherwise agree with
    // "00:00".
    if (seconds < 0 || ms < 0) return false;
    const int64_t whole = ms / 1000;
    // Two stamps can fit one time past the hour. For 3,725,000 ms the whole second is 3725, and a
    // wrapped "02:05" agrees because 3725 % 3600 is 125.
    return seconds == std::min<int64_t>(whole, clocktext::kLastStampSecond) ||
           seconds == whole % 3600;
}

TimedSheet plainSheet(const std::vector<std::string>& lines) {
    TimedSheet sheet;
    sheet.reserve(lines.size());
    for (const std::string& l : lines)
        sheet.push_back({l, -1});
    return sheet;
}

std::vector<std::string> sheetTexts(const TimedSheet& sheet) {
    std::vector<std::string> lines;
    lines.reserve(sheet.size());
    for (const SheetLine& l : sheet)
        lines.push_back(l.text);
    return lines;
}

// A line that lost its stamp altogether also loses its time, since stampSeconds gives -1 and
// agrees refuses it. Word times are left alone here; wordTimes sorts them out when they are read.
TimedSheet agreeing(TimedSheet sheet) {
    for (SheetLine& l : sheet)
        if (l.ms >= 0 && !agrees(stampSeconds(l.text), l.ms)) l.ms = -1;
    return sheet;
}

int64_t lineTime(const SheetLine& line) {
    const int seconds = stampSeconds(line.text);
    if (seconds < 0) return -1;
    return agrees(seconds, line.ms) ? line.ms : int64_t(seconds) * 1000;
}

// The result has no word times, because a bare text brings none; restampedAt is the variant that
// keeps them.
SheetLine stampedAt(std::string_view line, int64_t ms) {
    ms = std::max<int64_t>(ms, 0);
    return {stampedLine(line, clocktext::clock(ms)), ms};
}

SheetLine restampedAt(const SheetLine& line, int64_t ms) {
    SheetLine out = stampedAt(line.text, ms);
    // Fitted against the old line. If that line had no stamp it has no lineWords, so no word times
    // come through.
    out.words = fittingWords(line);
    return out;
}

SheetLine blankAt(int64_t ms) {
    ms = std::max<int64_t>(ms, 0);
    return {clocktext::clock(ms) + " = blank", ms};
}

std::string_view trimBlanks(std::string_view s) {
    // The cast keeps UTF-8 bytes from 0x80 up from comparing as negative chars and being trimmed
    // as blanks.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

LineEdit stampEdit(const SheetLine& current, int line, int64_t ms) {
    LineEdit e;
    e.line = e.caretLine = std::max(line, 0);
    e.text = restampedAt(current, ms);
    // The 3 is the length of " = ", which puts the caret on the first character of the text.
    e.caretColumn = int(clocktext::clock(std::max<int64_t>(ms, 0)).size() + 3);
    return e;
}

LineEdit blankEdit(int caretLine, int caretColumn, int64_t ms) {
    LineEdit e;
    e.line = e.caretLine = std::max(caretLine, 0);
    e.text = blankAt(ms);
    e.caretColumn = caretColumn;
    return e;
}

LineEdit stampAndAdvanceEdit(const TimedSheet& sheet, int caretLine, int64_t ms) {
    const std::vector<std::string> texts = sheetTexts(sheet);
    const int line = texts.empty() ? 0 : nextSungLine(texts, size_t(std::max(caretLine, 0)));
    if (line < 0) return {};
    LineEdit e =
        stampEdit(size_t(line) < sheet.size() ? sheet[size_t(line)] : SheetLine(), line, ms);
    // Searched in the texts from before the stamp, which is enough because only lines after the
    // stamped one are looked at.
    const int next = nextSungLine(texts, size_t(line) + 1);
    if (next >= 0) {
        e.caretLine = next;
        e.caretColumn = 0;
    }
    e.lastSungLine = next < 0;
    return e;
}

SheetLine movedBy(const SheetLine& line, int64_t deltaMs) {
    const int64_t from = lineTime(line);
    if (from < 0) return line;
    const int64_t to = std::max<int64_t>(from + deltaMs, 0);
    size_t key = 0, eq = 0;
    findStamp(line.text, key, eq);
    // Past the hour the clock wraps, and so does a stamp made from it; a
    // stamp beyond "59:59" (an import) is kept within the sheet's widest.
    const int oldSeconds = stampSeconds(line.text);
    const int64_t seconds = to / 1000;
    const std::string stamp = oldSeconds >= 3600 ? clocktext::stamp(seconds) : clocktext::clock(to);
    std::string text = line.text;
    // Replaces just the five stamp characters, so leading blanks, spacing and any further "="
    // survive, unlike with stampedLine.
    text.replace(key, 5, stamp);
    // Words move by the distance the line really went, not by deltaMs: a line at 300 ms moved by
    // -500 stops at 0, and its words move by -300, keeping their offsets from it.
    std::vector<WordStamp> words = fittingWords(line);
    for (WordStamp& w : words)
        w.ms = std::max<int64_t>(w.ms + (to - from), 0);
    return {std::move(text), to, std::move(words)};
}

// Each line is clamped at 0 by itself, so lines at 500 and 1500 ms shifted by -2000 both land on
// 0, and shifting back does not restore the gap.
TimedSheet shifted(TimedSheet sheet, int64_t deltaMs) {
    for (SheetLine& l : sheet)
        l = movedBy(l, deltaMs);
    return sheet;
}

std::vector<std::string> lineWords(std::string_view line) {
    std::vector<std::string> words;
    const std::string after = stampedWords(line);
    if (after == "blank") return words;
    size_t at = 0;
    while ((at = after.find_first_not_of(" \t", at)) != std::string::npos) {
        // The last word has no blank after it; min turns npos into the end of the text.
        const size_t end = std::min(after.find_first_of(" \t", at), after.size());
        words.push_back(after.substr(at, end - at));
        at = end;
    }
    return words;
}

std::vector<int64_t> wordTimes(const SheetLine& line) {
    const std::vector<std::string> words = lineWords(line.text);
    std::vector<int64_t> times(words.size(), -1);
    size_t next = 0; // the first line word not yet given a time
    for (const WordStamp& w : line.words) {
        // Searching from `next` keeps matches in order, and a stored word that is not found leaves
        // `next` where it was. With times stored for "a b c" and the line now "a c b", a and b
        // keep theirs; c gets -1, as it no longer comes after b.
        for (size_t i = next; i < words.size(); ++i)
            if (words[i] == w.word) {
                times[i] = std::max<int64_t>(w.ms, 0);
                next = i + 1;
                break;
            }
    }
    return times;
}

std::vector<WordStamp> fittingWords(const SheetLine& line) {
    if (line.words.empty()) return {};
    const std::vector<std::string> words = lineWords(line.text);
    const std::vector<int64_t> times = wordTimes(line);
    std::vector<WordStamp> out;
    for (size_t i = 0; i < words.size(); ++i)
        if (times[i] >= 0) out.push_back({words[i], times[i]});
    return out;
}

SheetLine wordStampedAt(const SheetLine& line, size_t word, int64_t ms) {
    ms = std::max<int64_t>(ms, 0);
    SheetLine out = line;
    const std::vector<int64_t> before = wordTimes(line);
    // Judged on the line before any change. With line and first word both at 5200, moving the word
    // to 5900 takes the line along; with the line at 5000 it stays there.
    const bool followsFirst =
        lineTime(line) < 0 || (!before.empty() && before[0] >= 0 && before[0] == lineTime(line));
    if (word == 0 && followsFirst) out = restampedAt(line, ms);
    // Split again from the new text, since stamping may have given an untimed line its first words
    // or cut it at a second "=". A later word of an untimed line finds no words here and changes
    // nothing.
    const std::vector<std::string> words = lineWords(out.text);
    if (word >= words.size()) return line;
    std::vector<int64_t> times = wordTimes(out);
    times[word] = ms;
    out.words.clear();
    for (size_t i = 0; i < words.size(); ++i)
        if (times[i] >= 0) out.words.push_back({words[i], times[i]});
    return out;
}

SheetLine wordMovedBy(const SheetLine& line, size_t word, int64_t deltaMs) {
    const std::vector<int64_t> times = wordTimes(line);
    if (word >= times.size() || times[word] < 0) return line;
    return wordStampedAt(line, word, std::max<int64_t>(0, times[word] + deltaMs));
}

namespace {
// Where each word of a timed line starts and ends in the line, in columns
// (UTF-8 bytes here; the editor counts characters of the same text).
std::vector<std::pair<size_t, size_t>> wordSpans(std::string_view line) {
    std::vector<std::pair<size_t, size_t>> spans;
    if (stampSeconds(line) < 0) return spans;
    // A "=" is certain to exist here, as the stamp check above has passed.
    size_t at = line.find('=') + 1;
    if (stampedWords(line) == "blank") return spans;
    while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
        const size_t end = std::min(line.find_first_of(" \t", at), line.size());
        spans.emplace_back(at, end);
        at = end;
    }
    return spans;
}
} // namespace

int wordAtColumn(std::string_view line, int column) {
    const auto spans = wordSpans(line);
    // The end column counts as inside: in "00:05 = la li" the spans are 8 to 10 and 11 to 13, so
    // column 10 is still word 0. A negative column becomes a huge size_t and matches none.
    for (size_t i = 0; i < spans.size(); ++i)
        if (size_t(column) >= spans[i].first && size_t(column) <= spans[i].second) return int(i);
    return -1;
}

int columnOfWord(std::string_view line, size_t word) {
    const auto spans = wordSpans(line);
    return word < spans.size() ? int(spans[word].first) : -1;
}

// A timed "blank" counts as sung here, so nextSungLine stops on it, although sungWords gives no
// words for it.
bool isSung(std::string_view line) {
    std::string_view t = trimBlanks(line);
    // A timed line is judged by its words.
    if (stampSeconds(t) >= 0) t = trimBlanks(t.substr(t.find('=') + 1));
    if (t.empty()) return false;
    if (t.substr(0, 3) == "///") return false;
    if (t.front() == '{' && t.back() == '}') return false;
    if (t.front() == '[' && t.back() == ']') return false;
    return true;
}

int nextSungLine(const std::vector<std::string>& lines, size_t from) {
    for (size_t i = from; i < lines.size(); ++i)
        if (isSung(lines[i])) return static_cast<int>(i);
    return -1;
}

bool endsShownLyrics(std::string_view line) {
    return profile::isSectionLine(line);
}

Timeline::Timeline(const TimedSheet& sheet) {
    std::string key, value;
    for (size_t i = 0; i < sheet.size(); ++i) {
        const std::string& text = sheet[i].text;
        if (endsShownLyrics(text)) break; // the lyric section ends here
        if (!profile::entryOf(text, key, value)) continue;
        // Only a key the clock can show ever matches it.
        const int seconds = key.size() == 5 && key[3] <= '5' ? stampSeconds(key + " =") : -1;
        // Stamps from "60:00" up get no entry, even though lineTime accepts them.
        if (seconds < 0 || seconds >= 3600) continue;
        const int64_t ms = positionInHour(lineTime(sheet[i]));
        Display d = value == "blank" ? Display{Display::Clear, {}}
                    : value.empty()  ? Display{Display::Keep, {}}
                                     : Display{Display::Show, std::move(value)};
        m_entries.push_back({ms, static_cast<int>(i), std::move(d), fittingWords(sheet[i])});
    }
    // Stability matters: among equal times the line that comes first in the sheet must stay first
    // for the pass below.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.ms < b.ms; });
    // The first of equal times wins; a line that changes nothing is no entry.
    std::vector<Entry> kept;
    for (Entry& e : m_entries) {
        if (!kept.empty() && kept.back().ms == e.ms) continue;
        kept.push_back(std::move(e));
    }
    // Removed only after equal times are settled, so a line with an empty value still hides a
    // later line at the same time.
    std::erase_if(kept, [](const Entry& e) { return e.display.kind == Display::Keep; });
    m_entries = std::move(kept);
    // Filled from the final list, so an index found in m_times is valid in m_entries.
    for (const Entry& e : m_entries)
        m_times.push_back(e.ms);
}

namespace {
// The entries at or before a position within its hour.
int entriesUpTo(const std::vector<int64_t>& entryMs, int64_t positionMs) {
    // upper_bound puts an entry at exactly this position among those already reached.
    const auto it = std::upper_bound(entryMs.begin(), entryMs.end(), positionInHour(positionMs));
    return static_cast<int>(it - entryMs.begin());
}
} // namespace

int entryInForce(const std::vector<int64_t>& entryMs, int64_t positionMs) {
    const int upTo = entriesUpTo(entryMs, positionMs);
    // With entries at 10 s and 50 s, position 3,605,000 is 5 s into its hour and gives index 1,
    // while 5,000 gives -1. An empty list gives -1 either way.
    if (upTo == 0 && positionMs >= clocktext::kHourMs) return static_cast<int>(entryMs.size()) - 1;
    return upTo - 1;
}

int Timeline::entryAt(int64_t positionMs) const {
    return entryInForce(m_times, positionMs);
}

int64_t Timeline::nextChangeAfter(int64_t positionMs) const {
    const int next = entriesUpTo(m_times, positionMs);
    if (next >= static_cast<int>(m_entries.size())) return -1;
    // The position's hour plus the entry's time within it.
    const int64_t hour = std::max<int64_t>(positionMs, 0) / clocktext::kHourMs;
    // With an entry at 10 s, position 3,605,000 lies in hour 1 and the result is 3,610,000.
    return hour * clocktext::kHourMs + m_entries[static_cast<size_t>(next)].ms;
}

} // namespace lyrics

namespace lyrics {

std::string sungWords(std::string_view line) {
    if (!isSung(line)) return {};
    std::string words = stampSeconds(line) >= 0 ? stampedWords(line) : text::trim(line);
    // An untimed line reading just "blank" gives no words either.
    return words == "blank" ? std::string() : words;
}

} // namespace lyrics
