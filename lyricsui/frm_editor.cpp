/*
 * Builds the lyrics editing window and applies the timing commands to its text. The editor's
 * document holds the sheet: a command reads a line as a SheetLine, lets a lyrics function work out
 * the new one, writes it back with replaceLine and sets the modified flag. Each change of the
 * document then rebuilds the strip's markers, and a marker dragged on the strip comes back through
 * the same path. Only the two stamping commands that move on by themselves keep state between
 * presses: where the sheet's end was stamped, and which word comes next.
 */
#include "lyricsui/frm_editor.h"

#include <QDialogButtonBox>
#include <QProgressBar>

#include "lyrics/highlightrules.h"
#include "lyricsui/lyrichighlighter.h"
#include "lyricsui/waveformstrip.h"
#include "ui/skin.h"
#include "ui/textos.h"

#include <QCloseEvent>
#include <QTextBlock>

namespace {
constexpr int kStripBand = 78; // the strip and its margin
} // namespace

Tform_editor::Tform_editor(const std::string& rulesText, QWidget* parent)
    : TSkinnedWindow("editor_bg", {373, 527}, parent) {
    setObjectName("form_editor");
    Frame frame = buildFrame("fundo", QString());
    a_01 = frame.title;
    buton_close = frame.close;
    connect(buton_close, &QAbstractButton::clicked, this, &QWidget::close);

    QPalette light;
    light.setColor(QPalette::WindowText, QColor(200, 235, 200));
    msg = new TFitLabel(this);
    msg->setObjectName("msg");
    msg->setTextFormat(Qt::PlainText);
    msg->setWordWrap(true);
    msg->setFont(skin::arial(11));
    msg->setPalette(light);
    msg->setGeometry(17, 45, 333, 70);
    addMoveHandle(msg);

    using S = TGradientButton::Scheme;
    using G = TGradientButton::Glyph;
    // Holds the address of each member pointer, so that the loop below can create the button and
    // store it in its member in one go.
    struct Button {
        TGradientButton** button;
        const char* name;
        S scheme;
        G glyph;
        int x, y;
    };
    const Button buttons[] = {
        {&bt_tempo, "bt_tempo", S::Green, G::Time, 16, 123},
        {&bt_espaco, "bt_espaco", S::Green, G::Blank, 58, 123},
        {&bt_desfazer, "bt_desfazer", S::Green, G::Undo, 106, 123},
        {&bt_recortar, "bt_recortar", S::Green, G::Cut, 148, 123},
        {&bt_copiar, "bt_copiar", S::Green, G::Copy, 190, 123},
        {&bt_colar, "bt_colar", S::Green, G::Paste, 232, 123},
        {&bt_deletar, "bt_deletar", S::Green, G::Delete, 274, 123},
        {&bt_select, "bt_select", S::Green, G::SelectAll, 316, 123},
        {&bt_salvar, "bt_salvar", S::Blue, G::Save, 15, 482},
        {&bt_erase, "bt_erase", S::Blue, G::Erase, 58, 482},
    };
    for (const auto& b : buttons) {
        *b.button = new TGradientButton(b.scheme, b.glyph, this);
        (*b.button)->setObjectName(b.name);
        (*b.button)->setGeometry(b.x, b.y, 41, 31);
    }

    editor_letra = new TLyricEditor(this);
    editor_letra->setObjectName("editor_letra");
    editor_letra->setGeometry(15, 160, 344, 315);
    QFont mono("Courier New");
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    mono.setPixelSize(11);
    editor_letra->setFont(mono);
    // With this policy the editor emits customContextMenuRequested instead of showing its own
    // menu; setPopupMenu depends on it.
    editor_letra->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor_letra, &TLyricEditor::lineChosen, this, &Tform_editor::lineChosen);
    connect(editor_letra->document(), &QTextDocument::contentsChanged, this,
            &Tform_editor::sheetChanged);
    // The modified flag can change while the text does not, for example when it is cleared, so
    // contentsChanged alone would miss that.
    connect(editor_letra->document(), &QTextDocument::modificationChanged, this,
            &Tform_editor::sheetChanged);

    // The colouring: the rule file, then italic on the two comment ranges
    // (their text and their numbers), which the file does not carry.
    lyrics::HighlightRules rules = lyrics::readHighlightRules(rulesText);
    // The index is checked because the rule text decides how many ranges there are; with fewer
    // than three, the absent ones are passed over.
    for (size_t i : {size_t(1), size_t(2)})
        if (i < rules.root.ranges.size()) {
            rules.root.ranges[i].style.italic = true;
            rules.root.ranges[i].numberStyle.italic = true;
        }
    // The rules are moved into the highlighter, so any adjustment to them has to come before this
    // line.
    realce_letra = new LyricHighlighter(std::move(rules), editor_letra->document());
    realce_letra->setObjectName("realce_letra");
    realce_letra->setParent(this);

    a_02 = new TFitLabel(this);
    a_02->setObjectName("a_02");
    a_02->setTextFormat(Qt::PlainText);
    a_02->setWordWrap(true);
    a_02->setFont(skin::arial(11));
    a_02->setPalette(light);
    a_02->setGeometry(104, 483, 257, 26);

    // The sound strip in a band of its own below the window's design.
    growBelow(kStripBand);
    // Starts at y 527, just where the 527-pixel design ends, and is 70 high, which leaves 8 pixels
    // of the band free below it.
    soundStrip = new TWaveformStrip(this);
    soundStrip->setObjectName("soundStrip");
    soundStrip->setGeometry(15, 527, 344, kStripBand - 8);
    connect(soundStrip, &TWaveformStrip::seekRequested, this, &Tform_editor::timeChosen);
    // Shares the band with the sound strip and lies over part of it, so it stays hidden until
    // showAlignProgress raises it.
    alignProgress = new QProgressBar(this);
    alignProgress->setObjectName("alignProgress");
    alignProgress->setGeometry(15, 530, 250, 24);
    alignProgress->setRange(0, 100);
    alignProgress->hide();
    // A standard button: its text comes in the desktop's language.
    alignCancel = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    alignCancel->setObjectName("alignCancel");
    alignCancel->setGeometry(270, 527, 89, 30);
    alignCancel->hide();
    connect(alignCancel, &QDialogButtonBox::rejected, this, &Tform_editor::alignCancelled);
    connect(soundStrip, &TWaveformStrip::markerMoved, this,
            [this](int line, qint64 ms) { setLineTime(line, ms); });
    // The line is read afresh from the editor, and a move that changes nothing returns before the
    // document is touched or marked as modified.
    connect(soundStrip, &TWaveformStrip::wordMoved, this, [this](int line, int word, qint64 ms) {
        const lyrics::SheetLine current = editor_letra->sheetLine(line);
        const lyrics::SheetLine moved = lyrics::wordStampedAt(current, size_t(word), ms);
        if (moved == current) return;
        const int column = line == editor_letra->caretLine() ? editor_letra->caretColumn() : 0;
        editor_letra->replaceLine(line, moved, column);
        setModified(true);
    });
    // Hangs on the document rather than on the commands, so typing, undo and pasting refresh the
    // markers too.
    connect(editor_letra->document(), &QTextDocument::contentsChanged, this,
            &Tform_editor::showMarkers);
    connect(editor_letra, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { soundStrip->setCaretLine(editor_letra->caretLine()); });
    aplicarTextos(this, i18n::Janela::Editor, nullptr);
}

