/*
 * Drives one media player through direct commands, a regular poll and queued loads, and signals
 * what changed. The transport commands act first and then compare the player's state with the one
 * last told, so stateChanged follows real transitions rather than requests. poll() reports the
 * position, readies the queue's next track near the end and emits trackEnded; open() later settles
 * whether that track is already playing or must be opened. m_generation rises with each load and
 * lyrics save, so others can tell that cached track data is stale.
 */
#include "app/playbacksession.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>

PlaybackSession::PlaybackSession(QObject* parent) : QObject(parent) {
    // Until setGuard() supplies another, errors of queued loads are swallowed here and do not
    // reach the event loop.
    m_guard = [](const std::function<void()>& work) {
        try {
            work();
        } catch (...) {
        }
    };
}

PlaybackSession::~PlaybackSession() {
    if (m_opening.valid()) m_opening.wait();
}

PlaybackSession::State PlaybackSession::state() const {
    if (!m_player) return State::Stopped;
    if (m_player->isPlaying()) return State::Playing;
    if (m_player->isPaused()) return State::Paused;
    return State::Stopped;
}

void PlaybackSession::noteState() {
    const State now = state();
    if (now == m_told) return;
    // Stored before the signal goes out, so a listener that calls back into the session is
    // compared with the new state and does not hear it twice.
    m_told = now;
    emit stateChanged(now);
}

// Each command tells its outcome even when it raises: a Play that fails
// leaves the session stopped, and the listeners hear so.
namespace {
struct NoteOnExit {
    std::function<void()> note;
    ~NoteOnExit() { note(); }
};
} // namespace

void PlaybackSession::play() {
    NoteOnExit told{[this] { noteState(); }};
    if (!m_player) throw audio::ENoDeviceOpen();
    m_player->Play();
    // Reached only if Play() did not throw; after a failure the jump stays pending and is told by
    // the next play() that succeeds.
    if (m_seekPending) {
        m_seekPending = false;
        emit seeked(position());
    }
}

void PlaybackSession::pause() {
    NoteOnExit told{[this] { noteState(); }};
    if (!m_player) throw audio::ENoDeviceOpen();
    m_player->Pause();
}

void PlaybackSession::stop() {
    NoteOnExit told{[this] { noteState(); }};
    if (!m_player) return;
    m_player->Stop();
    m_player->From(0);
}

void PlaybackSession::halt() {
    NoteOnExit told{[this] { noteState(); }};
    if (m_player) m_player->Stop();
}

void PlaybackSession::seek(int64_t ms) {
    if (!m_player) throw audio::ENoDeviceOpen();
    m_player->From(std::max<int64_t>(ms, 0));
    m_seekPending = true;
}

void PlaybackSession::setLoop(Loop loop) {
    if (m_player) m_player->setLoop(loop);
}

void PlaybackSession::setSpeed(int percent) {
    if (!isOpen()) return;
    m_player->setSpeed(percent);
    // Tells the speed the player reports, which need not be the percent asked for.
    emit speedChanged(speed());
}

void PlaybackSession::setVolume(int percent) {
    m_volume = std::clamp(percent, 0, 100);
    if (m_player) m_player->setVolume(m_volume);
}

void PlaybackSession::releaseOutput() {
    if (m_player && !m_player->isPlaying()) m_player->releaseOutput();
}

void PlaybackSession::clearNext() {
    if (m_player) m_player->clearNext();
}

void PlaybackSession::withFileReleased(const std::function<void()>& write) {
    if (!m_player) {
        write();
        return;
    }
    NoteOnExit told{[this] { noteState(); }};
    // The path is copied first because reopening needs it after Close(). Nothing here resumes
    // playback, so a track that was playing has to be started again by a command.
    const std::string path = m_player->FileName();
    m_player->Close();
    auto reopen = [this, &path] {
        m_player->setFileName(path);
        m_seekPending = false; // the new open starts at the beginning
        m_player->Open();
    };
    try {
        write();
    } catch (...) {
        // The write's own error is the one told; the track stays usable.
        try {
            reopen();
        } catch (...) {
        }
        throw;
    }
    reopen();
}

void PlaybackSession::start(std::unique_ptr<audio::TMediaPlayer> player) {
    m_player = std::move(player);
    if (m_player) m_player->setVolume(m_volume);
    noteState();
}

void PlaybackSession::shutDown() {
    // Emptied first, so a runNextPending() already posted to the event loop finds nothing to run.
    m_pending.clear(); // loads asked for before the end have nothing to load into
    if (m_opening.valid()) m_opening.wait();
    m_player.reset();
    noteState();
}

