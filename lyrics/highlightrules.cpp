/*
 * Reads highlighting rules from XML in two stages. XmlReader walks the text once with a single
 * position and builds a tree of Element objects; readHighlightRules then turns the tree into rules
 * through range, keywords and style. Both stages raise HighlightRulesError at the first thing they
 * do not accept, so a caller gets complete rules or none. The tree holds its own strings and is
 * dropped at the end.
 */
#include "lyrics/highlightrules.h"

#include <charconv>
#include <memory>

namespace lyrics {
namespace {

// A small reader for the XML the rule file uses: elements, attributes,
// text, comments, the declaration and the five predefined entities.
struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<Element>> children;
    // All text directly inside the element, joined: "ab<x/>cd" gives "abcd", without a trace of
    // where the child stood.
    std::string text;

    // Null means that the attribute is absent, which differs from an empty value. Of two with the
    // same name the first counts. The pointer is good as long as the element is left unchanged.
    const std::string* attribute(std::string_view key) const {
        for (const auto& [k, v] : attributes)
            if (k == key) return &v;
        return nullptr;
    }
};

class XmlReader {
  public:
    explicit XmlReader(std::string_view s) : m_s(s) {}

    std::unique_ptr<Element> document() {
        skipMisc();
        auto root = element(0);
        skipMisc();
        // One root element is allowed; after it just blanks, comments and processing instructions
        // may follow.
        if (m_pos != m_s.size()) fail("text after the root element");
        return root;
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw HighlightRulesError("rule file: " + what + " at byte " + std::to_string(m_pos));
    }
    // Needs m_pos to be no greater than the size, or substr throws. The code keeps to this by
    // advancing only over characters it has seen; at the very end the rest is empty and nothing
    // matches.
    bool starts(std::string_view t) const { return m_s.substr(m_pos).starts_with(t); }
    void skipBlanks() {
        while (m_pos < m_s.size() && (m_s[m_pos] == ' ' || m_s[m_pos] == '\t' ||
                                      m_s[m_pos] == '\r' || m_s[m_pos] == '\n'))
            ++m_pos;
    }
    void skipPast(std::string_view end) {
        size_t at = m_s.find(end, m_pos);
        if (at == std::string_view::npos) fail("unterminated markup");
        m_pos = at + end.size();
    }
    // Blanks, comments and processing instructions between elements.
    void skipMisc() {
        // Repeats because blanks, comments and processing instructions may follow one another in
        // any order.
        for (;;) {
            skipBlanks();
            if (starts("<!--"))
                skipPast("-->");
            else if (starts("<?"))
                skipPast("?>");
            else
                return;
        }
    }
    static bool nameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == ':' || c == '.';
    }
    std::string name() {
        size_t start = m_pos;
        while (m_pos < m_s.size() && nameChar(m_s[m_pos]))
            ++m_pos;
        if (start == m_pos) fail("a name was expected");
        return std::string(m_s.substr(start, m_pos - start));
    }
    // In "a&lt;b" the "&" is at 1 and the ";" at 4: "<" is added and reading goes on at 5. Numeric
    // entities such as "&#65;" are refused. Callers have not yet moved m_pos, so an error gives
    // the byte where the whole piece of text begins.
    std::string unescape(std::string_view raw) const {
        std::string out;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            size_t semi = raw.find(';', i);
            if (semi == std::string_view::npos) fail("unterminated entity");
            std::string_view e = raw.substr(i + 1, semi - i - 1);
            if (e == "lt")
                out += '<';
            else if (e == "gt")
                out += '>';
            else if (e == "amp")
                out += '&';
            else if (e == "quot")
                out += '"';
            else if (e == "apos")
                out += '\'';
            else
                fail("unknown entity");
            i = semi;
        }
        return out;
    }
    std::unique_ptr<Element> element(int depth) {
        // The root has depth 0, so 33 levels pass and the next one fails. This bounds the
        // recursion here and also that of range and findIn, which follow the same tree.
        if (depth > 32) fail("elements nested too deep");
        if (m_pos >= m_s.size() || m_s[m_pos] != '<') fail("an element was expected");
        ++m_pos;
        auto e = std::make_unique<Element>();
        e->name = name();
        for (;;) {
            skipBlanks();
            if (starts("/>")) {
                m_pos += 2;
                return e;
            }
            if (starts(">")) {
                ++m_pos;
                break;
            }
            std::string key = name();
            skipBlanks();
            if (!starts("=")) fail("\"=\" was expected");
            ++m_pos;
            skipBlanks();
            if (m_pos >= m_s.size() || (m_s[m_pos] != '"' && m_s[m_pos] != '\''))
                fail("a quoted value was expected");
            // The value ends at the same kind of quote, so the other kind may stand inside it.
            char quote = m_s[m_pos++];
            size_t end = m_s.find(quote, m_pos);
            if (end == std::string_view::npos) fail("unterminated value");
            e->attributes.emplace_back(std::move(key), unescape(m_s.substr(m_pos, end - m_pos)));
            m_pos = end + 1;
        }
        // Each turn takes the text up to the next "<", then a comment, the end tag or a child. A
        // comment does not split the text: "ab<!--x-->cd" gives "abcd". Processing instructions
        // are not handled here, so inside an element they fail as a missing name.
        for (;;) {
            size_t lt = m_s.find('<', m_pos);
            if (lt == std::string_view::npos) fail("unterminated element");
            e->text += unescape(m_s.substr(m_pos, lt - m_pos));
            m_pos = lt;
            if (starts("<!--")) {
                skipPast("-->");
            } else if (starts("</")) {
                m_pos += 2;
                if (name() != e->name) fail("mismatched end tag");
                skipBlanks();
                if (!starts(">")) fail("\">\" was expected");
                ++m_pos;
                return e;
            } else {
                e->children.push_back(element(depth + 1));
            }
        }
    }

    // A view, not a copy: the text must outlive the reader.
    std::string_view m_s;
    size_t m_pos = 0;
};

