#include "lyrics/sylt.h"

#include "platform/textcodec.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lyrics {
namespace {

enum Encoding : uint8_t { Latin1 = 0, Utf16 = 1, Utf16BE = 2, Utf8 = 3 };
enum StampFormat : uint8_t { MpegFrames = 1, Milliseconds = 2 };
constexpr size_t kHeaderSize = 6; // encoding, language (3), stamp format, content type
constexpr int kMaxSeconds = 99 * 60 + 59;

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
        out = std::string(raw);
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

std::string stamp(int64_t ms) {
    const int seconds = static_cast<int>(std::clamp<int64_t>(ms / 1000, 0, kMaxSeconds));
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", seconds / 60, seconds % 60);
    return buf;
}

bool startsLine(const std::string& t) {
    return !t.empty() && (t[0] == '\n' || t[0] == '\r');
}

std::string clean(std::string t) {
    // Line breaks inside a sheet line would split it; they become blanks.
    std::replace(t.begin(), t.end(), '\n', ' ');
    std::replace(t.begin(), t.end(), '\r', ' ');
    return text::trim(t);
}

} // namespace

std::string syltSheet(std::string_view body, double msPerMpegFrame) {
    if (body.size() < kHeaderSize) return {};
    const auto encoding = static_cast<uint8_t>(body[0]);
    const auto format = static_cast<uint8_t>(body[4]);
    if (encoding > Utf8) return {};
    if (format != Milliseconds && !(format == MpegFrames && msPerMpegFrame > 0)) return {};
    size_t pos = kHeaderSize;
    std::string descriptor;
    if (!readString(body, pos, encoding, descriptor)) return {};

    std::vector<Entry> entries;
    std::string text;
    while (pos < body.size() && readString(body, pos, encoding, text)) {
        if (pos + 4 > body.size()) break; // a cut entry ends the list
        uint32_t t = 0;
        for (int i = 0; i < 4; ++i)
            t = (t << 8) | static_cast<uint8_t>(body[pos + i]);
        pos += 4;
        const int64_t ms = format == Milliseconds ? int64_t(t) : int64_t(t * msPerMpegFrame);
        entries.push_back({ms, text});
    }
    // Some writers leave the entries out of order: time order, ties as stored.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.ms < b.ms; });

    const bool syllables = std::any_of(entries.begin() + (entries.empty() ? 0 : 1), entries.end(),
                                       [](const Entry& e) { return startsLine(e.text); });
    std::vector<Entry> lines;
    for (const Entry& e : entries) {
        if (!syllables || lines.empty() || startsLine(e.text))
            lines.push_back({e.ms, e.text});
        else
            lines.back().text += e.text;
    }
    std::string sheet;
    for (const Entry& line : lines) {
        if (!sheet.empty()) sheet += "\r\n";
        const std::string words = clean(line.text);
        sheet += stamp(line.ms) + " = " + (words.empty() ? std::string("blank") : words);
    }
    return sheet;
}

} // namespace lyrics