bool PlaybackSession::open(const std::string& path) {
    NoteOnExit told{[this] { noteState(); }};
    if (!m_player) throw audio::ENoDeviceOpen();
    // Must be worked out before m_continuedInto is cleared below, or a track the player went on
    // into by itself would be closed and opened again.
    const bool continuing = continuingInto(path) && m_player->FileName() == path;
    m_continuedInto.clear();
    m_failedNext.clear();
    m_seekPending = false;
    if (continuing && m_player->isOpen()) {
        // Already playing, from its first frame on: nothing to open.
        m_queue.setLoadedTrack(path);
        ++m_generation;
        emit trackLoaded(m_generation);
        return true;
    }
    if (!m_player->FileName().empty()) m_player->Close();
    m_player->setFileName(path);
    m_queue.setLoadedTrack(path);
    ++m_generation;
    bool opened = true;
    try {
        m_player->Open();
    } catch (const audio::ENoAudioOutput&) {
        // Told on failure too: the queue and the generation already name the new track, and
        // listeners must not keep showing the old one.
        emit trackLoaded(m_generation);
        throw;
    } catch (const audio::EMCIDeviceError&) {
        opened = false;
    }
    emit trackLoaded(m_generation);
    return opened;
}

void PlaybackSession::trackChanged() {
    ++m_generation;
    emit trackLoaded(m_generation);
}

void PlaybackSession::poll() {
    if (!m_player) return;
    {
        // Its own scope, so a state change found by checkOutput() is told before the position. If
        // that call throws, the rest of this tick is skipped.
        NoteOnExit told{[this] { noteState(); }};
        m_player->checkOutput();
    }
    const bool wentOn = m_player->takeContinued();
    if (wentOn) m_continuedInto = m_player->FileName();
    const int64_t at = position();
    const int64_t end = length();
    prepareNext(end - at);
    emit positionChanged(at, end);
    // A track the player went on into is loaded like one that follows the
    // end (once: a load that was cancelled is not asked for again).
    if (wentOn && !m_loading)
        emit trackEnded();
    else if (at >= end && !m_loading && !m_player->goingOn())
        emit trackEnded();
}

// Works in steps over several ticks: one starts the opening, a later one collects the decoder and
// hands it over, and the rest find it already set. At 196000 of 200000 ms, 4000 ms remain, under
// the 5000 limit, so the opening starts.
void PlaybackSession::prepareNext(int64_t remainingMs) {
    constexpr int64_t kAheadMs = 5000;
    const int32_t next = m_queue.faixa_atual() + 1;
    const bool wanted = remainingMs < kAheadMs && isOpen() && m_player->isPlaying() &&
                        m_continuedInto.empty() && m_queue.canGoNext() && next >= 0 &&
                        !m_player->loop() && (!m_mayContinue || m_mayContinue());
    const std::string path = wanted ? m_queue.path(size_t(next)) : std::string();
    if (path.empty() || path == m_failedNext) {
        m_player->clearNext();
        return;
    }
    if (m_player->nextName() == path) return;
    // One opening at a time: replacing the future of a running std::async task would block this
    // thread until that task ended.
    if (!m_opening.valid()) {
        m_openingPath = path;
        m_opening = std::async(std::launch::async, [path] { return audio::openMp3(path); });
        return;
    }
    // A wait of zero only asks whether the decoder is ready, so the tick never stalls on a slow
    // file.
    if (m_opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    std::unique_ptr<audio::Decoder> decoder;
    try {
        decoder = m_opening.get();
    } catch (const std::exception&) {
        // Told when its turn comes, by the ordinary load.
    }
    if (m_openingPath != path) return; // the queue changed meanwhile: open again
    m_player->setNext(std::move(decoder), path);
    // Remembered until the next open(), otherwise a file the player refused would be opened again
    // on every tick.
    if (m_player->nextName() != path) m_failedNext = path; // not openable, or another format
}

void PlaybackSession::load(std::function<void()> work) {
    if (m_loading) {
        m_pending.push_back(std::move(work));
        return;
    }
    m_loading = true;
    // Clearing the flag in a destructor frees the session even when the work throws; otherwise
    // every later load would stay queued.
    struct Finish {
        PlaybackSession* s;
        ~Finish() {
            s->m_loading = false;
            // The next one runs from the event loop, after whatever the
            // finished load's caller still has to do.
            if (!s->m_pending.empty())
                QMetaObject::invokeMethod(
                    s, [s = s] { s->runNextPending(); }, Qt::QueuedConnection);
        }
    } finish{this};
    work();
}

void PlaybackSession::runNextPending() {
    // Another load may have begun between the posting and this call. It posts again when it
    // finishes, so the waiting work is not lost.
    if (m_loading || m_pending.empty()) return;
    std::function<void()> work = std::move(m_pending.front());
    m_pending.pop_front();
    m_guard([this, &work] { load(std::move(work)); });
}
