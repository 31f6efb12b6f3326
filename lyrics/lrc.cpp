/*
 * Turns LRC text into timed sheet lines and back, and tells LRC apart from a sheet. An import
 * decodes the bytes, then takes line stamps and word stamps off with the same parser. Lines gather
 * in one list, with header tags beside it, because the offset and the time order can be settled
 * only after the last line is read. The export walks the sheet once and undoes the import's
 * conventions, so both directions must agree on the header keys and on the word "blank".
 */
#include "lyrics/lrc.h"

#include "platform/clocktext.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace lyrics {
namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// "[m:ss]", "[mm:ss.xx]", "[mm:ss.xxx]" (also with ":" before the fraction):
// milliseconds, or -1 when `s` at `at` is no time stamp. `end` is past "]".
long long stampAt(std::string_view s, size_t at, size_t& end, char open = '[', char close = ']') {
    if (at >= s.size() || s[at] != open) return -1;
    size_t i = at + 1;
    long long minutes = 0;
    size_t n = 0;
    // Six digits at most keep the sum far inside 64 bits; a seventh is found where the ":" must
    // stand, and the stamp is refused.
    while (i < s.size() && digit(s[i]) && n < 6) {
        minutes = minutes * 10 + (s[i++] - '0');
        ++n;
    }
    if (n == 0 || i >= s.size() || s[i] != ':') return -1;
    ++i;
    if (i + 1 >= s.size() || !digit(s[i]) || !digit(s[i + 1])) return -1;
    long long seconds = (s[i] - '0') * 10 + (s[i + 1] - '0');
    i += 2;
    long long ms = 0;
    if (i < s.size() && (s[i] == '.' || s[i] == ':')) {
        ++i;
        // The digits weigh 100, 10 and 1, so ".5" is 500 ms and ".25" is 250 ms; "[01:02.5]" comes
        // to 62 * 1000 + 500 = 62500.
        long long scale = 100;
        size_t digits = 0;
        while (i < s.size() && digit(s[i]) && digits < 3) {
            ms += (s[i++] - '0') * scale;
            scale /= 10;
            ++digits;
        }
        if (digits == 0) return -1;
        while (i < s.size() && digit(s[i])) // finer than ms: dropped
            ++i;
    }
    if (i >= s.size() || s[i] != close || seconds > 59) return -1;
    // Written on success alone: a caller may use `end` only after a result of 0 or more.
    end = i + 1;
    return (minutes * 60 + seconds) * 1000 + ms;
}

std::string decode(std::string_view bytes) {
    // The mark tells the byte order and is cut off before the conversion.
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return text::utf16ToUtf8(bytes.substr(2), false);
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return text::utf16ToUtf8(bytes.substr(2), true);
    return text::decode8bit(bytes);
}

// The header tags an import keeps and an export writes back.
bool isHeaderKey(std::string_view key) {
    // An import lowers the key before asking, an export does not, so a key added here must be
    // lower case.
    return key == "ar" || key == "ti" || key == "al" || key == "by" || key == "length";
}

// An untimed line must not look like an INI section to the lyric index, or
// every timed line after it would be hidden: "[x]" becomes "(x)".
std::string untimed(std::string line) {
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '[') {
        line[first] = '(';
        if (size_t close = line.find(']', first); close != std::string::npos) line[close] = ')';
    }
    return line;
}

// The words with a "<mm:ss.xx>" tag in front of each one that has a time.
std::string withWordTags(const std::string& words, const std::vector<int64_t>& times) {
    std::string out;
    size_t at = 0, k = 0;
    while (at < words.size()) {
        const size_t start = words.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        const size_t end = std::min(words.find_first_of(" \t", start), words.size());
        out.append(words, at, start - at);
        // times[k] belongs to the k-th word between blanks; a word beyond the list, or with a
        // negative time, goes out without a tag.
        if (k < times.size() && times[k] >= 0) {
            std::string tag = clocktext::lrcTag(times[k]);
            tag.front() = '<';
            tag.back() = '>';
            out += tag;
        }
        out.append(words, start, end - start);
        at = end;
        ++k;
    }
    // When the loop broke off at trailing blanks, `at` still stands before them, and they are
    // copied here.
    out.append(words, at, std::string::npos);
    return out;
}

} // namespace

