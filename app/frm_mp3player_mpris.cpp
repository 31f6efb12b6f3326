// The main window on the desktop's bus: media keys and now-playing.
#include "app/frm_mp3player.h"

#include "app/playermpriscontrol.h"

// Each command runs as its button runs it; the control asks the session's
// rules first.
PlayerMprisControl& Tform_principal::desktopControl() {
    if (m_mprisControl) return *m_mprisControl;
    auto run = [this](TAction* action) {
        return [this, action] { guarded(action, [action] { action->Execute(); }); };
    };
    PlayerCommands commands;
    commands.play = run(act_play);
    commands.pause = run(act_pause);
    commands.stop = run(act_stop);
    commands.next = run(act_next);
    commands.back = run(act_back);
    commands.playFrom = [this](int64_t ms) { guarded(tempo_limite, [&] { playFrom(ms); }); };
    commands.receiveFromOutside = [this](const QStringList& names) { receiveFromOutside(names); };
    commands.quit = [this] { quitFromDesktop(); };
    commands.setVolume = [this](int percent) { applyVolume(percent); };
    commands.setSpeed = [this](int percent) {
        guarded(this, [this, percent] { desk->applySpeed(percent); });
    };
    m_mprisControl =
        std::make_unique<PlayerMprisControl>(session, m_nowPlaying, std::move(commands));
    return *m_mprisControl;
}

// Media keys and now-playing on the session bus, where there is one.
void Tform_principal::publishOnDesktop() {
    m_mpris = std::make_unique<MprisService>(desktopControl(), "example.cantolux.Cantolux");
    m_mpris->setErrorHandler([this](const std::exception& e) {
        bool cancel = false;
        AplicationException(m_mpris.get(), &e, cancel);
    });
    if (!m_mpris->registerOnSessionBus()) {
        m_mpris.reset(); // no session bus: the program runs as ever
        return;
    }
    // What the session tells reaches the bus: its state, the position at
    // every tick, a new track, a jump, a new speed; and a command whose
    // enabling changed.
    connect(&session, &PlaybackSession::stateChanged, m_mpris.get(),
            [this] { m_mpris->refresh(); });
    connect(&session, &PlaybackSession::positionChanged, m_mpris.get(),
            [this] { m_mpris->refresh(); });
    connect(&session, &PlaybackSession::trackLoaded, m_mpris.get(), [this] { m_mpris->refresh(); });
    connect(&session, &PlaybackSession::speedChanged, m_mpris.get(),
            [this] { m_mpris->refresh(); });
    connect(&session, &PlaybackSession::seeked, m_mpris.get(),
            [this](qint64 ms) { m_mpris->seeked(ms * 1000); });
    for (TAction* a : {act_play, act_pause, act_stop, act_next, act_back})
        connect(a, &QAction::changed, m_mpris.get(), [this] { m_mpris->refresh(); });
}
