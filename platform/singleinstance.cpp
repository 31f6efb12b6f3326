#include "platform/singleinstance.h"

#include "platform/fileio.h"
#include "platform/paths.h"

#include <QDataStream>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using fileio::Fd;

constexpr char kAck = '\x06';
// A hand-over is a list of file names: a few megabytes hold thousands.
constexpr quint32 kMaxMessageBytes = 4u << 20;
constexpr int kBacklog = 16;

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

// The socket's address; false when the path does not fit in one.
bool addressOf(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Waits until `fd` is ready for `events` or the deadline passed.
bool waitReady(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n < 0 && errno != EINTR) return false;
    }
}

} // namespace

// One later start talking to us: its message gathered until it is whole.
struct SingleInstance::Client {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray received;
};

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_path(socketPath.isEmpty() ? defaultPath() : std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    for (auto& [fd, client] : m_clients)
        ::close(fd);
    m_clients.clear();
    if (m_listening >= 0) {
        ::close(m_listening);
        ::unlink(QFile::encodeName(m_path).constData());
    }
}

bool SingleInstance::handOver(const QStringList& files, int timeoutMs) {
    if (m_path.isEmpty() || !ownSocket(m_path)) return false;
    sockaddr_un address{};
    if (!addressOf(m_path, address)) return false;
    // Its length first, so the other side reads it once, whole.
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << files;
    if (static_cast<quint64>(message.size()) > kMaxMessageBytes) return false;
    QByteArray framed;
    QDataStream(&framed, QIODevice::WriteOnly) << static_cast<quint32>(message.size());
    framed += message;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) return false;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) return false;
        int error = 0;
        socklen_t len = sizeof error;
        if (!waitReady(socket.get(), POLLOUT, deadline) ||
            ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &len) < 0 || error != 0)
            return false;
    }
    qsizetype sent = 0;
    while (sent < framed.size()) {
        const ssize_t n = ::send(socket.get(), framed.constData() + sent,
                                 size_t(framed.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!waitReady(socket.get(), POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    // The running program answers once it has taken the files.
    for (;;) {
        char answer = 0;
        const ssize_t n = ::recv(socket.get(), &answer, 1, 0);
        if (n == 1) return answer == kAck;
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno != EAGAIN || !waitReady(socket.get(), POLLIN, deadline)) return false;
    }
}

bool SingleInstance::listen() {
    if (m_listening >= 0) return true;
    sockaddr_un address{};
    if (m_path.isEmpty() || !addressOf(m_path, address)) return false;
    Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) return false;
    // Nobody answered on the socket (handOver came first): it is stale.
    const QByteArray name = QFile::encodeName(m_path);
    if (ownSocket(m_path)) ::unlink(name.constData());
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
        return false;
    // Only we may connect; peers are checked as well, since the mode is set
    // only once the socket exists.
    if (::chmod(name.constData(), S_IRUSR | S_IWUSR) < 0 || ::listen(socket.get(), kBacklog) < 0) {
        ::unlink(name.constData());
        return false;
    }
    m_listening = socket.release();
    auto* notifier = new QSocketNotifier(m_listening, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptLaterStarts);
    return true;
}

void SingleInstance::acceptLaterStarts() {
    for (;;) {
        const int fd = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return; // EAGAIN: all taken; anything else: tried again on the next one
        }
        ucred peer{};
        socklen_t len = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) < 0 || peer.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->fd = fd;
        client->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(client->notifier, &QSocketNotifier::activated, this, [this, fd] { readFrom(fd); });
        m_clients.emplace(fd, std::move(client));
    }
}

void SingleInstance::readFrom(int fd) {
    const auto found = m_clients.find(fd);
    if (found == m_clients.end()) return;
    Client& client = *found->second;
    char chunk[65536];
    bool closed = false;
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            client.received.append(chunk, n);
            if (client.received.size() > qsizetype(4 + kMaxMessageBytes)) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        closed = n == 0 || errno != EAGAIN;
        break;
    }
    const QByteArray& in = client.received;
    if (in.size() >= 4) {
        quint32 length = 0;
        QDataStream(in.left(4)) >> length;
        if (length > kMaxMessageBytes) return dropClient(fd); // not a hand-over of ours
        if (in.size() >= 4 + qsizetype(length)) {
            QDataStream message(in.mid(4, length));
            QStringList files;
            message >> files;
            if (message.status() == QDataStream::Ok) {
                (void)!::send(fd, &kAck, 1, MSG_NOSIGNAL);
                // Taken after this handler returns: what the files lead to
                // may ask a question, which runs the event loop.
                QMetaObject::invokeMethod(
                    this, [this, files] { emit filesReceived(files); }, Qt::QueuedConnection);
            }
            return dropClient(fd);
        }
    }
    if (closed) dropClient(fd);
}

void SingleInstance::dropClient(int fd) {
    const auto found = m_clients.find(fd);
    if (found == m_clients.end()) return;
    // The notifier may be the one whose signal is being handled.
    found->second->notifier->setEnabled(false);
    found->second->notifier->deleteLater();
    ::close(fd);
    m_clients.erase(found);
}
