/*
 * Writes the editor's unsaved lyrics to a draft file and brings them back in a later run. A change
 * reaches editorChanged, which arms a timer that ends in keep, or drops the draft once nothing is
 * unsaved. m_onDisk marks a draft this run wrote or restored; only such a draft is removed without
 * asking.
 */
#include "app/draftkeeper.h"

#include "lyrics/draft.h"
#include "lyrics/lyricsheet.h"
#include "lyricsui/frm_editor.h"
#include "platform/dialogs.h"
#include "platform/fileio.h"

#include <cstdio>
#include <filesystem>

DraftKeeper::DraftKeeper(const PlaybackSession& session, QWidget* window,
                         const i18n::Translations& texts)
    : QObject(window), m_session(session), m_window(window), m_texts(texts) {
    m_timer.setObjectName("draft_timer");
    m_timer.setSingleShot(true);
    m_timer.setInterval(3000);
    connect(&m_timer, &QTimer::timeout, this, [this] { keep(); });
}

void DraftKeeper::setEditor(Tform_editor* editor) {
    m_editor = editor;
}

void DraftKeeper::editorChanged() {
    if (!m_editor) return;
    if (m_editor->isModified()) {
        // Not restarted by every key: typing on and on is kept too.
        if (!m_timer.isActive()) m_timer.start();
        return;
    }
    m_timer.stop();
    if (m_onDisk && !m_endingForLogout) {
        lyrics::removeDraft();
        m_onDisk = false;
    }
}

void DraftKeeper::keep() {
    if (!m_editor || !m_editor->isModified() || !m_session.hasTrack()) return;
    try {
        // Emptied lyrics leave nothing worth restoring. A draft from an earlier run, with m_onDisk
        // still false, stays for offer.
        if (lyrics::letra_vazia(m_editor->lines())) {
            if (m_onDisk) lyrics::removeDraft();
            m_onDisk = false;
            return;
        }
        lyrics::saveDraft({m_session.fileName(), m_editor->timedSheet()});
        m_onDisk = true;
    } catch (const std::exception& e) {
        // Said where it cannot interrupt the typing; the editor keeps the text.
        std::fprintf(stderr, "cantolux: the unsaved lyrics could not be kept on the disk: %s\n",
                     e.what());
    }
}

void DraftKeeper::offer(const std::string& track) {
    if (!m_editor || m_onDisk) return;
    const auto draft = lyrics::readDraft();
    if (!draft) return;
    std::error_code ec1, ec2;
    // Compares the files themselves, so another spelling of the path or a link still matches. An
    // error, such as a track that is gone, counts as no match and leaves the draft.
    if (!std::filesystem::equivalent(draft->track, track, ec1) || ec1 || ec2) return;
    const std::string name = fileio::fileNameOf(fileio::longForm(track));
    switch (dialogs().ask(m_window,
                          QString::fromStdString(i18n::withFileName(
                              i18n::extraText(m_texts, i18n::Extra::DraftFound), name)),
                          true, false)) {
    case DialogLayer::Answer::Yes:
        m_editor->setTimedSheet(draft->sheet);
        m_editor->setModified(true);
        // The restored draft now counts as this run's, so saving the lyrics removes it.
        m_onDisk = true;
        break;
    case DialogLayer::Answer::No:
        lyrics::removeDraft();
        break;
    default: // kept for the next time
        break;
    }
}

void DraftKeeper::keepForLogout() {
    if (m_editor && m_editor->isModified()) keep();
    // From here on editorChanged leaves the draft alone, even if the editor is no longer modified.
    m_endingForLogout = true;
}
