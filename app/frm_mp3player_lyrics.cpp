// The main window's lyric steps: reading the sheet of a track being loaded,
// showing the line for the clock, the editor's commands, saving the sheet
// into the track and erasing its tag, and the unsaved-lyrics question.
#include "app/frm_mp3player.h"

#include "platform/mpris.h"
#include "platform/paths.h"
#include "platform/settings.h"

#include "lyrics/draft.h"
#include "lyrics/frm_editor.h"
#include "lyrics/frm_lyricsview.h"
#include "lyrics/frm_tapdelay.h"
#include "lyrics/lrc.h"
#include "lyrics/lyricsheet.h"
#include "lyrics/tapdelay.h"
#include "lyrics/timeline.h"
#include "lyrics/tracklyrics.h"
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
    return m_temporaryFolder + fileio::withoutExtension(nome_faixa) + ".ini";
}

void Tform_principal::loadTrackLyrics(const std::string& caminho,
                                      const lyrics::TrackLyrics& letra) {
    m_lyricsTooLarge = letra.tooLarge;
    setLyricsLanguage(letra.language.empty() ? m_helpLanguage : letra.language);
    if (letra.tooLarge)
        dialogs().message(
            this,
            q(i18n::comArquivo(i18n::textoExtra(traducoes, i18n::Extra::LyricsTooLarge),
                               fileio::fileNameOf(caminho))),
            false);
    linhas_letra = lyrics::sheetTexts(letra.sheet);
    m_lyricsAreLrc = letra.lrc;
    if (form_editor) form_editor->followLine(-1); // the new track marks its own line
    letra_carregada = !lyrics::joinEndedLines(linhas_letra).empty();
    lyricDisplay->setSheet(letra.sheet, letra_carregada);
    if (letra_carregada) {
        if (form_editor) form_editor->setTimedSheet(letra.sheet);
        // Another run of the program that ended may have removed the shared
        // temporary folder: make sure it is there (and still ours).
        if (const std::string folder = paths::pasta_temporaria(); !folder.empty())
            m_temporaryFolder = folder;
        indice_letra = lyrics::LyricIndex::write(indexPath(), linhas_letra);
        lyricDisplay->showPanel(true);
    } else {
        indice_letra.reset();
        if (form_editor) form_editor->followLine(-1);
        lyricDisplay->showPanel(false);
        if (form_editor) form_editor->clearSheet();
    }
}

void Tform_principal::seekBy(int seconds) {
    playFrom(std::clamp<int32_t>(session.position() + seconds * 1000, 0,
                                 std::max<int32_t>(0, session.length() - 1)));
}

int64_t Tform_principal::stampPosition() const {
    // A key comes a little after the sound it answers: the measured delay
    // is taken off while the track plays (in track time: less of the track
    // goes by in it when slowed down).
    if (session.running() && session.isOpen())
        return std::max<int64_t>(0, session.position() - tapDelayMs * session.speed() / 100);
    return m_clockMs;
}

void Tform_principal::act_loopLineExecute() {
    if (loopedLine >= 0) {
        stopLoop();
        return;
    }
    if (!session.isOpen()) return;
    loopedLine = form_editor->caretLine();
    updateLoop();
    if (const auto loop = session.loop()) playFrom(loop->first);
}

void Tform_principal::updateLoop() {
    if (loopedLine < 0 || !session.isOpen()) return;
    // From the line's time to the next later time of the sheet, or the end.
    const lyrics::TimedSheet sheet = form_editor->timedSheet();
    const int64_t from =
        size_t(loopedLine) < sheet.size() ? lyrics::lineTime(sheet[size_t(loopedLine)]) : -1;
    if (from < 0) { // the line lost its time: nothing left to repeat
        stopLoop();
        return;
    }
    int64_t to = session.length();
    for (size_t i = size_t(loopedLine) + 1; i < sheet.size(); ++i)
        if (const int64_t next = lyrics::lineTime(sheet[i]); next > from) {
            to = std::min<int64_t>(next, to);
            break;
        }
    session.setLoop(std::pair{int32_t(std::min<int64_t>(from, INT32_MAX)), int32_t(to)});
    act_loopLine->setChecked(bool(session.loop()));
    if (!session.loop()) loopedLine = -1;
}

