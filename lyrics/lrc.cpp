#include "lyrics/lrc.h"

#include "platform/textcodec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace lyrics {
namespace {

constexpr int kLastSecond = 99 * 60 + 59; // "99:59", the widest stamp a sheet has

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
    end = i + 1;
    return (minutes * 60 + seconds) * 1000 + ms;
}

std::string decode(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return text::utf16ToUtf8(bytes.substr(2), false);
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return text::utf16ToUtf8(bytes.substr(2), true);
    return text::decode8bit(bytes);
}

std::string clockText(long long ms, bool& clamped) {
    long long s = std::max<long long>(ms, 0) / 1000;
    if (s > kLastSecond) {
        s = kLastSecond;
        clamped = true;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", s / 60, s % 60);
    return buf;
}

// A sheet line's stamp: the seconds of a leading "mm:ss" before its "=".
bool sheetStamp(const std::string& line, int& seconds, size_t& keyStart) {
    keyStart = line.find_first_not_of(" \t");
    if (keyStart == std::string::npos || line.size() < keyStart + 5) return false;
    const char* k = line.c_str() + keyStart;
    if (!digit(k[0]) || !digit(k[1]) || k[2] != ':' || !digit(k[3]) || !digit(k[4])) return false;
    size_t eq = line.find_first_not_of(" \t", keyStart + 5);
    if (eq == std::string::npos || line[eq] != '=') return false;
    seconds = ((k[0] - '0') * 10 + (k[1] - '0')) * 60 + (k[3] - '0') * 10 + (k[4] - '0');
    return true;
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

} // namespace

LrcImport importLrc(std::string_view bytes) {
    struct Entry {
        long long ms; // for an untimed line: the time of the timed line before it
        bool timed;
        std::string text;
    };
    std::vector<std::string> headers;
    std::vector<Entry> entries;
    long long offset = 0;
    long long previous = -1;
    for (const std::string& raw : text::splitLines(decode(bytes))) {
        const std::string line = text::trim(raw, " \t\xEF\xBB\xBF");
        std::vector<long long> stamps;
        size_t at = 0, end = 0;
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
                    const long long v = std::strtoll(value.c_str(), &stop, 10);
                    if (!value.empty() && stop && *stop == '\0') offset = v;
                    continue;
                }
                if (key == "ar" || key == "ti" || key == "al" || key == "by") {
                    headers.push_back(key + ": " + value);
                    continue;
                }
            }
            entries.push_back({previous, false, untimed(raw)});
            continue;
        }
        // Word stamps inside the text go.
        std::string words;
        for (size_t i = at; i < line.size();) {
            size_t wordEnd = 0;
            if (stampAt(line, i, wordEnd, '<', '>') >= 0) {
                i = wordEnd;
                continue;
            }
            words += line[i++];
        }
        words = text::trim(words);
        if (words.empty()) words = "blank";
        for (long long ms : stamps)
            entries.push_back({ms, true, words});
        previous = std::max(previous, *std::max_element(stamps.begin(), stamps.end()));
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.ms < b.ms; });
    LrcImport out;
    out.lines = std::move(headers);
    for (const auto& e : entries) {
        if (!e.timed) {
            out.lines.push_back(e.text);
            continue;
        }
        // A positive offset shows the lines sooner.
        out.lines.push_back(clockText(e.ms - offset, out.clamped) + " = " + e.text);
    }
    return out;
}

std::string exportLrc(const std::vector<std::string>& sheet) {
    std::string out;
    for (const std::string& line : sheet) {
        int seconds = 0;
        size_t key = 0;
        if (sheetStamp(line, seconds, key)) {
            std::string value = text::trim(line.substr(line.find('=') + 1));
            if (value == "blank") value.clear();
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "[%02d:%02d.00]", seconds / 60, seconds % 60);
            out += stamp + value;
        } else {
            out += line;
        }
        out += "\r\n";
    }
    return out;
}

int stampSeconds(const std::string& line) {
    int seconds = 0;
    size_t key = 0;
    return sheetStamp(line, seconds, key) ? seconds : -1;
}

std::vector<std::string> shiftStamps(std::vector<std::string> sheet, int seconds) {
    for (std::string& line : sheet) {
        int at = 0;
        size_t key = 0;
        if (!sheetStamp(line, at, key)) continue;
        const int moved = std::clamp(at + seconds, 0, kLastSecond);
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "%02d:%02d", moved / 60, moved % 60);
        line.replace(key, 5, stamp);
    }
    return sheet;
}

int lineInForce(const std::vector<std::string>& lines, int seconds) {
    int best = -1, bestSeconds = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int s = stampSeconds(lines[i]);
        if (s > bestSeconds && s <= seconds) {
            bestSeconds = s;
            best = static_cast<int>(i);
        }
    }
    return best;
}

} // namespace lyrics
