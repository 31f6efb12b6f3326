#include "lyricsui/lyriceditor.h"

#include "platform/clocktext.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>

class TLyricGutter : public QWidget {
  public:
    explicit TLyricGutter(TLyricEditor* editor) : QWidget(editor), m_editor(editor) {
        setObjectName("gutter");
    }
    QSize sizeHint() const override { return {m_editor->gutterWidth(), 0}; }

  protected:
    void paintEvent(QPaintEvent* e) override { m_editor->paintGutter(e); }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip)
            return m_editor->gutterToolTip(static_cast<QHelpEvent*>(e));
        return QWidget::event(e);
    }

  private:
    TLyricEditor* m_editor;
};

namespace {
constexpr int kGutterLeftOffset = 10;
// The precise time of a stamp, held by its characters' format.
constexpr int kPreciseMsProperty = QTextFormat::UserProperty + 1;
// A time the automatic timing was not sure of.
constexpr int kUnsureProperty = QTextFormat::UserProperty + 2;
// The time of a word, held by its letters' format.
constexpr int kWordMsProperty = QTextFormat::UserProperty + 3;
// Times go into formats as int: the document tells formats apart by a hash
// that takes an int's value but only the type name of a 64-bit integer, and
// thousands of timed lines of one type name made every insert compare its
// format with all the others (a 2,000-line sheet took 40 ms to fill).
QVariant msValue(int64_t ms) {
    return QVariant(static_cast<int>(std::clamp<int64_t>(ms, 0, INT32_MAX)));
}
// The widest time the gutter shows, "5999.99".
constexpr int kGutterTimeChars = 7;
const QColor kCaretLine(255, 255, 213);
const QColor kFollowedLine(190, 225, 255); // neither the caret line's nor the selection's red

int leadingBlanks(const QString& s) {
    int n = 0;
    while (n < s.size() && (s[n] == ' ' || s[n] == '\t'))
        ++n;
    return n;
}
// Where the words of a timed line lie (start, length), as lineWords counts
// them; none for an untimed line or a "blank".
std::vector<std::pair<int, int>> wordSpans(const QString& text) {
    std::vector<std::pair<int, int>> spans;
    if (lyrics::stampSeconds(text.toStdString()) < 0) return spans;
    int at = text.indexOf('=') + 1;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        int end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        if (end > at) spans.emplace_back(at, end - at);
        at = end;
    }
    if (spans.size() == 1 && text.mid(spans[0].first, spans[0].second) == "blank") spans.clear();
    return spans;
}

} // namespace

TLyricEditor::TLyricEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(false);
    setTabStopDistance(fontMetrics().horizontalAdvance(' ') * kTabWidth);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Highlight, QColor(255, 0, 0));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(pal);

    m_gutter = new TLyricGutter(this);
    QFont gutterFont("Courier New");
    gutterFont.setStyleHint(QFont::Monospace);
    gutterFont.setPixelSize(11);
    m_gutter->setFont(gutterFont);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGutterWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& r, int dy) {
        if (dy)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, r.y(), m_gutter->width(), r.height());
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { highlightCaretLine(); });
    connect(document(), &QTextDocument::contentsChanged, this, [this] { findShownLyricsEnd(); });
    // While the bar is dragged a hint tells which line shows at the top.
    connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, [this](int value) {
        QToolTip::showText(QCursor::pos(), QString::number(value + 1), verticalScrollBar());
    });
    updateGutterWidth();
    highlightCaretLine();
}

std::string TLyricEditor::sheet() const {
    // The raw text: the plain-text form would turn no-break spaces into blanks.
    QString t = document()->toRawText();
    return t.replace(QChar::ParagraphSeparator, "\r\n").toStdString();
}

void TLyricEditor::setSheet(const std::string& sheet) {
    // The editor holds lines; whatever ended them in the file, CR LF is what
    // a save writes back.
    QString t = QString::fromStdString(sheet);
    t.replace("\r\n", "\n").replace('\r', '\n');
    setPlainText(t);
    setModified(false);
}

