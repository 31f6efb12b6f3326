// The main window's satellites: docking, showing and hiding them, the tray,
// minimising and the help file.
#include "app/frm_mp3player.h"

#include "lyricsui/frm_editor.h"
#include "lyricsui/frm_lyricsview.h"
#include "platform/dialogs.h"
#include "platform/fileio.h"
#include "platform/paths.h"
#include "playlist/frm_listamp3.h"
#include "ui/frm_tag.h"

#include "platform/settings.h"
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace {
// The player's own size and the gap to a docked window.
constexpr int kPlayerWidth = 373, kPlayerHeight = 209, kGap = 3;
} // namespace

// Where a satellite docks to the player standing at `principal`.
QPoint Tform_principal::dockedPosition(const QWidget* satelite, QPoint principal) const {
    return dockedPlace(satelite, principal, form_listamp3 && form_listamp3->isVisible(),
                       form_tag && form_tag->isVisible());
}

// The list and the tag stack under the player, the editor stands to its
// right. Where the screen has no room for them there, they go to the other
// side (above, to the left), so the window manager never has to push one
// back over the player.
// Where a satellite docks with the list and the tag shown or not, as they
// are about to be.
QPoint Tform_principal::dockedPlace(const QWidget* satelite, QPoint principal, bool listShown,
                                    bool tagShown) const {
    const QScreen* s = QGuiApplication::screenAt(principal + QPoint(kPlayerWidth / 2, 0));
    if (!s) s = screen();
    const QRect area = s ? s->availableGeometry() : QRect();
    const QPoint place = sidePlace(satelite, principal, listShown, tagShown, area);
    if (area.isNull()) return place;
    // Whatever the side, the whole window stays on the player's screen: one
    // beside the player near the bottom moves up, so its buttons stay in reach.
    const int right = std::max(area.left(), area.right() + 1 - satelite->width());
    const int bottom = std::max(area.top(), area.bottom() + 1 - satelite->height());
    return {std::clamp(place.x(), area.left(), right), std::clamp(place.y(), area.top(), bottom)};
}

QPoint Tform_principal::sidePlace(const QWidget* satelite, QPoint principal, bool listShown,
                                  bool tagShown, const QRect& area) const {
    const int L = principal.x(), T = principal.y();
    if (satelite == m_lyricsView) {
        // The sing-along view stands to the player's left (the editor takes
        // its right), or right of the editor where the screen has no room.
        const int width = satelite->width();
        if (area.isNull() || L - 2 - width >= area.left()) return {L - 2 - width, T};
        const int editor = form_editor && form_editor->isVisible() ? form_editor->width() + 2 : 0;
        if (L + kPlayerWidth + 2 + editor + width <= area.right() + 1)
            return {L + kPlayerWidth + 2 + editor, T};
        // No room on either side: under the player and whatever docks there.
        const int under =
            (form_listamp3 && form_listamp3->isVisible() ? form_listamp3->height() + kGap : 0) +
            (form_tag && form_tag->isVisible() ? form_tag->height() + kGap : 0);
        return {L, T + kPlayerHeight + kGap + under};
    }
    if (satelite == form_editor) {
        const int width = satelite->width();
        const bool fitsRight = area.isNull() || L + kPlayerWidth + 2 + width <= area.right() + 1;
        const bool fitsLeft = !area.isNull() && L - 2 - width >= area.left();
        if (!fitsRight && fitsLeft) return {L - 2 - width, T};
        return {L + kPlayerWidth + 2, T};
    }
    const int listHeight = form_listamp3 ? form_listamp3->height() : 0;
    const int tagHeight = form_tag ? form_tag->height() : 0;
    const int stack = (listShown ? listHeight + kGap : 0) + (tagShown ? tagHeight + kGap : 0);
    const bool fitsBelow = area.isNull() || T + kPlayerHeight + stack <= area.bottom() + 1;
    const bool fitsAbove = !area.isNull() && T - stack >= area.top();
    const bool listToo = satelite == form_tag && listShown;
    if (!fitsBelow && fitsAbove) {
        // Above, the list next to the player and the tag over it.
        const int height = satelite == form_tag ? tagHeight : listHeight;
        return {L, T - kGap - height - (listToo ? listHeight + kGap : 0)};
    }
    return {L, T + kPlayerHeight + kGap + (listToo ? listHeight + kGap : 0)};
}

