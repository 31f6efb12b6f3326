// The main window's lyric steps: reading the sheet of a track being loaded,
// showing the line for the clock, the editor's commands, saving the sheet
// into the track and erasing its tag, and the unsaved-lyrics question.
#include "app/frm_mp3player.h"

#include "platform/mpris.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include "lyrics/draft.h"
#include "lyrics/lrc.h"
#include "lyrics/lyricsheet.h"
#include "lyrics/tapdelay.h"
#include "lyrics/timeline.h"
#include "lyrics/tracklyrics.h"
#include "lyricsui/frm_editor.h"
#include "lyricsui/frm_lyricsview.h"
#include "lyricsui/frm_tapdelay.h"
#include "platform/dialogs.h"
#include "platform/fileio.h"
#include "platform/mpris.h"
#include "platform/paths.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <algorithm>
#include <filesystem>

namespace {
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

std::string Tform_principal::indexPath() const {
    return m_temporaryFolder + fileio::withoutExtension(m_nowPlaying.nome_faixa) + ".ini";
}

// Lyric sheet of the loaded track and its display.
void Tform_principal::loadTrackLyrics(const std::string& caminho,
                                      const lyrics::TrackLyrics& letra) {
    m_lyricsTooLarge = letra.tooLarge;
    desk->setLyricsLanguage(letra.language.empty() ? m_helpLanguage : letra.language);
    if (letra.tooLarge)
        dialogs().message(
            this,
            q(i18n::withFileName(i18n::extraText(traducoes, i18n::Extra::LyricsTooLarge),
                                 fileio::fileNameOf(caminho))),
            false);
    m_nowPlaying.linhas_letra = lyrics::sheetTexts(letra.sheet);
    m_lyricsAreLrc = letra.lrc;
    if (form_editor) form_editor->followLine(-1); // the new track marks its own line
    m_nowPlaying.letra_carregada = !lyrics::joinEndedLines(m_nowPlaying.linhas_letra).empty();
    m_lyricDisplay->setSheet(letra.sheet, m_nowPlaying.letra_carregada);
    if (m_nowPlaying.letra_carregada) {
        if (form_editor) form_editor->setTimedSheet(letra.sheet);
        // Another run of the program that ended may have removed the shared
        // temporary folder: make sure it is there (and still ours).
        if (const std::string folder = paths::pasta_temporaria(); !folder.empty())
            m_temporaryFolder = folder;
        m_nowPlaying.indice_letra =
            lyrics::LyricIndex::write(indexPath(), m_nowPlaying.linhas_letra);
        m_lyricDisplay->showPanel(true);
    } else {
        m_nowPlaying.indice_letra.reset();
        if (form_editor) form_editor->followLine(-1);
        m_lyricDisplay->showPanel(false);
        if (form_editor) form_editor->clearSheet();
    }
}

// --- the editor's commands ----------------------------------------------------------

void Tform_principal::makeEditorActions() {
    // Hints come from the text table.
    auto editorAction = [this](const char* name, QKeySequence key, std::function<void()> execute,
                               std::function<bool()> rule) {
        TAction* a = makeAction(name, {}, {}, std::move(execute),
                                [this, rule] { return form_editor && (!rule || rule()); });
        a->setShortcut(key);
        return a;
    };
    act_tempo = editorAction(
        "act_tempo", Qt::Key_F2, [this] { act_tempoExecute(); }, nullptr);
    act_inserirespaco = editorAction(
        "act_inserirespaco", Qt::Key_F3, [this] { act_inserirespacoExecute(); }, nullptr);
    act_desfazer = editorAction(
        "act_desfazer", QKeySequence::Undo, [this] { form_editor->undo(); },
        [this] { return form_editor->canUndo() && !form_editor->isReadOnly(); });
    act_recortar = editorAction(
        "act_recortar", QKeySequence::Cut, [this] { form_editor->cut(); },
        [this] { return form_editor->hasSelection() && !form_editor->isReadOnly(); });
    act_copiar = editorAction(
        "act_copiar", QKeySequence::Copy, [this] { form_editor->copy(); },
        [this] { return form_editor->hasSelection(); });
    act_colar = editorAction(
        "act_colar", QKeySequence::Paste, [this] { form_editor->paste(); },
        [this] { return !form_editor->isReadOnly() && m_clipboardHasText; });
    act_excluir = editorAction(
        "act_excluir", QKeySequence::Delete, [this] { form_editor->deleteSelection(); },
        [this] { return form_editor->hasSelection() && !form_editor->isReadOnly(); });
    act_selectall = editorAction(
        "act_selectall", QKeySequence::SelectAll, [this] { form_editor->selectAll(); },
        [this] { return !form_editor->isEmpty(); });
    act_salvartag = editorAction(
        "act_salvartag", {}, [this] { act_salvartagExecute(); },
        [this] { return !session.running() && !form_editor->isEmpty() && session.isOpen(); });
    // Erasing needs a track that opened: without one there is nothing to
    // erase, and a file that failed to open may be no MP3 at all (a pipe).
    act_apagartag = editorAction(
        "act_apagartag", {}, [this] { act_apagartagExecute(); },
        [this] { return !session.running() && session.isOpen(); });

    // Ctrl+S in the editor saves, when the Save button could.
    act_salvartag->setShortcut(QKeySequence::Save);

    // The paste rule asks the clipboard only when it changes, not on every
    // idle moment.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        auto check = [this, clipboard] { m_clipboardHasText = !clipboard->text().isEmpty(); };
        connect(clipboard, &QClipboard::dataChanged, this, check);
        check();
    }
}

