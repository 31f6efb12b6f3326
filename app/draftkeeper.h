// Unsaved lyrics kept on the disk a few seconds after a change, so a kill or
// a crash loses at most those seconds. The draft goes when the lyrics are
// saved or let go, and is offered when its track loads again.
#pragma once

#include "app/playbacksession.h"
#include "i18n/traducoes.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <string>

class Tform_editor;
class QWidget;

class DraftKeeper : public QObject {
    Q_OBJECT
  public:
    // `texts` are the window's, which change with its language.
    DraftKeeper(const PlaybackSession& session, QWidget* window, const i18n::Translations& texts);

    // No editor (the fixed-language edition): nothing is kept.
    void setEditor(Tform_editor* editor);
    // The editor's text changed: kept a few seconds on (typing on and on is
    // kept too), or, once saved or let go, the draft goes.
    void editorChanged();
    // Written now, for the loaded track.
    void keep();
    // A draft of `track` from an earlier run: restored into the editor,
    // thrown away, or kept for the next time, as the user answers.
    void offer(const std::string& track);
    // The session ends: what is unsaved is kept and stays for the next run.
    void keepForLogout();

  private:
    const PlaybackSession& m_session;
    QWidget* m_window;
    const i18n::Translations& m_texts;
    QPointer<Tform_editor> m_editor;
    QTimer m_timer;
    bool m_onDisk = false;
    bool m_endingForLogout = false;
};
