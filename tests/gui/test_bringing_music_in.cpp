// Bringing music in on the real window set: the open dialog, drops on both
// windows, the recent-files menu across restarts, save a copy, a double
// click in the list window, and the tag window's fields.
#include "program.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Runs the real windows and drives them through actions, menu entries and sent Qt events, then
// reads back the queue, the captions and the settings file. Answers for the open and save dialogs
// are queued in the dialogs member before an action executes, since the scripted layer pops them
// as the program asks. Each test copies its tracks into a private folder and calls start() before
// it touches a window, because p() dereferences a pointer that only start() fills. The recent
// files live in a settings folder owned by the fixture object, so they outlast restart() but not
// the test.
class MusicIn : public Program {
  protected:
    Tform_principal& p() { return *w.principal; }
    QStringList recentCaptions() {
        QStringList captions;
        for (QAction* a : p().ArquivosRecentes1->actions())
            captions << (a->isSeparator() ? QString("-") : a->text());
        return captions;
    }
    // Works from the stored entries and not from the menu, so it can differ from recentCaptions()
    // until the menu is rebuilt. The index is not checked: i must be below the number of entries.
    QString recentCaption(int i) {
        return QString::fromStdString(playlist::RecentFiles::caption(
            static_cast<size_t>(i), p().recentFiles().entries()[static_cast<size_t>(i)]));
    }
    // Finds the action by object name, counting from zero: MRU1 is the entry whose caption begins
    // with "&2". The result is null when the menu has no such action, and the tests trigger it
    // without checking.
    QAction* recentEntry(int i) {
        return p().ArquivosRecentes1->findChild<QAction*>(QString("MRU%1").arg(i));
    }
    // Plays both halves of a drag by hand. The mime data lives on this stack frame, which is
    // enough because sendEvent() delivers before it returns. A failed ASSERT here only leaves this
    // helper; the calling test goes on.
    void drop(QWidget* target, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent e(QPointF(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
        ASSERT_TRUE(e.isAccepted());
    }
    // What the settings file holds for the recent files.
    QStringList savedRecent() {
        // A settings object of its own, reading the folder that SetUp() chose with setPath(), so
        // the result is what was stored and not what the window holds in memory.
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Cantolux");
        s.beginGroup("ListaMP3");
        QStringList values;
        for (const QString& key : s.childKeys())
            values << key + "=" + s.value(key).toString();
        return values;
    }
    // Closes the windows and opens new ones within the same test. The temporary folders and the
    // scripted dialogs are fixture members and carry over, messages already collected included.
    void restart() {
        TearDown();
        // TearDown() deletes the windows but leaves their addresses in w. Without this reset, a
        // start() that failed would make the final TearDown() delete them again.
        w = {};
        SetUp();
        start();
    }
};

} // namespace

TEST_F(MusicIn, OpenDialogMakesANewQueueAndOneFileEntersTheRecentList) {
    const std::string a = track("cbr.mp3", "a.mp3");
    start();
    dialogs.filesToOpen.push_back({QString::fromStdString(a)});
    p().act_open->Execute();
    // ASSERT, as the row and title checks below make no sense with another queue.
    ASSERT_EQ(p().playbackSession().queue().fila_reproducao(), std::vector<std::string>{a});
    EXPECT_EQ(w.lista->rowText(0), "1;a;00:12");
    EXPECT_EQ(p().titulo_pista->Caption(), ">>>>> a <<<<<");
    // The clock moves in real time because SetUp() leaves the disk driver paced, so this needs
    // about a second; three are allowed.
    ASSERT_TRUE(waitFor([&] { return clock() == "00:01"; }, 3000));
    // It is heard: the audio driver received the tone, not only silence.
    const std::string played = testutil::readAll(dir.file("played.raw"));
    EXPECT_NE(played.find_first_not_of('\0'), std::string::npos);
    EXPECT_EQ(recentCaptions(), (QStringList{"&1 a.mp3", "-", "&Limpar Lista"}));

    const std::string b = track("mono.mp3", "b.mp3"), c = track("mpeg2.mp3", "c.mp3");
    // The third file, a, is already in the recent list, so the check below also shows that opening
    // several files neither adds nor reorders entries.
    dialogs.filesToOpen.push_back(
        {QString::fromStdString(b), QString::fromStdString(c), QString::fromStdString(a)});
    p().act_open->Execute();
    EXPECT_EQ(p().playbackSession().queue().size(), 3u);
    EXPECT_EQ(p().playbackSession().queue().faixa_atual(), 0);
    EXPECT_EQ(p().titulo_pista->Caption(), ">>>>> b <<<<<");
    EXPECT_EQ(recentCaptions(), (QStringList{"&1 a.mp3", "-", "&Limpar Lista"})); // unchanged
    // A cancelled dialog changes nothing.
    p().act_open->Execute();
    EXPECT_EQ(p().playbackSession().queue().size(), 3u);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MusicIn, DropsOnBothWindowsKeepOnlyMp3Files) {
    const std::string a = track("mono.mp3", "a.mp3"), b = track("mpeg2.mp3", "b.MP3"),
                      c = track("mono.mp3", "c.txt");
    start();
    for (QWidget* target : {static_cast<QWidget*>(w.principal), static_cast<QWidget*>(w.lista)}) {
        // Both lists start empty for each window; otherwise the second pass could succeed on what
        // the first one left.
        p().playbackSession().queue().clear();
        p().recentFiles().clear();
        // Four URLs, one survivor: b.MP3 has the ending in capitals, c.txt holds MP3 data under
        // another ending, and the last has the right ending but is no local file.
        drop(target, {QUrl::fromLocalFile(QString::fromStdString(a)),
                      QUrl::fromLocalFile(QString::fromStdString(b)),
                      QUrl::fromLocalFile(QString::fromStdString(c)),
                      QUrl("https://example.com/remote.mp3")});
        EXPECT_EQ(p().playbackSession().queue().fila_reproducao(), std::vector<std::string>{a});
        EXPECT_EQ(p().nowPlaying().nome_faixa, "a.mp3");
        EXPECT_EQ(p().recentFiles().entries(), std::vector<std::string>{a}); // one file: recent
        // Nothing that qualifies: nothing changes.
        drop(target, {QUrl::fromLocalFile(QString::fromStdString(b))});
        EXPECT_EQ(p().playbackSession().queue().fila_reproducao(), std::vector<std::string>{a});
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MusicIn, RecentListSurvivesARestartAndClearing) {
    // The comma matters: in Qt's INI format an unquoted comma separates list items, so a path with
    // one must come back from the settings as a single string.
    const std::string a = track("mono.mp3", "a, with comma.mp3"), b = track("mpeg2.mp3", "b.mp3");
    start();
    // Enabled states are refreshed here by hand, as idle time would do it, before they are read.
    p().updateActions();
    EXPECT_FALSE(p().act_remove->isEnabled());
    // One dialog per file, since only a single opened file enters the recent list. Opening a and
    // then b leaves b first, saved as H0, with a as H1.
    for (const std::string& f : {a, b}) {
        dialogs.filesToOpen.push_back({QString::fromStdString(f)});
        p().act_open->Execute();
    }
    restart();
    EXPECT_EQ(savedRecent(),
              (QStringList{"H0=" + QString::fromStdString(b), "H1=" + QString::fromStdString(a)}));
    EXPECT_EQ(p().recentFiles().entries(), (std::vector<std::string>{b, a}));
    EXPECT_EQ(recentCaptions(),
              (QStringList{"&1 b.mp3", "&2 a, with comma.mp3", "-", "&Limpar Lista"}));
    p().updateActions();
    EXPECT_TRUE(p().act_remove->isEnabled());
    p().act_remove->Execute();
    // The separator goes together with the entries; only the clearing command stays.
    EXPECT_EQ(recentCaptions(), (QStringList{"&Limpar Lista"}));
    restart();
    EXPECT_TRUE(savedRecent().isEmpty()); // cleared entries are gone
    EXPECT_EQ(p().recentFiles().size(), 0u);
}

TEST_F(MusicIn, ARecentEntryPlaysAndAVanishedOneIsRemoved) {
    const std::string a = track("cbr.mp3", "a.mp3"), gone = track("mono.mp3", "gone.mp3"),
                      playing = track("mpeg2.mp3", "playing.mp3");
    start();
    // Opened one at a time, so the newest is on top: a.mp3 is entry 0 and gone.mp3 entry 1.
    for (const std::string& f : {gone, a}) {
        dialogs.filesToOpen.push_back({QString::fromStdString(f)});
        p().act_open->Execute();
    }
    p().ListadeMsicas1Click();
    recentEntry(1)->trigger(); // gone.mp3, still there
    EXPECT_EQ(p().nowPlaying().nome_faixa, "gone.mp3");
    EXPECT_EQ(p().playbackSession().queue().fila_reproducao(), std::vector<std::string>{gone});
    EXPECT_EQ(w.lista->selectedRow(), 0);
    EXPECT_EQ(recentCaption(0), "&1 gone.mp3"); // moved to the top

    // Two files at once start playing.mp3 without touching the recent list, so gone.mp3 is still
    // entry 0 when it is deleted below.
    dialogs.filesToOpen.push_back({QString::fromStdString(playing), QString::fromStdString(a)});
    p().act_open->Execute();
    std::filesystem::remove(gone);
    recentEntry(0)->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "O arquivo não existe mais e foi retirado da lista.");
    EXPECT_EQ(p().recentFiles().entries(), std::vector<std::string>{a});
    EXPECT_EQ(recentCaptions(), (QStringList{"&1 a.mp3", "-", "&Limpar Lista"}));
    EXPECT_EQ(p().nowPlaying().nome_faixa, "playing.mp3"); // the track goes on
    EXPECT_TRUE(p().tempo.isActive());
    // The queue of two is intact: a vanished entry is found out before the queue is replaced.
    EXPECT_EQ(p().playbackSession().queue().size(), 2u);
}

TEST_F(MusicIn, AnUnreadableRecentEntryTakesTheOpenFailurePath) {
    const std::string locked = dir.file("locked.mp3");
    ::mkdir(locked.c_str(), 0755); // exists, but no player can open it
    start();
    // The entry is added directly, past the dialog, so the menu is rebuilt before its action is
    // looked up.
    p().recentFiles().add(locked);
    p().buildRecentMenu();
    recentEntry(0)->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("locked.mp3"));
    EXPECT_FALSE(p().tempo.isActive());
    // Unlike a vanished file, a path that exists but fails to open keeps its place in the list.
    EXPECT_EQ(p().recentFiles().size(), 1u);
}

