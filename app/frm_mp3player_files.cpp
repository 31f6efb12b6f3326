// Bringing music in: the open dialog, files dropped on the main and list
// windows, the recent-files menu, saving a copy of the loaded track, and a
// double click on a row of the list window.
#include "app/frm_mp3player.h"
#include "platform/textcodec.h"

#include "platform/dialogs.h"
#include "platform/fileio.h"
#include "playlist/frm_lista_criada.h"
#include "playlist/frm_listamp3.h"
#include "playlist/playlistfile.h"
#include "playlist/rowtext.h"

#include <QApplication>
#include <QCoreApplication>

namespace {
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// A new queue from chosen or dropped files: one file enters the recent list.
void Tform_principal::newQueue(const std::vector<std::string>& arquivos) {
    session.load([this, arquivos] {
        if (!settleUnsavedLyrics()) return; // the queue stays as it is
        // One file chosen alone enters the recent list.
        if (arquivos.size() == 1) {
            MRULista.add(arquivos[0]);
            buildRecentMenu();
        }
        startQueue(arquivos);
    });
}

// Every new queue ends here: the list shows it (with the given times, or the
// times read from the files when none are given), its first track loads and
// is selected.
void Tform_principal::startQueue(std::vector<std::string> arquivos,
                                 const std::vector<std::string>* tempos) {
    playQueue.replace(std::move(arquivos));
    if (tempos || playQueue.empty()) {
        std::vector<QString> rows;
        for (size_t i = 0; i < playQueue.size(); ++i) {
            m_nowPlaying.tempo_faixa = tempos && i < tempos->size() ? (*tempos)[i] : std::string();
            rows.push_back(q(playQueue.row(i, m_nowPlaying.tempo_faixa)));
        }
        form_listamp3->setRows(rows);
    } else {
        preencher_lista();
    }
    // Counted before the first track loads: one that cannot be opened
    // stops the load with its message, and its row is still counted.
    updateCounter();
    if (!playQueue.empty()) {
        carregar_faixa(playQueue.path(0));
        playQueue.setFaixaAtual(0);
        selectCurrentTrack();
    }
}

// Bringing music in.
void Tform_principal::act_openExecute() {
    const QStringList chosen = dialogs().openFiles(this, texto(44), texto(42), true);
    if (chosen.isEmpty()) return;
    std::vector<std::string> files;
    for (const QString& f : chosen)
        files.push_back(f.toStdString());
    newQueue(files);
}

// Files given to a later start of the program, which handed them over and
// ended: the windows come to the front and the files play as dropped ones.
void Tform_principal::filesHandedOver(const QStringList& names) {
    if (oculto_bandeja) popMinimizar1Click();
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    if (names.isEmpty()) return;
    if (text::toUpperAscii(fileio::extensionOf(names.first().toStdString())) == ".LMP") {
        carregar_lista(names.first().toStdString());
        return;
    }
    DragDropDrop(names);
}

// Files from outside (a later start, the desktop's OpenUri): taken at
// once, or, while a message box or a modal window is open, gathered and
// taken together once it closes, so calls that keep coming never pile
// box upon box.
void Tform_principal::receiveFromOutside(const QStringList& names) {
    if (!ModalScope::active()) {
        guarded(this, [this, names] { filesHandedOver(names); });
        return;
    }
    // A question holds the files back: the window and the question come to
    // the front, so the user sees what waits for an answer.
    if (oculto_bandeja) popMinimizar1Click();
    if (isMinimized()) showNormal();
    if (QWidget* box = QApplication::activeModalWidget()) {
        box->raise();
        box->activateWindow();
    }
    m_filesFromOutside += names;
    if (m_outsideWaiting) return;
    m_outsideWaiting = true;
    ModalScope::afterAll([self = QPointer<Tform_principal>(this)] {
        if (!self || self->m_closed) return;
        self->m_outsideWaiting = false;
        self->receiveFromOutside(std::exchange(self->m_filesFromOutside, {}));
    });
}

// The desktop asks the program to end (MPRIS Quit): boxes that only
// inform close, and the program closes as if the user closed it.
void Tform_principal::quitFromDesktop() {
    m_filesFromOutside.clear(); // the end comes first
    closeInformingBoxes();
    close();
}

void Tform_principal::DragDropDrop(const QStringList& names) {
    std::vector<std::string> files;
    for (const QString& n : names)
        files.push_back(n.toStdString());
    files = playlist::droppedMp3s(std::move(files));
    if (!files.empty()) newQueue(files);
}

void Tform_principal::MRUListaClick(const std::string& aValue, bool& Remove) {
    if (!fileio::exists(aValue)) {
        dialogs().message(this, texto(27), false);
        Remove = true;
        return;
    }
    session.load([this, aValue] {
        if (settleUnsavedLyrics()) startQueue({aValue});
    });
}

// The "Arquivos Recentes" entries, rebuilt from MRULista.
void Tform_principal::buildRecentMenu() {
    for (QAction* a : ArquivosRecentes1->actions())
        if (a != LimparLista1) {
            ArquivosRecentes1->removeAction(a);
            a->deleteLater();
        }
    if (MRULista.size() == 0) return;
    for (size_t i = 0; i < MRULista.size(); ++i) {
        const std::string path = MRULista.entries()[i];
        auto* entry = new QAction(q(playlist::RecentFiles::caption(i, path)), ArquivosRecentes1);
        entry->setObjectName(QString("MRU%1").arg(i));
        entry->setToolTip(q(path));
        connect(entry, &QAction::triggered, this, [this, path] {
            guarded(ArquivosRecentes1, [this, path] {
                bool remove = false;
                MRUListaClick(path, remove);
                // The list then takes the entry to the top, or drops it.
                if (remove) {
                    if (int at = MRULista.indexOf(path); at >= 0)
                        MRULista.remove(static_cast<size_t>(at));
                } else {
                    MRULista.add(path);
                }
                buildRecentMenu();
            });
        });
        ArquivosRecentes1->insertAction(LimparLista1, entry);
    }
    QAction* separator = new QAction(ArquivosRecentes1);
    separator->setSeparator(true);
    separator->setObjectName("MRUSeparator");
    ArquivosRecentes1->insertAction(LimparLista1, separator);
}

void Tform_principal::act_removeExecute() {
    MRULista.clear();
    buildRecentMenu();
}

void Tform_principal::act_salvarExecute() {
    const QString destination =
        dialogs().saveFile(this, texto(45), texto(42) + "|" + texto(43), "mp3");
    if (destination.isEmpty()) return;
    const std::string remembered = session.fileName();
    session.withFileReleased(
        [&] { copiar_arquivo(fileio::longForm(remembered), destination.toStdString()); });
}

// The whole file under a new name; never onto itself (see fileio::copyFile).
void Tform_principal::copiar_arquivo(const std::string& origem, const std::string& destino) {
    fileio::copyFile(origem, destino);
}

void Tform_principal::lista_mp3DblClick() {
    const int row = form_listamp3->selectedRow();
    session.load([this, row] {
        if (row < 0 || static_cast<size_t>(row) >= playQueue.size()) return;
        if (!settleUnsavedLyrics()) {
            // Called off: the highlight goes back to the track that plays on.
            if (session.hasTrack()) form_listamp3->selectRow(playQueue.faixa_atual());
            return;
        }
        playQueue.setFaixaAtual(row);
        carregar_faixa(playQueue.path(static_cast<size_t>(row)));
    });
}

// --- playlists ----------------------------------------------------------------------

void Tform_principal::CriarListaMP31Click() {
    if (edicao_embutida) {
        dialogs().message(this, q(i18n::quebrar_linhas(traducoes[76])).trimmed(), false);
        return;
    }
    form_lista_criada = std::make_unique<Tform_lista_criada>(
        traducoes, cursor_seta, cursor_mao,
        [this](QObject* sender, const std::function<void()>& handler) {
            guarded(sender, handler);
        });
    const bool play =
        form_lista_criada->exec() == Tform_lista_criada::Ok && !form_lista_criada->rows().empty();
    const std::vector<std::string> rows = form_lista_criada->rows();
    form_lista_criada.reset(); // the builder's list is not kept between openings
    if (play) reproduzir_lista(rows);
}

void Tform_principal::reproduzir_lista(const std::vector<std::string>& rows) {
    session.load([this, rows] {
        if (!settleUnsavedLyrics()) return;
        // The rows as they are: times from the builder, no file read again.
        std::vector<std::string> paths, times;
        for (const std::string& row : rows) {
            const auto entry = playlist::builderRow(row);
            paths.push_back(entry.path);
            times.push_back(entry.time);
        }
        startQueue(std::move(paths), &times);
    });
}

void Tform_principal::CarregarListaMP31Click() {
    if (edicao_embutida) {
        dialogs().message(this, q(i18n::quebrar_linhas(traducoes[76])).trimmed(), false);
        return;
    }
    const QStringList chosen = dialogs().openFiles(this, texto(68), texto(67), false);
    if (!chosen.isEmpty()) carregar_lista(chosen.first().toStdString());
}