void Tform_principal::stopLoop() {
    loopedLine = -1;
    session.setLoop(std::nullopt);
    act_loopLine->setChecked(false);
}

void Tform_principal::applySpeed(int percent) {
    session.setSpeed(percent);
    showSpeed();
    if (m_mpris) m_mpris->refresh();
}

void Tform_principal::showSpeed() {
    const int speed = session.speed();
    act_speedNormal->setChecked(speed == 100);
    act_speed75->setChecked(speed == 75);
    act_speed50->setChecked(speed == 50);
}

int64_t Tform_principal::keyStampTime() const {
    const int64_t at = stampPosition();
    if (!snapToVoice || !session.running() || soundMap.path() != playQueue.loadedTrack()) return at;
    return audio::voiceStartBefore(soundMap.map(), at).value_or(at);
}

void Tform_principal::applySnapToVoice(bool on) {
    snapToVoice = on;
    act_snapToVoice->setChecked(on);
    UserSettings().setSnapToVoice(on);
}

void Tform_principal::applyTapDelay(int64_t ms) {
    tapDelayMs = std::clamp(ms, lyrics::kMinTapDelayMs, lyrics::kMaxTapDelayMs);
    UserSettings().setTapDelay(tapDelayMs);
}

void Tform_principal::act_calibrateExecute() {
    if (tapDelayWindow) {
        tapDelayWindow->activateWindow();
        return;
    }
    // One sound at a time: the track waits while the clicks play.
    if (session.state() == PlaybackSession::State::Playing) act_pause->Execute();
    tapDelayWindow =
        new TapDelayWindow(q(i18n::textoExtra(traducoes, i18n::Extra::TapDelayTitle)),
                           q(i18n::textoExtra(traducoes, i18n::Extra::TapDelayInstructions)), this);
    tapDelayWindow->setCursor(cursor_seta);
    connect(
        tapDelayWindow, &TapDelayWindow::measured, this,
        [this](std::optional<lyrics::TapMeasure> taps) {
            guarded(this, [this, taps] {
                if (!taps) {
                    dialogs().message(
                        this, q(i18n::textoExtra(traducoes, i18n::Extra::TapDelayTooFew)), false);
                    return;
                }
                // What was measured, what it does to stamps, and the choice.
                using E = i18n::Extra;
                const int64_t delay = taps->delayMs;
                const std::string amount = std::to_string(std::llabs(delay));
                std::string text =
                    i18n::comArquivo(i18n::textoExtra(traducoes, delay >= 0 ? E::TapDelayQuestion
                                                                            : E::TapDelayEarly),
                                     amount);
                if (const size_t at = text.find("%2"); at != std::string::npos)
                    text.replace(at, 2, std::to_string(taps->spreadMs));
                text +=
                    "\n\n" + i18n::comArquivo(
                                 i18n::textoExtra(traducoes, delay >= 0 ? E::TapDelayEffectLate
                                                                        : E::TapDelayEffectEarly),
                                 amount);
                text += "\n\n" + i18n::comArquivo(i18n::textoExtra(traducoes, E::TapDelayChoice),
                                                  std::to_string(tapDelayMs));
                switch (dialogs().ask(this, q(text), true, false)) {
                case DialogLayer::Answer::Yes:
                    applyTapDelay(delay);
                    break;
                case DialogLayer::Answer::No:
                    // Again, once this measurement's window is gone.
                    QTimer::singleShot(0, this, [this] { act_calibrate->Execute(); });
                    break;
                default:
                    break;
                }
            });
        });
    tapDelayWindow->move(form_editor ? form_editor->pos() + QPoint(0, 160) : pos());
    tapDelayWindow->show();
    tapDelayWindow->activateWindow();
    tapDelayWindow->start();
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
        [this] { return !session.running() && !form_editor->isEmpty() && session.hasTrack(); });
    // Erasing needs a track too: without one there is nothing to erase.
    act_apagartag = editorAction(
        "act_apagartag", {}, [this] { act_apagartagExecute(); },
        [this] { return !session.running() && session.hasTrack(); });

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
        [this] { shiftTimes(-1000); }, [this] { return !form_editor->isEmpty(); });
    act_shiftLater = helper(
        "act_shiftLater", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down),
        [this] { shiftTimes(+1000); }, [this] { return !form_editor->isEmpty(); });
    // While a track plays, Ctrl+Left/Right in the editor jump 5 s back or on
    // (when nothing plays they move by words, as in any editor).
    act_seekBack = helper(
        "act_seekBack", QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { seekBy(-5); },
        [this] { return session.running(); });
    act_seekForward = helper(
        "act_seekForward", QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { seekBy(+5); },
        [this] { return session.running(); });
    act_stampAndAdvance = helper(
        "act_stampAndAdvance", QKeySequence(Qt::CTRL | Qt::Key_F2),
        [this] { form_editor->stampTimeAndAdvance(keyStampTime()); }, nullptr);
    // Keys that desktops take for workspaces (Ctrl+Alt+arrows) stay free.
    auto timed = [this] { return !form_editor->isEmpty(); };
    act_nudgeEarlier = helper(
        "act_nudgeEarlier", QKeySequence(Qt::ALT | Qt::Key_Up), [this] { nudgeLine(-100); }, timed);
    act_nudgeLater = helper(
        "act_nudgeLater", QKeySequence(Qt::ALT | Qt::Key_Down), [this] { nudgeLine(+100); }, timed);
    // The 10 ms nudges are Alt+, and Alt+. (the keys of < and >): the
    // default configurations of openbox, KWin, Mutter and Xfwm leave them to
    // the program, where openbox takes Alt+Shift+arrows for moving windows
    // between desktops. Those stay as a second key where they reach us.
    act_nudgeEarlierFine = helper(
        "act_nudgeEarlierFine", QKeySequence(Qt::ALT | Qt::Key_Comma), [this] { nudgeLine(-10); },
        timed);
    act_nudgeLaterFine = helper(
        "act_nudgeLaterFine", QKeySequence(Qt::ALT | Qt::Key_Period), [this] { nudgeLine(+10); },
        timed);
    act_nudgeEarlierFine->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Comma), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Up)});
    act_nudgeLaterFine->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Period), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down)});
    act_timingWords = helper(
        "act_timingWords", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W),
        [this] {
            m_timingWords = !m_timingWords;
            act_timingWords->setChecked(m_timingWords);
        },
        nullptr);
    act_timingWords->setCheckable(true);
    act_wordEarlier = helper(
        "act_wordEarlier", QKeySequence(Qt::ALT | Qt::Key_Left),
        [this] { form_editor->nudgeCaretWord(-10); }, timed);
    act_wordLater = helper(
        "act_wordLater", QKeySequence(Qt::ALT | Qt::Key_Right),
        [this] { form_editor->nudgeCaretWord(+10); }, timed);
    act_shiftEarlierTenth = helper(
        "act_shiftEarlierTenth", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp),
        [this] { shiftTimes(-100); }, timed);
    act_shiftLaterTenth = helper(
        "act_shiftLaterTenth", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown),
        [this] { shiftTimes(+100); }, timed);
    act_calibrate = helper(
        "act_calibrate", {}, [this] { act_calibrateExecute(); }, nullptr);
    act_forgetTapDelay = helper(
        "act_forgetTapDelay", {}, [this] { applyTapDelay(0); }, [this] { return tapDelayMs != 0; });
    act_refineTimes = helper(
        "act_refineTimes", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
        [this] { act_refineTimesExecute(); },
        [this] {
            return session.hasTrack() && !alignWorker.running() && !form_editor->isEmpty() &&
                   !form_editor->isReadOnly();
        });
    act_timeAutomatically = helper(
        "act_timeAutomatically", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T),
        [this] { act_timeAutomaticallyExecute(); },
        [this] {
            return session.hasTrack() && !alignWorker.running() && !form_editor->isEmpty() &&
                   !form_editor->isReadOnly();
        });
    act_snapToVoice = helper(
        "act_snapToVoice", {}, [this] { applySnapToVoice(!snapToVoice); }, nullptr);
    act_snapToVoice->setCheckable(true);
    act_loopLine = helper(
        "act_loopLine", QKeySequence(Qt::CTRL | Qt::Key_L), [this] { act_loopLineExecute(); },
        [this] { return session.isOpen() && !form_editor->isEmpty(); });
    act_loopLine->setCheckable(true);
    auto playing = [this] { return session.isOpen(); };
    act_speed = helper(
        "act_speed", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [this] {
            const int speed = session.speed();
            applySpeed(speed > 75 ? 75 : speed > 50 ? 50 : 100);
        },
        playing);
    act_speedNormal = helper(
        "act_speedNormal", {}, [this] { applySpeed(100); }, playing);
    act_speed75 = helper(
        "act_speed75", {}, [this] { applySpeed(75); }, playing);
    act_speed50 = helper(
        "act_speed50", {}, [this] { applySpeed(50); }, playing);
    for (TAction* a : {act_speedNormal, act_speed75, act_speed50})
        a->setCheckable(true);
    act_speedNormal->setChecked(true);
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