TEST_F(MusicIn, SaveACopyWhileStoppedAndNeverOntoItself) {
    const std::string a = track("cbr.mp3", "a.mp3");
    const std::string bytes = testutil::readAll(a);
    start({QString::fromStdString(a)});
    p().updateActions();
    EXPECT_FALSE(p().act_salvar->isEnabled()); // while playing
    p().act_stop->Execute();
    p().updateActions();
    ASSERT_TRUE(p().act_salvar->isEnabled());
    dialogs.filesToSave.push_back(QString::fromStdString(dir.file("copy.mp3")));
    p().act_salvar->Execute();
    // Compared inside EXPECT_TRUE so that a failure does not print whole audio files.
    EXPECT_TRUE(testutil::readAll(dir.file("copy.mp3")) == bytes);
    EXPECT_EQ(p().tocador()->FileName(), a); // loaded and stopped
    EXPECT_TRUE(p().tocador()->isOpen());
    EXPECT_FALSE(p().tocador()->isPlaying());
    EXPECT_TRUE(dialogs.messages.empty());

    // The link is a second name for the same file, so comparing path strings would not notice it.
    // Opening it for writing would empty the source before it was copied.
    ASSERT_EQ(::symlink(a.c_str(), dir.file("link.mp3").c_str()), 0);
    for (const std::string& same : {a, dir.file("link.mp3")}) {
        dialogs.filesToSave.push_back(QString::fromStdString(same));
        p().act_salvar->trigger(); // as a click: errors go to the error handler
        EXPECT_TRUE(testutil::readAll(a) == bytes) << same;
    }
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("Ocorreu um erro no Cantolux."));
    // In the user's language, with one full stop at most before the place.
    EXPECT_TRUE(dialogs.messages[0].text.contains(
        QString::fromUtf8("Não foi possível criar o arquivo \"%1\": é o próprio arquivo que está "
                          "sendo copiado, no endereço")
            .arg(QString::fromStdString(a))))
        << dialogs.messages[0].text.toStdString();
}

