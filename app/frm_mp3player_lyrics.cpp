// The main window's lyric steps: reading the sheet of a track being loaded,
// showing the line for the clock, the editor's commands, saving the sheet
// into the track and erasing its tag, and the unsaved-lyrics question.
#include "app/frm_mp3player.h"

#include "platform/paths.h"

#include "lyrics/frm_editor.h"
#include "lyrics/lrc.h"
#include "lyrics/lyricsheet.h"
#include "lyrics/tracklyrics.h"
#include "platform/dialogs.h"
#include "platform/fileio.h"
#include "platform/paths.h"

#include <QApplication>
#include <QClipboard>
#include <algorithm>

namespace {
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

std::string Tform_principal::caminho_indice() const {
    return m_temporaryFolder + fileio::withoutExtension(nome_faixa) + ".ini";
}

void Tform_principal::ler_letra(const std::string& caminho) {
    linhas_letra = lyrics::splitSheet(lyrics::readSheet(ID32, caminho));
    if (!lyrics::joinEndedLines(linhas_letra).empty()) {
        letra_carregada = true;
        if (form_editor) form_editor->setSheet(lyrics::joinSheet(linhas_letra));
        // Another run of the program that ended may have removed the shared
        // temporary folder: make sure it is there (and still ours).
        if (const std::string folder = paths::pasta_temporaria(); !folder.empty())
            m_temporaryFolder = folder;
        indice_letra = lyrics::LyricIndex::write(caminho_indice(), linhas_letra);
        showLyricLabel(true);
    } else {
        letra_carregada = false;
        indice_letra.reset();
        if (form_editor) form_editor->followLine(-1);
        showLyricLabel(false);
        if (form_editor) form_editor->clearSheet();
    }
}

void Tform_principal::mostrar_linha_da_letra() {
    if (!letra_carregada || !indice_letra) return;
    const lyrics::Display d = indice_letra->lookup(relogio->Caption().toStdString());
    if (d.kind == lyrics::Display::Show)
        ed_musica->setText(q(d.text));
    else if (d.kind == lyrics::Display::Clear)
        ed_musica->clear();
    if (d.kind != lyrics::Display::Keep) seguir_linha();
}

void Tform_principal::seguir_linha() {
    if (!form_editor) return;
    form_editor->followLine(
        letra_carregada && tempo.isActive()
            ? lyrics::lineInForce(form_editor->lines(), tocador->Position() / 1000)
            : -1);
}

void Tform_principal::seekBy(int seconds) {
    const int32_t to = std::clamp<int32_t>(tocador->Position() + seconds * 1000, 0,
                                           std::max<int32_t>(0, tocador->Length() - 1));
    tocador->From(to);
    act_play->Execute();
}

void Tform_principal::mostrar_linha_em_vigor() {
    if (!letra_carregada || !indice_letra) return;
    const lyrics::Display d = indice_letra->inForceAt(tocador->Position());
    ed_musica->setText(d.kind == lyrics::Display::Show ? q(d.text) : QString());
    seguir_linha();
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
        [this] {
            return !tempo.isActive() && !form_editor->isEmpty() && tocador &&
                   !tocador->FileName().empty();
        });
    // Erasing needs a track too: without one there is nothing to erase.
    act_apagartag = editorAction(
        "act_apagartag", {}, [this] { act_apagartagExecute(); },
        [this] { return !tempo.isActive() && tocador && !tocador->FileName().empty(); });

    auto helper = [&](const char* name, QKeySequence key, std::function<void()> run,
                      std::function<bool()> rule) {
        TAction* a = makeAction(name, {}, {}, std::move(run),
                                [this, rule] { return form_editor && (!rule || rule()); });
        a->setShortcut(key);
        return a;
    };
    act_importLrc = helper(
        "act_importLrc", {}, [this] { act_importLrcExecute(); }, nullptr);
    act_exportLrc = helper(
        "act_exportLrc", {}, [this] { act_exportLrcExecute(); },
        [this] { return !form_editor->isEmpty(); });
    act_shiftEarlier = helper(
        "act_shiftEarlier", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up),
        [this] { shiftStamps(-1); }, [this] { return !form_editor->isEmpty(); });
    act_shiftLater = helper(
        "act_shiftLater", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down),
        [this] { shiftStamps(+1); }, [this] { return !form_editor->isEmpty(); });
    // While a track plays, Ctrl+Left/Right in the editor jump 5 s back or on
    // (when nothing plays they move by words, as in any editor).
    act_seekBack = helper(
        "act_seekBack", QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { seekBy(-5); },
        [this] { return tempo.isActive(); });
    act_seekForward = helper(
        "act_seekForward", QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { seekBy(+5); },
        [this] { return tempo.isActive(); });
    act_stampAndAdvance = helper(
        "act_stampAndAdvance", QKeySequence(Qt::CTRL | Qt::Key_F2),
        [this] { form_editor->stampTimeAndAdvance(relogio->Caption().toStdString()); }, nullptr);

    // The paste rule asks the clipboard only when it changes, not on every
    // idle moment.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        auto check = [this, clipboard] { m_clipboardHasText = !clipboard->text().isEmpty(); };
        connect(clipboard, &QClipboard::dataChanged, this, check);
        check();
    }
}

