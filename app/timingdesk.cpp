/*
 * Turns editor commands into lyric times, playback jumps, loops, speeds, LRC files and voice
 * searches. makeActions() binds the commands and attachEditor() supplies the editor they work in;
 * makeActions() has to run before any method that ticks an item, as the act_ pointers are used
 * unchecked. A stamp made by a key goes from the session's position through stampPosition() and
 * keyStampTime() into the editor. A voice search has two halves: startAligning() stores a copy of
 * the sheet and the numbers of the lines searched, and alignFinished() later fits the worker's
 * results to them.
 */
#include "app/timingdesk.h"

#include "app/soundmapworker.h"
#include "audio/soundmap.h"
#include "lyrics/lrc.h"
#include "lyrics/tapdelay.h"
#include "lyricsui/frm_editor.h"
#include "lyricsui/frm_tapdelay.h"
#include "platform/dialogs.h"
#include "platform/fileio.h"
#include "platform/settings.h"
#include "ui/taction.h"

#include <QActionGroup>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace {
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// The desk becomes a child of `window` and is deleted with it. Session, sound map and texts are
// held by reference, so they have to outlive the desk.
TimingDesk::TimingDesk(PlaybackSession& session, const SoundMapWorker& soundMap,
                       const i18n::Translations& texts, QWidget* window, DeskHooks hooks)
    : QObject(window), m_session(session), m_soundMap(soundMap), m_texts(texts), m_window(window),
      m_hooks(std::move(hooks)) {
    setObjectName("timing_desk");
}

