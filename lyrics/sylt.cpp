#include "lyrics/sylt.h"

#include "id3/syltframe.h"
#include "lyrics/timeline.h"
#include "platform/clocktext.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lyrics {
namespace {

using Entry = id3::SyltEntry;

bool startsLine(const std::string& t) {
    return !t.empty() && (t[0] == '\n' || t[0] == '\r');
}

std::string clean(std::string t) {
    // Line breaks inside a sheet line would split it; they become blanks.
    std::replace(t.begin(), t.end(), '\n', ' ');
    std::replace(t.begin(), t.end(), '\r', ' ');
    return text::trim(t);
}

// The entries of a frame body; false when the frame is unreadable (or holds
// more entries than any sheet may: not lyrics we can show).
bool readFrame(std::string_view body, double msPerMpegFrame, std::string* descriptor,
               std::vector<Entry>& entries) {
    std::optional<id3::SyltBody> sylt = id3::readSyltBody(body, msPerMpegFrame, kMaxSheetLines);
    if (!sylt) return false;
    if (descriptor) *descriptor = std::move(sylt->descriptor);
    entries = std::move(sylt->entries);
    return true;
}

// The words a timed line puts into the frame: "blank" is an empty entry.
std::string entryWords(const SheetLine& line) {
    std::string words = stampedWords(line.text);
    return words == "blank" ? std::string() : words;
}

} // namespace

namespace {

// A line of the frame: its entries joined, with the times of the words
// that an entry starts.
struct FrameLine {
    int64_t ms;
    std::string text;
    std::vector<WordStamp> words;
};

bool blankChar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Lines from entries in time order. Without entries that start a line each
// entry is one; with them (syllables or words), the entries between join.
std::vector<FrameLine> frameLines(const std::vector<Entry>& entries) {
    const bool syllables = std::any_of(entries.begin() + (entries.empty() ? 0 : 1), entries.end(),
                                       [](const Entry& e) { return startsLine(e.text); });
    std::vector<FrameLine> lines;
    if (!syllables) {
        for (const Entry& e : entries)
            lines.push_back({e.ms, clean(e.text), {}});
        return lines;
    }
    std::string joined;
    std::vector<WordStamp> words;
    std::string word;
    int64_t wordMs = -1;
    size_t lineEntries = 0; // a line stored whole, as one entry, has no word times
    auto endWord = [&] {
        if (!word.empty() && wordMs >= 0) words.push_back({word, wordMs});
        word.clear();
        wordMs = -1;
    };
    auto endLine = [&] {
        endWord();
        if (!lines.empty()) {
            lines.back().text = clean(joined);
            if (lineEntries > 1) lines.back().words = std::move(words);
        }
        joined.clear();
        words.clear();
        lineEntries = 0;
    };
    for (const Entry& e : entries) {
        if (lines.empty() || startsLine(e.text)) {
            endLine();
            lines.push_back({e.ms, {}, {}});
        }
        ++lineEntries;
        bool first = true; // the entry's first letter starts a word: it has this time
        for (const char c : e.text) {
            joined += c;
            if (blankChar(c)) {
                endWord();
                continue;
            }
            if (word.empty() && first) wordMs = e.ms;
            first = false;
            word += c;
        }
    }
    endLine();
    return lines;
}

} // namespace

TimedSheet syltTimedSheet(std::string_view body, double msPerMpegFrame) {
    std::vector<Entry> entries;
    if (!readFrame(body, msPerMpegFrame, nullptr, entries)) return {};
    // Some writers leave the entries out of order: time order, ties as stored.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.ms < b.ms; });
    TimedSheet sheet;
    for (FrameLine& line : frameLines(entries))
        sheet.push_back({clocktext::stamp(line.ms / 1000) + " = " +
                             (line.text.empty() ? std::string("blank") : line.text),
                         line.ms, std::move(line.words)});
    return sheet;
}

std::string syltSheet(std::string_view body, double msPerMpegFrame) {
    std::string sheet;
    for (const SheetLine& line : syltTimedSheet(body, msPerMpegFrame)) {
        if (!sheet.empty()) sheet += "\r\n";
        sheet += line.text;
    }
    return sheet;
}

bool isOurSylt(std::string_view body) {
    std::string descriptor;
    std::vector<Entry> entries;
    return readFrame(body, 0, &descriptor, entries) && descriptor == kOurSyltDescriptor;
}

std::string renderOurSylt(const TimedSheet& sheet, std::string_view language) {
    return makeOurSylt(sheet, language).body;
}

