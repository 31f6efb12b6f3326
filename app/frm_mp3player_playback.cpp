// The main window's playback: transport commands, the 100 ms tick, seeking,
// track loading, filling the list, and the lyric sheet of the loaded track.
#include "app/frm_mp3player.h"

#include "lyrics/frm_editor.h"
#include "mpeg/fileinfo.h"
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

namespace {
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// --- transport ------------------------------------------------------------------

void Tform_principal::showLyricLabel(bool lyrics) {
    logo->setVisible(!lyrics);
    ed_musica->clear();
    ed_musica->setVisible(lyrics);
}

void Tform_principal::act_playExecute() {
    showLyricLabel(letra_carregada);
    tocador->Play();
    tempo.start();
}

void Tform_principal::act_pauseExecute() {
    tocador->Pause();
}

void Tform_principal::act_stopExecute() {
    tocador->Stop();
    tocador->From(0);
    tempo_limite->setPosition(0);
    relogio->setCaption("00:00");
    tempo.stop();
    setTrayHint("Cantolux");
    showLyricLabel(false);
}

void Tform_principal::act_nextExecute() {
    if (faixa_atual < static_cast<int32_t>(fila_reproducao.size()) - 1) {
        ++faixa_atual;
        carregar_faixa(fila_reproducao[static_cast<size_t>(faixa_atual)]);
        if (form_listamp3 && form_listamp3->isVisible()) form_listamp3->selectRow(faixa_atual);
    }
}

void Tform_principal::act_backExecute() {
    if (faixa_atual > 0) {
        --faixa_atual;
        carregar_faixa(fila_reproducao[static_cast<size_t>(faixa_atual)]);
        if (form_listamp3 && form_listamp3->isVisible()) form_listamp3->selectRow(faixa_atual);
    }
}

void Tform_principal::resetDisplay() {
    tempo.stop();
    tempo_limite->setPosition(0);
    relogio->setCaption("00:00");
    showLyricLabel(false);
}

void Tform_principal::tempoTimer() {
    const int32_t position = tocador->Position();
    tempo_limite->setPosition(position);
    setTrayHint("Cantolux - " + q(fileio::withoutExtension(nome_faixa)));
    relogio->setCaption(q(playlist::formatar_tempo(position)));
    if (position >= tocador->Length()) {
        // The queue ends here when there is no next track: asking the rule
        // first keeps a new last track from being taken for the end.
        if (act_next->Update())
            act_next->Execute();
        else
            resetDisplay();
        return;
    }
    if (letra_carregada) mostrar_linha_da_letra();
}

void Tform_principal::tempo_limiteBeginChange() {
    tocador->Stop();
    tempo.stop();
}

void Tform_principal::tempo_limiteChanged() {
    tempo.stop();
    tocador->Stop();
    showLyricLabel(letra_carregada);
}

void Tform_principal::tempo_limiteStopChanged() {
    tocador->From(tempo_limite->Position());
    act_play->Execute();
}

// --- loading ------------------------------------------------------------------------

std::string Tform_principal::caminho_indice() const {
    return m_temporaryFolder + fileio::withoutExtension(nome_faixa) + ".ini";
}

void Tform_principal::carregar_faixa(const std::string& caminho) {
    // 1
    if (!edicao_embutida) perguntar_letra_nao_salva();
    // 2
    if (tocador->Position() > 0) act_stop->Execute();
    // 3
    if (!nome_faixa.empty()) fileio::removeIfExists(caminho_indice());
    // 4. A path that does not exist has no long form; its own name still
    // names the track in the message that it cannot be opened.
    const std::string longo = longForm(caminho);
    nome_faixa = fileio::fileNameOf(longo.empty() ? caminho : longo);
    // 5
    ler_letra(caminho);
    // 6, 7
    if (!tocador->FileName().empty()) tocador->Close();
    tempo.stop();
    // 8
    TMPEGAudioInfo info{};
    TFileInfo(caminho).ReadInfo(info);
    const int bitRate = info.BitRate;
    // 9
    ID3MP3.setFileName(caminho);
    ID3MP3.setActive(true);
    if (form_tag) {
        form_tag->artista->setText(q(ID3MP3.Artist()));
        form_tag->titulo->setText(q(ID3MP3.SongName()));
        form_tag->album->setText(q(ID3MP3.Album()));
        form_tag->ano->setText(q(ID3MP3.Year()));
        form_tag->genero->setText(q(ID3MP3.GenreAsString()));
        form_tag->comentario->setText(q(ID3MP3.Comment()));
    }
    ID3MP3.setActive(false);
    // 10: Linux paths have no short form
    tocador->setFileName(caminho);
    // 11
    titulo_pista->stopScrolling();
    titulo_pista->setCaption(
        QString(">>>>> %1 <<<<<").arg(q(fileio::withoutExtension(fileio::fileNameOf(longo)))));
    titulo_pista->repaint();
    titulo_pista->startScrolling();
    // 12
    QCoreApplication::processEvents();
    // 13: a file the player cannot open is reported by the error handler
    // naming the track. No audio output at all is a device error of its own.
    try {
        tocador->Open();
    } catch (const audio::ENoAudioOutput&) {
        throw;
    } catch (...) {
        falha_abertura = true;
    }
    // 14
    info_musica->setText(QString("| %1 kbps | %2 |")
                             .arg(bitRate)
                             .arg(q(playlist::formatar_tempo(tocador->Length()))));
    // 15
    QCoreApplication::processEvents();
    // 16 - 19
    tocador->Play();
    tempo_limite->setMaximum(tocador->Length());
    tempo.start();
    tempo_limite->setEnabled(true);
    // 20
    if (form_listamp3)
        form_listamp3->setCounter(
            QString("%1 %2 %3").arg(texto(35)).arg(form_listamp3->rowCount()).arg(texto(36)));
    // 21
    if (form_editor) form_editor->editor_letra->document()->setModified(false);
}

void Tform_principal::adicionar_linha(size_t i, const std::string& path, const std::string& time) {
    form_listamp3->addRow(
        q(playlist::playlistRow(static_cast<int>(i + 1), largura_numero,
                                fileio::withoutExtension(fileio::fileNameOf(path)), time)));
}

void Tform_principal::preencher_lista(const std::vector<std::string>& caminhos) {
    form_listamp3->lista_mp3->clear();
    auto progresso = std::make_unique<Tform_progressolista>();
    progresso->label_espera->setText(texto(34));
    // Every other window waits while the list fills, and the tray offers
    // nothing; both come back however the fill ends.
    struct Restore {
        QList<QWidget*> disabled;
        Tform_principal* owner;
        ~Restore() {
            for (QWidget* w : disabled)
                w->setEnabled(true);
            owner->TrayIcone->setContextMenu(owner->PopTray);
        }
    } restore{{}, this};
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != progresso.get() && w->isEnabled()) {
            w->setEnabled(false);
            restore.disabled.append(w);
        }
    TrayIcone->setContextMenu(nullptr);
    progresso->move(geometry().center() - QPoint(progresso->width() / 2, progresso->height() / 2));
    progresso->show();
    progresso->repaint();
    const size_t n = caminhos.size();
    largura_numero = playlist::digitCount(static_cast<int64_t>(n));
    for (size_t i = 0; i < n; ++i) {
        QCoreApplication::processEvents();
        progresso->progresso_bar->setValue(static_cast<int>(i * 100 / n));
        TMPEGAudioInfo info{};
        TFileInfo(caminhos[i]).ReadInfo(info);
        const std::string longo = longForm(caminhos[i]);
        adicionar_linha(i, longo.empty() ? caminhos[i] : longo,
                        playlist::formatar_tempo(static_cast<int32_t>(info.Duration) * 1000));
    }
}