TEST_F(MusicIn, DoubleClickPlaysTheRowAndThePlayingRowIsSelected) {
    const std::string a = track("cbr.mp3", "a.mp3"), b = track("mono.mp3", "b.mp3"),
                      c = track("mpeg2.mp3", "c.mp3");
    start({QString::fromStdString(a), QString::fromStdString(b), QString::fromStdString(c)});
    p().ListadeMsicas1Click();
    EXPECT_EQ(w.lista->selectedRow(), 0); // the first track shows as playing
    pump(20);
    // Selects row 2 while track 0 plays. Selection alone is not playback; the double click below
    // has to change the track.
    w.lista->selectRow(2);
    QTreeWidgetItem* item = w.lista->lista_mp3->topLevelItem(2);
    // The rectangle is in viewport coordinates, which is why the events are sent to the viewport
    // and not to the tree widget.
    const QRect r = w.lista->lista_mp3->visualItemRect(item);
    QWidget* viewport = w.lista->lista_mp3->viewport();
    const QPointF at(r.center()), global(viewport->mapToGlobal(r.center()));
    // The order in which Qt reports a double click: the second press arrives as
    // MouseButtonDblClick, followed by its own release.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event, so a release reports none held.
        QMouseEvent e(type, at, global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    }
    EXPECT_EQ(p().playbackSession().queue().faixa_atual(), 2);
    EXPECT_EQ(p().titulo_pista->Caption(), ">>>>> c <<<<<");
    EXPECT_EQ(w.lista->n_total->text(), "Total: 3 faixas");
    p().act_back->Execute();
    EXPECT_EQ(w.lista->selectedRow(), 1);
}

