// The main window's playback: transport commands, the 100 ms tick, seeking,
// track loading, filling the list, and the lyric sheet of the loaded track.
#include "app/frm_mp3player.h"

#include "id3/trackfields.h"
#include "lyrics/trackread.h"
#include "lyricsui/frm_editor.h"
#include "lyricsui/waveformstrip.h"
#include "mpeg/fileinfo.h"
#include "platform/clocktext.h"
#include "platform/dialogs.h"
#include "platform/fileio.h"
#include "platform/profile.h"
#include "platform/textcodec.h"
#include "playlist/frm_listamp3.h"
#include "playlist/playlistfile.h"
#include "playlist/rowtext.h"
#include "ui/frm_tag.h"

#include <QApplication>
#include <QProgressBar>
#include <algorithm>

namespace {
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// --- transport ------------------------------------------------------------------

void Tform_principal::act_playExecute() {
    m_lyricDisplay->showPanel(m_nowPlaying.letra_carregada);
    session.play();
    tempo.start();
    m_lyricDisplay->showInForce(session.position());
}

void Tform_principal::act_pauseExecute() {
    session.pause();
    const bool paused = session.paused();
    relogio->setDimmed(paused); // a paused track must not look like a playing one
    if (paused) {
        // The clock, the bar and the line where the pause fell; then the
        // tick rests (still on) until playing goes on.
        tempoTimer();
        tempo.rest();
    } else {
        tempo.wake();
    }
}

void Tform_principal::act_stopExecute() {
    desk->stopLoop();
    session.stop();
    tempo_limite->setPosition(0);
    showClock(0);
    relogio->setDimmed(false);
    m_lyricDisplay->markLine(-1);
    setTrayHint("Cantolux");
    m_lyricDisplay->showPanel(false);
}

void Tform_principal::act_nextExecute() {
    session.load([this] {
        if (!session.canGoNext() || !settleUnsavedLyrics()) return;
        carregar_faixa(playQueue.path(static_cast<size_t>(playQueue.goNext())));
        selectCurrentTrack();
    });
}

void Tform_principal::act_backExecute() {
    session.load([this] {
        if (!session.canGoBack() || !settleUnsavedLyrics()) return;
        carregar_faixa(playQueue.path(static_cast<size_t>(playQueue.goBack())));
        selectCurrentTrack();
    });
}

// Selects the current track's row when the list window shows.
void Tform_principal::selectCurrentTrack() {
    if (form_listamp3 && form_listamp3->isVisible())
        form_listamp3->selectRow(playQueue.faixa_atual());
}

// The clock `relogio` shows a time (whole seconds of it).
void Tform_principal::showClock(int64_t ms) {
    m_clockMs = ms;
    relogio->setCaption(q(clocktext::clock(ms)));
    if (form_editor) form_editor->soundStrip->setPlayhead(ms); // the sound strip scrolls with it
}

void Tform_principal::resetDisplay() {
    session.halt(); // the end of the queue: nothing plays on into silence
    tempo.stop();
    m_lyricDisplay->markLine(-1); // nothing plays: no line is marked
    tempo_limite->setPosition(0);
    showClock(0);
    m_lyricDisplay->showPanel(false);
}

void Tform_principal::tempoTimer() {
    session.poll(); // a lost sound output is told once, and the tick stops
}

// The tick's work, told by the session: the bar, the clock and the
// line in force; at the end of a track the next one, or the rest.
void Tform_principal::showPosition(int64_t position, int64_t length) {
    // A damaged file can turn out shorter than it said: the bar follows.
    if (barMs(length) != tempo_limite->Maximum()) tempo_limite->setMaximum(barMs(length));
    tempo_limite->setPosition(barMs(position));
    setTrayHint("Cantolux - " + q(fileio::withoutExtension(m_nowPlaying.nome_faixa)));
    showClock(position);
    relogio->setDimmed(session.paused());
    if (position >= length) return; // the end of the track is told next
    m_lyricDisplay->follow(position);
    adjustTickRate(position, length);
}

void Tform_principal::onTrackEnded() {
    // The queue ends here when there is no next track: asking the rule
    // first keeps a new last track from being taken for the end.
    if (act_next->Update())
        act_next->Execute();
    else
        resetDisplay();
}

void Tform_principal::adjustTickRate() {
    adjustTickRate(session.position(), session.length());
}

// While nobody can see the windows (hidden in the tray, minimised) the tick
// only has to catch the end of the track: it comes once a second, and every
// tenth of a second in the last one. Seen again, every tenth.
void Tform_principal::adjustTickRate(int64_t position, int64_t length) {
    int interval = 100;
    if ((oculto_bandeja || isMinimized()) && session.isOpen())
        interval = int(std::clamp<int64_t>(length - position, 100, 1000));
    if (tempo.interval() == interval) return;
    tempo.setInterval(interval); // an active timer starts its wait anew
    if (interval == 100 && tempo.isActive()) {
        // Back on screen: the clock, the bar and the line in force at once.
        tempoTimer();
        m_lyricDisplay->showInForce(session.position());
    }
}

void Tform_principal::tempo_limiteBeginChange() {
    session.halt();
}

void Tform_principal::tempo_limiteChanged() {
    session.halt();
    m_lyricDisplay->showPanel(m_nowPlaying.letra_carregada);
}

void Tform_principal::tempo_limiteStopChanged() {
    playFrom(tempo_limite->Position());
}

// Plays on from `ms`, as a release of the position bar there does.
void Tform_principal::playFrom(int64_t ms) {
    session.seek(ms);
    act_play->Execute();
}

// --- loading ------------------------------------------------------------------------

void Tform_principal::carregar_faixa(const std::string& caminho, const lyrics::TrackRead* saved) {
    // Unsaved lyrics of the track that goes are asked about first.
    if (!edicao_embutida && !settleUnsavedLyrics()) return;
    desk->stopAligning(); // its result belongs to the track that goes
    // A track the player went on into keeps playing.
    const bool continuing = session.continuingInto(caminho);
    if (session.position() > 0 && !continuing) act_stop->Execute();
    // The lyric index of the track that goes.
    if (!m_nowPlaying.nome_faixa.empty()) fileio::removeIfExists(indexPath());
    // A path that does not exist has no long form; its own name still
    // names the track in the message that it cannot be opened.
    const std::string longo = fileio::longForm(caminho);
    m_nowPlaying.nome_faixa = fileio::fileNameOf(longo.empty() ? caminho : longo);
    // The file is read once here (or was, by the save): the lyrics now, the
    // MPEG information and the tag fields below.
    std::optional<lyrics::TrackRead> fresh;
    const lyrics::TrackRead& read =
        saved ? *saved : fresh.emplace(lyrics::readTrack(ID32, ID3MP3, caminho));
    loadTrackLyrics(caminho, read.lyrics);
    // The tick rests while the new track comes in; a loop ends with its track.
    tempo.stop();
    desk->stopLoop();
    const int bitRate = read.info.BitRate;
    // Without an ID3v1 tag the fields come from the ID3v2 tag.
    m_nowPlaying.trackFields = read.fields;
    if (form_tag) form_tag->setFields(m_nowPlaying.trackFields);
    titulo_pista->stopScrolling();
    titulo_pista->setCaption(
        QString(">>>>> %1 <<<<<").arg(q(fileio::withoutExtension(fileio::fileNameOf(longo)))));
    titulo_pista->repaint();
    titulo_pista->startScrolling();
    // The load runs to its end without letting other commands in (a close,
    // a desktop call, a hand-over); the title above is painted at once.
    // A file the player cannot open is reported by the error handler
    // naming the track. No audio output at all is a device error of its own.
    if (saved)
        session.trackChanged(); // the save opened the file again
    else if (!session.open(caminho))
        m_nowPlaying.falha_abertura = true;
    desk->showSpeed(); // a new track plays at normal speed
    // The player's own length raises for a track that did not open, and
    // the error handler names it.
    const int64_t length = tocador()->Length();
    info_musica->setText(
        QString("| %1 kbps | %2 |").arg(bitRate).arg(q(playlist::formatar_tempo(length))));
    session.play();
    tempo_limite->setMaximum(barMs(length));
    tempo.start();
    tempo_limite->setEnabled(true);
    updateCounter();
    if (form_editor) form_editor->setModified(false);
    // Lyrics typed for this track that an earlier run could not save.
    if (!edicao_embutida) m_draftKeeper->offer(caminho);
}

// Rebuilds the list window's rows from the queue behind the progress window.
void Tform_principal::preencher_lista() {
    form_listamp3->clearRows();
    // The tray offers nothing while the list fills; it comes back with the
    // windows however the fill ends.
    TrayIcone->setContextMenu(nullptr);
    ProgressScope progress(this, traducoes, [this] { TrayIcone->setContextMenu(PopTray); });
    const size_t n = playQueue.size();
    std::vector<QString> rows;
    for (size_t i = 0; i < n; ++i) {
        progress.step(static_cast<int>(i * 100 / n));
        rows.push_back(q(playQueue.rowWithDuration(i)));
    }
    form_listamp3->setRows(rows);
}

void Tform_principal::carregar_lista(const std::string& arquivo) {
    session.load([this, arquivo] {
        if (!settleUnsavedLyrics()) return; // before the queue is replaced
        // Read first: a file that cannot be read leaves the queue and the
        // list as they were.
        std::vector<std::string> paths, times;
        for (const std::string& line : playlist::readLines(arquivo)) {
            playlist::PlaylistEntry entry = playlist::playlistEntry(line);
            paths.push_back(std::move(entry.path));
            times.push_back(std::move(entry.time));
        }
        startQueue(std::move(paths), &times);
    });
}
