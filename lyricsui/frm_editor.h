// The lyrics editor window, docked to the right of the main window. Its
// commands are the main window's actions; the window shows them on its ten
// buttons and its popup menu and offers the sheet through typed methods.
#pragma once

#include "lyricsui/lyriceditor.h"
#include "ui/fitlabel.h"
#include "ui/gradientbutton.h"
#include "ui/imagebutton.h"
#include "ui/skinnedwindow.h"

#include <QMenu>
#include <string>

class LyricHighlighter;

class Tform_editor : public TSkinnedWindow {
    Q_OBJECT
  public:
    // `rulesText` is the colouring rule file; one it cannot read stops the
    // window's creation with the reader's error.
    explicit Tform_editor(const std::string& rulesText, QWidget* parent = nullptr);

    QLabel* a_01;
    TImageButton* buton_close;
    TFitLabel* msg; // word-wrapped labels are drawn smaller where a language needs more room
    TGradientButton *bt_tempo, *bt_espaco, *bt_desfazer, *bt_recortar, *bt_copiar, *bt_colar,
        *bt_deletar, *bt_select;
    TLyricEditor* editor_letra;
    // The sound around the playhead, under the editor.
    class TWaveformStrip* soundStrip;
    TGradientButton *bt_salvar, *bt_erase;
    TFitLabel* a_02;
    LyricHighlighter* realce_letra;

    // The actions the buttons show, in the order of the buttons above.
    struct Actions {
        QAction *tempo, *inserirespaco, *desfazer, *recortar, *copiar, *colar, *excluir, *selectall,
            *salvartag, *apagartag;
    };
    void setActions(const Actions& actions);
    // The editor's popup menu; `beforeShow` runs first (the enabling rules).
    void setPopupMenu(QMenu* menu, std::function<void()> beforeShow);
    // The green arrow for the window and the editor, the hand for the buttons.
    void setCursors(const QCursor& arrow, const QCursor& hand);
    // A command whose key acts while the editor has the keyboard focus.
    void addEditorKey(QAction* action);
    // The line the player shows now, marked in the editor (-1: none).
    void followLine(int line) { editor_letra->setFollowedLine(line); }

    // --- the sheet, for the main window ---
    std::string sheet() const { return editor_letra->sheet(); }
    void setSheet(const std::string& sheet) { editor_letra->setSheet(sheet); }
    void clearSheet() { editor_letra->setSheet({}); }
    std::vector<std::string> lines() const { return editor_letra->lines(); }
    bool isModified() const { return editor_letra->isModified(); }
    void setModified(bool modified) { editor_letra->setModified(modified); }
    bool isEmpty() const { return editor_letra->document()->isEmpty(); }
    std::string lineText(int line) const { return editor_letra->lineText(line).toStdString(); }
    // The sheet with the precise times of its lines.
    lyrics::TimedSheet timedSheet() const { return editor_letra->timedSheet(); }
    void setTimedSheet(const lyrics::TimedSheet& sheet) { editor_letra->setTimedSheet(sheet); }
    lyrics::SheetLine sheetLine(int line) const { return editor_letra->sheetLine(line); }
    // F2 at a playback position: the clock in front of the caret's line, the
    // caret right after it, the precise time kept with the line.
    void stampTime(int64_t ms);
    // F3: the caret's line becomes a timed "blank"; the caret stays.
    void stampBlank(int64_t ms);
    // Ctrl+F2: the caret's line, or the next sung line after it, is stamped
    // and the caret goes to the start of the next sung line; after the last
    // one it stays, and a second press stamps nothing.
    void stampTimeAndAdvance(int64_t ms);
    // The caret line's time moved (one undo step); false on an untimed line.
    bool nudgeCaretLine(int64_t deltaMs);
    // Timing words: the next word of the caret line sung from `ms` (the
    // first one when the caret came to the line anew); after the line's last
    // word the caret goes on to the next sung line. One undo step each.
    void stampWord(int64_t ms);
    // The time of the word the caret stands in moved by `deltaMs`; false
    // when that word has none.
    bool nudgeCaretWord(int64_t deltaMs);
    // Every time moved (one undo step).
    void shiftAll(int64_t deltaMs);
    // A line's time set (one undo step); false on an untimed line.
    bool setLineTime(int line, int64_t ms);
    // The whole text replaced by these lines as one undo step (an import);
    // the caret stays on its line where it can.
    void replaceAllLines(const lyrics::TimedSheet& lines, const std::vector<int>& unsure = {});
    // A line whose time the automatic timing was not sure of.
    bool isUnsure(int line) const { return editor_letra->isUnsure(line); }
    // The automatic timing under way: how much is done, over the sound
    // strip, with a Cancel beside it; hidden when it ends.
    void showAlignProgress(int percent);
    void hideAlignProgress();
    class QProgressBar* alignProgress;
    class QDialogButtonBox* alignCancel;
    int caretLine() const { return editor_letra->caretLine(); }
    // The edit commands and what their rules ask.
    bool canUndo() const;
    bool hasSelection() const;
    bool isReadOnly() const { return editor_letra->isReadOnly(); }
    void undo() { editor_letra->undo(); }
    void cut() { editor_letra->cut(); }
    void copy() { editor_letra->copy(); }
    void paste() { editor_letra->paste(); }
    void deleteSelection();
    void selectAll() { editor_letra->selectAll(); }

  signals:
    void closed();
    // The text or its modified flag changed.
    void sheetChanged();
    // The user asked to hear a line (Ctrl+Enter or Ctrl+click on it).
    void lineChosen(int line);
    // The user clicked a time in the sound strip.
    void timeChosen(qint64 ms);
    // Cancel beside the automatic timing's progress.
    void alignCancelled();

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    // One stamp on the editor: its line replaced (one undo step), the caret
    // where the edit puts it.
    void applyEdit(const lyrics::LineEdit& edit);
    // The strip's markers follow the timed lines and the caret.
    void showMarkers();
    // Where Ctrl+F2 stamped the last sung line, and the text as it left it.
    int m_advanceEndLine = -1;
    int m_wordLine = -1; // the line being timed word by word, and its next word
    size_t m_nextWord = 0;
    int m_advanceEndRevision = -1;
};