void TimingDesk::makeActions() {
    // Shown on the editor window; hints come from the text table.
    auto helper = [&](const char* name, QKeySequence key, std::function<void()> run,
                      std::function<bool()> rule) {
        // m_editor is tested before `rule`, so the rules below may use it unchecked: with no
        // editor attached, or after it is destroyed (a QPointer turns null), the command is off.
        // `rule` is captured by copy because the action outlives this call.
        TAction* a = m_hooks.makeAction(name, std::move(run),
                                        [this, rule] { return m_editor && (!rule || rule()); });
        a->setShortcut(key);
        return a;
    };
    act_importLrc = helper(
        "act_importLrc", {}, [this] { act_importLrcExecute(); }, nullptr);
    act_exportLrc = helper(
        "act_exportLrc", {}, [this] { act_exportLrcExecute(); },
        [this] { return !m_editor->isEmpty(); });
    act_shiftEarlier = helper(
        "act_shiftEarlier", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up),
        [this] { shiftTimes(-1000); }, [this] { return !m_editor->isEmpty(); });
    act_shiftLater = helper(
        "act_shiftLater", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down),
        [this] { shiftTimes(+1000); }, [this] { return !m_editor->isEmpty(); });
    // While a track plays, Ctrl+Left/Right in the editor jump 5 s back or on
    // (when nothing plays they move by words, as in any editor).
    act_seekBack = helper(
        "act_seekBack", QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { seekBy(-5); },
        [this] { return m_session.running(); });
    act_seekForward = helper(
        "act_seekForward", QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { seekBy(+5); },
        [this] { return m_session.running(); });
    act_stampAndAdvance = helper(
        "act_stampAndAdvance", QKeySequence(Qt::CTRL | Qt::Key_F2),
        [this] { m_editor->stampTimeAndAdvance(keyStampTime()); }, nullptr);
    // Keys that desktops take for workspaces (Ctrl+Alt+arrows) stay free.
    auto timed = [this] { return !m_editor->isEmpty(); };
    act_nudgeEarlier = helper(
        "act_nudgeEarlier", QKeySequence(Qt::ALT | Qt::Key_Up), [this] { nudgeLine(-100); }, timed);
    act_nudgeLater = helper(
        "act_nudgeLater", QKeySequence(Qt::ALT | Qt::Key_Down), [this] { nudgeLine(+100); }, timed);
    // The 10 ms nudges are Alt+, and Alt+. (the keys of < and >): the
    // default configurations of openbox, KWin, Mutter and Xfwm leave them to
    // the program, where openbox takes Alt+Shift+arrows for moving windows
    // between desktops. Those stay as a second key where they reach us.
    act_nudgeEarlierFine = helper(
        "act_nudgeEarlierFine", QKeySequence(Qt::ALT | Qt::Key_Comma), [this] { nudgeLine(-10); },
        timed);
    act_nudgeLaterFine = helper(
        "act_nudgeLaterFine", QKeySequence(Qt::ALT | Qt::Key_Period), [this] { nudgeLine(+10); },
        timed);
    // setShortcuts() replaces the whole list, so the first key is given again beside the second.
    act_nudgeEarlierFine->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Comma), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Up)});
    act_nudgeLaterFine->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Period), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down)});
    act_timingWords = helper(
        "act_timingWords", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W),
        [this] {
            // The flag decides and the tick follows it. Qt flips a checkable item by itself when
            // the user picks it, so the tick is set outright rather than toggled.
            timingWords = !timingWords;
            act_timingWords->setChecked(timingWords);
        },
        nullptr);
    act_timingWords->setCheckable(true);
    act_wordEarlier = helper(
        "act_wordEarlier", QKeySequence(Qt::ALT | Qt::Key_Left),
        [this] { m_editor->nudgeCaretWord(-10); }, timed);
    act_wordLater = helper(
        "act_wordLater", QKeySequence(Qt::ALT | Qt::Key_Right),
        [this] { m_editor->nudgeCaretWord(+10); }, timed);
    act_shiftEarlierTenth = helper(
        "act_shiftEarlierTenth", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp),
        [this] { shiftTimes(-100); }, timed);
    act_shiftLaterTenth = helper(
        "act_shiftLaterTenth", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown),
        [this] { shiftTimes(+100); }, timed);
    act_calibrate = helper(
        "act_calibrate", {}, [this] { act_calibrateExecute(); }, nullptr);
    act_forgetTapDelay = helper(
        "act_forgetTapDelay", {}, [this] { applyTapDelay(0); }, [this] { return tapDelayMs != 0; });
    act_refineTimes = helper(
        "act_refineTimes", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
        [this] { startAligning(true); },
        [this] {
            // No second search starts while one runs: startAligning() overwrites the stored sheet
            // and line numbers that alignFinished() needs for the running one.
            return m_session.hasTrack() && !alignWorker.running() && !m_editor->isEmpty() &&
                   !m_editor->isReadOnly();
        });
    act_timeAutomatically = helper(
        "act_timeAutomatically", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
        [this] { startAligning(false); },
        [this] {
            return m_session.hasTrack() && !alignWorker.running() && !m_editor->isEmpty() &&
                   !m_editor->isReadOnly();
        });
    // The new state is derived from snapToVoice, not from the item's own tick, which Qt may
    // already have flipped by now.
    act_snapToVoice = helper(
        "act_snapToVoice", {}, [this] { applySnapToVoice(!snapToVoice); }, nullptr);
    act_snapToVoice->setCheckable(true);
    act_loopLine = helper(
        "act_loopLine", QKeySequence(Qt::CTRL | Qt::Key_L), [this] { act_loopLineExecute(); },
        [this] { return m_session.isOpen() && !m_editor->isEmpty(); });
    act_loopLine->setCheckable(true);
    auto playing = [this] { return m_session.isOpen(); };
    act_speed = helper(
        "act_speed", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [this] {
            // Ranges are compared, not exact values, so a speed between the steps also lands on
            // one of them: 100 goes to 75, 75 to 50, 50 to 100, and 60 would go to 50.
            const int speed = m_session.speed();
            applySpeed(speed > 75 ? 75 : speed > 50 ? 50 : 100);
        },
        playing);
    act_speedNormal = helper(
        "act_speedNormal", {}, [this] { applySpeed(100); }, playing);
    act_speed75 = helper(
        "act_speed75", {}, [this] { applySpeed(75); }, playing);
    act_speed50 = helper(
        "act_speed50", {}, [this] { applySpeed(50); }, playing);
    for (TAction* a : {act_speedNormal, act_speed75, act_speed50})
        a->setCheckable(true);
    act_speedNormal->setChecked(true);
}

