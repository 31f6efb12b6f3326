// The playlist builder on the real window set: adding, removing, dragging,
// saving, loading, the closing question, and the handover to the player.
#include "platform/fileio.h"
#include "playlist/frm_lista_criada.h"
#include "program.h"

#include <QTimer>
#include <sys/stat.h>

namespace {

class Builder : public Program {
  protected:
    Tform_principal& p() { return *w.principal; }
    Tform_lista_criada& b() { return *p().playlistBuilder(); }
    // Opens the builder from the menu and runs `steps` inside it.
    void withBuilder(const std::function<void()>& steps) {
        QTimer::singleShot(0, w.principal, [this, steps] {
            steps();
            if (p().playlistBuilder() && p().playlistBuilder()->isVisible()) b().close();
        });
        p().CriarListaMP31Click();
    }
    std::vector<std::string> rows() { return b().rows(); }
    QStringList shownNumbers() {
        QStringList n;
        for (int i = 0; i < b().lista_criada->topLevelItemCount(); ++i)
            n << b().lista_criada->topLevelItem(i)->text(0);
        return n;
    }
    void mouse(QEvent::Type type, QPoint at) {
        QWidget* viewport = b().lista_criada->viewport();
        QMouseEvent e(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    }
    QPoint rowCentre(int row) {
        return b().lista_criada->visualItemRect(b().lista_criada->topLevelItem(row)).center();
    }
    void add(const std::vector<std::string>& files) {
        QStringList l;
        for (const auto& f : files)
            l << QString::fromStdString(f);
        dialogs.filesToOpen.push_back(l);
        b().updateActions();
        b().act_abrirfiles->trigger();
    }
};

} // namespace

TEST_F(Builder, ComposeReorderSaveAndAskOnlyAboutChanges) {
    const std::string A = track("mono.mp3", "A.mp3"), B = track("mpeg2.mp3", "B.mp3"),
                      C = track("cbr.mp3", "C.mp3");
    const std::string list = dir.file("list.lmp");
    start();
    withBuilder([&] {
        EXPECT_EQ(b().pos(), QPoint(260, 83));
        EXPECT_EQ(b().size(), QSize(373, 348));
        EXPECT_EQ(b().a_01->text(), "Criar Lista MP3"); // the design text of the title key
        EXPECT_EQ(b().b05->caption(), "Reproduzir Lista");
        b().updateActions();
        EXPECT_FALSE(b().act_salvarlista->isEnabled()); // empty
        EXPECT_FALSE(b().act_excluiritens->isEnabled());
        add({A, B, C});
        EXPECT_EQ(rows(),
                  (std::vector<std::string>{"1;A;00:04;" + A, "2;B;00:04;" + B, "3;C;00:12;" + C}));
        add({B});
        EXPECT_EQ(rows().size(), 3u); // already listed
        // Drag A over B and C and drop it on C.
        b().selectRow(0);
        mouse(QEvent::MouseButtonPress, rowCentre(0));
        mouse(QEvent::MouseMove, rowCentre(1));
        EXPECT_EQ(shownNumbers(), (QStringList{"2", "1", "3"})); // numbers travel along
        mouse(QEvent::MouseMove, rowCentre(2));
        mouse(QEvent::MouseButtonRelease, rowCentre(2));
        EXPECT_EQ(rows(),
                  (std::vector<std::string>{"1;B;00:04;" + B, "2;C;00:12;" + C, "3;A;00:04;" + A}));
        EXPECT_EQ(b().selectedRow(), 2);
        // Dropped below the last row, the first row goes to the end.
        b().selectRow(0);
        const QPoint below = rowCentre(2) + QPoint(0, 40);
        mouse(QEvent::MouseButtonPress, rowCentre(0));
        mouse(QEvent::MouseMove, below);
        mouse(QEvent::MouseButtonRelease, below);
        EXPECT_EQ(rows(),
                  (std::vector<std::string>{"1;C;00:12;" + C, "2;A;00:04;" + A, "3;B;00:04;" + B}));
        // Save; the file holds the rows, and closing asks nothing.
        dialogs.filesToSave.push_back(QString::fromStdString(list));
        b().updateActions();
        b().act_salvarlista->trigger();
        EXPECT_EQ(testutil::readAll(list),
                  "1;C;00:12;" + C + "\r\n2;A;00:04;" + A + "\r\n3;B;00:04;" + B + "\r\n");
        EXPECT_FALSE(b().lista_alterada());
    });
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(p().playlistBuilder(), nullptr);          // freed once closed
    EXPECT_TRUE(p().playbackSession().queue().empty()); // closed, not handed over

    // Loaded into the builder, then changed: closing asks, and No writes nothing.
    const std::string saved = testutil::readAll(list);
    withBuilder([&] {
        dialogs.filesToOpen.push_back({QString::fromStdString(list)});
        b().b01->click();
        EXPECT_EQ(rows().size(), 3u);
        EXPECT_FALSE(b().lista_alterada());
        b().selectRow(1);
        b().updateActions();
        b().act_excluiritens->trigger();
        EXPECT_EQ(rows(), (std::vector<std::string>{"1;C;00:12;" + C, "2;B;00:04;" + B}));
        dialogs.answers.push_back(DialogLayer::Answer::No);
    });
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "A lista foi alterada. Deseja salvá-la antes de fechar?");
    EXPECT_EQ(testutil::readAll(list), saved);

