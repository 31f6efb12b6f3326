// The text editor of the lyrics window: a plain-text editor with a line
// number gutter, the caret's line painted light yellow, selections on red,
// the Tab key turned into spaces, automatic indentation and trailing blanks
// trimmed when a line is ended.
#pragma once

#include "lyrics/timeline.h"

#include <QHelpEvent>
#include <QPlainTextEdit>
#include <string>
#include <vector>

class TLyricEditor : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit TLyricEditor(QWidget* parent = nullptr);

    static constexpr int kTabWidth = 8;

    // The sheet as the file stores it: lines joined by CR LF, no break after
    // the last.
    std::string sheet() const;
    // Replaces the text; the modified flag and the undo list start afresh.
    void setSheet(const std::string& sheet);
    // The same with precise times: each rides on its line's stamp characters
    // (as a property of their format), so it survives edits of the line's
    // words, comes back with undo and goes when the stamp is retyped.
    void setTimedSheet(const lyrics::TimedSheet& sheet);
    lyrics::TimedSheet timedSheet() const;
    lyrics::SheetLine sheetLine(int line) const;
    std::vector<std::string> lines() const;
    QString lineText(int line) const;
    int caretLine() const;
    int caretColumn() const;
    // Replaces one line as one undo step and puts the caret at `column`.
    void replaceLine(int line, const QString& text, int column);
    void replaceLine(int line, const lyrics::SheetLine& text, int column);
    // Several lines replaced as one undo step; the caret stays.
    void replaceLines(const std::vector<std::pair<int, lyrics::SheetLine>>& lines);
    // The whole text replaced as one undo step; the caret stays on its line.
    // The `unsure` lines' stamps are marked as times to check (a stamp
    // retyped or moved by the user loses the mark).
    void replaceAll(const lyrics::TimedSheet& sheet, const std::vector<int>& unsure = {});
    bool isUnsure(int line) const;
    // The line that ends the lyrics the player shows (a "[name]" line), or
    // -1; the lines after it are never shown, and the gutter says so.
    int shownLyricsEnd() const { return m_shownEnd; }
    bool isShown(int line) const { return m_shownEnd < 0 || line < m_shownEnd; }

    bool isModified() const;
    void setModified(bool modified);

    int gutterWidth() const;

    // Marks the line the player shows (-1: none); the caret and the scroll
    // position stay where the user put them.
    void setFollowedLine(int line);
    int followedLine() const { return m_followed; }

  signals:
    // Ctrl+Enter on a line, or Ctrl+click on it: the user wants to hear it.
    void lineChosen(int line);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    friend class TLyricGutter;
    void paintGutter(QPaintEvent* e);
    void updateGutterWidth();
    void highlightCaretLine();
    void insertTab();
    bool unindent();
    void newLine();
    // Writes `line` at the cursor, its stamp carrying the precise time.
    static void insertSheetLine(QTextCursor& c, const lyrics::SheetLine& line);

    void findShownLyricsEnd();
    bool gutterToolTip(QHelpEvent* e);

    QWidget* m_gutter;
    int m_followed = -1;
    int m_shownEnd = -1;
};
