// Nothing a desktop call, a hand-over or a track can do lets an exception
// reach Qt's event loop; MPRIS values out of range do no harm.
#include "app/playermpriscontrol.h"
#include "program.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

namespace {

bool g_qtCaught = false;
QtMessageHandler g_previous = nullptr;

void watchForCaughtExceptions(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
    if (message.contains("Qt has caught an exception")) g_qtCaught = true;
    if (g_previous) g_previous(type, context, message);
}

} // namespace

TEST_F(Program, NoExceptionReachesQt) {
    g_qtCaught = false;
    g_previous = qInstallMessageHandler(watchForCaughtExceptions);
    const std::string good = track("mono.mp3", "good.mp3");
    const std::string broken = dir.file("broken.mp3");
    testutil::writeAll(broken, std::string(5000, 'x')); // no MPEG audio in it
    start({QString::fromStdString(good), QString::fromStdString(broken)});
    Tform_principal& p = *w.principal;
    PlayerMprisControl& mpris = p.desktopControl();
    const QString brokenUri = QUrl::fromLocalFile(QString::fromStdString(broken)).toString();

    struct Trigger {
        const char* label;
        std::function<void()> act;
    } triggers[] = {
        {"OpenUri of a file that cannot be played", [&] { mpris.openUri(brokenUri); }},
        {"a hand-over of it", // as the single-instance socket delivers it
         [&] { p.guarded(&p, [&] { p.filesHandedOver({QString::fromStdString(broken)}); }); }},
        {"Seek while nothing can play", [&] { mpris.seek(5'000'000); }},
        {"SetPosition while nothing can play",
         [&] { mpris.setPosition("/example/cantolux/track/1", 0); }},
        {"a track that ends into a broken one",
         [&] {
             p.newQueue({good, broken});
             p.playbackSession().seek(std::max<int64_t>(0, p.playbackSession().length() - 300));
             p.act_play->Execute();
             waitFor([&] { return p.playbackSession().queue().faixa_atual() == 1; }, 4000);
         }},
    };
    for (const auto& t : triggers) {
        EXPECT_NO_THROW(t.act()) << t.label;
        pump(150);
        // What the desktop asks right after: the state and the metadata.
        EXPECT_NO_THROW(mpris.state()) << t.label;
        QVariantMap metadata;
        EXPECT_NO_THROW(metadata = mpris.metadata()) << t.label;
        EXPECT_FALSE(metadata.contains("mpris:length")) << t.label; // no device: no length
        EXPECT_FALSE(g_qtCaught) << t.label;
        EXPECT_TRUE(p.isVisible()) << t.label;
    }
    // Each file that could not be played was told.
    EXPECT_GE(dialogs.messages.size(), 3u);
    qInstallMessageHandler(g_previous);
}

