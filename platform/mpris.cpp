/*
 * Puts the player on the session bus: two adaptors, children of the service object, turn D-Bus
 * calls and property reads into calls on MprisControl. Reads are answered at once, while the
 * player interface's commands are queued to the service's event loop and followed by a refresh.
 * The service keeps the state and metadata it saw last, and a refresh sends the differences from
 * them as one PropertiesChanged signal. Registration has to succeed first: until then neither
 * refreshes nor jumps send anything.
 */
#include "platform/mpris.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// Qt exports the properties and slots under the interface named in Q_CLASSINFO, so their spelling
// is what bus clients see and cannot be changed freely.
class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ uriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)

  public:
    explicit RootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), m_s(service) {}
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return "Cantolux"; }
    QString desktopEntry() const { return m_s->desktopEntry(); }
    QStringList uriSchemes() const { return {"file"}; }
    QStringList mimeTypes() const { return {"audio/mpeg"}; }

  public slots:
    void Raise() { m_s->control().raise(); }
    void Quit() { m_s->control().quit(); }

  private:
    MprisService* m_s;
};

// Reads fetch a fresh State from the control, not the copy the service keeps for comparing, so a
// client may read a change before its signal arrives.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

  public:
    explicit PlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), m_s(service) {}
    QString playbackStatus() const { return state().playbackStatus; }
    double rate() const { return state().rate; }
    void setRate(double r) {
        run([this, r] { m_s->control().setRate(r); });
    }
    double minimumRate() const { return MprisControl::kMinimumRate; }
    double maximumRate() const { return 1.0; }
    QVariantMap metadata() const {
        QVariantMap m;
        // An error in the control leaves the map empty, and the caller still gets a reply.
        m_s->guarded([&] { m = m_s->control().metadata(); });
        return m;
    }
    qlonglong position() const { return state().positionUs; }
    double volume() const { return state().volume; }
    void setVolume(double v) {
        run([this, v] { m_s->control().setVolume(v); });
    }
    bool canGoNext() const { return state().canGoNext; }
    bool canGoPrevious() const { return state().canGoPrevious; }
    bool canPlay() const { return state().canPlay; }
    bool canPause() const { return state().canPause; }
    bool canSeek() const { return state().canSeek; }
    bool canControl() const { return true; }

  public slots:
    void Next() {
        run([this] { m_s->control().next(); });
    }
    void Previous() {
        run([this] { m_s->control().previous(); });
    }
    void Pause() {
        run([this] { m_s->control().pause(); });
    }
    void PlayPause() {
        run([this] { m_s->control().playPause(); });
    }
    void Stop() {
        run([this] { m_s->control().stop(); });
    }
    void Play() {
        run([this] { m_s->control().play(); });
    }
    void Seek(qlonglong offset) {
        run([this, offset] { m_s->control().seek(offset); });
    }
    void SetPosition(const QDBusObjectPath& track, qlonglong position) {
        // Captured by value: the command runs after this call has returned, when the referenced
        // path may be gone.
        run([this, track, position] { m_s->control().setPosition(track.path(), position); });
    }
    void OpenUri(const QString& uri) {
        run([this, uri] { m_s->control().openUri(uri); });
    }

  signals:
    // Declared so that the exported interface lists it; the service sends the signal itself, as a
    // plain message.
    void Seeked(qlonglong position);

  private:
    MprisControl::State state() const {
        MprisControl::State s;
        // If the control throws, the defaults are the answer: Stopped, nothing possible, volume
        // and rate 1.0.
        m_s->guarded([&] { s = m_s->control().state(); });
        return s;
    }
    // The command runs once the call is answered, so a message box it may
    // show never keeps the caller waiting; then the bus hears what changed.
    void run(std::function<void()> command) {
        // With the service as context object the command runs in its thread, and Qt drops a
        // command still queued when the service is destroyed.
        QMetaObject::invokeMethod(
            m_s,
            [this, command = std::move(command)] {
                m_s->guarded(command);
                // Reached even when the command failed, since it may have changed something before
                // its error.
                m_s->refresh();
            },
            Qt::QueuedConnection);
    }
    MprisService* m_s;
};

} // namespace

MprisService::MprisService(MprisControl& control, const QString& desktopEntry, QObject* parent)
    : QObject(parent), m_control(control), m_desktopEntry(desktopEntry) {
    // The pointers need no keeping: as children the adaptors are deleted with the service, and
    // ExportAdaptors finds them among its children.
    new RootAdaptor(this);
    new PlayerAdaptor(this);
}

