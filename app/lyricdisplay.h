// The lyrics shown as the song plays: the line in force in the player's
// panel, the sing-along view and the line the editor marks. It follows the
// loaded track's sheet, or the editor's while that holds unsaved changes, and
// aims one precise timer at the next line's time (or the view's next word)
// so a line changes on time and not at the next tick. Every position it shows is handed to it by
// the player's owner; it never reads one of its own.
#pragma once

#include "app/playbacksession.h"
#include "lyrics/singalong.h"
#include "lyrics/timeline.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;
class TFitLabel;
class Tform_editor;
class LyricsView;

class LyricDisplay : public QObject {
    Q_OBJECT
  public:
    // `panel` shows the lines; `logo` stands in its place while no lyrics
    // show. The session only tells whether the track plays.
    LyricDisplay(const PlaybackSession& session, TFitLabel* panel, QWidget* logo,
                 QObject* parent = nullptr);

    void setEditor(Tform_editor* editor);
    void setView(LyricsView* view);

    // The loaded track's sheet; `loaded` says a sheet came with it.
    void setSheet(const lyrics::TimedSheet& sheet, bool loaded);
    // The editor's text changed: its timeline is built again when next asked.
    void editorChanged() { m_editorStale = true; }

    // What the display follows: the editor's sheet while it holds unsaved
    // changes, else the loaded track's.
    const lyrics::Timeline& timeline();
    // A loaded sheet, or unsaved timed lines in the editor.
    bool hasLyrics();

    // The panel (lyrics) or the logo (none); the next look shows the line in
    // force anew.
    void showPanel(bool lyrics);
    // The line in force at `position` when it changed since the last look
    // (every tick, and when the line timer goes off), then the timer aimed
    // at the next change.
    void follow(int64_t position);
    // After a seek or a resume: the line in force at the new position, shown
    // whether or not it changed (none clears the panel).
    void showInForce(int64_t position);
    // The editor marks the line in force at `position`; a negative position
    // (nothing plays) marks none.
    void markLine(int64_t position);

  signals:
    // The panel changed to a line of the timeline (to measure how close to
    // its time a line shows).
    void lineShown(qint64 lineMs, qint64 positionMs);
    // The line timer went off at the next line's (or the view's next
    // word's) time.
    void lineDue();

  private:
    void showEntry(int entry);
    // The sing-along view, when shown, at the same sheet and position.
    void followOnView(int64_t position);
    void aimTimer(int64_t position);
    // The words of the panel's line filled as far as `position` has come,
    // where the line has word times.
    void fillWords(int64_t position);

    TFitLabel* m_panel;
    QWidget* m_logo;
    const PlaybackSession& m_session;
    QPointer<Tform_editor> m_editor;
    QPointer<LyricsView> m_view;
    bool m_loaded = false;
    lyrics::Timeline m_saved;
    lyrics::Timeline m_editorTimeline;
    bool m_editorStale = true;
    int m_generation = 0; // counts the timelines made, so the words follow them
    lyrics::SingAlong m_words;
    const lyrics::Timeline* m_wordsOf = nullptr;
    int m_wordsGeneration = -1;
    const lyrics::Timeline* m_followed = nullptr;
    int m_shownEntry = -1;
    QTimer m_lineTimer;
};