TEST_F(Program, MprisValuesOutOfRangeDoNoHarm) {
    const std::string a = track("cbr.mp3", "a.mp3"), b = track("mono.mp3", "b.mp3");
    start({QString::fromStdString(a), QString::fromStdString(b)});
    Tform_principal& p = *w.principal;
    PlayerMprisControl& mpris = p.desktopControl();
    pump(300);
    // The url is absolute whatever the program was started with.
    EXPECT_TRUE(mpris.metadata()["xesam:url"].toString().startsWith("file:///"));
    const int volume = p.volume_som->percent();
    mpris.setVolume(std::nan(""));
    EXPECT_EQ(p.volume_som->percent(), volume);
    mpris.seek(std::numeric_limits<qlonglong>::min()); // back to the start, no wrap-around
    pump(100);
    EXPECT_EQ(p.playbackSession().queue().faixa_atual(), 0);
    EXPECT_LT(p.tocador()->Position(), 2000);
    mpris.seek(std::numeric_limits<qlonglong>::max()); // past the end: the next track
    pump(100);
    EXPECT_EQ(p.playbackSession().queue().faixa_atual(), 1);
    EXPECT_EQ(p.tocador()->FileName(), b);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Named pipes (anyone can leave "fifo.mp3" in a shared folder) are refused
// at once wherever the user opens a file: a track, a playlist, an LRC file.
// Opening one used to wait forever for a writer.
TEST_F(Program, NamedPipesAreRefusedWithoutWaiting) {
    const std::string good = track("mono.mp3", "good.mp3");
    start({QString::fromStdString(good)});
    Tform_principal& p = *w.principal;
    const std::string folder = dir.file("shared");
    std::filesystem::create_directories(folder);
    for (const char* name : {"fifo.mp3", "fifo.lmp", "fifo.lrc"})
        ASSERT_EQ(mkfifo((folder + "/" + name).c_str(), 0644), 0);
    struct Case {
        const char* label;
        std::function<void()> open;
    } cases[] = {
        {"a track",
         [&] {
             p.guarded(&p, [&] { p.DragDropDrop({QString::fromStdString(folder + "/fifo.mp3")}); });
         }},
        {"a playlist", [&] { p.guarded(&p, [&] { p.carregar_lista(folder + "/fifo.lmp"); }); }},
        {"an LRC file",
         [&] {
             dialogs.filesToOpen.push_back({QString::fromStdString(folder + "/fifo.lrc")});
             p.updateActions();
             p.guarded(&p, [&] { p.desk->act_importLrc->Execute(); });
         }},
    };
    // A sparse file of 4 GB where lyrics are expected: refused unread.
    const std::string huge = folder + "/huge.lrc";
    testutil::writeAll(huge, "[00:01.00]a\n");
    std::filesystem::resize_file(huge, 4ull << 30);
    dialogs.messages.clear();
    dialogs.filesToOpen.push_back({QString::fromStdString(huge)});
    p.updateActions();
    p.guarded(&p, [&] { p.desk->act_importLrc->Execute(); });
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              QString::fromUtf8("O arquivo LRC é grande demais para ser importado."));
    for (const auto& c : cases) {
        dialogs.messages.clear();
        c.open(); // a pipe that blocked would hang the test here
        EXPECT_FALSE(dialogs.messages.empty()) << c.label; // told, "cannot open"
        EXPECT_TRUE(p.isVisible()) << c.label;
    }
}

// Small faults users saw: the counter after an empty playlist, the follow
// mark after the end of the queue, and the error box's punctuation.
TEST_F(Program, CounterMarkAndErrorTextStayRight) {
    const std::string song = track("mono.mp3", "song.mp3");
    writeLyrics(song, "00:00 = from the start");
    start({QString::fromStdString(song)});
    Tform_principal& p = *w.principal;
    const std::string empty = dir.file("empty.lmp");
    testutil::writeAll(empty, "");
    p.guarded(&p, [&] { p.carregar_lista(empty); });
    EXPECT_TRUE(w.lista->n_total->text().contains(" 0 ")) << w.lista->n_total->text().toStdString();

    p.newQueue({song});
    ASSERT_TRUE(waitFor([&] { return w.editor->editor_letra->followedLine() == 0; }, 3000));
    p.playbackSession().seek(std::max<int64_t>(0, p.playbackSession().length() - 200));
    p.act_play->Execute();
    ASSERT_TRUE(waitFor([&] { return !p.tempo.isActive(); }, 3000)); // the queue ended
    EXPECT_EQ(w.editor->editor_letra->followedLine(), -1);

    dialogs.messages.clear();
    p.guarded(&p, [&] { p.carregar_lista(dir.file("missing.lmp")); });
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_FALSE(dialogs.messages[0].text.contains(".,")) << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(w.lista->n_total->text().contains(" 1 ")); // the list is as it was
}