// Meant to be called once: a second call would connect the worker's finished and failed signals
// again, and each result would be handled twice.
void TimingDesk::attachEditor(Tform_editor* editor) {
    m_editor = editor;
    connect(&alignWorker, &AlignWorker::progressed, editor, &Tform_editor::showAlignProgress);
    connect(&alignWorker, &AlignWorker::finished, this,
            [this](const std::vector<align::LineTiming>& t) {
                // An exception from alignFinished() goes to the window's error handler here,
                // instead of leaving a slot and passing through Qt's event loop.
                m_hooks.guarded([&] { alignFinished(t); });
            });
    connect(&alignWorker, &AlignWorker::failed, this, [this](const QString& why) {
        m_editor->hideAlignProgress();
        dialogs().message(m_window,
                          q(i18n::withFileName(i18n::extraText(m_texts, i18n::Extra::AlignFailed),
                                               why.toStdString())),
                          false);
    });
    connect(editor, &Tform_editor::alignCancelled, this, [this] { stopAligning(); });
}

void TimingDesk::seekBy(int seconds) {
    // The upper bound is the last millisecond of the track, and 0 for an empty length, so the
    // bounds never cross. At 3000 ms, 5 s back gives 0; in a track of 200000 ms, 5 s on from
    // 198000 gives 199999.
    m_hooks.playFrom(std::clamp<int64_t>(m_session.position() + seconds * 1000, 0,
                                         std::max<int64_t>(0, m_session.length() - 1)));
}

// With a delay of 120 ms at 50 % speed, 120 * 50 / 100 = 60 ms are taken off, so a key at 10000
// stamps 9940. Near the start the result stops at 0. When nothing runs, the clock's time is used
// whole, as no sound is being answered.
int64_t TimingDesk::stampPosition() const {
    // A key comes a little after the sound it answers: the measured delay
    // is taken off while the track plays (in track time: less of the track
    // goes by in it when slowed down).
    if (m_session.running() && m_session.isOpen())
        return std::max<int64_t>(0, m_session.position() - tapDelayMs * m_session.speed() / 100);
    return m_hooks.clockMs();
}

void TimingDesk::act_loopLineExecute() {
    if (loopedLine >= 0) {
        stopLoop();
        return;
    }
    if (!m_session.isOpen()) return;
    loopedLine = m_editor->caretLine();
    updateLoop();
    // updateLoop() drops the loop when the line has no time or the session refuses the range; the
    // position then stays where it is.
    if (const auto loop = m_session.loop()) m_hooks.playFrom(loop->first);
}

// Works from the editor's present times, so another call after an edit moves the loop along. With
// the looped line at 10000 and the lines below at 10000, untimed and 14000, the loop runs from
// 10000 to 14000.
void TimingDesk::updateLoop() {
    if (loopedLine < 0 || !m_session.isOpen()) return;
    // From the line's time to the next later time of the sheet, or the end.
    const lyrics::TimedSheet sheet = m_editor->timedSheet();
    const int64_t from =
        size_t(loopedLine) < sheet.size() ? lyrics::lineTime(sheet[size_t(loopedLine)]) : -1;
    if (from < 0) { // the line lost its time: nothing left to repeat
        stopLoop();
        return;
    }
    int64_t to = m_session.length();
    // Asking for a time later than `from` passes over untimed lines, lines sharing the same time
    // (a loop of no length) and lines out of order. The end is also held to the track's length.
    for (size_t i = size_t(loopedLine) + 1; i < sheet.size(); ++i)
        if (const int64_t next = lyrics::lineTime(sheet[i]); next > from) {
            to = std::min<int64_t>(next, to);
            break;
        }
    m_session.setLoop(std::pair{from, to});
    // The session has the last word on the range: the loop is read back, and if it was not taken,
    // the tick and loopedLine are reset with it.
    act_loopLine->setChecked(bool(m_session.loop()));
    if (!m_session.loop()) loopedLine = -1;
}