void Tform_editor::showMarkers() {
    const lyrics::TimedSheet sheet = timedSheet();
    std::vector<TWaveformStrip::Marker> markers;
    for (size_t i = 0; i < sheet.size(); ++i)
        if (const int64_t ms = lyrics::lineTime(sheet[i]); ms >= 0) {
            std::vector<int64_t> words = lyrics::wordTimes(sheet[i]);
            // A negative time stands for a word without one. When no word of the line is timed the
            // list is emptied, so the strip draws no word marks for it.
            if (std::none_of(words.begin(), words.end(), [](int64_t w) { return w >= 0; }))
                words.clear();
            markers.push_back({int(i), ms,
                               QString::fromStdString(lyrics::stampedWords(sheet[i].text)), words,
                               editor_letra->isShown(int(i))});
        }
    soundStrip->setMarkers(std::move(markers));
}

// Moves the line by the difference from its present time instead of stamping it anew: from 12 000
// to 11 400 is a move by -600. A line without a time has nothing to measure from, so it is left
// alone and the result is false.
bool Tform_editor::setLineTime(int line, int64_t ms) {
    const lyrics::SheetLine current = editor_letra->sheetLine(line);
    const int64_t now = lyrics::lineTime(current);
    if (now < 0) return false;
    // The caret's column is kept when the line is the caret's own; for another line that column
    // would mean nothing, so 0 is passed.
    const int column = line == editor_letra->caretLine() ? editor_letra->caretColumn() : 0;
    editor_letra->replaceLine(line, lyrics::movedBy(current, ms - now), column);
    editor_letra->setModified(true);
    return true;
}

void Tform_editor::setActions(const Actions& a) {
    // The two arrays are matched by position, and the loop counts by the buttons: a button added
    // here needs its action at the same place in the other array.
    TGradientButton* buttons[] = {bt_tempo, bt_espaco,  bt_desfazer, bt_recortar, bt_copiar,
                                  bt_colar, bt_deletar, bt_select,   bt_salvar,   bt_erase};
    QAction* actions[] = {a.tempo, a.inserirespaco, a.desfazer,  a.recortar,  a.copiar,
                          a.colar, a.excluir,       a.selectall, a.salvartag, a.apagartag};
    for (size_t i = 0; i < std::size(buttons); ++i)
        buttons[i]->setAction(actions[i]);
}

