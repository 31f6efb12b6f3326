// The hand-over between two starts: files in one message with its length
// first, a cap on what is read, a private folder for the socket, and a
// listen that fails told as such.
#include "platform/paths.h"
#include "platform/singleinstance.h"
#include "program.h"

#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs a blocking hand-over on a thread of its own while this thread answers.
bool handOverWhileAnswering(SingleInstance& from, const QStringList& files) {
    bool taken = false;
    bool finished = false;
    std::thread t([&] {
        taken = from.handOver(files, 5000);
        finished = true;
    });
    waitFor([&] { return finished; }, 10000);
    t.join();
    return taken;
}

} // namespace

TEST(SingleInstance, FilesArriveWholeAndOversizedMessagesAreRefused) {
    testutil::TempDir dir;
    const QString path = QString::fromStdString(dir.file("test.socket"));
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    std::vector<QStringList> received;
    QObject::connect(&running, &SingleInstance::filesReceived,
                     [&](const QStringList& files) { received.push_back(files); });

    QStringList many;
    for (int i = 0; i < 20000; ++i)
        many << QString("/music/folder %1/Artist; Other - Song %1.mp3").arg(i);
    SingleInstance later(path);
    EXPECT_TRUE(handOverWhileAnswering(later, {"/a.mp3", "/b c.mp3"}));
    EXPECT_TRUE(handOverWhileAnswering(later, many));
    EXPECT_TRUE(waitFor([&] { return received.size() == 2; }, 3000));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], (QStringList{"/a.mp3", "/b c.mp3"}));
    EXPECT_EQ(received[1], many);

    // A message that says it is bigger than any hand-over is cut off, and
    // the running program goes on answering.
    QLocalSocket rogue;
    rogue.connectToServer(path);
    ASSERT_TRUE(rogue.waitForConnected(2000));
    rogue.write(QByteArray("\xFF\xFF\xFF\xF0", 4) + QByteArray(1000, 'x'));
    rogue.flush();
    EXPECT_TRUE(waitFor([&] { return rogue.state() == QLocalSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(received.size(), 2u);
    EXPECT_TRUE(handOverWhileAnswering(later, {"/c.mp3"}));
    EXPECT_TRUE(waitFor([&] { return received.size() == 3; }, 3000));

    // Too many names to hand over: refused before anything is sent.
    QStringList huge;
    for (int i = 0; i < 40000; ++i)
        huge << QString(100, QChar('n'));
    EXPECT_FALSE(later.handOver(huge, 2000));
}

// The running program may ask a question about the files it was handed
// (unsaved lyrics), and a question runs the event loop while the other start
// has already gone: the connection it came on must not be freed under the
// one who reads it.
TEST(SingleInstance, AQuestionAskedAboutHandedFilesOutlivesTheConnection) {
    testutil::TempDir dir;
    const QString path = QString::fromStdString(dir.file("test.socket"));
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    std::vector<QStringList> received;
    QObject::connect(&running, &SingleInstance::filesReceived, [&](const QStringList& files) {
        QEventLoop question;
        QTimer::singleShot(400, &question, &QEventLoop::quit);
        question.exec();
        received.push_back(files);
    });
    SingleInstance later(path);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(handOverWhileAnswering(later, {QString("/%1.mp3").arg(i)}));
        EXPECT_TRUE(waitFor([&] { return received.size() == size_t(i + 1); }, 3000));
    }
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2], QStringList{"/2.mp3"});
}

// The socket is our user's alone, and a connection from another user (who
// could reach it if its folder or mode let him) is refused unheard: a file
// name from a stranger is never opened.
TEST(SingleInstance, AnotherUsersHandOverIsRefused) {
    testutil::TempDir dir;
    const QString path = QString::fromStdString(dir.file("test.socket"));
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    if (::getuid() != 0) GTEST_SKIP() << "only root can connect as another user";

    std::vector<QStringList> received;
    QObject::connect(&running, &SingleInstance::filesReceived,
                     [&](const QStringList& files) { received.push_back(files); });
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << QStringList{"/stranger.mp3"};
    QByteArray framed;
    QDataStream(&framed, QIODevice::WriteOnly) << static_cast<quint32>(message.size());
    framed += message;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // nobody: connects, speaks our protocol and waits for the answer.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        (void)!::send(fd, framed.constData(), size_t(framed.size()), MSG_NOSIGNAL);
        char answer = 0;
        ::_exit(::recv(fd, &answer, 1, 0) == 1 ? 1 : 0);
    }
    int status = -1;
    EXPECT_TRUE(waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 5000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the stranger was answered";
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(received.empty());

    // Our own user is still heard.
    SingleInstance later(path);
    EXPECT_TRUE(handOverWhileAnswering(later, {"/own.mp3"}));
    EXPECT_TRUE(waitFor([&] { return received.size() == 1; }, 3000));
}

TEST(SingleInstance, WithoutARuntimeFolderTheSocketIsInAPrivateFolder) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const SingleInstance instance;
    const std::string folder = paths::pasta_temporaria();
    qputenv("XDG_RUNTIME_DIR", saved);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(instance.socketPath().toStdString(), folder + "cantolux.socket");
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());

    // A socket that cannot be made says so.
    SingleInstance nowhere("/nonexistent-folder/cantolux.socket");
    EXPECT_FALSE(nowhere.listen());
}

// With no runtime folder and the shared temporary name taken by another
// user, a second start still finds the first: both use the same private
// folder, and starting again leaves no new folder behind.
TEST(SingleInstance, ATakenTemporaryFolderStillLeadsTheNextStartToTheFirst) {
    testutil::TempDir shared, cache;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmp = qgetenv("TMPDIR"),
                     cacheHome = qgetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QByteArray::fromStdString(shared.path()));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cache.path()));
    testutil::writeAll(shared.file("cantolux-" + std::to_string(::getuid())), "");

    SingleInstance running;
    ASSERT_TRUE(running.listen());
    std::vector<QStringList> received;
    QObject::connect(&running, &SingleInstance::filesReceived,
                     [&](const QStringList& files) { received.push_back(files); });
    SingleInstance later;
    EXPECT_EQ(later.socketPath(), running.socketPath());
    EXPECT_TRUE(handOverWhileAnswering(later, {"/next.mp3"}));
    EXPECT_TRUE(waitFor([&] { return received.size() == 1; }, 3000));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(running.socketPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(shared.path()))
        ++entries;
    EXPECT_EQ(entries, 1u); // only the name that was taken

    qputenv("XDG_RUNTIME_DIR", runtime);
    if (tmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
    if (cacheHome.isEmpty())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", cacheHome);
}