void Tform_principal::carregar_lista(const std::string& arquivo) {
    fila_reproducao.clear();
    form_listamp3->lista_mp3->clear();
    fila_reproducao = playlist::readLines(arquivo);
    largura_numero = playlist::digitCount(static_cast<int64_t>(fila_reproducao.size()));
    for (size_t i = 0; i < fila_reproducao.size(); ++i) {
        QCoreApplication::processEvents();
        auto entry = playlist::playlistEntry(fila_reproducao[i]);
        tempo_faixa = entry.time;
        fila_reproducao[i] = entry.path;
        adicionar_linha(i, entry.path, tempo_faixa);
    }
    if (!fila_reproducao.empty()) {
        carregar_faixa(fila_reproducao[0]);
        faixa_atual = 0;
        if (form_listamp3->isVisible()) form_listamp3->selectRow(0);
    }
}

// --- the lyric sheet -----------------------------------------------------------------

void Tform_principal::ler_letra(const std::string& caminho) {
    linhas_letra.clear();
    ID32.setFileName(caminho);
    try {
        ID32.setActive(true);
    } catch (const fileio::FileError&) {
        // A file that cannot be read at all has no lyric sheet; the media
        // player's open fails next and names the track.
        letra_carregada = false;
        showLyricLabel(false);
        if (form_editor) form_editor->editor_letra->clear();
        return;
    }
    auto& frame = ID32.FindOrAddFrame<id3::TJvID3ContentFrame>(id3::fiUnsyncedLyrics);
    std::string sheet = frame.Text.substr(0, frame.Text.find('\0'));
    linhas_letra = text::splitLines(sheet);
    std::string joined;
    for (const auto& l : linhas_letra)
        joined += l + "\r\n";
    if (!joined.empty()) {
        letra_carregada = true;
        if (form_editor) {
            form_editor->editor_letra->clear();
            QString shown = q(joined);
            shown.chop(2); // the editor holds the lines without a break after the last
            form_editor->editor_letra->setPlainText(shown);
        }
        linhas_letra.insert(linhas_letra.begin(), "[letra_musica]");
        std::string index;
        for (const auto& l : linhas_letra)
            index += l + "\r\n";
        fileio::writeFileReplacing(caminho_indice(), index);
        indice_letra = caminho_indice();
        showLyricLabel(true);
    } else {
        letra_carregada = false;
        showLyricLabel(false);
        if (form_editor) form_editor->editor_letra->clear();
    }
    ID32.setActive(false);
}

