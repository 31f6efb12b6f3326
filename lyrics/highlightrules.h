// The colouring rules of the lyrics editor, read from our rule file
// "Cantolux.hgl" (XML): a root range holding keyword sets and nested ranges,
// each with colours and a style. Plain C++: the highlighter in the editor
// window applies the table this reader builds.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lyrics {

class HighlightRulesError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Colours are the 24-bit values of the file: blue in the high byte, then
// green, then red.
struct RuleStyle {
    uint32_t foreground = 0;
    uint32_t background = 0xFFFFFF;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
constexpr int redOf(uint32_t c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int greenOf(uint32_t c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int blueOf(uint32_t c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

struct KeywordRule {
    std::string name;
    bool caseSensitive = false;
    RuleStyle style;
    std::vector<std::string> words;
};

struct RangeRule {
    std::string name;
    std::string open, close; // close empty with endOfLine: ends at the line's end
    bool endOfLine = false;
    bool caseSensitive = false;
    RuleStyle style;
    RuleStyle numberStyle; // numbers take the range's colours unless set apart
    std::vector<KeywordRule> keywords;
    std::vector<RangeRule> ranges;
};

struct HighlightRules {
    std::string name, fileType, layout, type, credit;
    int version = 0, revision = 0;
    bool whitespaceDelimits = true;
    bool punctuationDelimits = true;
    std::string delimiterExceptions; // punctuation that belongs to words
    RangeRule root;

    // Whether a character ends a word.
    bool isDelimiter(char32_t c) const;
    // The nested range of that name anywhere below the root, or nullptr.
    RangeRule* findRange(std::string_view name);
};

// Raises HighlightRulesError when the text is not a rule file.
HighlightRules readHighlightRules(std::string_view xml);

} // namespace lyrics
