// The main window's playback: transport commands, the 100 ms tick, seeking,
// track loading, filling the list, and the lyric sheet of the loaded track.
#include "app/frm_mp3player.h"

#include "id3/trackfields.h"
#include "lyrics/frm_editor.h"
#include "lyrics/waveformstrip.h"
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

void Tform_principal::showLyricLabel(bool lyrics) {
    logo->setVisible(!lyrics);
    ed_musica->clear();
    m_entradaExibida = -1; // the next look shows the line in force
    ed_musica->setVisible(lyrics);
}

void Tform_principal::act_playExecute() {
    showLyricLabel(letra_carregada);
    sessao.play();
    tempo.start();
    mostrar_linha_em_vigor();
}

void Tform_principal::act_pauseExecute() {
    sessao.pause();
    relogio->setBlinking(sessao.paused()); // a paused track must not look like a playing one
}

void Tform_principal::act_stopExecute() {
    parar_repeticao();
    sessao.stop();
    tempo_limite->setPosition(0);
    mostrar_relogio(0);
    relogio->setBlinking(false);
    seguir_linha(-1);
    setTrayHint("Cantolux");
    showLyricLabel(false);
}

void Tform_principal::act_nextExecute() {
    sessao.load([this] {
        if (!fila.canGoNext() || !liberar_letra()) return;
        carregar_faixa(fila.path(static_cast<size_t>(fila.goNext())));
        selecionar_faixa_atual();
    });
}

void Tform_principal::act_backExecute() {
    sessao.load([this] {
        if (!fila.canGoBack() || !liberar_letra()) return;
        carregar_faixa(fila.path(static_cast<size_t>(fila.goBack())));
        selecionar_faixa_atual();
    });
}

void Tform_principal::selecionar_faixa_atual() {
    if (form_listamp3 && form_listamp3->isVisible()) form_listamp3->selectRow(fila.faixa_atual());
}

void Tform_principal::mostrar_relogio(int64_t ms) {
    m_relogioMs = ms;
    relogio->setCaption(q(clocktext::clock(ms)));
    if (form_editor) form_editor->onda_som->setPlayhead(ms); // the sound strip scrolls with it
}

void Tform_principal::resetDisplay() {
    sessao.halt(); // the end of the queue: nothing plays on into silence
    tempo.stop();
    seguir_linha(-1); // nothing plays: no line is marked
    tempo_limite->setPosition(0);
    mostrar_relogio(0);
    showLyricLabel(false);
}

void Tform_principal::tempoTimer() {
    sessao.poll(); // a lost sound output is told once, and the tick stops
}

void Tform_principal::mostrar_posicao(int32_t position, int32_t length) {
    // A damaged file can turn out shorter than it said: the bar follows.
    if (length != tempo_limite->Maximum()) tempo_limite->setMaximum(length);
    tempo_limite->setPosition(position);
    setTrayHint("Cantolux - " + q(fileio::withoutExtension(nome_faixa)));
    mostrar_relogio(position);
    relogio->setBlinking(sessao.paused());
    if (position >= length) return; // the end of the track is told next
    mostrar_linha_da_letra(position);
    ajustar_ritmo(position, length);
}

void Tform_principal::fim_da_faixa() {
    // The queue ends here when there is no next track: asking the rule
    // first keeps a new last track from being taken for the end.
    if (act_next->Update())
        act_next->Execute();
    else
        resetDisplay();
}

void Tform_principal::ajustar_ritmo() {
    ajustar_ritmo(sessao.position(), sessao.length());
}

void Tform_principal::ajustar_ritmo(int32_t position, int32_t length) {
    int interval = 100;
    if ((oculto_bandeja || isMinimized()) && sessao.isOpen())
        interval = std::clamp(length - position, 100, 1000);
    if (tempo.interval() == interval) return;
    tempo.setInterval(interval); // an active timer starts its wait anew
    if (interval == 100 && tempo.isActive()) {
        // Back on screen: the clock, the bar and the line in force at once.
        tempoTimer();
        mostrar_linha_em_vigor();
    }
}

void Tform_principal::tempo_limiteBeginChange() {
    sessao.halt();
}