void TLyricEditor::insertSheetLine(QTextCursor& c, const lyrics::SheetLine& line) {
    const QString text = QString::fromStdString(line.text);
    const int key = lyrics::stampSeconds(line.text) >= 0 && line.ms >= 0 ? leadingBlanks(text) : -1;
    QTextCharFormat plain;
    if (key < 0) {
        c.insertText(text, plain);
        return;
    }
    QTextCharFormat timed;
    timed.setProperty(kPreciseMsProperty, msValue(line.ms));
    c.insertText(text.left(key), plain);
    c.insertText(text.mid(key, 5), timed);
    // Each timed word carries its time on its letters, so it goes with the
    // word when the line is edited and goes away when the word is retyped.
    const std::vector<int64_t> times = lyrics::wordTimes(line);
    const auto spans = wordSpans(text);
    int at = key + 5;
    for (size_t k = 0; k < spans.size() && k < times.size(); ++k) {
        if (times[k] < 0) continue;
        const auto [start, length] = spans[k];
        c.insertText(text.mid(at, start - at), plain);
        QTextCharFormat word;
        word.setProperty(kWordMsProperty, msValue(times[k]));
        c.insertText(text.mid(start, length), word);
        at = start + length;
    }
    c.insertText(text.mid(at), plain);
}

void TLyricEditor::setTimedSheet(const lyrics::TimedSheet& sheet) {
    setPlainText(QString());
    QTextCursor c(document());
    // One edit: whoever follows the text hears of the whole sheet once, not
    // of every line (a sheet of thousands of lines would take minutes).
    c.beginEditBlock();
    for (size_t i = 0; i < sheet.size(); ++i) {
        if (i) c.insertBlock();
        insertSheetLine(c, sheet[i]);
    }
    c.endEditBlock();
    setTextCursor(QTextCursor(document()));
    document()->clearUndoRedoStacks();
    setModified(false);
    m_gutter->update();
}

lyrics::SheetLine TLyricEditor::sheetLine(int line) const {
    const QTextBlock block = document()->findBlockByNumber(line);
    const QString text = block.text();
    lyrics::SheetLine out{text.toStdString(), -1};
    if (lyrics::stampSeconds(out.text) < 0) return out;
    const int key = leadingBlanks(text);
    // The word time of each character (-1: none).
    std::vector<qlonglong> wordMs(static_cast<size_t>(text.size()), -1);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const int from = f.position() - block.position();
        if (from <= key && key < from + f.length()) {
            const QVariant ms = f.charFormat().property(kPreciseMsProperty);
            if (ms.isValid()) out.ms = ms.toLongLong();
        }
        const QVariant word = f.charFormat().property(kWordMsProperty);
        if (word.isValid())
            for (int i = from; i < from + f.length() && i < text.size(); ++i)
                wordMs[static_cast<size_t>(i)] = word.toLongLong();
    }
    // A word has a time when its first letter carries one that the letter
    // before does not: letters typed after a timed word take on its format,
    // and must not make a new word with the old word's time.
    for (const auto& [start, length] : wordSpans(text)) {
        const qlonglong t = wordMs[static_cast<size_t>(start)];
        if (t < 0 || (start > 0 && wordMs[static_cast<size_t>(start - 1)] == t)) continue;
        out.words.push_back({text.mid(start, length).toStdString(), t});
    }
    return out;
}

lyrics::TimedSheet TLyricEditor::timedSheet() const {
    lyrics::TimedSheet out;
    if (document()->isEmpty()) return out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        out.push_back(sheetLine(b.blockNumber()));
    return out;
}

std::vector<std::string> TLyricEditor::lines() const {
    std::vector<std::string> out;
    if (document()->isEmpty()) return out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        out.push_back(b.text().toStdString());
    return out;
}

QString TLyricEditor::lineText(int line) const {
    return document()->findBlockByNumber(line).text();
}

int TLyricEditor::caretLine() const {
    return textCursor().blockNumber();
}

int TLyricEditor::caretColumn() const {
    return textCursor().positionInBlock();
}

void TLyricEditor::replaceLine(int line, const QString& text, int column) {
    QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) block = document()->lastBlock();
    QTextCursor c(block);
    c.beginEditBlock();
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(text);
    c.endEditBlock();
    c.setPosition(block.position() + std::clamp(column, 0, static_cast<int>(block.length()) - 1));
    setTextCursor(c);
}

void TLyricEditor::replaceLine(int line, const lyrics::SheetLine& text, int column) {
    QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) block = document()->lastBlock();
    QTextCursor c(block);
    c.beginEditBlock();
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    insertSheetLine(c, text);
    c.endEditBlock();
    c.setPosition(block.position() + std::clamp(column, 0, static_cast<int>(block.length()) - 1));
    setTextCursor(c);
    m_gutter->update();
}

void TLyricEditor::replaceLines(const std::vector<std::pair<int, lyrics::SheetLine>>& lines) {
    const int position = textCursor().position();
    QTextCursor c(document());
    c.beginEditBlock();
    for (const auto& [line, text] : lines) {
        const QTextBlock block = document()->findBlockByNumber(line);
        if (!block.isValid()) continue;
        c.setPosition(block.position());
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        insertSheetLine(c, text);
    }
    c.endEditBlock();
    QTextCursor caret(document());
    caret.setPosition(std::min(position, document()->characterCount() - 1));
    setTextCursor(caret);
    m_gutter->update();
}