    // A read-only playlist file is not overwritten.
    ::chmod(list.c_str(), 0444);
    withBuilder([&] {
        add({A});
        dialogs.filesToSave.push_back(QString::fromStdString(list));
        b().updateActions();
        b().act_salvarlista->trigger();
        dialogs.answers.push_back(DialogLayer::Answer::No);
    });
    ASSERT_GE(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text,
              "O arquivo é somente leitura. As informações não foram gravadas.");
    EXPECT_EQ(testutil::readAll(list), saved);

    // A cleared loaded list, answered Yes on closing: nothing to save.
    ::chmod(list.c_str(), 0644);
    dialogs.messages.clear();
    withBuilder([&] {
        dialogs.filesToOpen.push_back({QString::fromStdString(list)});
        b().b01->click();
        b().updateActions();
        b().act_limpar->trigger();
        dialogs.answers.push_back(DialogLayer::Answer::Yes);
    });
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(testutil::readAll(list), saved);
}

TEST_F(Builder, TwelveRowsAreHandedOverAndTheFirstPlays) {
    std::vector<std::string> files;
    for (int i = 1; i <= 12; ++i)
        files.push_back(track("mono.mp3", "t" + std::to_string(i) + ".mp3"));
    start();
    p().ListadeMsicas1Click();
    withBuilder([&] {
        add(files);
        b().b05->click();
    });
    ASSERT_EQ(p().playbackSession().queue().size(), 12u);
    EXPECT_EQ(w.lista->rowText(0), "01;t1;00:04");
    EXPECT_EQ(w.lista->rowText(11), "12;t12;00:04");
    EXPECT_EQ(p().nowPlaying().nome_faixa, "t1.mp3");
    EXPECT_TRUE(p().tempo.isActive());
    EXPECT_EQ(w.lista->selectedRow(), 0);
    // An empty list handed over changes nothing.
    withBuilder([&] { b().b05->click(); });
    EXPECT_EQ(p().playbackSession().queue().size(), 12u);
    EXPECT_EQ(p().nowPlaying().nome_faixa, "t1.mp3");
}

TEST_F(Builder, LoadingAPlaylistFromTheMenu) {
    const std::string a = track("mono.mp3", "a.mp3"), b2 = track("mpeg2.mp3", "b.mp3");
    const std::string list = dir.file("saved.lmp");
    testutil::writeAll(list, "1;a;09:09;" + a + "\rstray line\r2;b;00:04;" + b2 + "\r");
    start();
    dialogs.filesToOpen.push_back({QString::fromStdString(list)});
    p().PopMenu->findChild<QAction*>("CarregarListaMP31")->trigger();
    ASSERT_EQ(p().playbackSession().queue().size(), 3u);
    EXPECT_EQ(w.lista->rowText(0), "1;a;09:09"); // times as stored
    EXPECT_EQ(p().nowPlaying().nome_faixa, "a.mp3");
    // The stray line is a row without a path: it fails only when played.
    p().updateActions();
    p().act_next->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("Não foi possível abrir a faixa \"\""));
    p().updateActions();
    p().act_next->trigger();
    EXPECT_EQ(p().nowPlaying().nome_faixa, "b.mp3");
}

TEST_F(Builder, TheFixedLanguageEditionRefusesBothCommands) {
    start();
    p().setFixedLanguageEdition(true);
    p().CriarListaMP31Click();
    p().CarregarListaMP31Click();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    for (const auto& m : dialogs.messages)
        EXPECT_TRUE(m.text.startsWith(
            QString::fromUtf8("Este comando não está disponível nesta edição do Cantolux.")));
    EXPECT_EQ(p().playlistBuilder(), nullptr);
}

TEST_F(Builder, TheProgressWindowMovesByItsPanel) {
    start();
    Tform_progressolista progress;
    progress.move(100, 100);
    progress.show();
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(10, 10), QPointF(global), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(progress.Painel, &e);
    };
    send(QEvent::MouseButtonPress, QPoint(110, 110), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(150, 130), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(150, 130), Qt::NoButton);
    EXPECT_EQ(progress.pos(), QPoint(140, 120));
}