void Tform_principal::act_tempoExecute() {
    form_editor->stampTime(relogio->Caption().toStdString());
}

void Tform_principal::act_inserirespacoExecute() {
    form_editor->stampBlank(relogio->Caption().toStdString());
}

// --- saving and erasing -------------------------------------------------------------

void Tform_principal::perguntar_letra_nao_salva() {
    if (edicao_embutida || !form_editor || !form_editor->isModified() ||
        tocador->FileName().empty() || lyrics::letra_vazia(form_editor->lines()))
        return;
    const std::string name = fileio::fileNameOf(longForm(tocador->FileName()));
    if (dialogs().message(this, q(i18n::comArquivo(traducoes[75], name)), true) ==
        DialogLayer::Answer::Yes)
        salvar_letra();
}

bool Tform_principal::salvar_letra() {
    const std::string track = tocador->FileName();
    // A read-only or vanished file is left alone, and so is the player.
    if (fileio::isReadOnly(track)) {
        dialogs().message(this, texto(71), false);
        return false;
    }
    tocador->Close();
    lyrics::writeSheet(ID32, track, form_editor->sheet());
    tocador->Open();
    return true;
}

void Tform_principal::act_salvartagExecute() {
    const std::string track = tocador->FileName();
    if (!salvar_letra()) return;
    form_editor->setModified(false);
    carregar_faixa(track);
}

void Tform_principal::act_apagartagExecute() {
    const std::string track = tocador->FileName();
    tocador->Close();
    lyrics::eraseTag(ID32, track);
    tocador->Open();
    // Changed lyrics are asked about during the reload, so a Yes puts them
    // back into the file just erased.
    carregar_faixa(track);
}

// --- LRC and shifting ----------------------------------------------------------------

void Tform_principal::act_importLrcExecute() {
    // Changed lyrics are asked about first, as before another track loads.
    perguntar_letra_nao_salva();
    const QStringList chosen =
        dialogs().openFiles(this, q(i18n::textoExtra(traducoes, i18n::Extra::ImportLrc)),
                            q(i18n::textoExtra(traducoes, i18n::Extra::LrcFilter)), false);
    if (chosen.isEmpty()) return;
    const auto bytes = fileio::readFile(chosen.first().toStdString());
    if (!bytes)
        throw fileio::FileError("Cannot open file \"" + chosen.first().toStdString() + "\".");
    const lyrics::LrcImport lrc = lyrics::importLrc(*bytes);
    form_editor->replaceAllLines(lrc.lines);
    if (lrc.clamped)
        dialogs().message(this, q(i18n::textoExtra(traducoes, i18n::Extra::LrcClamped)), false);
}

void Tform_principal::act_exportLrcExecute() {
    // Beside the track, under its name, unless the user chooses otherwise.
    const std::string track = longForm(tocador ? tocador->FileName() : std::string());
    const QString suggested =
        track.empty() ? QString() : q(fileio::withoutExtension(track) + ".lrc");
    const QString chosen = dialogs().saveFile(
        this, q(i18n::textoExtra(traducoes, i18n::Extra::ExportLrc)),
        q(i18n::textoExtra(traducoes, i18n::Extra::LrcFilter)), "lrc", true, suggested);
    if (chosen.isEmpty()) return;
    fileio::writeFileReplacing(chosen.toStdString(), lyrics::exportLrc(form_editor->lines()));
}

void Tform_principal::tocar_linha(int line) {
    const int seconds = lyrics::stampSeconds(form_editor->lineText(line));
    if (seconds < 0) return;
    // As a release of the position bar there: play from the start point.
    tocador->From(seconds * 1000);
    act_play->Execute();
}

void Tform_principal::shiftStamps(int seconds) {
    form_editor->replaceAllLines(lyrics::shiftStamps(form_editor->lines(), seconds));
}

std::string Tform_principal::regras_realce() {
    // The third item of the store, known by the file it holds.
    auto& items = dados_store.StoredItems();
    for (int i = 0; i < items.Count(); ++i)
        if (items.Items(i)->FileName() == "Cantolux.hgl")
            return items.Items(i)->UncompressedStream();
    return {};
}
