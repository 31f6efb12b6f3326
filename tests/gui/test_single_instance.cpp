// The hand-over between two starts: files in one message with its length
// first, a cap on what is read, a private folder for the socket, and a
// listen that fails told as such.
#include "platform/paths.h"
#include "platform/singleinstance.h"
#include "program.h"

#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>
#include <sys/stat.h>
#include <thread>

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