void Tform_editor::setPopupMenu(QMenu* menu, std::function<void()> beforeShow) {
    // The menu is the context of the connection, so the connection ends when the menu is
    // destroyed. Each call adds another connection, so this is meant to be called once per window.
    connect(editor_letra, &QWidget::customContextMenuRequested, menu,
            [this, menu, beforeShow](const QPoint& at) {
                if (beforeShow) beforeShow();
                // For a scroll area the signal gives the point in the viewport's coordinates,
                // hence the mapping from the viewport and not from the editor.
                menu->popup(editor_letra->viewport()->mapToGlobal(at));
            });
}

void Tform_editor::setCursors(const QCursor& arrow, const QCursor& hand) {
    setCursor(arrow);
    // The viewport of a text editor has a cursor of its own, which would hide the one set on the
    // window.
    editor_letra->viewport()->setCursor(arrow);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             buton_close, bt_tempo, bt_espaco, bt_desfazer, bt_recortar, bt_copiar, bt_colar,
             bt_deletar, bt_select, bt_salvar, bt_erase})
        b->setCursor(hand);
}

void Tform_editor::addEditorKey(QAction* action) {
    // Limits the key to the moments when the editor itself has the focus, so it does not fire from
    // elsewhere in the window.
    action->setShortcutContext(Qt::WidgetShortcut);
    editor_letra->addAction(action);
}

// Carries out an edit worked out by the lyrics functions; a negative line means there is nothing
// to do. The focus returns to the editor, so that typing can go on after a button was used.
void Tform_editor::applyEdit(const lyrics::LineEdit& edit) {
    if (edit.line < 0) return;
    editor_letra->setFocus();
    editor_letra->replaceLine(edit.line, edit.text,
                              edit.caretLine == edit.line ? edit.caretColumn : 0);
    // When the edit sends the caret to another line, it lands at the start of that line.
    if (edit.caretLine != edit.line)
        editor_letra->setTextCursor(
            QTextCursor(editor_letra->document()->findBlockByNumber(edit.caretLine)));
    editor_letra->setModified(true);
}

void Tform_editor::stampTime(int64_t ms) {
    const int line = editor_letra->caretLine();
    applyEdit(lyrics::stampEdit(editor_letra->sheetLine(line), line, ms));
}

void Tform_editor::stampBlank(int64_t ms) {
    applyEdit(lyrics::blankEdit(editor_letra->caretLine(), editor_letra->caretColumn(), ms));
}

// Stamps the caret's line and moves on. After the last sung line it remembers that line and the
// document's revision: a further press with both unchanged does nothing, while any edit or undo in
// between changes the revision and lets the press through again.
void Tform_editor::stampTimeAndAdvance(int64_t ms) {
    const int caret = editor_letra->caretLine();
    if (caret == m_advanceEndLine && editor_letra->document()->revision() == m_advanceEndRevision)
        return; // the last line is stamped; a second press must not move it
    const lyrics::LineEdit edit = lyrics::stampAndAdvanceEdit(timedSheet(), caret, ms);
    applyEdit(edit);
    m_advanceEndLine = edit.line >= 0 && edit.lastSungLine ? edit.line : -1;
    // Read after applyEdit, because the edit itself changes the revision; an earlier value would
    // never match on the next press.
    m_advanceEndRevision = editor_letra->document()->revision();
}

// Shifts the caret's line by deltaMs, earlier when negative. Returns false, with the text
// untouched, when the line has no time.
bool Tform_editor::nudgeCaretLine(int64_t deltaMs) {
    const int line = editor_letra->caretLine();
    const lyrics::SheetLine current = editor_letra->sheetLine(line);
    if (lyrics::lineTime(current) < 0) return false;
    const int column = editor_letra->caretColumn();
    editor_letra->replaceLine(line, lyrics::movedBy(current, deltaMs), column);
    editor_letra->setModified(true);
    return true;
}

namespace {
// Columns of the editor count characters; the line's words are found in its
// UTF-8 text.
int byteColumn(const QString& line, int column) {
    // In a line that starts with "é a", column 2 is byte 3, since the é takes two bytes in UTF-8;
    // charColumn turns byte 3 back into column 2.
    return int(line.left(column).toUtf8().size());
}
int charColumn(const QString& line, int byteColumn) {
    return int(QString::fromUtf8(line.toUtf8().left(byteColumn)).size());
}
} // namespace