// The line number, the session's range and the tick change together. act_loopLineExecute() goes by
// loopedLine alone, so a number left behind would make the next Ctrl+L stop a loop that is no
// longer there.
void TimingDesk::stopLoop() {
    loopedLine = -1;
    m_session.setLoop(std::nullopt);
    act_loopLine->setChecked(false);
}

void TimingDesk::applySpeed(int percent) {
    m_session.setSpeed(percent);
    showSpeed();
}

// Read back from the session rather than from what was asked for. Setting all three ticks also
// restores the one Qt takes away when the speed already in effect is picked again.
void TimingDesk::showSpeed() {
    const int speed = m_session.speed();
    act_speedNormal->setChecked(speed == 100);
    act_speed75->setChecked(speed == 75);
    act_speed50->setChecked(speed == 50);
}

// The sound map may still belong to another file than the one loaded, and its voice starts would
// then mean nothing here, so the paths are compared first. When no voice start is found, the
// unsnapped time is used.
int64_t TimingDesk::keyStampTime() const {
    const int64_t at = stampPosition();
    if (!snapToVoice || !m_session.running() ||
        m_soundMap.path() != m_session.queue().loadedTrack())
        return at;
    return audio::voiceStartBefore(m_soundMap.map(), at).value_or(at);
}

void TimingDesk::applySnapToVoice(bool on) {
    snapToVoice = on;
    act_snapToVoice->setChecked(on);
    UserSettings().setSnapToVoice(on);
}

// Clamped before it is stored, so the settings receive the same value the stamps use.
void TimingDesk::applyTapDelay(int64_t ms) {
    tapDelayMs = std::clamp(ms, lyrics::kMinTapDelayMs, lyrics::kMaxTapDelayMs);
    UserSettings().setTapDelay(tapDelayMs);
}

void TimingDesk::act_calibrateExecute() {
    // One measurement at a time: a second call only brings the open window forward. The QPointer
    // turns null when that window is destroyed, which allows the next one.
    if (tapDelayWindow) {
        tapDelayWindow->activateWindow();
        return;
    }
    // One sound at a time: the track waits while the clicks play.
    if (m_session.state() == PlaybackSession::State::Playing) m_hooks.pause();
    tapDelayWindow = new TapDelayWindow(
        q(i18n::extraText(m_texts, i18n::Extra::TapDelayTitle)),
        q(i18n::extraText(m_texts, i18n::Extra::TapDelayInstructions)), m_window);
    tapDelayWindow->setCursor(m_hooks.arrowCursor());
    connect(
        tapDelayWindow, &TapDelayWindow::measured, this,
        [this](std::optional<lyrics::TapMeasure> taps) {
            m_hooks.guarded([this, taps] {
                if (!taps) {
                    dialogs().message(
                        m_window, q(i18n::extraText(m_texts, i18n::Extra::TapDelayTooFew)), false);
                    return;
                }
                // What was measured, what it does to stamps, and the choice.
                using E = i18n::Extra;
                // The sign picks the wording and the amount is shown without it: -40 gives the
                // text for early keys with "40", +40 the one for late keys with "40".
                const int64_t delay = taps->delayMs;
                const std::string amount = std::to_string(std::llabs(delay));
                std::string text = i18n::withFileName(
                    i18n::extraText(m_texts, delay >= 0 ? E::TapDelayQuestion : E::TapDelayEarly),
                    amount);
                if (const size_t at = text.find("%2"); at != std::string::npos)
                    text.replace(at, 2, std::to_string(taps->spreadMs));
                text += "\n\n" + i18n::withFileName(
                                     i18n::extraText(m_texts, delay >= 0 ? E::TapDelayEffectLate
                                                                         : E::TapDelayEffectEarly),
                                     amount);
                text += "\n\n" + i18n::withFileName(i18n::extraText(m_texts, E::TapDelayChoice),
                                                    std::to_string(tapDelayMs));
                // Asked while the user may still be tapping: a key
                // answers nothing, and nothing is kept before Yes.
                switch (dialogs().askByClick(m_window, q(text))) {
                case DialogLayer::Answer::Yes:
                    applyTapDelay(delay);
                    break;
                // The command waits for a later turn of the event loop. Run at once, it could find
                // tapDelayWindow still set, and would only bring the old window forward.
                case DialogLayer::Answer::No:
                    // Again, once this measurement's window is gone.
                    QTimer::singleShot(0, this, [this] { act_calibrate->Execute(); });
                    break;
                default:
                    break;
                }
            });
        });
    tapDelayWindow->move(m_editor ? m_editor->pos() + QPoint(0, 160) : m_window->pos());
    tapDelayWindow->show();
    tapDelayWindow->activateWindow();
    // Started last, when `measured` is connected and the window is on the screen.
    tapDelayWindow->start();
}

