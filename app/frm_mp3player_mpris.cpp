#include "app/playermpriscontrol.h"

#include "lyrics/lyricsheet.h"
#include "platform/fileio.h"

#include <QDBusObjectPath>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>

MprisControl::State PlayerMprisControl::state() {
    m_p.updateActions();
    State s;
    const PlaybackSession& session = m_p.session;
    if (session.running()) s.playbackStatus = session.paused() ? "Paused" : "Playing";
    s.positionUs = qlonglong(session.position()) * 1000;
    s.canGoNext = m_p.act_next->isEnabled();
    s.canGoPrevious = m_p.act_back->isEnabled();
    s.canPlay = m_p.act_play->isEnabled();
    s.canPause = m_p.act_pause->isEnabled();
    s.canSeek = m_p.tempo_limite->isEnabled();
    s.volume = session.volume() / 100.0;
    if (session.isOpen()) s.rate = session.speed() / 100.0;
    return s;
}

QVariantMap PlayerMprisControl::metadata() {
    const PlaybackSession& session = m_p.session;
    if (session.generation() == m_generation) return m_metadata;
    m_generation = session.generation();
    m_metadata.clear();
    const std::string path = session.hasTrack() ? session.queue().loadedTrack() : std::string();
    if (path.empty()) {
        m_metadata["mpris:trackid"] =
            QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
        return m_metadata;
    }
    const id3::TrackFields& f = m_p.trackFields;
    m_metadata["mpris:trackid"] = QVariant::fromValue(QDBusObjectPath(trackId()));
    // A track that could not be opened has no length to tell.
    if (session.isOpen()) m_metadata["mpris:length"] = qlonglong(session.length()) * 1000;
    m_metadata["xesam:title"] = QString::fromStdString(
        f.title.empty() ? fileio::withoutExtension(fileio::fileNameOf(path)) : f.title);
    if (!f.artist.empty())
        m_metadata["xesam:artist"] = QStringList{QString::fromStdString(f.artist)};
    if (!f.album.empty()) m_metadata["xesam:album"] = QString::fromStdString(f.album);
    m_metadata["xesam:url"] =
        QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absoluteFilePath()).toString();
    if (m_p.letra_carregada)
        m_metadata["xesam:asText"] =
            QString::fromStdString(lyrics::joinSheet(m_p.linhas_letra)).replace("\r\n", "\n");
    return m_metadata;
}

void PlayerMprisControl::play() {
    if (paused())
        run(m_p.act_pause); // resumes
    else if (!m_p.session.running())
        run(m_p.act_play);
}

void PlayerMprisControl::pause() {
    if (m_p.session.running() && !paused()) run(m_p.act_pause);
}

void PlayerMprisControl::playPause() {
    run(m_p.session.running() ? m_p.act_pause : m_p.act_play);
}

void PlayerMprisControl::stop() {
    run(m_p.act_stop);
}
void PlayerMprisControl::next() {
    run(m_p.act_next);
}
void PlayerMprisControl::previous() {
    run(m_p.act_back);
}

void PlayerMprisControl::seek(qlonglong offsetUs) {
    if (!m_p.tempo_limite->isEnabled() || !m_p.session.isOpen()) return;
    const qlonglong now = qlonglong(m_p.session.position()) * 1000;
    const qlonglong length = qlonglong(m_p.session.length()) * 1000;
    // A seek past the end means the next track, as desktop players take it;
    // the sum is never formed where it could overflow.
    if (offsetUs > 0 && offsetUs >= length - now) {
        run(m_p.act_next);
        return;
    }
    jumpTo(offsetUs < 0 && offsetUs < -now ? 0 : now + offsetUs);
}

void PlayerMprisControl::setPosition(const QString& id, qlonglong positionUs) {
    if (!m_p.tempo_limite->isEnabled() || id != trackId() || !m_p.session.isOpen()) return;
    if (positionUs < 0 || positionUs > qlonglong(m_p.session.length()) * 1000) return;
    jumpTo(positionUs);
}

// The commands that load tracks run inside the error handler, as every
// handler of the program does: a file that cannot be played is told, not
// thrown at the bus.
void PlayerMprisControl::raise() {
    m_p.receiveFromOutside({});
}

void PlayerMprisControl::quit() {
    m_p.quitFromDesktop();
}

void PlayerMprisControl::openUri(const QString& uri) {
    const QUrl url(uri);
    if (url.isLocalFile()) m_p.receiveFromOutside({url.toLocalFile()});
}

void PlayerMprisControl::setVolume(double volume) {
    if (std::isnan(volume)) return; // not a volume: nothing changes
    m_p.applyVolume(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

void PlayerMprisControl::setRate(double rate) {
    if (std::isnan(rate)) return;
    if (rate <= 0) {
        if (!paused()) run(m_p.act_pause);
        return;
    }
    const int speed = rate < 0.625 ? 50 : rate < 0.875 ? 75 : 100;
    m_p.guarded(&m_p, [this, speed] { m_p.desk->applySpeed(speed); });
}

bool PlayerMprisControl::paused() const {
    return m_p.session.paused();
}

void PlayerMprisControl::run(TAction* action) {
    m_p.updateActions();
    if (action->isEnabled()) action->trigger();
}

void PlayerMprisControl::jumpTo(qlonglong us) {
    const int32_t length = m_p.session.length();
    const auto ms = int32_t(std::clamp<qlonglong>(us / 1000, 0, std::max<int32_t>(0, length - 1)));
    m_p.guarded(m_p.tempo_limite, [&] { m_p.playFrom(ms); });
}

QString PlayerMprisControl::trackId() const {
    return QString("/example/cantolux/track/%1").arg(m_p.session.generation());
}

// Media keys and now-playing on the session bus, where there is one.
void Tform_principal::publishOnDesktop() {
    m_mprisControl = std::make_unique<PlayerMprisControl>(*this);
    m_mpris = std::make_unique<MprisService>(*m_mprisControl, "example.cantolux.Cantolux");
    m_mpris->setErrorHandler([this](const std::exception& e) {
        bool cancel = false;
        AplicationException(m_mpris.get(), &e, cancel);
    });
    if (!m_mpris->registerOnSessionBus()) {
        m_mpris.reset(); // no session bus: the program runs as ever
        return;
    }
    // What the session tells reaches the bus: its state, the position at
    // every tick, a new track, a jump; and a command whose enabling changed.
    connect(&session, &PlaybackSession::stateChanged, m_mpris.get(),
            [this] { m_mpris->refresh(); });
    connect(&session, &PlaybackSession::positionChanged, m_mpris.get(),
            [this] { m_mpris->refresh(); });
    connect(&session, &PlaybackSession::trackLoaded, m_mpris.get(), [this] { m_mpris->refresh(); });
    connect(&session, &PlaybackSession::seeked, m_mpris.get(),
            [this](qint64 ms) { m_mpris->seeked(ms * 1000); });
    for (TAction* a : {act_play, act_pause, act_stop, act_next, act_back})
        connect(a, &QAction::changed, m_mpris.get(), [this] { m_mpris->refresh(); });
}