void TLyricEditor::replaceAll(const lyrics::TimedSheet& sheet, const std::vector<int>& unsure) {
    const int line = caretLine();
    QTextCursor c(document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    for (size_t i = 0; i < sheet.size(); ++i) {
        if (i) c.insertBlock();
        insertSheetLine(c, sheet[i]);
    }
    // The mark rides on the stamp's characters, as the precise time does; a
    // line left without a time carries it on its words.
    for (const int n : unsure) {
        const QTextBlock block = document()->findBlockByNumber(n);
        if (!block.isValid() || block.length() < 2) continue;
        const bool timed = lyrics::stampSeconds(block.text().toStdString()) >= 0;
        QTextCursor stamp(block);
        stamp.setPosition(block.position() + (timed ? 5 : block.length() - 1),
                          QTextCursor::KeepAnchor);
        QTextCharFormat mark;
        mark.setProperty(kUnsureProperty, true);
        stamp.mergeCharFormat(mark);
    }
    c.endEditBlock();
    const QTextBlock block = document()->findBlockByNumber(line);
    if (block.isValid()) setTextCursor(QTextCursor(block));
    m_gutter->update();
}

bool TLyricEditor::isUnsure(int line) const {
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) return false;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().boolProperty(kUnsureProperty)) return true;
    return false;
}

bool TLyricEditor::isModified() const {
    return document()->isModified();
}

void TLyricEditor::setModified(bool modified) {
    document()->setModified(modified);
}

int TLyricEditor::gutterWidth() const {
    // Line numbers, or the time of a timed line.
    int digits = 1;
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    digits = std::max(digits, kGutterTimeChars);
    return kGutterLeftOffset + 6 + m_gutter->fontMetrics().horizontalAdvance('9') * digits;
}

void TLyricEditor::updateGutterWidth() {
    setViewportMargins(gutterWidth(), 0, 0, 0);
    const QRect cr = contentsRect();
    m_gutter->setGeometry(cr.left(), cr.top(), gutterWidth(), cr.height());
}

void TLyricEditor::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    updateGutterWidth();
}

void TLyricEditor::findShownLyricsEnd() {
    int end = -1;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        // Only a line that starts with "[" can be one; the rest are passed
        // over without a copy, so a long sheet costs little per key press.
        const QString t = b.text();
        int first = 0;
        while (first < t.size() && (t[first] == ' ' || t[first] == '\t'))
            ++first;
        if (first < t.size() && t[first] == '[' && lyrics::endsShownLyrics(t.toStdString())) {
            end = b.blockNumber();
            break;
        }
    }
    if (end != m_shownEnd) {
        m_shownEnd = end;
        m_gutter->update();
    }
}

bool TLyricEditor::gutterToolTip(QHelpEvent* e) {
    // The gutter's tooltip (in the program's language) explains a line that
    // will not be shown; elsewhere the gutter says nothing.
    const QTextBlock block = cursorForPosition(QPoint(0, e->pos().y())).block();
    const int line = block.blockNumber();
    if (!block.isValid() || isShown(line) || m_gutter->toolTip().isEmpty()) {
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    QString why = m_gutter->toolTip();
    why.replace("%1", document()->findBlockByNumber(m_shownEnd).text().trimmed());
    QToolTip::showText(e->globalPos(), why, m_gutter);
    return true;
}

void TLyricEditor::paintGutter(QPaintEvent* e) {
    QPainter p(m_gutter);
    p.fillRect(e->rect(), QColor(236, 242, 236));
    p.setPen(QColor(180, 195, 180));
    p.drawLine(m_gutter->width() - 1, e->rect().top(), m_gutter->width() - 1, e->rect().bottom());
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int caret = textCursor().blockNumber();
    while (block.isValid() && top <= e->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= e->rect().top()) {
            // A timed line shows when it takes effect: a precise time in
            // blue, a whole second in grey; other lines their number.
            const lyrics::SheetLine line = sheetLine(number);
            const int64_t ms = lyrics::lineTime(line);
            QString label = QString::number(number + 1);
            QColor pen = number == caret ? QColor(0, 90, 0) : QColor(110, 120, 110);
            if (ms >= 0) {
                label = QString::fromStdString(clocktext::seconds(ms));
                const bool precise = lyrics::agrees(lyrics::stampSeconds(line.text), line.ms);
                pen = precise ? QColor(0, 60, 200) : QColor(150, 150, 150);
            }
            if (isUnsure(number)) {
                pen = QColor(215, 110, 0); // to check
            }
            // A time the player will never show: struck out.
            QFont font = m_gutter->font();
            font.setStrikeOut(ms >= 0 && !isShown(number));
            if (font.strikeOut()) pen = QColor(185, 70, 70);
            p.setFont(font);
            p.setPen(pen);
            p.drawText(0, top, m_gutter->width() - 4, height, Qt::AlignRight | Qt::AlignVCenter,
                       label);
        }
        block = block.next();
        top += height;
        ++number;
    }
}