void TimingDesk::act_importLrcExecute() {
    // Changed lyrics are asked about first, as before another track loads.
    if (!m_hooks.settleUnsavedLyrics()) return;
    const QStringList chosen =
        dialogs().openFiles(m_window, q(i18n::extraText(m_texts, i18n::Extra::ImportLrc)),
                            q(i18n::extraText(m_texts, i18n::Extra::LrcFilter)), false);
    if (chosen.isEmpty()) return;
    const std::string path = chosen.first().toStdString();
    const auto bytes = fileio::readFile(path, lyrics::kMaxLrcFileBytes);
    // Two cases end up here: a regular file over the limit gets a plain message, anything else is
    // thrown as a failure to open.
    if (!bytes) {
        // A file of gigabytes is not read into memory to find that out.
        if (fileio::isRegularFile(path) &&
            std::filesystem::file_size(path) > lyrics::kMaxLrcFileBytes) {
            dialogs().message(m_window, q(i18n::extraText(m_texts, i18n::Extra::LrcTooLarge)),
                              false);
            return;
        }
        throw fileio::FileError(fileio::FileError::Action::Open, path, errno);
    }
    const lyrics::LrcImport lrc = lyrics::importLrc(*bytes);
    // A second limit, apart from the one on bytes: a file small enough to be read can still be
    // refused by the import. The editor's lines are untouched up to here.
    if (lrc.tooLarge) {
        dialogs().message(m_window, q(i18n::extraText(m_texts, i18n::Extra::LrcTooLarge)), false);
        return;
    }
    // The notices below come after the lines are in place and take nothing back. A refused offset
    // counts as one more value: three refused times and a refused offset are reported as 4.
    m_editor->replaceAllLines(lrc.sheet);
    if (lrc.clamped)
        dialogs().message(m_window, q(i18n::extraText(m_texts, i18n::Extra::LrcClamped)), false);
    // Values a day or more away are never stored; the user is told how many.
    if (const size_t refused = lrc.timesRefused + (lrc.offsetRefused.empty() ? 0 : 1))
        dialogs().message(m_window,
                          q(i18n::extraText(m_texts, i18n::Extra::LrcValuesRefused)).arg(refused),
                          false);
}

void TimingDesk::act_exportLrcExecute() {
    // Beside the track, under its name, unless the user chooses otherwise.
    const std::string track = fileio::longForm(m_session.fileName());
    // For a track songs/a.mp3 the suggestion is songs/a.lrc; without a track there is none.
    const QString suggested =
        track.empty() ? QString() : q(fileio::withoutExtension(track) + ".lrc");
    const QString chosen = dialogs().saveFile(
        m_window, q(i18n::extraText(m_texts, i18n::Extra::ExportLrc)),
        q(i18n::extraText(m_texts, i18n::Extra::LrcFilter)), "lrc", true, suggested);
    if (chosen.isEmpty()) return;
    fileio::writeFileReplacing(chosen.toStdString(), lyrics::exportLrc(m_editor->timedSheet()));
}