// Tags no song has: lyrics too large to be a song's are refused with a
// message naming the file, are not held in the editor and are not saved
// over; a tag of a hundred thousand frames loads and plays.
TEST_F(Program, HostileTagsAreRefusedOrReadWithoutHoldingTheWindow) {
    const std::string big = track("cbr.mp3", "big lyrics.mp3");
    const std::string many = track("cbr.mp3", "many frames.mp3");
    const std::string script =
        "from mutagen.id3 import ID3, USLT, TXXX\n"
        "import sys\n"
        "t = ID3()\n"
        "if 'big' in sys.argv[1]:\n"
        "    t.add(USLT(encoding=0, lang='eng', text='00:01 = la la la\\r\\n' * 200000))\n"
        "else:\n"
        "    for i in range(100000): t.add(TXXX(encoding=0, desc='d%d' % i, text='x'))\n"
        "    t.add(USLT(encoding=0, lang='eng', text='00:01 = words'))\n"
        "t.save(sys.argv[1], v2_version=3)\n";
    ASSERT_EQ(testutil::runPython(dir, script, big), 0);
    ASSERT_EQ(testutil::runPython(dir, script, many), 0);
    const std::string before = testutil::readAll(big);
    start({QString::fromStdString(big)});
    Tform_principal& p = *w.principal;
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("big lyrics.mp3"));
    EXPECT_TRUE(w.editor->isEmpty());
    EXPECT_FALSE(p.nowPlaying().letra_carregada);
    // Typed lyrics are not saved over the ones refused.
    w.editor->setSheet("00:01 = mine");
    w.editor->setModified(true);
    p.act_stop->Execute();
    p.updateActions();
    p.act_salvartag->Execute();
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(testutil::readAll(big) == before);

    w.editor->setModified(false);
    p.guarded(&p, [&] { p.newQueue({many}); });
    EXPECT_EQ(w.editor->sheet(), "00:01 = words");
    EXPECT_TRUE(waitFor([&] { return clock() == "00:01"; }, 4000));
}

// The desktop calls OpenUri again and again with a file that cannot be
// played: the first failure is told in one box, the calls meanwhile wait
// instead of piling boxes on it, and Quit from the desktop ends the program
// while that box is open.
TEST_F(Program, FailedDesktopCallsPileNoBoxesAndQuitStillEnds) {
    const std::string broken = dir.file("broken.mp3");
    testutil::writeAll(broken, std::string(5000, 'x'));
    start();
    Tform_principal& p = *w.principal;
    PlayerMprisControl& mpris = p.desktopControl();
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(broken)).toString();
    setDialogs(nullptr); // the real message boxes
    int boxes = -1;
    QTimer::singleShot(300, [&] {
        for (int i = 0; i < 15; ++i)
            mpris.openUri(uri);
        pump(200);
        boxes = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(top) && top->isVisible()) ++boxes;
        mpris.quit();
    });
    mpris.openUri(uri); // its box stays open until the desktop quits
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(waitFor([&] { return !p.isVisible(); }, 5000));
}

// Files handed over while a question is open wait for it; the window and
// the question come to the front, even from the taskbar, so the user sees
// what holds them.
TEST_F(Program, FilesHandedOverUnderAQuestionBringItToTheFront) {
    const std::string broken = dir.file("broken.mp3");
    testutil::writeAll(broken, std::string(5000, 'x'));
    start();
    Tform_principal& p = *w.principal;
    PlayerMprisControl& mpris = p.desktopControl();
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(broken)).toString();
    setDialogs(nullptr); // the real message boxes
    bool minimizedBefore = false, shownAfter = false, boxInFront = false;
    QTimer::singleShot(300, [&] {
        p.showMinimized();
        QApplication::setActiveWindow(&p);
        pump(100);
        minimizedBefore = p.isMinimized();
        mpris.openUri(uri); // handed over while the box is open
        pump(200);
        QWidget* box = QApplication::activeModalWidget();
        shownAfter = !p.isMinimized();
        boxInFront = box && QApplication::activeWindow() == box;
        mpris.quit();
    });
    mpris.openUri(uri); // its box stays open until the desktop quits
    EXPECT_TRUE(minimizedBefore);
    EXPECT_TRUE(shownAfter);
    EXPECT_TRUE(boxInFront);
    EXPECT_TRUE(waitFor([&] { return !p.isVisible(); }, 5000));
}