// Times one word per press. m_wordLine and m_nextWord remember the place between presses; a caret
// found on any other line starts afresh with the first word of the next sung line, counting from
// the caret's own.
void Tform_editor::stampWord(int64_t ms) {
    int line = editor_letra->caretLine();
    const std::vector<std::string> all = lines();
    if (line != m_wordLine) {
        line = all.empty() ? -1 : lyrics::nextSungLine(all, size_t(std::max(line, 0)));
        if (line < 0) return;
        m_wordLine = line;
        m_nextWord = 0;
    }
    const lyrics::SheetLine current = editor_letra->sheetLine(line);
    // A line without its stamp takes it with its first word.
    const lyrics::SheetLine timed =
        lyrics::lineTime(current) < 0 ? lyrics::restampedAt(current, ms) : current;
    // Counted anew at each press, so a line edited between two presses is measured as it now
    // stands.
    const size_t count = lyrics::lineWords(timed.text).size();
    if (m_nextWord >= count) return; // the last line's words are all timed
    const lyrics::SheetLine stamped = lyrics::wordStampedAt(timed, m_nextWord, ms);
    const QString text = QString::fromStdString(stamped.text);
    // The lyrics function gives a byte column, negative when there is none, while the editor wants
    // characters; the result points at the word just stamped.
    const int column =
        charColumn(text, std::max(0, lyrics::columnOfWord(stamped.text, m_nextWord)));
    editor_letra->setFocus();
    editor_letra->replaceLine(line, stamped, column);
    editor_letra->setModified(true);
    if (++m_nextWord < count) return;
    // The line's last word: the next sung line is the next to time.
    const int next = lyrics::nextSungLine(lines(), size_t(line) + 1);
    // On the last sung line m_nextWord stays equal to the word count, so a further press stops at
    // the check above. With three words, the fourth press finds 3 >= 3.
    if (next < 0) return;
    // The caret has to move together with m_wordLine: left on the finished line, it would make the
    // next press start that line over from its first word.
    editor_letra->setTextCursor(QTextCursor(editor_letra->document()->findBlockByNumber(next)));
    m_wordLine = next;
    m_nextWord = 0;
}

// Shifts the word under the caret. Returns false when there is no word there or the shift leaves
// the line as it was, and in both cases the document is not touched.
bool Tform_editor::nudgeCaretWord(int64_t deltaMs) {
    const int line = editor_letra->caretLine();
    const lyrics::SheetLine current = editor_letra->sheetLine(line);
    const QString text = QString::fromStdString(current.text);
    const int word =
        lyrics::wordAtColumn(current.text, byteColumn(text, editor_letra->caretColumn()));
    if (word < 0) return false;
    const lyrics::SheetLine moved = lyrics::wordMovedBy(current, size_t(word), deltaMs);
    if (moved == current) return false;
    editor_letra->replaceLine(line, moved, editor_letra->caretColumn());
    editor_letra->setModified(true);
    return true;
}

// Moves every line that has a time by the same amount and hands them to the editor in a single
// call. Lines without a time stay as they are, and a sheet without times is not marked as
// modified.
void Tform_editor::shiftAll(int64_t deltaMs) {
    const lyrics::TimedSheet sheet = timedSheet();
    std::vector<std::pair<int, lyrics::SheetLine>> changed;
    for (size_t i = 0; i < sheet.size(); ++i)
        if (lyrics::lineTime(sheet[i]) >= 0)
            changed.emplace_back(static_cast<int>(i), lyrics::movedBy(sheet[i], deltaMs));
    if (changed.empty()) return;
    editor_letra->replaceLines(changed);
    editor_letra->setModified(true);
}

void Tform_editor::replaceAllLines(const lyrics::TimedSheet& lines,
                                   const std::vector<int>& unsure) {
    editor_letra->replaceAll(lines, unsure);
    editor_letra->setModified(true);
}

bool Tform_editor::canUndo() const {
    return editor_letra->document()->isUndoAvailable();
}

bool Tform_editor::hasSelection() const {
    return editor_letra->textCursor().hasSelection();
}

// Does nothing without a selection. The removal is an ordinary edit of the document, so it can be
// undone and the markers follow it.
void Tform_editor::deleteSelection() {
    editor_letra->textCursor().removeSelectedText();
}

void Tform_editor::closeEvent(QCloseEvent* e) {
    // Sent before the base class handles the event, so listeners run while the window is still
    // open.
    emit closed();
    TSkinnedWindow::closeEvent(e);
}

// May be called again for each new percentage, from 0 to 100. Raising puts the bar and its button
// above the sound strip, which occupies the same place.
void Tform_editor::showAlignProgress(int percent) {
    alignProgress->setValue(percent);
    alignProgress->show();
    alignProgress->raise();
    alignCancel->show();
    alignCancel->raise();
}

void Tform_editor::hideAlignProgress() {
    alignProgress->hide();
    alignCancel->hide();
}
