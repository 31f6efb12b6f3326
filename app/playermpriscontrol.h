// What the desktop's media keys and now-playing widgets see: the session's
// state and its rules, the track now playing, and the player's commands,
// each run as its button runs it, its rule asked first.
#pragma once

#include "app/nowplaying.h"
#include "app/playbacksession.h"
#include "platform/mpris.h"

#include <QStringList>
#include <functional>

// The player's commands the desktop may run, as the window runs them (its
// error handler around each).
struct PlayerCommands {
    std::function<void()> play, pause, stop, next, back;
    // As a release of the position bar there: play on from that point.
    std::function<void(int64_t)> playFrom;
    // Files (or none: only the window shown) handed over from outside.
    std::function<void(const QStringList&)> receiveFromOutside;
    std::function<void()> quit;
    std::function<void(int)> setVolume; // percent
    std::function<void(int)> setSpeed;  // percent
};

class PlayerMprisControl : public MprisControl {
  public:
    PlayerMprisControl(const PlaybackSession& session, const NowPlaying& nowPlaying,
                       PlayerCommands commands)
        : m_session(session), m_nowPlaying(nowPlaying), m_commands(std::move(commands)) {}
    State state() override;
    // The track's metadata, made again only when the track or its lyrics change.
    QVariantMap metadata() override;
    void play() override;
    void pause() override;
    void playPause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void seek(qlonglong offsetUs) override;
    void setPosition(const QString& trackId, qlonglong positionUs) override;
    void raise() override;
    void quit() override;
    void openUri(const QString& uri) override;
    void setVolume(double volume) override;
    // The nearest of the program's speeds; 0 pauses, as the desktop expects.
    void setRate(double rate) override;

  private:
    bool paused() const;
    void jumpTo(qlonglong us);
    QString trackId() const;

    const PlaybackSession& m_session;
    const NowPlaying& m_nowPlaying;
    PlayerCommands m_commands;
    uint64_t m_generation = ~uint64_t(0);
    QVariantMap m_metadata;
};