std::string attr(const Element& e, std::string_view key, std::string_view fallback = {}) {
    const std::string* v = e.attribute(key);
    return v ? *v : std::string(fallback);
}

// The fallback is for a missing attribute only. A value present but different from these four
// words, such as "True" or an empty one, is an error.
bool flag(const Element& e, std::string_view key, bool fallback) {
    const std::string* v = e.attribute(key);
    if (!v) return fallback;
    if (*v == "true" || *v == "1") return true;
    if (*v == "false" || *v == "0") return false;
    throw HighlightRulesError("rule file: \"" + std::string(key) + "\" is not true or false");
}

long number(const Element& e, std::string_view key, long fallback) {
    const std::string* v = e.attribute(key);
    if (!v) return fallback;
    long n = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    // The whole value has to be a decimal number: "12px" stops early and is refused, as is an
    // empty value. The upper limit keeps colours within 24 bits and also lets the version numbers
    // fit an int.
    if (ec != std::errc() || end != v->data() + v->size() || n < 0 || n > 0xFFFFFF)
        throw HighlightRulesError("rule file: \"" + std::string(key) + "\" is not a number");
    return n;
}

RuleStyle style(const Element& e) {
    RuleStyle s;
    s.foreground = static_cast<uint32_t>(number(e, "foreground", 0));
    s.background = static_cast<uint32_t>(number(e, "background", 0xFFFFFF));
    const std::string st = attr(e, "style");
    // The words are searched for anywhere in the value, so "bold,italic" and "italic bold" mean
    // the same, and an unknown word is ignored.
    s.bold = st.find("bold") != std::string::npos;
    s.italic = st.find("italic") != std::string::npos;
    s.underline = st.find("underline") != std::string::npos;
    return s;
}