QList<QWidget*> Tform_principal::visibleSatellites() const {
    QList<QWidget*> shown;
    for (QWidget* w : {static_cast<QWidget*>(form_listamp3), static_cast<QWidget*>(form_tag),
                       static_cast<QWidget*>(form_editor), static_cast<QWidget*>(m_lyricsView)})
        if (w && w->isVisible()) shown.append(w);
    return shown;
}

void Tform_principal::encaixar_janelas() {
    for (QWidget* w : visibleSatellites())
        w->move(dockedPosition(w, pos()));
}

// Moves the docked satellites along after the player moved from `antes`.
void Tform_principal::moveSatellitesAlong(QPoint antes) {
    // A satellite where it docks to the player's old place is docked: it
    // goes along, however the player moved (the window manager's move, our
    // own, a remembered place). One the user put elsewhere stays there.
    for (QWidget* w : visibleSatellites())
        if (w->pos() == dockedPosition(w, antes)) w->move(dockedPosition(w, pos()));
}

void Tform_principal::ListadeMsicas1Click() {
    const bool tagShown = form_tag->isVisible();
    if (ListadeMsicas1->isChecked()) {
        ListadeMsicas1->setChecked(false);
        form_listamp3->close();
        if (tagShown) form_tag->move(dockedPlace(form_tag, pos(), false, true));
    } else {
        form_listamp3->move(dockedPlace(form_listamp3, pos(), true, tagShown));
        if (tagShown) form_tag->move(dockedPlace(form_tag, pos(), true, true));
        ListadeMsicas1->setChecked(true);
        form_listamp3->show();
    }
}

void Tform_principal::ID3TagInformao1Click() {
    if (ID3TagInformao1->isChecked()) {
        ID3TagInformao1->setChecked(false);
        form_tag->close();
    } else {
        const bool listShown = form_listamp3->isVisible();
        if (listShown) form_listamp3->move(dockedPlace(form_listamp3, pos(), true, true));
        form_tag->move(dockedPlace(form_tag, pos(), listShown, true));
        ID3TagInformao1->setChecked(true);
        form_tag->show();
    }
}

void Tform_principal::act_editarletraExecute() {
    if (edicao_embutida) {
        dialogs().message(
            this, QString::fromStdString(i18n::quebrar_linhas(traducoes[76])).trimmed(), false);
        return;
    }
    if (EditarLetradeMsica1->isChecked()) {
        form_editor->close();
        EditarLetradeMsica1->setChecked(false);
    } else {
        form_editor->move(dockedPosition(form_editor, pos()));
        form_editor->show();
        EditarLetradeMsica1->setChecked(true);
    }
}

void Tform_principal::act_lyricsViewExecute() {
    if (m_lyricsView && m_lyricsView->isVisible()) {
        m_lyricsView->close();
        LyricsView1->setChecked(false);
        return;
    }
    // Docked beside the player the first time, unless the user placed it
    // in an earlier run; after that where the user left it (and with the
    // player when it was left docked).
    const bool placed = !UserSettings().lyricsViewGeometry().isEmpty();
    const bool fresh = !m_lyricsView;
    if (!m_lyricsView) {
        m_lyricsView = new LyricsView(this);
        m_lyricsView->setWindowIcon(windowIcon());
        m_lyricDisplay->setView(m_lyricsView);
        connect(m_lyricsView, &LyricsView::lineClicked, this, [this](qint64 ms) {
            guarded(m_lyricsView, [this, ms] {
                if (session.hasTrack()) playFrom(ms);
            });
        });
    }
    m_lyricsView->setTimeline(m_lyricDisplay->timeline(), session.position());
    if (fresh && !placed) m_lyricsView->move(dockedPosition(m_lyricsView, pos()));
    m_lyricsView->show();
    m_lyricsView->raise();
    m_lyricsView->activateWindow();
    LyricsView1->setChecked(true);
}

void Tform_principal::buton_minimizeClick() {
    // The satellites follow the main window (changeEvent).
    showMinimized();
}

