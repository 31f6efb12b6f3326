#include "platform/singleinstance.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kAck = '\x06';

QString defaultPath() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/'))
        return QString::fromLocal8Bit(runtime) + "/cantolux.socket";
    return QDir::tempPath() + QString("/cantolux-%1.socket").arg(::getuid());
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
    if (!ownSocket(m_path)) return false;
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << files;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The running program answers once it has taken the files.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == kAck;
}

bool SingleInstance::listen() {
    if (m_server) return true;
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
                QDataStream in(client);
                in.startTransaction();
                QStringList files;
                in >> files;
                if (!in.commitTransaction()) return; // the rest is still on its way
                client->putChar(kAck);
                client->flush();
                emit filesReceived(files);
            });
        }
    });
    return true;
}