void TLyricEditor::highlightCaretLine() {
    QTextEdit::ExtraSelection line;
    line.format.setBackground(kCaretLine);
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = textCursor();
    line.cursor.clearSelection();
    QList<QTextEdit::ExtraSelection> marks{line};
    // The line the player shows now, painted over the caret line so it is
    // seen wherever the caret is.
    if (const QTextBlock block = document()->findBlockByNumber(m_followed); block.isValid()) {
        QTextEdit::ExtraSelection followed;
        followed.format.setBackground(kFollowedLine);
        followed.format.setProperty(QTextFormat::FullWidthSelection, true);
        followed.cursor = QTextCursor(block);
        marks.append(followed);
    }
    setExtraSelections(marks);
    m_gutter->update();
}

void TLyricEditor::setFollowedLine(int line) {
    if (line == m_followed) return;
    m_followed = line;
    highlightCaretLine();
}

void TLyricEditor::insertTab() {
    // Smart tab: to the next word start of the line above, else to the next
    // tab stop; always with spaces.
    QTextCursor c = textCursor();
    const int column = c.positionInBlock();
    int target = (column / kTabWidth + 1) * kTabWidth;
    const QString above = c.block().previous().isValid() ? c.block().previous().text() : QString();
    for (int i = column; i < above.size(); ++i)
        if (i > 0 && above[i] != ' ' && above[i - 1] == ' ') {
            target = i;
            break;
        }
    c.insertText(QString(target - column, ' '));
    setTextCursor(c);
}

bool TLyricEditor::unindent() {
    // Smart backspace: in the leading blanks, back to the indentation of an
    // earlier line that is less indented.
    QTextCursor c = textCursor();
    const int column = c.positionInBlock();
    const QString text = c.block().text();
    if (c.hasSelection() || column == 0 || leadingBlanks(text) < column ||
        text.left(column).contains('\t'))
        return false;
    int target = 0;
    for (QTextBlock b = c.block().previous(); b.isValid(); b = b.previous()) {
        const int indent = leadingBlanks(b.text());
        if (indent < column && b.text().trimmed().size() > 0) {
            target = indent;
            break;
        }
    }
    c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, column - target);
    c.removeSelectedText();
    setTextCursor(c);
    return true;
}

void TLyricEditor::newLine() {
    QTextCursor c = textCursor();
    c.beginEditBlock();
    c.removeSelectedText();
    // The line being ended loses its trailing blanks; the new one starts with
    // the indentation of the old.
    const QString before = c.block().text().left(c.positionInBlock());
    int keep = static_cast<int>(before.size());
    while (keep > 0 && (before[keep - 1] == ' ' || before[keep - 1] == '\t'))
        --keep;
    if (keep < before.size()) {
        c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor,
                       static_cast<int>(before.size()) - keep);
        c.removeSelectedText();
    }
    c.insertBlock();
    c.insertText(before.left(std::min(leadingBlanks(before), keep)));
    c.endEditBlock();
    setTextCursor(c);
}

void TLyricEditor::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && e->modifiers() == Qt::ControlModifier) {
        const int line = cursorForPosition(e->position().toPoint()).blockNumber();
        setTextCursor(QTextCursor(document()->findBlockByNumber(line)));
        emit lineChosen(line);
        return;
    }
    QPlainTextEdit::mousePressEvent(e);
}

bool TLyricEditor::event(QEvent* e) {
    // A command given to the editor whose key is an editing key too (Ctrl+Left
    // seeks while a track plays) takes the key while it is enabled.
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const QKeySequence pressed(key->keyCombination());
        for (QAction* a : actions())
            if (a->isEnabled() && a->shortcut() == pressed) {
                e->ignore();
                return true;
            }
    }
    return QPlainTextEdit::event(e);
}

void TLyricEditor::keyPressEvent(QKeyEvent* e) {
    if (e->modifiers() == Qt::ControlModifier &&
        (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        emit lineChosen(caretLine());
        return;
    }
    if (!isReadOnly() && e->modifiers() == Qt::NoModifier) {
        if (e->key() == Qt::Key_Tab) {
            insertTab();
            return;
        }
        if (e->key() == Qt::Key_Backspace && unindent()) return;
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            newLine();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(e);
}