TEST_F(MusicIn, BackAndNextStayInTheQueueAfterAFailedLoad) {
    std::vector<std::string> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(track("mono.mp3", "t" + std::to_string(i) + ".mp3"));
    start();
    QStringList names;
    for (const auto& f : five)
        names << QString::fromStdString(f);
    dialogs.filesToOpen.push_back(names);
    p().act_open->Execute();
    // From track 0, four steps reach index 4, the last of five.
    for (int i = 0; i < 4; ++i)
        p().act_next->Execute();
    ASSERT_EQ(p().playbackSession().queue().faixa_atual(), 4);
    // A new queue of two whose first file cannot be played.
    dialogs.filesToOpen.push_back(
        {QString::fromStdString(dir.file("missing.mp3")), QString::fromStdString(five[1])});
    p().act_open->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(p().playbackSession().queue().faixa_atual(), 4); // kept, as the load failed
    p().updateActions();
    // Index 4 lies past the end of the new queue of two, so there is no next track.
    EXPECT_FALSE(p().act_next->isEnabled());
    ASSERT_TRUE(p().act_back->isEnabled());
    p().act_back->Execute();
    // Back does not go to 4 - 1 = 3, which the queue lacks, but to its last track, index 1.
    EXPECT_EQ(p().playbackSession().queue().faixa_atual(), 1);
    EXPECT_EQ(p().nowPlaying().nome_faixa, "t1.mp3");
}

TEST_F(MusicIn, TheTagWindowShowsTheId3v1TagOrElseTheId3v2Tag) {
    const std::string v2only = track("cbr.mp3", "v2.mp3"), v1 = track("mono.mp3", "v1.mp3");
    {
        id3::TJvID3v2 t;
        t.setFileName(v2only);
        t.setActive(true);
        // The cast is to a reference, so a frame of another class throws std::bad_cast and fails
        // the test at once.
        auto text = [&](id3::TJvID3FrameID id, const std::string& value) {
            dynamic_cast<id3::TJvID3TextFrame&>(t.AddFrame(id)).setText(value);
        };
        text(id3::fiTitle, "Canção");
        text(id3::fiLeadArtist, "Artista Dois");
        text(id3::fiAlbum, "Álbum");
        text(id3::fiYear, "2024");
        // An ID3v2 genre may be a number in brackets; the window must show its name, so 17 is
        // expected as "Rock" below.
        text(id3::fiContentType, "(17)");
        dynamic_cast<id3::TJvID3ContentFrame&>(t.AddFrame(id3::fiComment)).Text = "nota";
        t.setVersion(id3::ive2_3);
        t.SaveTag();
    }
    // An ID3v1 tag is a fixed block of 128 bytes. The title starts at 3 and has 30 bytes, so the
    // artist starts at 33; bytes left at zero are empty fields.
    std::string trailer(128, '\0');
    trailer.replace(0, 3, "TAG");
    trailer.replace(3, 5, "Title");
    trailer.replace(33, 6, "Artist");
    trailer[127] = 13; // Pop
    // The block goes at the very end, as ID3v1 is looked for in a file's last 128 bytes.
    testutil::writeAll(v1, testutil::readAll(v1) + trailer);
    start({QString::fromStdString(v2only), QString::fromStdString(v1)});
    EXPECT_EQ(w.tag->titulo->text(), QString::fromUtf8("Canção"));
    EXPECT_EQ(w.tag->artista->text(), "Artista Dois");
    EXPECT_EQ(w.tag->album->text(), QString::fromUtf8("Álbum"));
    EXPECT_EQ(w.tag->ano->text(), "2024");
    EXPECT_EQ(w.tag->genero->text(), "Rock");
    EXPECT_EQ(w.tag->comentario->text(), "nota");
    p().act_next->Execute();
    EXPECT_EQ(w.tag->titulo->text(), "Title");
    EXPECT_EQ(w.tag->artista->text(), "Artist");
    // The second tag has no album, so the first track's "Álbum" must have been cleared and not
    // left standing.
    EXPECT_EQ(w.tag->album->text(), "");
    EXPECT_EQ(w.tag->genero->text(), "Pop");
}