void Tform_principal::act_tempoExecute() {
    if (m_timingWords)
        form_editor->stampWord(keyStampTime());
    else
        form_editor->stampTime(keyStampTime());
}

void Tform_principal::act_inserirespacoExecute() {
    form_editor->stampBlank(stampPosition());
}

// --- saving and erasing -------------------------------------------------------------

bool Tform_principal::settleUnsavedLyrics() {
    // Ending for a logout: the draft holds them, nobody is there to answer.
    if (m_endingForLogout) return true;
    if (edicao_embutida || !form_editor || !form_editor->isModified() || !session.hasTrack() ||
        lyrics::letra_vazia(form_editor->lines()))
        return true;
    const std::string name = fileio::fileNameOf(longForm(session.fileName()));
    switch (dialogs().ask(this, q(i18n::comArquivo(traducoes[75], name)), true, false)) {
    case DialogLayer::Answer::Yes:
        // A save that fails keeps everything as it is, the typed lyrics too.
        if (!salvar_letra()) return false;
        form_editor->setModified(false);
        return true;
    case DialogLayer::Answer::No:
        form_editor->setModified(false); // the user lets them go
        return true;
    default:
        return false;
    }
}

bool Tform_principal::salvar_letra() {
    const std::string track = session.fileName();
    if (m_lyricsTooLarge) {
        dialogs().message(
            this,
            q(i18n::comArquivo(i18n::textoExtra(traducoes, i18n::Extra::LyricsTooLarge),
                               fileio::fileNameOf(track))),
            false);
        return false;
    }
    // A read-only or vanished file is left alone, and so is the player.
    if (fileio::isReadOnly(track)) {
        dialogs().message(this, texto(71), false);
        return false;
    }
    // A track whose lyrics came as LRC keeps them so for the user's other
    // players; either way our SYLT frame carries the precise times.
    session.withFileReleased(
        [&] { lyrics::writeLyrics(ID32, track, form_editor->timedSheet(), m_lyricsAreLrc); });
    return true;
}

