/*
 * Joins the lyric editor and the loaded track to three windows: finding lyrics, publishing them
 * and the online settings. makeActions() reads whether online use is off and ties each window to
 * an action; the conditions it passes along decide when finding and publishing are offered. Found
 * lyrics go into the editor through a callback, and publishing takes the editor's sheet with what
 * is known of the track. The off switch is kept in m_disabled and read again once the settings
 * window is gone.
 */
#include "app/onlinedesk.h"

#include "lyricsui/frm_editor.h"
#include "online/foundlyrics.h"
#include "online/frm_findlyrics.h"
#include "online/frm_onlinesettings.h"
#include "online/frm_publishlyrics.h"
#include "online/trackidentity.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "ui/taction.h"

#include <QMenu>

// The window is the parent and so deletes the desk with itself. updateActions is called after the
// settings window goes, when the actions' conditions may have changed.
OnlineDesk::OnlineDesk(const PlaybackSession& session, const i18n::Translations& texts,
                       QWidget* window, std::function<void()> updateActions)
    : QObject(window), m_session(session), m_texts(texts), m_window(window),
      m_updateActions(std::move(updateActions)) {
    setObjectName("online_desk");
}

void OnlineDesk::attachEditor(Tform_editor* editor) {
    m_editor = editor;
}

bool OnlineDesk::online() const {
    return !m_disabled;
}

bool OnlineDesk::timedSheet() {
    // Asked at every idle: the sheet is looked at when it changes, not then.
    if (!m_watched && m_editor) {
        m_watched = m_editor;
        // Connected before the first look at the sheet, so no later change is missed. The signal
        // only drops the known answer; the sheet is read at the next question, however many
        // changes came between.
        connect(m_editor, &Tform_editor::sheetChanged, this, [this] { m_timedKnown = false; });
    }
    if (!m_timedKnown && m_editor) {
        m_timed = !m_editor->isEmpty() && online::isTimed(m_editor->timedSheet());
        m_timedKnown = true;
    }
    return m_timed;
}

void OnlineDesk::makeActions(const ActionMaker& makeAction) {
    m_disabled = UserSettings().onlineDisabled();
    auto editorReady = [this] { return m_editor && !m_editor->isReadOnly(); };
    act_findLyrics = makeAction(
        "act_findLyrics", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
        [this] { act_findLyricsExecute(); },
        [this, editorReady] {
            const bool on = online();
            // This condition also keeps the menu items' explanation in step with the switch, for
            // publishing as well as finding.
            showWhyOff(!on);
            return on && editorReady();
        });
    // Publishing only reads the sheet, so a read-only editor does not rule it out, but an untimed
    // or empty sheet does.
    act_publishLyrics = makeAction(
        "act_publishLyrics", {}, [this] { act_publishLyricsExecute(); },
        [this] { return online() && m_editor && timedSheet(); });
    // No condition is passed: the settings must not depend on online(), which can change only
    // through that window.
    act_onlineSettings = makeAction(
        "act_onlineSettings", {}, [this] { act_onlineSettingsExecute(); }, nullptr);
}

void OnlineDesk::explainWhenOff(QAction* item, QMenu* menu) {
    // Qt menus show no tooltips unless told to, and the reason for a disabled item is given in
    // one.
    menu->setToolTipsVisible(true);
    m_items.emplace_back(item);
}

void OnlineDesk::showWhyOff(bool off) {
    const QString why =
        off ? QString::fromStdString(i18n::extraText(m_texts, i18n::Extra::OnlineOff)) : QString();
    for (const QPointer<QAction>& item : m_items)
        if (item && item->toolTip() != (why.isEmpty() ? item->text() : why))
            item->setToolTip(why); // empty: the item's own text, which is not shown
}

online::TrackQuery OnlineDesk::loadedTrack() const {
    online::TrackQuery t;
    const std::string path = m_session.fileName();
    if (!m_session.hasTrack() || path.empty()) return t;
    try {
        t = online::readTrackOnDisk(path).query;
    } catch (const std::exception&) {
        t = online::queryOfFileName(path); // a damaged tag: the name still says something
    }
    // The session's length replaces the one read from disk when it is known; at 0 the query keeps
    // what it had.
    if (m_session.length() > 0) t.lengthMs = m_session.length();
    return t;
}

// An empty setting stands for the default server. It is read as each window is made, so a change
// reaches the next window, not one already open.
static std::string serverOf(const UserSettings& s) {
    const std::string server = s.onlineServer();
    return server.empty() ? online::kDefaultServer : server;
}

void OnlineDesk::act_findLyricsExecute() {
    if (findWindow && findWindow->isVisible()) {
        findWindow->raise();
        findWindow->activateWindow();
        return;
    }
    // Returns true only when the lyrics went into the editor. findWindow is read when the callback
    // runs, by which time it holds the window made below, so the question belongs to that window.
    auto use = [this](const lyrics::TimedSheet& sheet) {
        // Checked again here because the editor may have changed since the action opened the
        // window.
        if (!m_editor || m_editor->isReadOnly()) return false;
        // The editor's lyrics are replaced only when the user says so; Undo
        // brings them back, and nothing is saved until the user saves.
        if (!m_editor->isEmpty() && dialogs().ask(findWindow,
                                                  QString::fromStdString(i18n::extraText(
                                                      m_texts, i18n::Extra::ReplaceLyricsQuestion)),
                                                  false, false) != DialogLayer::Answer::Yes)
            return false;
        m_editor->replaceAllLines(sheet);
        return true;
    };
    findWindow =
        new FindLyricsWindow(m_texts, serverOf(UserSettings()), loadedTrack(), use, m_window);
    findWindow->setAttribute(Qt::WA_DeleteOnClose);
    findWindow->setWindowFlag(Qt::Window);
    findWindow->show();
}

void OnlineDesk::act_publishLyricsExecute() {
    // The window gets the publication as the sheet and track stand now, so an earlier one is
    // closed rather than raised with older lyrics.
    if (publishWindow) publishWindow->close();
    // Needs an editor, which the action's condition has checked.
    const online::Publication p = online::publicationOf(m_editor->timedSheet(), loadedTrack());
    publishWindow = new PublishLyricsWindow(m_texts, serverOf(UserSettings()), p, m_window);
    publishWindow->setAttribute(Qt::WA_DeleteOnClose);
    publishWindow->setWindowFlag(Qt::Window);
    publishWindow->show();
}

void OnlineDesk::act_onlineSettingsExecute() {
    if (settingsWindow && settingsWindow->isVisible()) {
        settingsWindow->raise();
        return;
    }
    settingsWindow = new OnlineSettingsWindow(m_texts, m_window);
    settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
    settingsWindow->setWindowFlag(Qt::Window);
    // Closing deletes the window, and that is the moment the switch is read again; until then
    // online() keeps its old answer.
    connect(settingsWindow, &QObject::destroyed, this, [this] {
        m_disabled = UserSettings().onlineDisabled();
        m_updateActions();
    });
    settingsWindow->show();
}
