// The online lyrics' commands of the main window: Find Lyrics (the editor's
// menu, Ctrl+Shift+F, and the main menu), Publish Lyrics (the editor's menu,
// for a timed sheet) and their settings. Nothing reaches the network until
// the user asks in one of their windows; the settings can turn it all off,
// and the commands then stay greyed out with a tooltip saying why.
#pragma once

#include "app/playbacksession.h"
#include "i18n/traducoes.h"
#include "online/lrclib.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class TAction;
class QAction;
class QMenu;
class QWidget;
class Tform_editor;
class FindLyricsWindow;
class PublishLyricsWindow;
class OnlineSettingsWindow;

class OnlineDesk : public QObject {
    Q_OBJECT
  public:
    // Makes a command where the window's enabling rules run it.
    using ActionMaker =
        std::function<TAction*(const QString& name, const QKeySequence& key,
                               std::function<void()> execute, std::function<bool()> update)>;
    // `window` is the parent of the desk's windows; `texts` are the main
    // window's, which change with its language; `updateActions` runs every
    // enabling rule.
    OnlineDesk(const PlaybackSession& session, const i18n::Translations& texts, QWidget* window,
               std::function<void()> updateActions);
    void makeActions(const ActionMaker& makeAction);
    // The editor whose sheet is found and published.
    void attachEditor(Tform_editor* editor);
    // A menu item of one of the commands: it tells why when they are off.
    void explainWhenOff(QAction* item, QMenu* menu);

    TAction *act_findLyrics, *act_publishLyrics, *act_onlineSettings;
    QPointer<FindLyricsWindow> findWindow;
    QPointer<PublishLyricsWindow> publishWindow;
    QPointer<OnlineSettingsWindow> settingsWindow;

    void act_findLyricsExecute();
    void act_publishLyricsExecute();
    void act_onlineSettingsExecute();

  private:
    bool online() const;
    // Whether the editor's sheet has a timed line.
    bool timedSheet();
    // What the loaded track is, for the server: its tags or its name, and
    // the exact length the player measured.
    online::TrackQuery loadedTrack() const;
    void showWhyOff(bool off);
    const PlaybackSession& m_session;
    const i18n::Translations& m_texts;
    QWidget* m_window;
    std::function<void()> m_updateActions;
    QPointer<Tform_editor> m_editor;
    std::vector<QPointer<QAction>> m_items;
    bool m_disabled = false; // as the settings say; read again when they change
    QPointer<QObject> m_watched;
    bool m_timed = false, m_timedKnown = false;
};