void Tform_principal::act_salvartagExecute() {
    session.load([this] {
        const std::string track = session.fileName();
        if (!salvar_letra()) return;
        form_editor->setModified(false);
        carregar_faixa(track);
    });
}

void Tform_principal::act_apagartagExecute() {
    // A track handed over while the question is open waits for the answer.
    session.load([this] { eraseTrackTag(); });
}

void Tform_principal::eraseTrackTag() {
    const std::string track = session.fileName();
    // Every frame goes, not only the lyrics: asked first, No by default.
    const std::string name = fileio::fileNameOf(longForm(track).empty() ? track : longForm(track));
    if (dialogs().ask(
            this,
            q(i18n::comArquivo(i18n::textoExtra(traducoes, i18n::Extra::EraseTagQuestion), name)),
            false, true) != DialogLayer::Answer::Yes)
        return;
    session.withFileReleased([&] { lyrics::eraseTag(ID32, track); });
    // Changed lyrics are asked about during the reload, so a Yes puts them
    // back into the file just erased.
    carregar_faixa(track);
}

// --- LRC and shifting ----------------------------------------------------------------

void Tform_principal::act_importLrcExecute() {
    // Changed lyrics are asked about first, as before another track loads.
    if (!settleUnsavedLyrics()) return;
    const QStringList chosen =
        dialogs().openFiles(this, q(i18n::textoExtra(traducoes, i18n::Extra::ImportLrc)),
                            q(i18n::textoExtra(traducoes, i18n::Extra::LrcFilter)), false);
    if (chosen.isEmpty()) return;
    const std::string path = chosen.first().toStdString();
    const auto bytes = fileio::readFile(path, lyrics::kMaxLrcFileBytes);
    if (!bytes) {
        // A file of gigabytes is not read into memory to find that out.
        if (fileio::isRegularFile(path) &&
            std::filesystem::file_size(path) > lyrics::kMaxLrcFileBytes) {
            dialogs().message(this, q(i18n::textoExtra(traducoes, i18n::Extra::LrcTooLarge)),
                              false);
            return;
        }
        throw fileio::FileError(fileio::FileError::Action::Open, path, errno);
    }
    const lyrics::LrcImport lrc = lyrics::importLrc(*bytes);
    if (lrc.tooLarge) {
        dialogs().message(this, q(i18n::textoExtra(traducoes, i18n::Extra::LrcTooLarge)), false);
        return;
    }
    form_editor->replaceAllLines(lrc.sheet);
    if (lrc.clamped)
        dialogs().message(this, q(i18n::textoExtra(traducoes, i18n::Extra::LrcClamped)), false);
}

