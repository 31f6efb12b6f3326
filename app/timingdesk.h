// The timing desk: the editor's commands for timing lyrics, beside the F2
// and F3 stamps of the main window. Stamps made by a key (the tap delay
// taken off, snapped to the voice when asked), moving times by ear, LRC in
// and out, a line played in a loop, slower playback, and the lines placed on
// the voice by the speech engine. It changes playback only through the
// session, and the sheet only through the editor.
#pragma once

#include "app/alignworker.h"
#include "app/playbacksession.h"
#include "i18n/traducoes.h"
#include "lyrics/timeline.h"

#include <QCursor>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

class TAction;
class TapDelayWindow;
class QActionGroup;
class QWidget;
class Tform_editor;
class SoundMapWorker;

// What the desk asks of the window it serves: its commands made where the
// window's enabling rules run them, the window's own handlers where the desk
// does what a button does, and the window's error handler.
struct DeskHooks {
    std::function<TAction*(const QString& name, std::function<void()> execute,
                           std::function<bool()> update)>
        makeAction;
    std::function<void(const std::function<void()>&)> guarded;
    // Plays on from a time, as a release of the position bar there does.
    std::function<void(int64_t)> playFrom;
    // The Pause command, as its button runs it.
    std::function<void()> pause;
    // Unsaved lyrics asked about, in the session's load turn; false: the
    // user called it off.
    std::function<bool()> settleUnsavedLyrics;
    // The time the clock shows (0 after a stop).
    std::function<int64_t()> clockMs;
    std::function<QCursor()> arrowCursor;
};

class TimingDesk : public QObject {
    Q_OBJECT
  public:
    // `window` is the parent of the desk's boxes; `texts` are the window's,
    // which change with its language.
    TimingDesk(PlaybackSession& session, const SoundMapWorker& soundMap,
               const i18n::Translations& texts, QWidget* window, DeskHooks hooks);

    // The commands, made through the window so its enabling rules run them.
    void makeActions();
    // The editor the desk times in, and its signals of the desk's work (the
    // voice search's progress and its cancel).
    void attachEditor(Tform_editor* editor);

    // LRC in and out, shifting every stamp, stamping and moving on to the
    // next line, seeking 5 s back and on.
    TAction *act_importLrc, *act_exportLrc, *act_shiftEarlier, *act_shiftLater,
        *act_stampAndAdvance, *act_seekBack, *act_seekForward;
    // Moving times by ear: the caret line's (Alt+Up/Down 100 ms, Alt+, and
    // Alt+. 10 ms) and every line's (Ctrl+Shift+PgUp/PgDn, 100 ms).
    TAction *act_nudgeEarlier, *act_nudgeLater, *act_nudgeEarlierFine, *act_nudgeLaterFine,
        *act_shiftEarlierTenth, *act_shiftLaterTenth;
    // Timing words: F2 stamps the caret line's next word; Alt+Left/Right
    // move the caret word's time by 10 ms.
    TAction *act_timingWords, *act_wordEarlier, *act_wordLater;
    bool timingWords = false;
    // Measuring how late the user's keys come, and forgetting it.
    TAction *act_calibrate, *act_forgetTapDelay;
    // Stamps made by a key move to where the voice starts (kept in the
    // user's settings, off by default).
    TAction* act_snapToVoice;
    // Ctrl+L: the caret line plays again and again, from its time to the
    // next timed line's, until Ctrl+L or Stop.
    TAction* act_loopLine;
    // Slower playback for dense passages, the pitch kept: Ctrl+Shift+S goes
    // 100 -> 75 -> 50 -> 100 %. A new track plays at normal speed.
    TAction *act_speed, *act_speedNormal, *act_speed75, *act_speed50;
    // The sung lines placed on the voice on a worker thread: all of them, or
    // only the untimed ones when some are timed; or the timed ones moved
    // onto the voice near their times. One undo step, nothing saved.
    TAction *act_timeAutomatically, *act_refineTimes;

    // The tap delay: taken off every stamp made while the clock runs, kept
    // in the user's settings.
    int64_t tapDelayMs = 0;
    void applyTapDelay(int64_t ms);
    bool snapToVoice = false;
    void applySnapToVoice(bool on);
    // Where a stamp made now goes: the playback position less the tap delay
    // while the clock runs, else the time the clock shows.
    int64_t stampPosition() const;
    // The same for a key press while the track plays: where the voice starts
    // just before it, when snapping is on and one is found.
    int64_t keyStampTime() const;

    // The line whose stretch loops, -1 when none; the loop follows its times.
    int loopedLine = -1;
    void act_loopLineExecute();
    void updateLoop();
    void stopLoop();
    void applySpeed(int percent);
    // The speed items show the speed the track plays at.
    void showSpeed();
    // Plays on `seconds` away from the position (back when negative).
    void seekBy(int seconds);
    // Every time of the editor moved (earlier when negative); the caret
    // line's time moved.
    void shiftTimes(int64_t ms);
    void nudgeLine(int64_t ms);

    void act_calibrateExecute();
    QPointer<TapDelayWindow> tapDelayWindow; // while a measurement runs
    void act_importLrcExecute();
    void act_exportLrcExecute();

    AlignWorker alignWorker;
    void startAligning(bool refine);
    void alignFinished(const std::vector<align::LineTiming>& timings);
    void stopAligning();
    // The language the lyrics are searched in: the USLT frame's when it
    // names one, else the program's; the editor's menu changes it until the
    // next track loads.
    void setLyricsLanguage(const std::string& code);
    const std::string& lyricsLanguage() const { return m_lyricsLanguage; }
    QActionGroup* lyricsLanguages = nullptr; // the menu's items

  private:
    PlaybackSession& m_session;
    const SoundMapWorker& m_soundMap;
    const i18n::Translations& m_texts;
    QWidget* m_window;
    DeskHooks m_hooks;
    QPointer<Tform_editor> m_editor;
    // What the voice search under way works on: the sheet as it was, the
    // lines searched, and whether only untimed ones are to change.
    lyrics::TimedSheet m_alignSheet;
    std::vector<int> m_alignLines;
    bool m_alignOnlyUntimed = false;
    bool m_alignRefining = false;
    std::string m_lyricsLanguage = "pt";
};
