/*
 * Turns a playback position into the panel's text and word fills, the sing-along view's place and
 * the editor's marked line. follow() acts on the panel's line only when the entry changes, while
 * showInForce() sets it regardless; both then fill the words and aim the timer, whose timeout asks
 * for the next look. They share timeline(), which returns one of two stored timelines by
 * reference, so later steps tell the sheets apart by address and, for words, by m_generation.
 */
#include "app/lyricdisplay.h"

#include "lyricsui/frm_editor.h"
#include "lyricsui/frm_lyricsview.h"
#include "ui/fitlabel.h"

#include <algorithm>

LyricDisplay::LyricDisplay(const PlaybackSession& session, TFitLabel* panel, QWidget* logo,
                           QObject* parent)
    : QObject(parent), m_panel(panel), m_logo(logo), m_session(session) {
    setObjectName("lyric_display");
    m_lineTimer.setObjectName("next_line_timer");
    m_lineTimer.setSingleShot(true);
    m_lineTimer.setTimerType(Qt::PreciseTimer);
    // The timer is single shot and its timeout only passes on as lineDue; nothing more comes until
    // a look with a fresh position reaches aimTimer().
    connect(&m_lineTimer, &QTimer::timeout, this, &LyricDisplay::lineDue);
}

void LyricDisplay::setEditor(Tform_editor* editor) {
    m_editor = editor;
}

void LyricDisplay::setView(LyricsView* view) {
    m_view = view;
}

void LyricDisplay::setSheet(const lyrics::TimedSheet& sheet, bool loaded) {
    m_loaded = loaded;
    m_saved = loaded ? lyrics::Timeline(sheet) : lyrics::Timeline();
    ++m_generation;
    m_shownEntry = -1;
    m_editorStale = true;
    followOnView(-1); // the new sheet, nothing sung yet
}

// The editor's timeline is built only when asked for after a change, so a run of edits costs one
// build. The reference stays valid, but its content changes with the next rebuild or setSheet().
const lyrics::Timeline& LyricDisplay::timeline() {
    if (m_editor && m_editor->isModified()) {
        if (m_editorStale) {
            m_editorTimeline = lyrics::Timeline(m_editor->timedSheet());
            m_editorStale = false;
            // A rebuild leaves the timeline at the same address; without a new number fillWords()
            // would go on with the words of the old text.
            ++m_generation;
        }
        return m_editorTimeline;
    }
    return m_saved;
}

bool LyricDisplay::hasLyrics() {
    return m_loaded || !timeline().empty();
}

void LyricDisplay::showPanel(bool lyrics) {
    m_logo->setVisible(!lyrics);
    m_panel->clear();
    m_panel->setFills({});
    m_shownEntry = -1; // the next look shows the line in force
    m_panel->setVisible(lyrics);
    if (!lyrics) followOnView(-1); // the panel shows nothing: the view lights nothing
}

void LyricDisplay::followOnView(int64_t position) {
    if (!m_view) return;
    if (!m_view->isVisible()) {
        m_view->keepPosition(position); // shown from there when it shows again
        return;
    }
    // The sing-along view follows the same sheet and position.
    m_view->showTimeline(timeline(), position);
    m_view->follow(position);
}

void LyricDisplay::showEntry(int entry) {
    const lyrics::Timeline& t = timeline();
    if (entry < 0 || entry >= static_cast<int>(t.entries().size())) return;
    const lyrics::Display& d = t.entries()[static_cast<size_t>(entry)].display;
    m_panel->setFills({}); // the next line's words fill from the start
    // A display of neither kind leaves the panel's text standing.
    if (d.kind == lyrics::Display::Show)
        m_panel->setText(QString::fromStdString(d.text));
    else if (d.kind == lyrics::Display::Clear)
        m_panel->clear();
}

