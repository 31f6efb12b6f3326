#include "platform/singleinstance.h"

#include "platform/paths.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kAck = '\x06';
// A hand-over is a list of file names: a few megabytes hold thousands.
constexpr quint32 kMaxMessageBytes = 4u << 20;

QString defaultPath() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/'))
        return QString::fromLocal8Bit(runtime) + "/cantolux.socket";
    // A fixed name in the shared temporary folder could be taken first by
    // another user: the socket lives in our private folder there instead.
    const std::string folder = paths::pasta_temporaria();
    if (folder.empty()) return QString();
    return QString::fromStdString(folder) + "cantolux.socket";
}

// Only a socket of our own user is spoken to: in a shared folder another
// user could have put one there.
bool ownSocket(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
           st.st_uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_path(socketPath.isEmpty() ? defaultPath() : std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    if (m_server) m_server->close(); // removes the socket file
}

bool SingleInstance::handOver(const QStringList& files, int timeoutMs) {
    if (m_path.isEmpty() || !ownSocket(m_path)) return false;
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs)) return false;
    // Its length first, so the other side reads it once, whole.
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << files;
    if (static_cast<quint64>(message.size()) > kMaxMessageBytes) return false;
    QByteArray framed;
    QDataStream(&framed, QIODevice::WriteOnly) << static_cast<quint32>(message.size());
    socket.write(framed + message);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The running program answers once it has taken the files.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == kAck;
}

bool SingleInstance::listen() {
    if (m_server) return true;
    if (m_path.isEmpty()) return false;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered on the socket (handOver came first): it is stale.
    if (ownSocket(m_path)) QLocalServer::removeServer(m_path);
    if (!m_server->listen(m_path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->bytesAvailable() < 4) return;
                quint32 length = 0;
                QDataStream(client->peek(4)) >> length;
                if (length > kMaxMessageBytes) { // not a hand-over of ours
                    client->abort();
                    return;
                }
                if (client->bytesAvailable() < 4 + static_cast<qint64>(length)) return;
                client->read(4);
                QDataStream in(client->read(length));
                QStringList files;
                in >> files;
                if (in.status() != QDataStream::Ok) {
                    client->abort();
                    return;
                }
                client->putChar(kAck);
                client->flush();
                // Taken after this handler returns: what the files lead to
                // may ask a question, and the connection can close and be
                // freed while it waits.
                QMetaObject::invokeMethod(
                    this, [this, files] { emit filesReceived(files); }, Qt::QueuedConnection);
            });
        }
    });
    return true;
}