LrcImport importLrc(std::string_view bytes) {
    struct Entry {
        long long ms; // for an untimed line: the time of the timed line before it
        bool timed;
        std::string text;
        std::vector<WordStamp> words;
    };
    std::vector<std::string> headers;
    std::vector<Entry> entries;
    long long offset = 0;
    // Stays -1 until a timed line is read, so untimed text above the first one sorts to the top.
    long long previous = -1;
    size_t total = 0;
    LrcImport out;
    for (const std::string& raw : text::splitLines(decode(bytes))) {
        const std::string line = text::trim(raw, " \t\xEF\xBB\xBF");
        std::vector<long long> stamps;
        size_t at = 0, end = 0;
        // Takes the stamps that follow each other directly; afterwards `at` is where the text
        // begins.
        for (long long ms; (ms = stampAt(line, at, end)) >= 0; at = end)
            stamps.push_back(ms);
        if (stamps.empty()) {
            // "[key:value]" tags: the offset is applied, the known ones kept.
            if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
                const std::string inner = line.substr(1, line.size() - 2);
                const size_t colon = inner.find(':');
                const std::string key = text::toLowerAscii(text::trim(inner.substr(0, colon)));
                const std::string value = colon == std::string::npos
                                              ? std::string()
                                              : text::trim(inner.substr(colon + 1));
                if (key == "offset") {
                    char* stop = nullptr;
                    errno = 0;
                    const long long v = std::strtoll(value.c_str(), &stop, 10);
                    // A value that is not a whole number drops the tag silently. One that
                    // overflows or reaches a day either way is remembered as refused, and the
                    // offset found before it stays in force. With several good tags the last one
                    // wins.
                    if (!value.empty() && stop && *stop == '\0') {
                        if (errno == 0 && v > -kMaxLrcMs && v < kMaxLrcMs)
                            offset = v;
                        else
                            out.offsetRefused = value;
                    }
                    continue;
                }
                // Tags with other keys fall through and stay as untimed text: "[re:x]" becomes
                // "(re:x)".
                if (isHeaderKey(key)) {
                    headers.push_back(key + ": " + value);
                    continue;
                }
            }
            total += raw.size();
            entries.push_back({previous, false, untimed(raw), {}});
            continue;
        }
        // Word stamps inside the text come out of it; each one in front of
        // a word gives that word its time (one inside a word, a syllable's,
        // is passed over).
        std::string words;
        std::vector<WordStamp> wordStamps;
        std::string word;
        // `pending` is a stamp still waiting for its word, `wordMs` the time of the word being
        // collected; -1 means none.
        long long wordMs = -1, pending = -1;
        auto endWord = [&] {
            if (!word.empty() && wordMs >= 0) wordStamps.push_back({word, wordMs});
            word.clear();
            wordMs = -1;
        };
        for (size_t i = at; i < line.size();) {
            size_t wordEnd = 0;
            if (const long long ms = stampAt(line, i, wordEnd, '<', '>'); ms >= 0) {
                // In "<00:12.00>Hel<00:12.40>lo" the second stamp meets a word already begun, so
                // "Hello" keeps 12000. Of two stamps before one word the later replaces the
                // earlier.
                if (word.empty()) pending = ms;
                i = wordEnd;
                continue;
            }
            const char c = line[i++];
            words += c;
            if (c == ' ' || c == '\t') {
                endWord();
            } else {
                // The exchange uses the stamp up, so the next word does not inherit it. Blanks
                // between a stamp and its word do not lose it.
                if (word.empty()) wordMs = std::exchange(pending, -1);
                word += c;
            }
        }
        endWord();
        words = text::trim(words);
        if (words.empty()) words = "blank";
        // The 8 is the length of "mm:ss = ", which every copy of the text gets in front.
        total += (words.size() + 8) * stamps.size();
        // Tested before the copies are made, so a line with many stamps cannot first fill the
        // memory. The sheet is still empty at this return.
        if (total > kMaxLrcSheetBytes || entries.size() + stamps.size() > kMaxSheetLines) {
            out.tooLarge = true;
            return out;
        }
        // With several stamps, the words' times belong to the last stamp at
        // or before the first of them.
        std::sort(stamps.begin(), stamps.end());
        // With stamps 10000 and 30000 and a first word at 30200, the second stamp owns the word
        // times. If every stamp lies after the first word, the earliest owns them.
        size_t owner = 0;
        if (!wordStamps.empty())
            while (owner + 1 < stamps.size() && stamps[owner + 1] <= wordStamps.front().ms)
                ++owner;
        for (size_t k = 0; k < stamps.size(); ++k)
            entries.push_back(
                {stamps[k], true, words, k == owner ? wordStamps : std::vector<WordStamp>{}});
        previous = std::max(previous, *std::max_element(stamps.begin(), stamps.end()));
    }
    // Stability matters: an untimed line shares its time with the timed line before it and must
    // stay behind it.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.ms < b.ms; });
    for (std::string& h : headers)
        out.sheet.push_back({std::move(h), -1});
    for (auto& e : entries) {
        // A positive offset shows the lines sooner; never before the start.
        const long long ms = std::max(e.ms - offset, 0LL);
        // Tested after the offset, since a negative one can push a line past the day. The line
        // stays at its sorted place as plain text and loses its word times too.
        if (e.timed && ms >= kMaxLrcMs) {
            ++out.timesRefused;
            e.timed = false;
        }
        if (!e.timed) {
            out.sheet.push_back({std::move(e.text), -1});
            continue;
        }
        if (ms / 1000 > clocktext::kLastStampSecond) out.clamped = true;
        std::vector<WordStamp> words;
        for (WordStamp& w : e.words) {
            // Words move by the same offset as their line, or they would drift from it.
            w.ms = std::max<int64_t>(w.ms - offset, 0);
            if (w.ms >= kMaxLrcMs)
                ++out.timesRefused;
            else
                words.push_back(std::move(w));
        }
        // The text shows whole seconds and the precise time goes beside it: 62500 gives "01:02 = "
        // and 62500.
        out.sheet.push_back({clocktext::stamp(ms / 1000) + " = " + e.text, ms, std::move(words)});
    }
    return out;
}

