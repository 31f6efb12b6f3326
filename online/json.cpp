/*
 * Turns JSON text into a tree of Value objects and escapes strings for requests. Control runs from
 * parse() into Reader, a recursive descent over one shared cursor: each helper starts where the
 * last one stopped and leaves the cursor just after what it consumed. Any syntax error throws
 * ParseError from the point it is met, so a caller gets a whole tree or nothing. Reading and
 * writing share validSequence(), which is how both sides keep to valid UTF-8.
 */
#include "online/json.h"

#include <cmath>
#include <cstdlib>

namespace online::json {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The caller must rule out surrogates and values past U+10FFFF first; nothing is checked here.
// U+00E9 takes the two-byte branch: 0xE9 >> 6 is 3, giving C3, and the low six bits are 0x29,
// giving A9.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at `s[i]`, or 0 (overlongs,
// surrogates and code points past U+10FFFF are not valid).
size_t validSequence(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so they fall
    // through to 0 along with stray continuation bytes (80 to BF).
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Has to come before the loop, since b(k) reads without a bounds check and the text may end
    // inside a sequence.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(k) & 0x3F);
    }
    // Catches what the lead byte alone cannot: E0 80 80 has the right shape but decodes to 0, an
    // overlong, and ED A0 80 decodes to the surrogate D800.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

// A linear search in document order. The pointer leads into this Value, so it is good only while
// the Value lives unchanged.
const Value* Value::member(std::string_view name) const {
    if (m_kind != Kind::Object) return nullptr;
    for (const auto& [key, value] : m_fields)
        if (key == name) return &value;
    return nullptr;
}

// Kept out of the unnamed namespace because Value names it as a friend; inside, it would be a
// different class without access to the private fields.
class Reader {
  public:
    explicit Reader(std::string_view text) : m_s(text) {}

    Value document() {
        Value v = value(0);
        blanks();
        // Only blanks may follow the value: "{} x" fails here although the object itself was read.
        if (m_i != m_s.size()) fail("text after the value");
        return v;
    }

