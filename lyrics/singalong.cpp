#include "lyrics/singalong.h"

#include <algorithm>

namespace lyrics {
namespace {

constexpr int64_t kHourMs = 3'600'000;
// The last word of a line fills for as long as the line's words take on
// average (it has no next word to end it), within these bounds.
constexpr int64_t kShortestLastWordMs = 300;
constexpr int64_t kLongestLastWordMs = 1500;

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        const size_t end = std::min(text.find_first_of(" \t", start), text.size());
        out.push_back(text.substr(start, end - start));
        at = end;
    }
    return out;
}

// The words of a shown line with their fill times, from the word times the
// line carries: a time counts for the first word after the last one placed
// with the same text; a word without one fills with the word before it.
std::vector<SingAlong::Word> fillWords(const std::string& text,
                                       const std::vector<WordStamp>& stamps, int64_t lineMs,
                                       int64_t lineEndMs) {
    if (stamps.empty()) return {};
    std::vector<SingAlong::Word> words;
    for (std::string& w : splitWords(text))
        words.push_back({std::move(w), -1, -1});
    size_t next = 0;
    bool any = false;
    for (const WordStamp& s : stamps)
        for (size_t i = next; i < words.size(); ++i)
            if (words[i].text == s.word) {
                words[i].startMs = s.ms;
                next = i + 1;
                any = true;
                break;
            }
    if (!any) return {};
    int64_t before = lineMs;
    for (SingAlong::Word& w : words) {
        if (w.startMs < before) w.startMs = before; // untimed, or out of order
        before = w.startMs;
    }
    for (size_t i = 0; i + 1 < words.size(); ++i)
        for (size_t k = i + 1; k < words.size(); ++k)
            if (words[k].startMs > words[i].startMs) {
                words[i].endMs = words[k].startMs;
                break;
            }
    const int64_t span = words.back().startMs - words.front().startMs;
    const int64_t average =
        words.size() > 1 ? span / int64_t(words.size() - 1) : kLongestLastWordMs;
    for (SingAlong::Word& w : words)
        if (w.endMs < 0) {
            w.endMs = w.startMs + std::clamp(average, kShortestLastWordMs, kLongestLastWordMs);
            if (lineEndMs > w.startMs) w.endMs = std::min(w.endMs, lineEndMs);
        }
    return words;
}

} // namespace

SingAlong::SingAlong(const Timeline& timeline) : m_timeline(timeline) {
    int current = -1;
    for (const Timeline::Entry& e : timeline.entries()) {
        if (e.display.kind == Display::Show) {
            if (current >= 0 && m_lines[size_t(current)].endMs < 0)
                m_lines[size_t(current)].endMs = e.ms;
            Line line;
            line.ms = e.ms;
            line.sheetLine = e.line;
            line.text = e.display.text;
            m_lines.push_back(std::move(line));
            current = int(m_lines.size()) - 1;
            // Word times of the line: filled in below, once its end is known.
            m_lines.back().words.clear();
        } else if (e.display.kind == Display::Clear) {
            if (current >= 0 && m_lines[size_t(current)].endMs < 0)
                m_lines[size_t(current)].endMs = e.ms;
            current = -1;
        }
        m_entryLine.push_back(current);
        m_entryReached.push_back(int(m_lines.size()) - 1);
    }
    size_t li = 0;
    for (const Timeline::Entry& e : timeline.entries())
        if (e.display.kind == Display::Show) {
            Line& line = m_lines[li++];
            line.words = fillWords(line.text, e.words, line.ms, line.endMs);
        }
}

int SingAlong::lineAt(int64_t positionMs) const {
    // The display's own lookup, so the view and the panel agree at every
    // moment, past the hour too.
    const int entry = m_timeline.entryAt(positionMs);
    return entry < 0 ? -1 : m_entryLine[size_t(entry)];
}

int SingAlong::lineReached(int64_t positionMs) const {
    const int entry = m_timeline.entryAt(positionMs);
    return entry < 0 ? -1 : m_entryReached[size_t(entry)];
}

double SingAlong::fillOf(int line, int word, int64_t positionMs) const {
    if (line < 0 || size_t(line) >= m_lines.size()) return 0;
    const Line& l = m_lines[size_t(line)];
    const int64_t at = positionMs % kHourMs;
    if (l.words.empty() || word < 0 || size_t(word) >= l.words.size()) return at >= l.ms ? 1 : 0;
    const Word& w = l.words[size_t(word)];
    if (at < w.startMs) return 0;
    if (at >= w.endMs || w.endMs <= w.startMs) return 1;
    return double(at - w.startMs) / double(w.endMs - w.startMs);
}

int SingAlong::wordsBegun(int line, int64_t positionMs) const {
    if (line < 0 || size_t(line) >= m_lines.size()) return 0;
    const Line& l = m_lines[size_t(line)];
    const int64_t at = positionMs % kHourMs;
    if (l.words.empty()) return at >= l.ms ? int(splitWords(l.text).size()) : 0;
    return int(std::count_if(l.words.begin(), l.words.end(),
                             [&](const Word& w) { return w.startMs <= at; }));
}

int64_t SingAlong::nextMomentAfter(int64_t positionMs) const {
    const int64_t at = positionMs % kHourMs;
    int64_t next = m_timeline.nextChangeAfter(positionMs);
    if (const int line = lineAt(at); line >= 0)
        for (const Word& w : m_lines[size_t(line)].words)
            if (w.startMs > at) {
                const int64_t word = positionMs - at + w.startMs;
                if (next < 0 || word < next) next = word;
                break;
            }
    return next;
}

int SingAlong::lineOfSheetLine(int sheetLine) const {
    int best = -1;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].sheetLine <= sheetLine) best = int(i);
    return best;
}

} // namespace lyrics