OurSylt makeOurSylt(const TimedSheet& sheet, std::string_view language) {
    struct Timed {
        int64_t ms;
        size_t line;
    };
    OurSylt out;
    std::vector<Timed> timed;
    bool withWords = false;
    for (size_t i = 0; i < sheet.size(); ++i) {
        const SheetLine& line = sheet[i];
        const int seconds = stampSeconds(line.text);
        if (seconds < 0) continue;
        // As lineTime: the precise time where it agrees, else the whole second.
        const bool precise = agrees(seconds, line.ms);
        timed.push_back({precise ? line.ms : int64_t(seconds) * 1000, i});
        const bool words = !fittingWords(line).empty();
        withWords = withWords || words;
        out.worthWriting = out.worthWriting || precise || words;
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Timed& a, const Timed& b) { return a.ms < b.ms; });
    id3::SyltBody sylt{std::string(kOurSyltDescriptor), {}};
    auto entry = [&](std::string_view words, int64_t ms) {
        sylt.entries.push_back({ms, std::string(words)});
    };
    for (size_t k = 0; k < timed.size(); ++k) {
        const SheetLine& line = sheet[timed[k].line];
        out.lines.push_back(timed[k].line);
        const std::string words = entryWords(line);
        if (!withWords) {
            entry(words, timed[k].ms);
            continue;
        }
        // Word by word, as ID3v2 has it: a line's first entry starts with a
        // line feed, and each word with a time of its own (within its line,
        // in order) starts an entry.
        const int64_t lineMs = timed[k].ms;
        const int64_t nextMs = k + 1 < timed.size() ? timed[k + 1].ms : INT64_MAX;
        const std::vector<int64_t> times = wordTimes(line);
        std::string piece = "\n";
        int64_t pieceMs = lineMs, last = lineMs;
        size_t at = 0, n = 0;
        while (at < words.size()) {
            const size_t start = words.find_first_not_of(" \t", at);
            if (start == std::string::npos) break;
            const size_t end = std::min(words.find_first_of(" \t", start), words.size());
            const int64_t t = n < times.size() ? times[n] : -1;
            if (t >= last && t < nextMs && !(n == 0 && t == lineMs)) {
                entry(piece, pieceMs);
                piece.clear();
                pieceMs = last = t;
            }
            piece.append(words, at, end - at);
            at = end;
            ++n;
        }
        entry(piece, pieceMs);
    }
    out.body = id3::renderSyltBody(language, sylt);
    return out;
}

std::optional<TimedSheet> withOurTimesInOrder(TimedSheet sheet, const OurSylt& ours) {
    // The entries as a reader takes them from the bytes (times clamped,
    // texts as encoded), in the order they were made: time order already.
    std::vector<Entry> entries;
    if (!readFrame(ours.body, 0, nullptr, entries)) return std::nullopt;
    const std::vector<FrameLine> lines = frameLines(entries);
    if (lines.size() != ours.lines.size()) return std::nullopt;
    // Lines of the same words go to the frame's entries in the sheet's
    // order; where the times run the other way, the reader's matching
    // differs from the order kept here.
    std::unordered_map<std::string_view, size_t> lastOfWords;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (ours.lines[k] >= sheet.size()) return std::nullopt;
        const auto [last, first] = lastOfWords.try_emplace(lines[k].text, ours.lines[k]);
        if (!first && last->second > ours.lines[k]) return std::nullopt;
        last->second = ours.lines[k];
        SheetLine& line = sheet[ours.lines[k]];
        if (lines[k].text != entryWords(line)) return std::nullopt;
        line.ms = lines[k].ms;
        line.words = lines[k].words;
    }
    return sheet;
}

TimedSheet withOurTimes(TimedSheet sheet, std::string_view body) {
    std::string descriptor;
    std::vector<Entry> entries;
    if (!readFrame(body, 0, &descriptor, entries) || descriptor != kOurSyltDescriptor) return sheet;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.ms < b.ms; });
    const std::vector<FrameLine> lines = frameLines(entries);
    // Every entry listed under each second it can stand for, so a line finds
    // its candidates at once: a sheet of many lines must not be read in
    // quadratic time.
    struct Candidates {
        std::vector<size_t> entries;
        size_t next = 0; // the ones before it are taken
    };
    struct KeyHash {
        size_t operator()(const std::pair<std::string_view, int>& k) const {
            return std::hash<std::string_view>()(k.first) * 31u + std::hash<int>()(k.second);
        }
    };
    std::unordered_map<std::pair<std::string_view, int>, Candidates, KeyHash> bySecond;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].ms < 0) continue;
        const int64_t whole = lines[i].ms / 1000;
        const int capped = static_cast<int>(std::min<int64_t>(whole, clocktext::kLastStampSecond));
        const int wrapped = static_cast<int>(whole % 3600);
        bySecond[{lines[i].text, capped}].entries.push_back(i);
        if (wrapped != capped) bySecond[{lines[i].text, wrapped}].entries.push_back(i);
    }
    std::vector<bool> used(lines.size(), false);
    for (SheetLine& line : sheet) {
        const int seconds = stampSeconds(line.text);
        if (seconds < 0) continue;
        const std::string words = entryWords(line);
        const auto found = bySecond.find({words, seconds});
        if (found == bySecond.end()) continue;
        // The first entry not yet taken with the same words in the same second.
        Candidates& c = found->second;
        while (c.next < c.entries.size() && used[c.entries[c.next]])
            ++c.next;
        if (c.next == c.entries.size()) continue;
        used[c.entries[c.next]] = true;
        line.ms = lines[c.entries[c.next]].ms;
        line.words = lines[c.entries[c.next]].words;
    }
    return sheet;
}

} // namespace lyrics