// The editor's commands.
void Tform_principal::act_tempoExecute() {
    if (desk->timingWords)
        form_editor->stampWord(desk->keyStampTime());
    else
        form_editor->stampTime(desk->keyStampTime());
}

void Tform_principal::act_inserirespacoExecute() {
    form_editor->stampBlank(desk->stampPosition());
}

// --- saving and erasing -------------------------------------------------------------

// Unsaved lyrics: the question before another track loads, a playlist
// replaces the queue or the program closes. True when the caller may go on
// (saved, or let go); false on Cancel or a save that failed. Every caller
// holds the session's load turn, so a track end, a queue step, a hand-over
// or a bus call that arrives while the box is open waits for its answer.
bool Tform_principal::settleUnsavedLyrics() {
    // Ending for a logout: the draft holds them, nobody is there to answer.
    if (m_endingForLogout) return true;
    if (edicao_embutida || !form_editor || !form_editor->isModified() || !session.hasTrack() ||
        lyrics::letra_vazia(form_editor->lines()))
        return true;
    // One question at a time: whatever asks while one is open goes no further.
    if (m_lyricsQuestionOpen) return false;
    // The question is about this text of this track: both are taken before
    // the box opens, and the answer acts on them whatever happened meanwhile.
    const std::string track = session.fileName();
    const lyrics::TimedSheet sheet = form_editor->timedSheet();
    const bool asLrc = m_lyricsAreLrc, tooLarge = m_lyricsTooLarge;
    const std::string name = fileio::fileNameOf(fileio::longForm(track));
    m_lyricsQuestionOpen = true;
    struct Closed {
        bool& open;
        ~Closed() { open = false; }
    } closed{m_lyricsQuestionOpen};
    switch (dialogs().ask(this, q(i18n::withFileName(traducoes[75], name)), true, false)) {
    case DialogLayer::Answer::Yes:
        // A save that fails keeps everything as it is, the typed lyrics too.
        if (!saveLyricsInto(track, sheet, asLrc, tooLarge)) return false;
        form_editor->setModified(false);
        return true;
    case DialogLayer::Answer::No:
        form_editor->setModified(false); // the user lets them go
        return true;
    default:
        // The track that ended while the box was open stays where it ended.
        stayAtTrackEnd();
        return false;
    }
}

// Cancel at the end of a track: the track stays, stopped at its end, the
// text kept, and nothing is asked again until the user acts.
void Tform_principal::stayAtTrackEnd() {
    if (!session.running() || session.position() < session.length()) return;
    const int64_t end = session.length();
    session.halt(); // stands where it is; Play starts the track again
    tempo_limite->setPosition(barMs(end));
    showClock(end);
    relogio->setDimmed(false);
}

