#include "app/controlempris.h"

#include "lyrics/lyricsheet.h"
#include "platform/fileio.h"

#include <QDBusObjectPath>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>

MprisControl::State ControleMpris::state() {
    m_p.updateActions();
    State s;
    const PlaybackSession& session = m_p.sessao;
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

QVariantMap ControleMpris::metadata() {
    const PlaybackSession& session = m_p.sessao;
    if (session.generation() == m_generation) return m_metadata;
    m_generation = session.generation();
    m_metadata.clear();
    const std::string path = session.hasTrack() ? session.queue().loadedTrack() : std::string();
    if (path.empty()) {
        m_metadata["mpris:trackid"] =
            QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
        return m_metadata;
    }
    const id3::TrackFields& f = m_p.campos_faixa;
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

void ControleMpris::play() {
    if (paused())
        run(m_p.act_pause); // resumes
    else if (!m_p.sessao.running())
        run(m_p.act_play);
}

void ControleMpris::pause() {
    if (m_p.sessao.running() && !paused()) run(m_p.act_pause);
}

void ControleMpris::playPause() {
    run(m_p.sessao.running() ? m_p.act_pause : m_p.act_play);
}

void ControleMpris::stop() {
    run(m_p.act_stop);
}
void ControleMpris::next() {
    run(m_p.act_next);
}
void ControleMpris::previous() {
    run(m_p.act_back);
}

void ControleMpris::seek(qlonglong offsetUs) {
    if (!m_p.tempo_limite->isEnabled() || !m_p.sessao.isOpen()) return;
    const qlonglong now = qlonglong(m_p.sessao.position()) * 1000;
    const qlonglong length = qlonglong(m_p.sessao.length()) * 1000;
    // A seek past the end means the next track, as desktop players take it;
    // the sum is never formed where it could overflow.
    if (offsetUs > 0 && offsetUs >= length - now) {
        run(m_p.act_next);
        return;
    }
    jumpTo(offsetUs < 0 && offsetUs < -now ? 0 : now + offsetUs);
}

void ControleMpris::setPosition(const QString& id, qlonglong positionUs) {
    if (!m_p.tempo_limite->isEnabled() || id != trackId() || !m_p.sessao.isOpen()) return;
    if (positionUs < 0 || positionUs > qlonglong(m_p.sessao.length()) * 1000) return;
    jumpTo(positionUs);
}

// The commands that load tracks run inside the error handler, as every
// handler of the program does: a file that cannot be played is told, not
// thrown at the bus.
void ControleMpris::raise() {
    m_p.receiveFromOutside({});
}

void ControleMpris::quit() {
    m_p.quitFromDesktop();
}

void ControleMpris::openUri(const QString& uri) {
    const QUrl url(uri);
    if (url.isLocalFile()) m_p.receiveFromOutside({url.toLocalFile()});
}

void ControleMpris::setVolume(double volume) {
    if (std::isnan(volume)) return; // not a volume: nothing changes
    m_p.aplicar_volume(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

void ControleMpris::setRate(double rate) {
    if (std::isnan(rate)) return;
    if (rate <= 0) {
        if (!paused()) run(m_p.act_pause);
        return;
    }
    const int speed = rate < 0.625 ? 50 : rate < 0.875 ? 75 : 100;
    m_p.guarded(&m_p, [this, speed] { m_p.aplicar_velocidade(speed); });
}

bool ControleMpris::paused() const {
    return m_p.sessao.paused();
}

void ControleMpris::run(TAction* action) {
    m_p.updateActions();
    if (action->isEnabled()) action->trigger();
}

void ControleMpris::jumpTo(qlonglong us) {
    const int32_t length = m_p.sessao.length();
    const auto ms = int32_t(std::clamp<qlonglong>(us / 1000, 0, std::max<int32_t>(0, length - 1)));
    m_p.guarded(m_p.tempo_limite, [&] { m_p.tocar_de(ms); });
}

QString ControleMpris::trackId() const {
    return QString("/example/cantolux/track/%1").arg(m_p.sessao.generation());
}

void Tform_principal::publicar_no_desktop() {
    m_controleMpris = std::make_unique<ControleMpris>(*this);
    m_mpris = std::make_unique<MprisService>(*m_controleMpris, "example.cantolux.Cantolux");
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
    connect(&sessao, &PlaybackSession::stateChanged, m_mpris.get(), [this] { m_mpris->refresh(); });
    connect(&sessao, &PlaybackSession::positionChanged, m_mpris.get(),
            [this] { m_mpris->refresh(); });
    connect(&sessao, &PlaybackSession::trackLoaded, m_mpris.get(), [this] { m_mpris->refresh(); });
    connect(&sessao, &PlaybackSession::seeked, m_mpris.get(),
            [this](qint64 ms) { m_mpris->seeked(ms * 1000); });
    for (TAction* a : {act_play, act_pause, act_stop, act_next, act_back})
        connect(a, &QAction::changed, m_mpris.get(), [this] { m_mpris->refresh(); });
}
