/*
 * Colours each line by walking it left to right through a tree of nested range rules, flattened
 * once by the constructor into a table of nodes that name parent and children by index. Node 0 is
 * the root and means that no range is open. The index of the range still open at a line's end is
 * stored as the block state, and the next line resumes from it, so the table must be complete
 * before the document is attached and keep its order afterwards.
 */
#include "lyricsui/lyrichighlighter.h"

namespace {

QTextCharFormat formatOf(const lyrics::RuleStyle& s) {
    QTextCharFormat f;
    f.setForeground(QColor(lyrics::redOf(s.foreground), lyrics::greenOf(s.foreground),
                           lyrics::blueOf(s.foreground)));
    // A white background is the editor's own; leaving it unset lets the
    // caret line's colour show through.
    if ((s.background & 0xFFFFFF) != 0xFFFFFF)
        f.setBackground(QColor(lyrics::redOf(s.background), lyrics::greenOf(s.background),
                               lyrics::blueOf(s.background)));
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    return f;
}

} // namespace

// The cast picks the base constructor that takes a parent, so no document is attached yet and no
// parent owns the highlighter. Nodes keep pointers into m_rules, which must therefore stay
// unchanged once the table is built.
LyricHighlighter::LyricHighlighter(lyrics::HighlightRules rules, QTextDocument* document)
    : QSyntaxHighlighter(static_cast<QObject*>(nullptr)), m_rules(std::move(rules)) {
    addNode(m_rules.root, -1);
    setDocument(document); // colours the whole text with the table complete
}

int LyricHighlighter::addNode(const lyrics::RangeRule& rule, int parent) {
    const int index = static_cast<int>(m_nodes.size());
    Node node{&rule,
              parent,
              {},
              formatOf(rule.style),
              formatOf(rule.numberStyle),
              {},
              QString::fromStdString(rule.open),
              QString::fromStdString(rule.close),
              {}};
    for (const auto& k : rule.keywords) {
        node.keywordFormats.push_back(formatOf(k.style));
        QStringList words;
        for (const auto& w : k.words)
            words << QString::fromStdString(w);
        node.words.push_back(words);
    }
    // The node goes in before its children, which fixes its index for them to use as parent and
    // gives the root 0.
    m_nodes.push_back(std::move(node));
    for (const auto& child : rule.ranges) {
        // The recursion can reallocate m_nodes, so the child's index is taken first and the parent
        // is looked up again afterwards.
        int c = addNode(child, index);
        m_nodes[static_cast<size_t>(index)].children.push_back(c);
    }
    return index;
}

bool LyricHighlighter::isDelimiter(QChar c) const {
    return m_rules.isDelimiter(c.unicode());
}

bool LyricHighlighter::matchesAt(const QString& text, int at, const QString& token,
                                 bool caseSensitive) {
    // An empty token matches nowhere. A range without a closing text thus stays open until
    // endOfLine closes it, and highlightBlock never takes a step of zero length.
    if (token.isEmpty() || at + token.size() > text.size()) return false;
    return QStringView(text)
               .mid(at, token.size())
               .compare(token, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// Returns the index of the first keyword group that fits, in rule order and not by longest match,
// or -1; `length` is written only on success.
int LyricHighlighter::keywordAt(const Node& node, const QString& text, int at, int& length) const {
    // A word keyword starts and ends at word boundaries; a keyword made of
    // delimiters (such as "=") stands anywhere.
    const bool wordStart = at == 0 || isDelimiter(text[at - 1]);
    for (size_t k = 0; k < node.rule->keywords.size(); ++k) {
        const bool caseSensitive = node.rule->keywords[k].caseSensitive;
        for (const QString& word : node.words[k]) {
            if (!matchesAt(text, at, word, caseSensitive)) continue;
            const int n = static_cast<int>(word.size());
            // With "=" as a delimiter, the keyword "=" matches inside "a=b", while a keyword "la"
            // is refused at the start of "lala" because a letter follows it.
            const bool symbol = isDelimiter(text[at]) && isDelimiter(text[at + n - 1]);
            const bool wordEnd = at + n == text.size() || isDelimiter(text[at + n]);
            if (symbol || (wordStart && wordEnd)) {
                length = n;
                return static_cast<int>(k);
            }
        }
    }
    return -1;
}

void LyricHighlighter::highlightBlock(const QString& text) {
    // The state is -1 when no earlier line has set one; the walk then starts at the root.
    int current = previousBlockState();
    if (current < 0 || current >= static_cast<int>(m_nodes.size())) current = 0;

    const int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n) {
        // The closing text is tried before nested ranges and keywords, so it wins when one of them
        // begins with the same characters.
        const Node& node = m_nodes[static_cast<size_t>(current)];
        // The end of the open range.
        if (current != 0 && matchesAt(text, i, node.close, node.rule->caseSensitive)) {
            const int len = static_cast<int>(node.close.size());
            setFormat(i, len, node.text);
            i += len;
            current = node.parent;
            continue;
        }
        // A nested range opening here; its opening symbol keeps the colour of
        // a keyword of the same text.
        bool opened = false;
        for (int child : node.children) {
            const Node& c = m_nodes[static_cast<size_t>(child)];
            if (!matchesAt(text, i, c.open, c.rule->caseSensitive)) continue;
            const int len = static_cast<int>(c.open.size());
            int kwLen = 0;
            const int kw = keywordAt(node, text, i, kwLen);
            setFormat(i, len,
                      kw >= 0 && kwLen == len ? node.keywordFormats[static_cast<size_t>(kw)]
                                              : c.text);
            i += len;
            current = child;
            opened = true;
            break;
        }
        if (opened) continue;
        int kwLen = 0;
        if (int kw = keywordAt(node, text, i, kwLen); kw >= 0) {
            setFormat(i, kwLen, node.keywordFormats[static_cast<size_t>(kw)]);
            i += kwLen;
            continue;
        }
        // A run of plain text (or of digits) up to the next character that
        // could start something.
        const bool digit = text[i].isDigit();
        // "ab12=" gives the runs "ab", "12" and "=". A delimiter stays a run of its own, so
        // whatever follows it is tested afresh for a range or keyword.
        int end = i + 1;
        while (end < n && text[end].isDigit() == digit && !isDelimiter(text[end]) &&
               !isDelimiter(text[end - 1]))
            ++end;
        setFormat(i, end - i, digit ? node.number : node.text);
        i = end;
    }
    // Ranges that end with the line close here.
    while (current != 0 && m_nodes[static_cast<size_t>(current)].rule->endOfLine)
        current = m_nodes[static_cast<size_t>(current)].parent;
    setCurrentBlockState(current);
}