// The question under the session's load turn, for callers that do not hold
// it (closing, importing): false while another load holds it, as after a
// Cancel.
bool Tform_principal::settleUnsavedLyricsInTurn() {
    if (session.loading()) return false;
    bool settled = false;
    session.load([this, &settled] { settled = settleUnsavedLyrics(); });
    return settled;
}

// False when the file is read-only or gone (nothing was written).
bool Tform_principal::salvar_letra(lyrics::TrackRead* left) {
    return saveLyricsInto(session.fileName(), form_editor->timedSheet(), m_lyricsAreLrc,
                          m_lyricsTooLarge, left);
}

// Writes `sheet` into `track`, and nothing into any other file.
bool Tform_principal::saveLyricsInto(const std::string& track, const lyrics::TimedSheet& sheet,
                                     bool asLrc, bool tooLarge, lyrics::TrackRead* left) {
    if (tooLarge) {
        dialogs().message(
            this,
            q(i18n::withFileName(i18n::extraText(traducoes, i18n::Extra::LyricsTooLarge),
                                 fileio::fileNameOf(track))),
            false);
        return false;
    }
    // A pipe or a device is never written to (nor waited on).
    if (fileio::exists(track) && !fileio::isRegularFile(track))
        throw fileio::FileError(fileio::FileError::Action::Write, track, 0);
    // A read-only or vanished file is left alone, and so is the player.
    if (fileio::isReadOnly(track)) {
        dialogs().message(this, texto(71), false);
        return false;
    }
    // A track whose lyrics came as LRC keeps them so for the user's other
    // players; either way our SYLT frame carries the precise times. The
    // player lets go of the file only when it is the one it plays.
    auto write = [&] {
        if (left)
            *left = lyrics::writeTrack(ID32, ID3MP3, track, sheet, asLrc);
        else
            lyrics::writeLyrics(ID32, track, sheet, asLrc);
    };
    if (session.fileName() == track)
        session.withFileReleased(write);
    else
        write();
    return true;
}

void Tform_principal::act_salvartagExecute() {
    session.load([this] {
        const std::string track = session.fileName();
        lyrics::TrackRead saved;
        if (!salvar_letra(&saved)) return;
        form_editor->setModified(false);
        carregar_faixa(track, &saved); // no second read of the tag, no second open
    });
}

void Tform_principal::act_apagartagExecute() {
    // A track handed over while the question is open waits for the answer.
    session.load([this] { eraseTrackTag(); });
}

void Tform_principal::eraseTrackTag() {
    const std::string track = session.fileName();
    // Every frame goes, not only the lyrics: asked first, No by default.
    const std::string name =
        fileio::fileNameOf(fileio::longForm(track).empty() ? track : fileio::longForm(track));
    if (dialogs().ask(
            this,
            q(i18n::withFileName(i18n::extraText(traducoes, i18n::Extra::EraseTagQuestion), name)),
            false, true) != DialogLayer::Answer::Yes)
        return;
    session.withFileReleased([&] { lyrics::eraseTag(ID32, track); });
    // Changed lyrics are asked about during the reload, so a Yes puts them
    // back into the file just erased.
    carregar_faixa(track);
}

// --- LRC and shifting ----------------------------------------------------------------

// Plays the track from the stamp of an editor line, to check its timing.
void Tform_principal::playLine(int line) {
    const int64_t ms = lyrics::lineTime(form_editor->sheetLine(line));
    if (ms < 0) return;
    // As a release of the position bar there: play from the line's time.
    playFrom(ms);
}

// The colouring rules the editor window is made with.
std::string Tform_principal::highlightRulesText() {
    // The third item of the store, known by the file it holds.
    auto& items = dados_store.StoredItems();
    for (int i = 0; i < items.Count(); ++i)
        if (items.Items(i)->FileName() == "Cantolux.hgl")
            return items.Items(i)->UncompressedStream();
    return {};
}

// The desktop asks the program to end (SIGTERM at a logout): unsaved
// lyrics go to the draft, open questions get the answer that changes
// nothing, and the program ends without asking.
void Tform_principal::endForLogout() {
    m_draftKeeper->keepForLogout();
    m_endingForLogout = true;
    endingRequested();
    close();
}
