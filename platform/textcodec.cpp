/*
 * Converts text between UTF-8 and Windows-1252, ISO-8859-1, UTF-16 and UTF-32, with a few helpers
 * for lines, case and blanks. Input in UTF-8 is decoded by nextChar, which moves the caller's
 * index past what it read, and appendUtf8 writes characters back as UTF-8. Malformed UTF-8 does
 * not stop a conversion: it turns into U+FFFD a byte at a time. The functions keep no state
 * between calls, so their order is free.
 */
#include "platform/textcodec.h"

#include <algorithm>

namespace text {
namespace {

// Windows-1252 for 0x80..0x9F; the undefined positions map to the C1 control
// of the same value, which is what Windows' own conversion does.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Picks the length by value and does not check c, so callers must pass a real character. 0x20AC
// takes the three-byte branch: E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one character; invalid sequences give U+FFFD and advance one byte.
char32_t nextChar(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // extra is the number of continuation bytes, min the smallest character that needs this
    // length. C0 80 decodes to 0, below min 0x80, and is refused as overlong.
    int extra = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // i + extra is the index of the last byte needed. A text ending in E2 82 has none at index 2,
    // so each of the two bytes gives its own U+FFFD.
    if (i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) {
            // Stepping one byte lets the byte that broke the sequence be read on its own: C3 41
            // gives U+FFFD, then 'A'.
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    // Overlong forms, values past the end of Unicode and UTF-16 surrogates are well-formed bit
    // patterns but not valid UTF-8.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return c;
}

} // namespace

// An empty text counts as valid.
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t before = i;
        char32_t c = nextChar(s, i);
        if (c == 0xFFFD && i == before + 1) {
            // U+FFFD itself is three bytes long, so a one-byte step is an error.
            return false;
        }
    }
    return true;
}

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // The extra quarter is an estimate for bytes that grow to two or three; the string still grows
    // if it falls short.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F)
            appendUtf8(out, kCp1252High[b - 0x80]);
        else
            appendUtf8(out, b);
    }
    return out;
}

std::string latin1ToUtf8(std::string_view bytes) {
    return cp1252ToUtf8(bytes);
}

// Bypasses kCp1252High, so byte 0x80 becomes U+0080, stored as C2 80, and utf8ToLatin1 turns it
// back into 0x80.
std::string strictLatin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes)
        appendUtf8(out, static_cast<unsigned char>(ch));
    return out;
}

// The BOM goes before the check, so it is absent from both results. One invalid sequence is enough
// to have the whole text read as Windows-1252.
std::string decode8bit(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (isValidUtf8(bytes)) return std::string(bytes);
    return cp1252ToUtf8(bytes);
}

// Malformed input gives false, because its U+FFFD lies above 0xFF.
bool fitsLatin1(std::string_view utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = nextChar(utf8, i);
        if (c > 0xFF || (c >= 0x80 && c <= 0x9F)) return false;
    }
    return true;
}

// Characters above 0xFF, and malformed bytes, become '?'.
std::string utf8ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = nextChar(utf8, i);
        out += static_cast<char>(c <= 0xFF ? c : '?');
    }
    return out;
}

std::u32string toUtf32(std::string_view utf8) {
    std::u32string out;
    // The byte count is an upper bound, since nextChar moves at least one byte per character.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size())
        out += nextChar(utf8, i);
    return out;
}

std::string fromUtf32(std::u32string_view t) {
    std::string out;
    out.reserve(t.size());
    for (char32_t c : t)
        appendUtf8(out, c);
    return out;
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) -> char32_t {
        auto a = static_cast<unsigned char>(bytes[i]);
        auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    // Rounds down to whole units, so an odd last byte is dropped and unit() stays within the text.
    size_t n = bytes.size() & ~size_t(1);
    for (size_t i = 0; i < n; i += 2) {
        char32_t u = unit(i);
        // i + 3 < n makes sure that a whole second unit follows.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
            char32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step below and the
                // loop's own pass both units.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner has no UTF-8 form.
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        appendUtf8(out, u);
    }
    return out;
}

std::string utf8ToUtf16(std::string_view utf8, bool bigEndian) {
    std::string out;
    out.reserve(utf8.size() * 2);
    auto put = [&](char32_t u) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        if (bigEndian)
            out += hi, out += lo;
        else
            out += lo, out += hi;
    };
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = nextChar(utf8, i);
        if (c >= 0x10000) {
            // The reverse of the sum in utf16ToUtf8: 0x1F600 leaves 0xF600, whose upper bits give
            // D83D and lower ten DE00.
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

std::vector<std::string> splitLines(std::string_view t) {
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < t.size()) {
        char c = t[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(t.substr(start, i - start));
            // Takes CR LF as one break; otherwise the LF would add an empty line.
            if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < t.size()) lines.emplace_back(t.substr(start));
    return lines;
}

// Stops on a character boundary. A malformed byte counts as one character, and a shorter text
// comes back whole.
std::string truncateChars(std::string_view utf8, size_t count) {
    size_t i = 0;
    size_t chars = 0;
    while (i < utf8.size() && chars < count) {
        nextChar(utf8, i);
        ++chars;
    }
    return std::string(utf8.substr(0, i));
}

// Bytes of multi-byte UTF-8 characters lie outside 'a' to 'z', so they pass unchanged.
std::string toUpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

std::string toLowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

std::string foldCase(std::string_view s) {
    if (std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; }))
        return toUpperAscii(s);
    // Latin-1 small letters 0xE0 to 0xFE stand 32 above their capitals. 0xF7 is the division sign
    // and would turn into the multiplication sign; 0xFF stays, as its capital is outside Latin-1.
    std::u32string u = toUtf32(s);
    for (char32_t& c : u) {
        if (c >= 'a' && c <= 'z')
            c -= 32;
        else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
            c -= 32;
    }
    return fromUtf32(u);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return foldCase(a) == foldCase(b);
}

// A text of blanks alone gives an empty string; past that test, the second search must find
// something.
std::string trim(std::string_view s, std::string_view blanks) {
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(blanks);
    return std::string(s.substr(b, e - b + 1));
}

} // namespace text
