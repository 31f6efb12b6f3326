// The online lyrics' commands of the main window: Find Lyrics (the editor's
// menu, Ctrl+Shift+F, and the main menu), Publish Lyrics (the editor's menu,
// for a timed sheet) and their settings. Nothing reaches the network until
// the user asks in one of their windows; the settings can turn it all off,
// and the commands then stay greyed out with a tooltip saying why.
#pragma once

#include "online/lrclib.h"

#include <QObject>
#include <QPointer>
#include <vector>

class Tform_principal;
class TAction;
class QAction;
class QMenu;
class FindLyricsWindow;
class PublishLyricsWindow;
class OnlineSettingsWindow;

class OnlineDesk : public QObject {
    Q_OBJECT
  public:
    explicit OnlineDesk(Tform_principal& window);
    void makeActions();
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
    Tform_principal& m_p;
    std::vector<QPointer<QAction>> m_items;
    bool m_disabled = false; // as the settings say; read again when they change
    QPointer<QObject> m_watched;
    bool m_timed = false, m_timedKnown = false;
};