std::string exportLrc(const TimedSheet& sheet) {
    std::string out;
    for (const SheetLine& line : sheet) {
        const int64_t ms = lineTime(line);
        if (ms >= 0) {
            std::string words = stampedWords(line.text);
            if (words == "blank") words.clear();
            out += clocktext::lrcTag(ms) + withWordTags(words, wordTimes(line));
        } else if (const size_t colon = line.text.find(": ");
                   colon != std::string::npos && isHeaderKey(line.text.substr(0, colon))) {
            // Skips the two characters of ": ", so "ar: X" becomes "[ar:X]", which an import reads
            // back as the same header.
            out += "[" + line.text.substr(0, colon) + ":" + line.text.substr(colon + 2) + "]";
        } else {
            out += line.text;
        }
        out += "\r\n";
    }
    return out;
}

bool looksLikeLrc(std::string_view textData) {
    bool tagged = false;
    for (const std::string& raw : text::splitLines(textData)) {
        // One sheet stamp settles the matter at once, even after time tags were seen.
        if (stampSeconds(raw) >= 0) return false;
        const std::string line = text::trim(raw, " \t\xEF\xBB\xBF");
        size_t end = 0;
        if (stampAt(line, 0, end) >= 0) tagged = true;
    }
    return tagged;
}

} // namespace lyrics