TEST_F(Builder, OddPlaylistFilesLoadWithoutHarm) {
    const std::string a = track("mono.mp3", "a.mp3");
    struct Case {
        const char* name;
        std::string content;
        size_t rows;
    } cases[] = {
        {"empty.lmp", "", 0},
        {"cr.lmp", "1;a;00:04;" + a + "\r2;b;00:01;" + dir.file("missing.mp3") + "\r", 2},
        {"cp1252.lmp", "1;Canção;00:04;" + dir.file("Can\xe7\xe3o.mp3") + "\r\n", 1},
        {"long.lmp", "1;x;00:01;" + std::string(100000, 'x') + "\r\n1;a;00:04;" + a, 2},
        {"big.lmp", std::string(), 500},
    };
    for (int i = 0; i < 500; ++i) // 50 MB in 500 lines
        cases[4].content += "1;n;00:01;" + std::string(100000, char('a' + i % 26)) + "\n";
    start();
    QAction* load = p().PopMenu->findChild<QAction*>("CarregarListaMP31");
    for (const auto& c : cases) {
        testutil::writeAll(dir.file(c.name), c.content);
        dialogs.filesToOpen.push_back({QString::fromStdString(dir.file(c.name))});
        load->trigger(); // a first track that cannot be played is reported, nothing more
        EXPECT_EQ(p().playbackSession().queue().size(), c.rows) << c.name;
        EXPECT_EQ(w.lista->rowCount(), static_cast<int>(c.rows)) << c.name;
        // The Windows-1252 name reads as the text it was written as.
        if (std::string(c.name) == "cp1252.lmp") {
            EXPECT_EQ(w.lista->rowText(0), QString::fromUtf8("1;Canção;00:04"));
        }
    }
    EXPECT_TRUE(p().isVisible());
}

TEST_F(Builder, AFailedSaveKeepsTheOldPlaylistFile) {
    const std::string a = track("mono.mp3", "a.mp3");
    const std::string list = dir.file("list.lmp");
    testutil::writeAll(list, "old content\r\n");
    start();
    withBuilder([&] {
        add({a});
        ::mkdir(dir.file("gone").c_str(), 0755);
        ::rmdir(dir.file("gone").c_str());
        dialogs.filesToSave.push_back(QString::fromStdString(dir.file("gone/list.lmp")));
        b().updateActions();
        b().act_salvarlista->trigger();
        EXPECT_TRUE(b().lista_alterada()); // nothing counts as saved
        {
            DiskFull full(5); // over the old file, with the disk full
            dialogs.filesToSave.push_back(QString::fromStdString(list));
            b().act_salvarlista->trigger();
        }
        EXPECT_TRUE(b().lista_alterada());
        dialogs.answers.push_back(DialogLayer::Answer::No);
    });
    ASSERT_EQ(dialogs.messages.size(), 3u); // two errors, then the closing question
    for (int i : {0, 1})
        EXPECT_TRUE(dialogs.messages[i].text.startsWith("Ocorreu um erro no Cantolux."));
    EXPECT_TRUE(dialogs.messages[2].question);
    EXPECT_EQ(testutil::readAll(list), "old content\r\n");
}

TEST_F(Builder, TwoThousandFilesAddedOnceEach) {
    const std::string one = track("mono.mp3", "one.mp3");
    QStringList files;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = dir.file("f" + std::to_string(i) + ".mp3");
        ASSERT_EQ(::link(one.c_str(), name.c_str()), 0);
        files << QString::fromStdString(name);
    }
    start();
    QSet<QWidget*> disabledBefore; // the language menu, when there is no language file
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->isEnabled()) disabledBefore.insert(w);
    withBuilder([&] {
        dialogs.filesToOpen.push_back(files);
        b().updateActions();
        b().act_abrirfiles->trigger();
        dialogs.filesToOpen.push_back(files); // again: nothing twice
        b().act_abrirfiles->trigger();
        EXPECT_EQ(b().rows().size(), 2000u);
        EXPECT_EQ(b().rows().back(), "2000;f1999;00:04;" + files.back().toStdString());
        dialogs.answers.push_back(DialogLayer::Answer::No);
    });
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(w->isEnabled(), !disabledBefore.contains(w))
            << w->objectName().toStdString(); // all back after the fill
}

// A close that comes while the builder runs (SIGTERM, the desktop's Quit)
// waits until the builder has asked its question and closed; then the
// program ends, and nothing is used after it was freed.
TEST_F(Builder, AQuitWhileTheBuilderRunsWaitsForIt) {
    const std::string song = track("cbr.mp3", "song.mp3");
    start();
    bool openWhenAsked = false;
    withBuilder([&] {
        dialogs.filesToOpen.push_back({QString::fromStdString(song)});
        b().act_abrirfiles->Execute(); // the list changed: closing asks about it
        p().close();                   // as SIGTERM does
        pump(50);
        openWhenAsked = p().isVisible() && b().isVisible();
        dialogs.answers.push_back(DialogLayer::Answer::No);
    });
    EXPECT_TRUE(openWhenAsked);
    EXPECT_EQ(p().playlistBuilder(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !p().isVisible(); }, 3000));
    EXPECT_EQ(p().tocador(), nullptr);
    ASSERT_GE(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages.back().question); // the builder's own question came first
}
