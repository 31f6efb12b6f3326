// The one owner of playback: the media player, the play queue, and whether a
// track plays, is paused or stands. The windows, the desktop's media keys and
// a later start's hand-over all act through it, and hear from it what changed.
#pragma once

#include "audio/mediaplayer.h"
#include "playlist/playqueue.h"

#include <QObject>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

class PlaybackSession : public QObject {
    Q_OBJECT
  public:
    enum class State { Stopped, Playing, Paused };
    // Runs a piece of work and reports what it raises to the user.
    using Guard = std::function<void(const std::function<void()>&)>;

    explicit PlaybackSession(QObject* parent = nullptr);
    ~PlaybackSession() override;

    // The player is made when the program starts and goes when it closes;
    // every other member copes with its absence. Read only: every change
    // goes through the members below, so the state signals miss nothing.
    const audio::TMediaPlayer* player() const { return m_player.get(); }
    void start(std::unique_ptr<audio::TMediaPlayer> player);
    playlist::PlayQueue& queue() { return m_queue; }
    const playlist::PlayQueue& queue() const { return m_queue; }

    // Read from the player, so it can never disagree with what is heard.
    State state() const;
    // Playing or paused: the clock runs and Pause and Stop apply.
    bool running() const { return state() != State::Stopped; }
    bool paused() const { return state() == State::Paused; }
    // A track is named (it may have failed to open).
    bool hasTrack() const { return m_player && !m_player->FileName().empty(); }
    bool isOpen() const { return m_player && m_player->isOpen(); }
    int64_t position() const { return isOpen() ? m_player->Position() : 0; }
    int64_t length() const { return isOpen() ? m_player->Length() : 0; }
    // The named track's path, empty when none.
    std::string fileName() const { return m_player ? m_player->FileName() : std::string(); }
    // The speed in percent (100 when nothing is open).
    int speed() const { return isOpen() ? m_player->speed() : 100; }
    using Loop = std::optional<std::pair<int64_t, int64_t>>;
    Loop loop() const { return m_player ? m_player->loop() : std::nullopt; }
    int volume() const { return m_volume; }
    // Changes with every track loaded and every save of its lyrics.
    uint64_t generation() const { return m_generation; }

    // What may be asked of playback now: the window's commands and the
    // desktop's media keys both ask here, so they never disagree.
    bool canGoNext() const { return m_queue.canGoNext(); }
    bool canGoBack() const { return m_queue.canGoBack(); }
    bool canPlay() const { return hasTrack(); }
    bool canPause() const { return running(); }
    bool canStop() const { return running(); }
    bool canSeek() const { return isOpen(); }

    void play();
    // Pauses while playing, resumes while paused.
    void pause();
    // Stands at the start.
    void stop();
    // Stands where it is (the position bar held, the end of the queue).
    void halt();
    // The position moves to `ms` with the next play(), which tells the jump
    // (seeked).
    void seek(int64_t ms);
    // The stretch from..to plays again and again; none ends it. A stretch
    // the track cannot hold is refused (loop() stays empty).
    void setLoop(Loop loop);
    // Slower playback, the pitch kept (100, 75 or 50 %; only while open).
    void setSpeed(int percent);
    // 0 to 100 %, kept for every track that follows.
    void setVolume(int percent);
    // While nothing plays, the sound output goes back to the system.
    void releaseOutput();
    // The next track may not follow on its own (it is asked about first).
    void clearNext();
    // The track's file is let go (closed) while `write` changes it, and
    // opened again after, however `write` ends (its error is the one told).
    void withFileReleased(const std::function<void()>& write);
    // The program ends: the player and its output go.
    void shutDown();

    // Closes what is open and opens `path`. False when the file cannot be
    // played (nothing is open then); no sound output at all raises
    // ENoAudioOutput.
    bool open(const std::string& path);
    // The loaded track changed on the disk (its lyrics were saved).
    void trackChanged();

    // The clock's tick: tells a lost output (EDeviceLost, once), the
    // position, and the end of the track.
    void poll();

    // One load at a time: a load asked for while another runs (under its
    // question or an error message) runs when that one is over, in order.
    void load(std::function<void()> work);
    bool loading() const { return m_loading; }
    void setGuard(Guard guard) { m_guard = std::move(guard); }
    // Whether the next track of the queue may follow on its own, without a
    // gap (the windows say no while the editor holds unsaved lyrics: those
    // are asked about before another track plays).
    void setMayContinue(std::function<bool()> rule) { m_mayContinue = std::move(rule); }
    // The player went on into `path` by itself: its load opens nothing and
    // stops nothing.
    bool continuingInto(const std::string& path) const {
        return !m_continuedInto.empty() && m_continuedInto == path;
    }

  signals:
    void stateChanged(PlaybackSession::State state);
    void positionChanged(qint64 positionMs, qint64 lengthMs);
    // The position reached the length while no load was under way.
    void trackEnded();
    void trackLoaded(quint64 generation);
    void seeked(qint64 positionMs);
    void speedChanged(int percent);

  private:
    // Tells the listeners when the state differs from the one told last.
    void noteState();
    void runNextPending();
    // In the last seconds of a track: the next one of the queue is opened on
    // a thread of its own and handed to the player.
    void prepareNext(int64_t remainingMs);

    std::unique_ptr<audio::TMediaPlayer> m_player;
    playlist::PlayQueue m_queue;
    uint64_t m_generation = 0;
    int m_volume = 100;
    bool m_seekPending = false;
    State m_told = State::Stopped;
    bool m_loading = false;
    std::deque<std::function<void()>> m_pending;
    Guard m_guard;
    std::function<bool()> m_mayContinue;
    std::future<std::unique_ptr<audio::Decoder>> m_opening;
    std::string m_openingPath, m_failedNext, m_continuedInto;
};