void Tform_principal::changeEvent(QEvent* e) {
    TSkinnedWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    titulo_pista->setSuspended(isMinimized());
    adjustTickRate();
    if (isMinimized() && m_comingBackFromTray.isValid() && m_comingBackFromTray.elapsed() < 3000) {
        m_comingBackFromTray.invalidate();
        QTimer::singleShot(0, this, [this] {
            showNormal();
            raise();
            activateWindow();
        });
    }
    if (isMinimized()) {
        m_hiddenWhileMinimized.clear();
        for (QWidget* w : {static_cast<QWidget*>(form_listamp3), static_cast<QWidget*>(form_tag),
                           static_cast<QWidget*>(form_editor), static_cast<QWidget*>(m_lyricsView)})
            if (w && w->isVisible()) {
                m_hiddenWhileMinimized.append(w);
                w->hide();
            }
    } else {
        // A satellite the window manager had iconified with the player keeps
        // that state while hidden: shown so, it would be mapped iconic, and
        // the window manager would iconify the player along with it again.
        for (QWidget* w : std::exchange(m_hiddenWhileMinimized, {}))
            if (w) {
                w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
                w->show();
            }
    }
}

void Tform_principal::popMinimizar1Click() {
    if (!oculto_bandeja) {
        // Only the tray icon remains: the windows leave the screen and the taskbar.
        m_hiddenToTray.clear();
        for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(form_listamp3),
                           static_cast<QWidget*>(form_tag), static_cast<QWidget*>(form_editor),
                           static_cast<QWidget*>(m_lyricsView)})
            if (w && w->isVisible()) {
                m_hiddenToTray.append(w);
                w->hide();
            }
        popMinimizar1->setText(texto(48));
        oculto_bandeja = true;
    } else {
        // A player once minimised with its button may be mapped iconic again
        // (the window system kept the hint of that minimising): for a moment
        // after this, a minimising is taken back (changeEvent).
        m_comingBackFromTray.start();
        for (QWidget* w : m_hiddenToTray) {
            w->showNormal();
            w->show();
        }
        m_hiddenToTray.clear();
        popMinimizar1->setText(texto(47));
        oculto_bandeja = false;
    }
    adjustTickRate();
}

void Tform_principal::act_ajudaExecute() {
    // A help file beside the program is handed over as it is; without one,
    // our own HTML help, which any desktop can show.
    const std::string chm = paths::programFolder() + "ajuda_cantolux.chm";
    const std::string translated = paths::dataFolder() + "help/" + m_helpLanguage + "/index.html";
    const std::string html = !m_helpLanguage.empty() && fileio::isRegularFile(translated)
                                 ? translated
                                 : paths::dataFolder() + "help/index.html";
    const bool ours = !fileio::exists(chm) && fileio::isRegularFile(html);
    // Our help needs a web browser; without one the user learns where it is.
    if (!executar_arquivo(ours ? html : chm, "") && ours)
        dialogs().message(this,
                          QString::fromStdString(i18n::withFileName(
                              i18n::extraText(traducoes, i18n::Extra::HelpWithoutBrowser), html)),
                          false);
}

// False when the desktop could not open it.
bool Tform_principal::executar_arquivo(const std::string& path, const std::string&) {
    // A missing file gives no message: the caller decides what to say.
    return dialogs().openExternally(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// --- where the windows were -------------------------------------------------------

// The main window's place and which satellites were open, kept in the
// user's settings between runs.
void Tform_principal::rememberWindows() {
    UserSettings().setWindows({pos(), form_listamp3 && form_listamp3->isVisible(),
                               form_tag && form_tag->isVisible(),
                               form_editor && form_editor->isVisible()});
}

void Tform_principal::restorePosition() {
    if (const auto at = UserSettings().windows().position) move(*at); // kept on screen
}

void Tform_principal::restoreWindows() {
    const UserSettings::Windows kept = UserSettings().windows();
    if (kept.list && !ListadeMsicas1->isChecked()) ListadeMsicas1Click();
    if (kept.tag && !ID3TagInformao1->isChecked()) ID3TagInformao1Click();
    // The fixed-language edition has no editor.
    if (kept.editor && !edicao_embutida && !form_editor->isVisible()) act_editarletraExecute();
    encaixar_janelas();
}