void LyricDisplay::fillWords(int64_t position) {
    const lyrics::Timeline& t = timeline();
    // The word lines are kept between ticks and made again only for another timeline or another
    // build of the same one.
    if (&t != m_wordsOf || m_generation != m_wordsGeneration) {
        m_words = lyrics::SingAlong(t);
        m_wordsOf = &t;
        m_wordsGeneration = m_generation;
    }
    std::vector<TFitLabel::Fill> fills;
    const int line = m_words.lineAt(position);
    const QString text = m_panel->text();
    // Fills are character ranges of the panel's text, so they are made only while that text is the
    // line at this position; otherwise the empty list removes the old ones.
    if (line >= 0 && QString::fromStdString(m_words.lines()[size_t(line)].text) == text) {
        const auto& words = m_words.lines()[size_t(line)].words;
        int from = 0;
        for (size_t w = 0; w < words.size(); ++w) {
            const QString word = QString::fromStdString(words[w].text);
            // Searching from the end of the last word keeps repeats apart: in "la la la" the three
            // words are found at 0, 3 and 6, not all at 0. A word not found ends the loop, and the
            // earlier ones keep their fills.
            const int found = text.indexOf(word, from);
            if (found < 0) break;
            from = found + int(word.size());
            fills.push_back({found, int(word.size()), m_words.fillOf(line, int(w), position)});
        }
    }
    m_panel->setFills(std::move(fills));
}

void LyricDisplay::follow(int64_t position) {
    followOnView(position);
    if (!hasLyrics()) return;
    const lyrics::Timeline& t = timeline();
    // Typed lines of a track that had none show as soon as they are timed.
    if (!m_panel->isVisible() && m_session.state() == PlaybackSession::State::Playing) {
        m_logo->setVisible(false);
        m_panel->setVisible(true);
    }
    const int entry = t.entryAt(position);
    if (&t != m_followed) {
        m_followed = &t;
        // -1 already stands for no line, so -2 makes even that count as a change and the editor's
        // mark is renewed.
        m_shownEntry = -2; // another sheet: its line in force is shown anew
    }
    if (entry != m_shownEntry) {
        // Before the first line the panel keeps what it shows, as it always
        // did between lines.
        if (entry >= 0) {
            showEntry(entry);
            emit lineShown(t.entries()[static_cast<size_t>(entry)].ms, position);
        }
        m_shownEntry = entry;
        markLine(position);
    }
    fillWords(position);
    aimTimer(position);
}

void LyricDisplay::showInForce(int64_t position) {
    followOnView(position);
    if (!hasLyrics()) return;
    const lyrics::Timeline& t = timeline();
    const int entry = t.entryAt(position);
    if (entry >= 0)
        showEntry(entry);
    else
        m_panel->clear();
    // Noted here so that the next follow() does not show the same line again.
    m_followed = &t;
    m_shownEntry = entry;
    markLine(position);
    fillWords(position);
    aimTimer(position);
}

void LyricDisplay::markLine(int64_t position) {
    if (!m_editor) return;
    int line = -1;
    if (position >= 0 && m_session.running() && hasLyrics()) {
        const lyrics::Timeline& t = timeline();
        // The entry's index is not the editor's line number, so the entry's own line is passed on;
        // -1 remains before the first entry.
        if (const int entry = t.entryAt(position); entry >= 0)
            line = t.entries()[static_cast<size_t>(entry)].line;
    }
    m_editor->followLine(line);
}

void LyricDisplay::aimTimer(int64_t position) {
    int64_t next = timeline().nextChangeAfter(position);
    // The sing-along view's next line or word comes on the same timer.
    if (m_view)
        if (const int64_t moment = m_view->nextMomentAfter(position);
            moment >= 0 && (next < 0 || moment < next))
            next = moment;
    if (next < 0 || m_session.state() != PlaybackSession::State::Playing) {
        m_lineTimer.stop();
        return;
    }
    // With the position at 10,000 and the next change at 10,500 the wait is 500 ms. A change
    // 90,000 ms away waits 60,000 first, and the look after that aims at the rest. The lower bound
    // keeps the wait from being zero or negative.
    m_lineTimer.start(static_cast<int>(std::clamp<int64_t>(next - position, 1, 60'000)));
}