  private:
    [[noreturn]] void fail(const char* what) {
        throw ParseError(std::string(what) + " at byte " + std::to_string(m_i));
    }
    void blanks() {
        while (m_i < m_s.size() &&
               (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\n' || m_s[m_i] == '\r'))
            ++m_i;
    }
    // Moves the cursor only on a match, so a call can serve both as a test and as a step, as in
    // the comma loops below.
    bool take(char c) {
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    bool word(std::string_view w) {
        if (m_s.substr(m_i, w.size()) != w) return false;
        m_i += w.size();
        return true;
    }

    Value value(int depth) {
        // Each array or object recurses, so this bounds the stack used by hostile input. The
        // outermost value is at depth 0 and depth 32 still passes.
        if (depth > kMaxDepth) fail("nesting too deep");
        blanks();
        if (m_i >= m_s.size()) fail("value missing");
        Value v;
        const char c = m_s[m_i];
        if (c == '{') {
            ++m_i;
            v.m_kind = Value::Kind::Object;
            blanks();
            // The empty object is settled before the loop. After a comma a name is required, so a
            // trailing comma, as in {"a":1,}, fails with "name expected".
            if (take('}')) return v;
            do {
                blanks();
                if (m_i >= m_s.size() || m_s[m_i] != '"') fail("name expected");
                std::string name = string();
                blanks();
                if (!take(':')) fail("':' expected");
                // Duplicate names are all kept, in order; member() then finds the first.
                v.m_fields.emplace_back(std::move(name), value(depth + 1));
                blanks();
            } while (take(','));
            if (!take('}')) fail("'}' expected");
        } else if (c == '[') {
            ++m_i;
            v.m_kind = Value::Kind::Array;
            blanks();
            // As with objects, only a bracket right after the opening one is an empty array; in
            // [1,] the value after the comma is missing and value() throws.
            if (take(']')) return v;
            do {
                v.m_items.push_back(value(depth + 1));
                blanks();
            } while (take(','));
            if (!take(']')) fail("']' expected");
        } else if (c == '"') {
            v.m_kind = Value::Kind::String;
            v.m_text = string();
        } else if (word("true")) {
            v.m_kind = Value::Kind::Bool;
            v.m_bool = true;
        } else if (word("false")) {
            // m_bool is already false in a fresh Value, and the null branch below is empty because
            // the kind starts as Null.
            v.m_kind = Value::Kind::Bool;
        } else if (word("null")) {
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            v.m_kind = Value::Kind::Number;
            v.m_number = number();
        } else {
            fail("unexpected character");
        }
        return v;
    }

    // Checks the shape by moving the cursor, then converts exactly the part passed over. strtod
    // accepts more than JSON does, such as hex and "inf", so it must not be what decides where a
    // number ends.
    double number() {
        const size_t start = m_i;
        auto digits = [&] {
            const size_t from = m_i;
            while (m_i < m_s.size() && m_s[m_i] >= '0' && m_s[m_i] <= '9')
                ++m_i;
            return m_i > from;
        };
        take('-');
        if (!digits()) fail("digits expected");
        // A point or an exponent must bring digits: "1." and "1e" both fail.
        if (take('.') && !digits()) fail("digits expected");
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) fail("digits expected");
        }
        // strtod needs a terminated copy; a number is short (its length is
        // bounded by the input only, so cap what is converted).
        if (m_i - start > 400) fail("number too long");
        const std::string copy(m_s.substr(start, m_i - start));
        const double d = std::strtod(copy.c_str(), nullptr);
        // A number too large for a double, such as 1e999, comes back from strtod as infinity and
        // is stored as 0, so users of number() never meet an infinity.
        return std::isfinite(d) ? d : 0;
    }

    unsigned hex4() {
        // Checked once for all four digits, so the loop can read without looking at the end.
        if (m_i + 4 > m_s.size()) fail("bad escape");
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = m_s[m_i++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= unsigned(c - 'A' + 10);
            else
                fail("bad escape");
        }
        return v;
    }

    // The cursor must be on the opening quote; both callers have looked at it before calling.
    std::string string() {
        ++m_i; // the opening quote
        std::string out;
        while (true) {
            if (m_i >= m_s.size()) fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(m_s[m_i]);
            if (c == '"') {
                ++m_i;
                return out;
            }
            if (c < 0x20) fail("control character in a string");
            if (c == '\\') {
                ++m_i;
                if (m_i >= m_s.size()) fail("unterminated string");
                const char e = m_s[m_i++];
                switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t cp = hex4();
                    // Characters past U+FFFF come as two escapes. D83D then DE00 gives 0x10000 +
                    // (0x3D << 10) + 0x200 = 0x1F600.
                    if (cp >= 0xD800 && cp <= 0xDBFF && m_s.substr(m_i, 2) == "\\u") {
                        const size_t back = m_i;
                        m_i += 2;
                        const uint32_t low = hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF)
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        else
                            m_i = back; // the next escape stands alone
                    }
                    // What is still a surrogate here has no partner and cannot be encoded in
                    // UTF-8.
                    if (cp >= 0xD800 && cp <= 0xDFFF)
                        out += kReplacement;
                    else
                        appendUtf8(out, cp);
                    break;
                }
                default:
                    fail("bad escape");
                }
                continue;
            }
            const size_t n = validSequence(m_s, m_i);
            if (n == 0) {
                out += kReplacement;
                // Skips one byte only, so reading picks up again at once: in C3 followed by a
                // quote, C3 is replaced and the quote still ends the string.
                ++m_i;
            } else {
                out.append(m_s.substr(m_i, n));
                m_i += n;
            }
        }
    }

    std::string_view m_s;
    size_t m_i = 0;
};

Value parse(std::string_view text) {
    return Reader(text).document();
}

// Escapes only what JSON demands; other valid UTF-8, multibyte characters included, goes out as it
// is.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++i;
        } else if (c < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
            ++i;
        } else if (const size_t n = validSequence(text, i); n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return out + "\"";
}

} // namespace online::json