KeywordRule keywords(const Element& e) {
    KeywordRule k;
    k.name = attr(e, "name");
    // Set for each group by itself; it is not inherited from the range around it.
    k.caseSensitive = flag(e, "casesensitive", false);
    k.style = style(e);
    for (const auto& c : e.children) {
        if (c->name != "word") throw HighlightRulesError("rule file: unknown element " + c->name);
        if (c->text.empty()) throw HighlightRulesError("rule file: an empty keyword");
        k.words.push_back(c->text);
    }
    return k;
}

RangeRule range(const Element& e) {
    RangeRule r;
    r.name = attr(e, "name");
    r.open = attr(e, "open");
    r.close = attr(e, "close");
    r.endOfLine = flag(e, "endofline", false);
    r.caseSensitive = flag(e, "casesensitive", false);
    r.style = style(e);
    // No attribute sets the style of numbers, so they look like the rest of the range until other
    // code changes it.
    r.numberStyle = r.style;
    for (const auto& c : e.children) {
        if (c->name == "keywords")
            r.keywords.push_back(keywords(*c));
        else if (c->name == "range")
            r.ranges.push_back(range(*c));
        else
            throw HighlightRulesError("rule file: unknown element " + c->name);
        // Tested here, on the child, because the root range comes through the same function and
        // may do without an opening symbol.
        if (c->name == "range" && r.ranges.back().open.empty())
            throw HighlightRulesError("rule file: a range without an opening symbol");
    }
    return r;
}

// Depth first: a child's own descendants are searched before its next sibling, and the first match
// wins. The range passed in is not compared, so findRange does not return the root. The pointer
// leads into the vectors and is lost if they grow.
RangeRule* findIn(RangeRule& r, std::string_view name) {
    for (auto& child : r.ranges) {
        if (child.name == name) return &child;
        if (RangeRule* found = findIn(child, name)) return found;
    }
    return nullptr;
}

} // namespace

// Punctuation means visible ASCII other than letters and digits. With "'" among the exceptions,
// "don't" stays one word. Beyond ASCII just the listed spaces delimit, so accented letters stay
// inside words.
bool HighlightRules::isDelimiter(char32_t c) const {
    if (whitespaceDelimits && (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x3000 ||
                               c == 0xA0 || (c >= 0x2000 && c <= 0x200A)))
        return true;
    if (punctuationDelimits && c < 0x80 && c > ' ' && c != 0x7F &&
        !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
        return delimiterExceptions.find(static_cast<char>(c)) == std::string::npos;
    return false;
}

RangeRule* HighlightRules::findRange(std::string_view name) {
    return findIn(root, name);
}

HighlightRules readHighlightRules(std::string_view xml) {
    auto doc = XmlReader(xml).document();
    if (doc->name != "highlighter") throw HighlightRulesError("rule file: no highlighter element");
    HighlightRules rules;
    rules.name = attr(*doc, "name");
    rules.fileType = attr(*doc, "filetype");
    rules.layout = attr(*doc, "layout");
    rules.type = attr(*doc, "type");
    rules.version = static_cast<int>(number(*doc, "version", 0));
    rules.revision = static_cast<int>(number(*doc, "revision", 0));
    // Allows one range at this level; a second one falls through to the error below.
    bool haveRoot = false;
    for (const auto& c : doc->children) {
        if (c->name == "credit") {
            rules.credit = c->text;
        } else if (c->name == "delimiters") {
            // A "delimiters" element that leaves out an attribute switches that kind on.
            rules.whitespaceDelimits = flag(*c, "whitespace", true);
            rules.punctuationDelimits = flag(*c, "punctuation", true);
            rules.delimiterExceptions = attr(*c, "except");
        } else if (c->name == "range" && !haveRoot) {
            rules.root = range(*c);
            haveRoot = true;
        } else {
            throw HighlightRulesError("rule file: unexpected element " + c->name);
        }
    }
    if (!haveRoot) throw HighlightRulesError("rule file: no root range");
    return rules;
}

} // namespace lyrics