void Tform_principal::act_exportLrcExecute() {
    // Beside the track, under its name, unless the user chooses otherwise.
    const std::string track = longForm(session.fileName());
    const QString suggested =
        track.empty() ? QString() : q(fileio::withoutExtension(track) + ".lrc");
    const QString chosen = dialogs().saveFile(
        this, q(i18n::textoExtra(traducoes, i18n::Extra::ExportLrc)),
        q(i18n::textoExtra(traducoes, i18n::Extra::LrcFilter)), "lrc", true, suggested);
    if (chosen.isEmpty()) return;
    fileio::writeFileReplacing(chosen.toStdString(), lyrics::exportLrc(form_editor->timedSheet()));
}

void Tform_principal::playLine(int line) {
    const int64_t ms = lyrics::lineTime(form_editor->sheetLine(line));
    if (ms < 0) return;
    // As a release of the position bar there: play from the line's time.
    playFrom(ms);
}

void Tform_principal::shiftTimes(int64_t ms) {
    form_editor->shiftAll(ms);
}

void Tform_principal::nudgeLine(int64_t ms) {
    form_editor->nudgeCaretLine(ms);
}

std::string Tform_principal::highlightRulesText() {
    // The third item of the store, known by the file it holds.
    auto& items = dados_store.StoredItems();
    for (int i = 0; i < items.Count(); ++i)
        if (items.Items(i)->FileName() == "Cantolux.hgl")
            return items.Items(i)->UncompressedStream();
    return {};
}

// --- the draft of unsaved lyrics ----------------------------------------------------

void Tform_principal::draftFollowsEditor() {
    if (edicao_embutida || !form_editor) return;
    if (form_editor->isModified()) {
        // Not restarted by every key: typing on and on is kept too.
        if (!m_draftTimer.isActive()) m_draftTimer.start();
        return;
    }
    m_draftTimer.stop();
    if (m_draftOnDisk && !m_endingForLogout) {
        lyrics::removeDraft();
        m_draftOnDisk = false;
    }
}

void Tform_principal::keepDraft() {
    if (!form_editor || !form_editor->isModified() || !session.hasTrack()) return;
    try {
        if (lyrics::letra_vazia(form_editor->lines())) {
            if (m_draftOnDisk) lyrics::removeDraft();
            m_draftOnDisk = false;
            return;
        }
        lyrics::saveDraft({session.fileName(), form_editor->timedSheet()});
        m_draftOnDisk = true;
    } catch (const std::exception& e) {
        // Said where it cannot interrupt the typing; the editor keeps the text.
        std::fprintf(stderr, "cantolux: the unsaved lyrics could not be kept on the disk: %s\n",
                     e.what());
    }
}