void Tform_principal::tempo_limiteChanged() {
    sessao.halt();
    showLyricLabel(letra_carregada);
}

void Tform_principal::tempo_limiteStopChanged() {
    tocar_de(tempo_limite->Position());
}

void Tform_principal::tocar_de(int64_t ms) {
    sessao.seek(ms);
    act_play->Execute();
}

// --- loading ------------------------------------------------------------------------

void Tform_principal::carregar_faixa(const std::string& caminho) {
    // 1
    if (!edicao_embutida && !liberar_letra()) return;
    stopAligning(); // its result belongs to the track that goes
    // 2. A track the player went on into keeps playing.
    const bool continuing = sessao.continuingInto(caminho);
    if (sessao.position() > 0 && !continuing) act_stop->Execute();
    // 3
    if (!nome_faixa.empty()) fileio::removeIfExists(caminho_indice());
    // 4. A path that does not exist has no long form; its own name still
    // names the track in the message that it cannot be opened.
    const std::string longo = longForm(caminho);
    nome_faixa = fileio::fileNameOf(longo.empty() ? caminho : longo);
    // 5
    ler_letra(caminho);
    // 6, 7: the tick rests while the new track comes in; a loop ends with its track.
    tempo.stop();
    parar_repeticao();
    // 8
    TMPEGAudioInfo info{};
    TFileInfo(caminho).ReadInfo(info);
    const int bitRate = info.BitRate;
    // 9. Without an ID3v1 tag the fields come from the ID3v2 tag.
    campos_faixa = id3::trackFields(ID3MP3, ID32, caminho);
    if (form_tag) form_tag->setFields(campos_faixa);
    // 11
    titulo_pista->stopScrolling();
    titulo_pista->setCaption(
        QString(">>>>> %1 <<<<<").arg(q(fileio::withoutExtension(fileio::fileNameOf(longo)))));
    titulo_pista->repaint();
    titulo_pista->startScrolling();
    // 10, 12, 15: the load runs to its end without letting other commands in
    // (a close, a desktop call, a hand-over); the title above is painted at once.
    // 13: a file the player cannot open is reported by the error handler
    // naming the track. No audio output at all is a device error of its own.
    if (!sessao.open(caminho)) falha_abertura = true;
    mostrar_velocidade(); // a new track plays at normal speed
    // 14. The player's own length raises for a track that did not open, and
    // the error handler names it.
    const int32_t length = tocador()->Length();
    info_musica->setText(
        QString("| %1 kbps | %2 |").arg(bitRate).arg(q(playlist::formatar_tempo(length))));
    // 16 - 19
    sessao.play();
    tempo_limite->setMaximum(length);
    tempo.start();
    tempo_limite->setEnabled(true);
    // 20
    atualizar_contador();
    // 21
    if (form_editor) form_editor->setModified(false);
    // Lyrics typed for this track that an earlier run could not save.
    offerDraft(caminho);
}

void Tform_principal::preencher_lista() {
    form_listamp3->clearRows();
    // The tray offers nothing while the list fills; it comes back with the
    // windows however the fill ends.
    TrayIcone->setContextMenu(nullptr);
    ProgressScope progress(this, traducoes, [this] { TrayIcone->setContextMenu(PopTray); });
    const size_t n = fila.size();
    std::vector<QString> rows;
    for (size_t i = 0; i < n; ++i) {
        progress.step(static_cast<int>(i * 100 / n));
        rows.push_back(q(fila.rowWithDuration(i)));
    }
    form_listamp3->setRows(rows);
}

void Tform_principal::carregar_lista(const std::string& arquivo) {
    sessao.load([this, arquivo] {
        if (!liberar_letra()) return; // before the queue is replaced
        // Read first: a file that cannot be read leaves the queue and the
        // list as they were.
        std::vector<std::string> paths, times;
        for (const std::string& line : playlist::readLines(arquivo)) {
            playlist::PlaylistEntry entry = playlist::playlistEntry(line);
            paths.push_back(std::move(entry.path));
            times.push_back(std::move(entry.time));
        }
        iniciar_fila(std::move(paths), &times);
    });
}
