/*
 * Turns desktop media requests into player commands, and the session's state into the values the
 * desktop reads. Reads come straight from the session, while changes go through m_commands, mostly
 * after asking the session whether they apply now. The desktop counts in microseconds and the
 * session in milliseconds, so times are multiplied by 1000 on the way out and divided in jumpTo().
 */
#include "app/playermpriscontrol.h"

#include "lyrics/lyricsheet.h"
#include "platform/fileio.h"

#include <QDBusObjectPath>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>

MprisControl::State PlayerMprisControl::state() {
    State s;
    if (m_session.running()) s.playbackStatus = m_session.paused() ? "Paused" : "Playing";
    s.positionUs = qlonglong(m_session.position()) * 1000;
    s.canGoNext = m_session.canGoNext();
    s.canGoPrevious = m_session.canGoBack();
    s.canPlay = m_session.canPlay();
    s.canPause = m_session.canPause();
    s.canSeek = m_session.canSeek();
    s.volume = m_session.volume() / 100.0;
    if (m_session.isOpen()) s.rate = m_session.speed() / 100.0;
    return s;
}

QVariantMap PlayerMprisControl::metadata() {
    // The cached generation starts at the largest 64-bit value while the session counts from 0, so
    // the first call builds the map.
    if (m_session.generation() == m_generation) return m_metadata;
    m_generation = m_session.generation();
    m_metadata.clear();
    const std::string path = m_session.hasTrack() ? m_session.queue().loadedTrack() : std::string();
    if (path.empty()) {
        m_metadata["mpris:trackid"] =
            QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
        return m_metadata;
    }
    const id3::TrackFields& f = m_nowPlaying.trackFields;
    m_metadata["mpris:trackid"] = QVariant::fromValue(QDBusObjectPath(trackId()));
    // A track that could not be opened has no length to tell.
    if (m_session.isOpen()) m_metadata["mpris:length"] = qlonglong(m_session.length()) * 1000;
    m_metadata["xesam:title"] = QString::fromStdString(
        f.title.empty() ? fileio::withoutExtension(fileio::fileNameOf(path)) : f.title);
    if (!f.artist.empty())
        m_metadata["xesam:artist"] = QStringList{QString::fromStdString(f.artist)};
    if (!f.album.empty()) m_metadata["xesam:album"] = QString::fromStdString(f.album);
    m_metadata["xesam:url"] =
        QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absoluteFilePath()).toString();
    if (m_nowPlaying.letra_carregada)
        m_metadata["xesam:asText"] =
            QString::fromStdString(lyrics::joinSheet(m_nowPlaying.linhas_letra))
                .replace("\r\n", "\n");
    return m_metadata;
}

void PlayerMprisControl::play() {
    if (paused())
        m_commands.pause(); // resumes
    else if (!m_session.running() && m_session.canPlay())
        m_commands.play();
}

void PlayerMprisControl::pause() {
    // The pause command also resumes, so it must not be run while already paused.
    if (m_session.running() && !paused()) m_commands.pause();
}

void PlayerMprisControl::playPause() {
    if (m_session.running())
        m_commands.pause();
    else if (m_session.canPlay())
        m_commands.play();
}

void PlayerMprisControl::stop() {
    if (m_session.canStop()) m_commands.stop();
}
void PlayerMprisControl::next() {
    if (m_session.canGoNext()) m_commands.next();
}
void PlayerMprisControl::previous() {
    if (m_session.canGoBack()) m_commands.back();
}

void PlayerMprisControl::seek(qlonglong offsetUs) {
    if (!m_session.canSeek()) return;
    const qlonglong now = qlonglong(m_session.position()) * 1000;
    const qlonglong length = qlonglong(m_session.length()) * 1000;
    // A seek past the end means the next track, as desktop players take it;
    // the sum is never formed where it could overflow.
    if (offsetUs > 0 && offsetUs >= length - now) {
        next();
        return;
    }
    // Going back further than the current position lands on the start: at 10 s, an offset of -15 s
    // gives 0, while -4 s gives 6 s.
    jumpTo(offsetUs < 0 && offsetUs < -now ? 0 : now + offsetUs);
}

void PlayerMprisControl::setPosition(const QString& id, qlonglong positionUs) {
    // An id from before the latest load or lyrics save no longer matches, so a late request cannot
    // move a different track.
    if (!m_session.canSeek() || id != trackId()) return;
    // Positions outside the track are ignored, not clamped; one exactly at the length passes, and
    // jumpTo() pulls it back.
    if (positionUs < 0 || positionUs > qlonglong(m_session.length()) * 1000) return;
    jumpTo(positionUs);
}

// The commands that load tracks run inside the error handler, as every
// handler of the program does: a file that cannot be played is told, not
// thrown at the bus.
void PlayerMprisControl::raise() {
    m_commands.receiveFromOutside({});
}

void PlayerMprisControl::quit() {
    m_commands.quit();
}

void PlayerMprisControl::openUri(const QString& uri) {
    const QUrl url(uri);
    // Addresses that are not local files are dropped without a message.
    if (url.isLocalFile()) m_commands.receiveFromOutside({url.toLocalFile()});
}

void PlayerMprisControl::setVolume(double volume) {
    if (std::isnan(volume)) return; // not a volume: nothing changes
    // Values outside 0 to 1 are clamped before rounding: 0.756 becomes 76 percent, 1.4 becomes
    // 100.
    m_commands.setVolume(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

void PlayerMprisControl::setRate(double rate) {
    if (std::isnan(rate)) return;
    if (rate <= 0) {
        // Asked first because the same command would resume a paused track.
        if (!paused() && m_session.canPause()) m_commands.pause();
        return;
    }
    // The limits lie halfway between neighbouring speeds: 0.7 gives 75, 0.9 gives 100, and
    // anything faster also gives 100.
    m_commands.setSpeed(rate < 0.625 ? 50 : rate < 0.875 ? 75 : 100);
}

bool PlayerMprisControl::paused() const {
    return m_session.paused();
}

void PlayerMprisControl::jumpTo(qlonglong us) {
    const int64_t length = m_session.length();
    // Stops one millisecond short of the end, since a position equal to the length counts as the
    // track's end in poll(). With a length of 180000 ms, a request for 180000000 us plays from
    // 179999; a length of 0 gives 0.
    m_commands.playFrom(std::clamp<qlonglong>(us / 1000, 0, std::max<int64_t>(0, length - 1)));
}

QString PlayerMprisControl::trackId() const {
    // Built from the generation, so the id changes whenever the metadata is rebuilt for a new load
    // or saved lyrics.
    return QString("/example/cantolux/track/%1").arg(m_session.generation());
}