void Tform_principal::offerDraft(const std::string& track) {
    if (edicao_embutida || !form_editor || m_draftOnDisk) return;
    const auto draft = lyrics::readDraft();
    if (!draft) return;
    std::error_code ec1, ec2;
    if (!std::filesystem::equivalent(draft->track, track, ec1) || ec1 || ec2) return;
    const std::string name = fileio::fileNameOf(longForm(track));
    switch (dialogs().ask(
        this, q(i18n::comArquivo(i18n::textoExtra(traducoes, i18n::Extra::DraftFound), name)), true,
        false)) {
    case DialogLayer::Answer::Yes:
        form_editor->setTimedSheet(draft->sheet);
        form_editor->setModified(true);
        m_draftOnDisk = true;
        break;
    case DialogLayer::Answer::No:
        lyrics::removeDraft();
        break;
    default: // kept for the next time
        break;
    }
}

void Tform_principal::endForLogout() {
    if (!edicao_embutida && form_editor && form_editor->isModified()) keepDraft();
    m_endingForLogout = true;
    endingRequested();
    close();
}

// --- timing by the voice ------------------------------------------------------------

void Tform_principal::act_timeAutomaticallyExecute() {
    startAligning(false);
}

void Tform_principal::act_refineTimesExecute() {
    startAligning(true);
}

void Tform_principal::startAligning(bool refine) {
    const lyrics::TimedSheet sheet = form_editor->timedSheet();
    std::vector<int> lines;
    std::vector<std::string> words;
    std::vector<int64_t> rough;
    bool someTimed = false;
    for (size_t i = 0; i < sheet.size(); ++i) {
        std::string sung = lyrics::sungWords(sheet[i].text);
        if (sung.empty()) continue;
        someTimed = someTimed || lyrics::stampSeconds(sheet[i].text) >= 0;
        lines.push_back(static_cast<int>(i));
        words.push_back(std::move(sung));
        rough.push_back(lyrics::lineTime(sheet[i]));
    }
    if (lines.empty() || (refine && !someTimed)) return;
    m_alignSheet = sheet;
    m_alignLines = std::move(lines);
    m_alignOnlyUntimed = !refine && someTimed;
    m_alignRefining = refine;
    form_editor->showAlignProgress(0);
    alignWorker.start(session.fileName(), std::move(words), m_lyricsLanguage,
                      refine ? std::move(rough) : std::vector<int64_t>{});
}

void Tform_principal::alignFinished(const std::vector<align::LineTiming>& timings) {
    form_editor->hideAlignProgress();
    // The user may have typed meanwhile: only lines still as they were change.
    lyrics::TimedSheet now = form_editor->timedSheet();
    std::vector<int> unsure;
    bool changed = false;
    for (size_t k = 0; k < timings.size() && k < m_alignLines.size(); ++k) {
        const auto line = static_cast<size_t>(m_alignLines[k]);
        if (line >= now.size() || now[line] != m_alignSheet[line]) continue;
        if (m_alignOnlyUntimed && lyrics::stampSeconds(now[line].text) >= 0) continue;
        if (!timings[k].placed()) {
            // Not found in the voice (never sung, or lost in the band).
            unsure.push_back(int(line));
            changed = true;
            continue;
        }
        if (m_alignRefining && timings[k].confidence == 0) {
            unsure.push_back(int(line)); // not found near its time: kept, to check
            changed = true;
            continue;
        }
        now[line] = align::placedLine(lyrics::sungWords(now[line].text), timings[k]);
        if (timings[k].confidence < align::kSureConfidence) unsure.push_back(int(line));
        changed = true;
    }
    if (changed) form_editor->replaceAllLines(now, unsure);
}

void Tform_principal::stopAligning() {
    alignWorker.stop();
    if (form_editor) form_editor->hideAlignProgress();
}

void Tform_principal::setLyricsLanguage(const std::string& code) {
    m_lyricsLanguage = code;
    if (!m_lyricsLanguages) return;
    for (QAction* a : m_lyricsLanguages->actions())
        a->setChecked(a->data().toString().toStdString() == code);
}