void Tform_principal::mostrar_linha_da_letra() {
    if (!letra_carregada || !indice_letra) return;
    const std::string key = relogio->Caption().toStdString();
    const std::string value = profile::readString(*indice_letra, "letra_musica", key, "");
    if (!value.empty() && value != "blank")
        ed_musica->setText(q(value));
    else if (value == "blank")
        ed_musica->clear();
}

namespace {
bool letra_vazia(const QString& text) {
    for (const QString& line : text.split('\n')) {
        QString t = line;
        while (!t.isEmpty() &&
               (t.front().isSpace() || t.front().category() == QChar::Other_Control))
            t.remove(0, 1);
        while (!t.isEmpty() && (t.back().isSpace() || t.back().category() == QChar::Other_Control))
            t.chop(1);
        if (!t.isEmpty()) return false;
    }
    return true;
}

bool somente_leitura(const std::string& path) {
    return fileio::isReadOnly(path);
}
} // namespace

void Tform_principal::perguntar_letra_nao_salva() {
    if (edicao_embutida || !form_editor || !form_editor->editor_letra->document()->isModified() ||
        tocador->FileName().empty() || letra_vazia(form_editor->editor_letra->toPlainText()))
        return;
    const std::string name = fileio::fileNameOf(longForm(tocador->FileName()));
    QString text = q(i18n::comArquivo(traducoes[75], name));
    if (dialogs().message(this, text, true) == DialogLayer::Answer::Yes) salvar_letra();
}

void Tform_principal::salvar_letra() {
    const std::string track = tocador->FileName();
    if (somente_leitura(track)) {
        dialogs().message(this, texto(71), false);
        return;
    }
    tocador->Close();
    ID32.setFileName(track);
    ID32.setActive(true);
    ID32.DropEmptyFrames();
    auto& frame = ID32.FindOrAddFrame<id3::TJvID3ContentFrame>(id3::fiUnsyncedLyrics);
    frame.Text = form_editor->editor_letra->toPlainText().replace('\n', "\r\n").toStdString();
    ID32.setVersion(id3::ive2_3);
    ID32.SaveTag();
    ID32.setActive(false);
    tocador->Open();
}
