#include "lyrics/sylt.h"

#include "lyrics/timeline.h"
#include "platform/bytes.h"
#include "platform/clocktext.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lyrics {
namespace {

enum Encoding : uint8_t { Latin1 = 0, Utf16 = 1, Utf16BE = 2, Utf8 = 3 };
enum StampFormat : uint8_t { MpegFrames = 1, Milliseconds = 2 };
constexpr size_t kHeaderSize = 6; // encoding, language (3), stamp format, content type

// Reads a terminated string at `pos`; false when no terminator is left.
bool readString(std::string_view body, size_t& pos, uint8_t encoding, std::string& out) {
    const bool wide = encoding == Utf16 || encoding == Utf16BE;
    size_t end = pos;
    if (wide) {
        while (end + 1 < body.size() && !(body[end] == 0 && body[end + 1] == 0))
            end += 2;
        if (end + 1 >= body.size()) return false;
    } else {
        end = body.find('\0', pos);
        if (end == std::string_view::npos) return false;
    }
    std::string_view raw = body.substr(pos, end - pos);
    pos = end + (wide ? 2 : 1);
    switch (encoding) {
    case Latin1:
        out = text::latin1ToUtf8(raw);
        break;
    case Utf8:
        // Text that is not UTF-8 after all is read as Latin-1, so every
        // text we hold is valid and writes back as it reads.
        out = text::isValidUtf8(raw) ? std::string(raw) : text::latin1ToUtf8(raw);
        break;
    case Utf16BE:
        out = text::utf16ToUtf8(raw, true);
        break;
    default: {
        bool bigEndian = false; // without a mark, as most writers wrote it
        if (raw.size() >= 2 && uint8_t(raw[0]) == 0xFE && uint8_t(raw[1]) == 0xFF) {
            bigEndian = true;
            raw.remove_prefix(2);
        } else if (raw.size() >= 2 && uint8_t(raw[0]) == 0xFF && uint8_t(raw[1]) == 0xFE) {
            raw.remove_prefix(2);
        }
        out = text::utf16ToUtf8(raw, bigEndian);
    }
    }
    return true;
}

struct Entry {
    int64_t ms;
    std::string text;
};

bool startsLine(const std::string& t) {
    return !t.empty() && (t[0] == '\n' || t[0] == '\r');
}

std::string clean(std::string t) {
    // Line breaks inside a sheet line would split it; they become blanks.
    std::replace(t.begin(), t.end(), '\n', ' ');
    std::replace(t.begin(), t.end(), '\r', ' ');
    return text::trim(t);
}

// The header fields and the entries of a frame body; false when the frame
// is unreadable (unknown encoding or stamp format, no descriptor).
bool readFrame(std::string_view body, double msPerMpegFrame, std::string* descriptor,
               std::vector<Entry>& entries) {
    if (body.size() < kHeaderSize) return false;
    const auto encoding = static_cast<uint8_t>(body[0]);
    const auto format = static_cast<uint8_t>(body[4]);
    if (encoding > Utf8) return false;
    if (format != Milliseconds && !(format == MpegFrames && msPerMpegFrame > 0)) return false;
    size_t pos = kHeaderSize;
    std::string name;
    if (!readString(body, pos, encoding, name)) return false;
    if (descriptor) *descriptor = name;
    std::string text;
    while (pos < body.size() && readString(body, pos, encoding, text)) {
        if (pos + 4 > body.size()) break; // a cut entry ends the list
        const uint32_t t = bytes::bigEndian32(body.data() + pos);
        pos += 4;
        const int64_t ms = format == Milliseconds ? int64_t(t) : int64_t(t * msPerMpegFrame);
        // More entries than any sheet may hold: not lyrics we can show.
        if (entries.size() == kMaxSheetLines) return false;
        entries.push_back({ms, text});
    }
    return true;
}

void appendText(std::string& out, std::string_view utf8, bool wide) {
    if (wide) {
        out += "\xFF\xFE";
        out += text::utf8ToUtf16(utf8, false);
        out.append(2, '\0');
    } else {
        out += text::utf8ToLatin1(utf8);
        out += '\0';
    }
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
    struct Timed {
        int64_t ms;
        const SheetLine* line;
    };
    std::vector<Timed> timed;
    bool wide = false, withWords = false;
    for (const SheetLine& line : sheet) {
        const int64_t ms = lineTime(line);
        if (ms < 0) continue;
        timed.push_back({ms, &line});
        wide = wide || !text::fitsLatin1(entryWords(line));
        withWords = withWords || !fittingWords(line).empty();
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Timed& a, const Timed& b) { return a.ms < b.ms; });
    std::string out;
    out += static_cast<char>(wide ? Utf16 : Latin1);
    std::string lang(language.substr(0, 3));
    if (lang.size() < 3) lang = "XXX";
    out += lang;
    out += static_cast<char>(Milliseconds);
    out += static_cast<char>(1); // content type: lyrics
    appendText(out, kOurSyltDescriptor, wide);
    auto entry = [&](std::string_view words, int64_t ms) {
        appendText(out, words, wide);
        const auto v = static_cast<uint32_t>(std::clamp<int64_t>(ms, 0, UINT32_MAX));
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((v >> shift) & 0xFF);
    };
    for (size_t k = 0; k < timed.size(); ++k) {
        const std::string words = entryWords(*timed[k].line);
        if (!withWords) {
            entry(words, timed[k].ms);
            continue;
        }
        // Word by word, as ID3v2 has it: a line's first entry starts with a
        // line feed, and each word with a time of its own (within its line,
        // in order) starts an entry.
        const int64_t lineMs = timed[k].ms;
        const int64_t nextMs = k + 1 < timed.size() ? timed[k + 1].ms : INT64_MAX;
        const std::vector<int64_t> times = wordTimes(*timed[k].line);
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
    return out;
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
