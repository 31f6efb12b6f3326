// The lyrics editor's colouring: applies a rule table read from the rule file
// (time stamps, "=", the shown text, the "blank" keyword and two kinds of
// comments) to the editor's document.
#pragma once

#include "lyrics/highlightrules.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <vector>

class LyricHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
  public:
    LyricHighlighter(lyrics::HighlightRules rules, QTextDocument* document);
    const lyrics::HighlightRules& rules() const { return m_rules; }

  protected:
    void highlightBlock(const QString& text) override;

  private:
    // Ranges flattened: index 0 is the root; a block's state is the index of
    // the range still open at its end.
    struct Node {
        const lyrics::RangeRule* rule;
        int parent;
        std::vector<int> children;
        QTextCharFormat text, number;
        std::vector<QTextCharFormat> keywordFormats; // one per keyword set
        QString open, close;
        std::vector<QStringList> words; // one list per keyword set
    };
    int addNode(const lyrics::RangeRule& rule, int parent);
    bool isDelimiter(QChar c) const;
    static bool matchesAt(const QString& text, int at, const QString& token, bool caseSensitive);
    // The keyword set and length of a keyword of `node` at `at`, or -1.
    int keywordAt(const Node& node, const QString& text, int at, int& length) const;

    lyrics::HighlightRules m_rules;
    std::vector<Node> m_nodes;
};
