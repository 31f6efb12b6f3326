// The desktop's media keys and now-playing widgets: the MPRIS 2 interfaces
// on the session bus, answered by whatever implements MprisControl (the main
// window's commands).
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

class MprisControl {
  public:
    virtual ~MprisControl() = default;
    struct State {
        QString playbackStatus = "Stopped"; // Playing, Paused or Stopped
        qlonglong positionUs = 0;
        bool canGoNext = false, canGoPrevious = false, canPlay = false, canPause = false,
             canSeek = false;
        double volume = 1.0;
        double rate = 1.0; // the playing speed, 1.0 being normal
    };
    virtual State state() = 0;
    // Changes only when the track or its lyrics change.
    virtual QVariantMap metadata() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void playPause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    virtual void seek(qlonglong offsetUs) = 0;
    virtual void setPosition(const QString& trackId, qlonglong positionUs) = 0;
    virtual void raise() = 0;
    virtual void quit() = 0;
    virtual void openUri(const QString& uri) = 0;
    virtual void setVolume(double volume) = 0; // 0.0 to 1.0
    virtual void setRate(double rate) = 0;     // kMinimumRate to 1.0
    static constexpr double kMinimumRate = 0.5;
};

// Whether the session has a bus: its address is set, or the user's runtime
// folder holds its socket.
bool sessionBusKnown();
// Asked for a session bus where there is none, the D-Bus library (through
// Qt's tray, theme or accessibility) starts a bus daemon of its own on the X
// display, which outlives the program. Called before the application is
// made, this makes such requests fail instead: MPRIS is then simply off.
void keepFromStartingABus();

class MprisService : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kPath = "/org/mpris/MediaPlayer2";
    MprisService(MprisControl& control, const QString& desktopEntry, QObject* parent = nullptr);
    ~MprisService() override;
    // False, silently, when there is no session bus.
    bool registerOnSessionBus();
    bool registered() const { return m_registered; }
    // Tells the bus what changed since the last call (PropertiesChanged).
    void refresh();
    // After a jump: the Seeked signal.
    void seeked(qlonglong positionUs);
    // Where an error of a command or of the state goes (the program's error
    // handler); nothing of it ever reaches the bus or the event loop.
    void setErrorHandler(std::function<void(const std::exception&)> handler) {
        m_onError = std::move(handler);
    }
    // Runs `f`, handing an error to the error handler; false when it failed.
    bool guarded(const std::function<void()>& f) const;

    MprisControl& control() { return m_control; }
    const QString& desktopEntry() const { return m_desktopEntry; }
    MprisControl::State lastState() const { return m_state; }

  private:
    std::function<void(const std::exception&)> m_onError;
    MprisControl& m_control;
    QString m_desktopEntry;
    QString m_busName;
    bool m_registered = false;
    MprisControl::State m_state;
    QVariantMap m_metadata;
};