MprisService::~MprisService() {
    if (!m_registered) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kPath);
    // The name that was really obtained, with or without the instance suffix.
    bus.unregisterService(m_busName);
}

bool sessionBusKnown() {
    // An address that is set counts without being tried. After keepFromStartingABus has set
    // "disabled:" this is true as well, and registering then stops at the isConnected test.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return false;
    struct stat st {};
    // A plain file or a socket of another user at that path counts as no bus.
    return ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
           st.st_uid == ::getuid();
}

void keepFromStartingABus() {
    // The "disabled:" address fails every connection, as no bus would.
    if (!sessionBusKnown()) qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

bool MprisService::registerOnSessionBus() {
    // Comes before sessionBus(), whose first use already tries to connect.
    if (!sessionBusKnown()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The object goes up before the name, so a client that sees the name appear finds something
    // answering there.
    if (!bus.registerObject(kPath, this, QDBusConnection::ExportAdaptors)) return false;
    m_busName = "org.mpris.MediaPlayer2.cantolux";
    if (!bus.registerService(m_busName)) {
        // Another player of ours holds the name: the instance form.
        m_busName += QString(".instance%1").arg(QCoreApplication::applicationPid());
        // For process 4321 the name tried now ends in "cantolux.instance4321". If that fails too,
        // the object is taken down again, so nothing stays half registered.
        if (!bus.registerService(m_busName)) {
            bus.unregisterObject(kPath);
            return false;
        }
    }
    m_registered = true;
    // The starting point for later comparisons. State and metadata are guarded apart, so an error
    // in one does not lose the other, and neither undoes the registration.
    guarded([&] { m_state = m_control.state(); });
    guarded([&] { m_metadata = m_control.metadata(); });
    return true;
}

bool MprisService::guarded(const std::function<void()>& f) const {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        if (m_onError) m_onError(e);
    } catch (...) {
        // What was thrown is no std::exception and has no text to pass on, so the handler gets a
        // general error in its place.
        if (m_onError) m_onError(std::runtime_error("unknown error"));
    }
    return false;
}

void MprisService::refresh() {
    if (!m_registered) return;
    // Both are fetched into copies within one guarded call: if either throws, nothing is sent and
    // the stored values stay, so the next refresh still finds the change.
    MprisControl::State now = m_state;
    QVariantMap metadata = m_metadata;
    if (!guarded([&] {
            now = m_control.state();
            metadata = m_control.metadata();
        }))
        return;
    // Holds just what differs: a pause that alters nothing else yields PlaybackStatus alone. The
    // position is left out, as it moves all the time while playing; clients read it, and Seeked
    // reports jumps.
    QVariantMap changed;
    if (now.playbackStatus != m_state.playbackStatus)
        changed["PlaybackStatus"] = now.playbackStatus;
    if (now.canGoNext != m_state.canGoNext) changed["CanGoNext"] = now.canGoNext;
    if (now.canGoPrevious != m_state.canGoPrevious) changed["CanGoPrevious"] = now.canGoPrevious;
    if (now.canPlay != m_state.canPlay) changed["CanPlay"] = now.canPlay;
    if (now.canPause != m_state.canPause) changed["CanPause"] = now.canPause;
    if (now.canSeek != m_state.canSeek) changed["CanSeek"] = now.canSeek;
    if (now.volume != m_state.volume) changed["Volume"] = now.volume;
    if (now.rate != m_state.rate) changed["Rate"] = now.rate;
    // Stored before the test for an empty change, so lastState() has the new position even when
    // nothing is announced.
    m_state = now;
    if (metadata != m_metadata) {
        m_metadata = metadata;
        // The map goes out whole, even if a single entry differs.
        changed["Metadata"] = metadata;
    }
    if (changed.isEmpty()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    // The arguments are the interface, the new values, and the names of properties that changed
    // without a value given; the last is empty because each change carries its value.
    signal << QString(kPlayerInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

// Leaves the stored state alone, so other changes made by the jump still need a refresh to be
// announced.
void MprisService::seeked(qlonglong positionUs) {
    if (!m_registered) return;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kPlayerInterface, "Seeked");
    signal << positionUs;
    QDBusConnection::sessionBus().send(signal);
}

#include "mpris.moc"