void TimingDesk::shiftTimes(int64_t ms) {
    m_editor->shiftAll(ms);
}

void TimingDesk::nudgeLine(int64_t ms) {
    m_editor->nudgeCaretLine(ms);
}

void TimingDesk::startAligning(bool refine) {
    const lyrics::TimedSheet sheet = m_editor->timedSheet();
    std::vector<int> lines;
    std::vector<std::string> words;
    std::vector<int64_t> rough;
    bool someTimed = false;
    for (size_t i = 0; i < sheet.size(); ++i) {
        std::string sung = lyrics::sungWords(sheet[i].text);
        if (sung.empty()) continue;
        someTimed = someTimed || lyrics::stampSeconds(sheet[i].text) >= 0;
        lines.push_back(static_cast<int>(i));
        words.push_back(std::move(sung));
        rough.push_back(lyrics::lineTime(sheet[i]));
    }
    // Refining needs at least one timed sung line to start from. Returning before the members are
    // set leaves the stored sheet and line numbers as they were.
    if (lines.empty() || (refine && !someTimed)) return;
    m_alignSheet = sheet;
    m_alignLines = std::move(lines);
    // With some lines already timed, timing automatically fills only the gaps; with none timed,
    // every sung line is open to change. Refining does not limit itself to untimed lines.
    m_alignOnlyUntimed = !refine && someTimed;
    m_alignRefining = refine;
    m_editor->showAlignProgress(0);
    alignWorker.start(m_session.fileName(), std::move(words), m_lyricsLanguage, std::move(rough),
                      refine);
}

// timings[k] answers m_alignLines[k], and the loop stops at the shorter of the two. Lines that
// cannot be placed keep their text and time and are only marked as unsure.
void TimingDesk::alignFinished(const std::vector<align::LineTiming>& timings) {
    m_editor->hideAlignProgress();
    // The user may have typed meanwhile: only lines still as they were change.
    lyrics::TimedSheet now = m_editor->timedSheet();
    std::vector<int> unsure;
    bool changed = false;
    for (size_t k = 0; k < timings.size() && k < m_alignLines.size(); ++k) {
        const auto line = static_cast<size_t>(m_alignLines[k]);
        // Compared at the same line number with the stored copy, and the bounds checked first,
        // since lines may have been deleted meanwhile.
        if (line >= now.size() || now[line] != m_alignSheet[line]) continue;
        if (m_alignOnlyUntimed && lyrics::stampSeconds(now[line].text) >= 0) continue;
        if (!timings[k].placed()) {
            // Not found in the voice (never sung, or lost in the band).
            unsure.push_back(int(line));
            // Set even though the text stays the same: without it, a search that placed nothing
            // would never hand its unsure lines to the editor.
            changed = true;
            continue;
        }
        if (m_alignRefining && timings[k].confidence == 0) {
            unsure.push_back(int(line)); // not found near its time: kept, to check
            changed = true;
            continue;
        }
        // Only the sung words are passed on, so the old stamp does not end up in the text beside
        // the new one. A line placed with too little confidence gets its new time and is marked as
        // well.
        now[line] = align::placedLine(lyrics::sungWords(now[line].text), timings[k]);
        if (timings[k].confidence < align::kSureConfidence) unsure.push_back(int(line));
        changed = true;
    }
    // Everything goes in with one replacement, not line by line, which keeps the whole search a
    // single undo step.
    if (changed) m_editor->replaceAllLines(now, unsure);
}

// The editor may be gone by now, so it is checked, but the worker is stopped either way.
void TimingDesk::stopAligning() {
    alignWorker.stop();
    if (m_editor) m_editor->hideAlignProgress();
}

// The code is stored even before the menu exists. It is handed over when a search starts, so a
// change during a search counts from the next one.
void TimingDesk::setLyricsLanguage(const std::string& code) {
    m_lyricsLanguage = code;
    if (!lyricsLanguages) return;
    for (QAction* a : lyricsLanguages->actions())
        a->setChecked(a->data().toString().toStdString() == code);
}
