// The real windows, offscreen, with the real media player on SDL's
// file-writing audio driver and the scripted dialog layer.
#include "audio/audiodecoder.h"
#include "platform/paths.h"
#include "program.h"

#include <QGlyphRun>
#include <QHeaderView>
#include <QRawFont>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTreeWidget>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST_F(Program, StartsIdleWithoutArguments) {
    start();
    Tform_principal& p = *w.principal;
    EXPECT_EQ(clock(), "00:00");
    EXPECT_EQ(p.titulo_pista->Caption(), ">>>> Cantolux  <<<<<");
    EXPECT_TRUE(p.titulo_pista->scrolling());
    EXPECT_EQ(p.info_musica->text(), "| 000 kbps | 00:00 | ");
    EXPECT_FALSE(p.logo->isHidden());
    EXPECT_TRUE(p.ed_musica->isHidden());
    for (TAction* a : {p.act_play, p.act_pause, p.act_stop, p.act_back, p.act_next})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(p.act_open->isEnabled());
    EXPECT_FALSE(p.b02->isEnabled()); // buttons show their action's state
    // From code a command runs only if its rule holds: nothing is loaded, so
    // play does nothing (and raises nothing).
    EXPECT_FALSE(p.act_play->Execute());
    EXPECT_FALSE(p.act_next->Execute());
    EXPECT_FALSE(p.tempo.isActive());
    EXPECT_FALSE(p.tempo_limite->isEnabled());
    EXPECT_EQ(p.trayHint(), "Cantolux");
    EXPECT_TRUE(dialogs.messages.empty());
    // The embedded files are out, in a folder only we can use.
    struct stat st {};
    ASSERT_EQ(stat(temp().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* f : {"mao.cur", "seta_verde.cur", "Cantolux.hgl"})
        EXPECT_TRUE(std::filesystem::exists(temp() + f)) << f;
    EXPECT_EQ(p.arrowCursor().hotSpot(), QPoint(0, 0)); // the green arrow from the store
    EXPECT_FALSE(p.arrowCursor().pixmap().isNull());
}

TEST_F(Program, MenusInTheirOrder) {
    start();
    const char* expected[] = {"AbrirArquivo1",
                              "ArquivosRecentes1",
                              "N4",
                              "SalvarArquivoComo1",
                              "N3",
                              "CriarListaMP31",
                              "CarregarListaMP31",
                              "N12",
                              "ListadeMsicas1",
                              "ID3TagInformao1",
                              "EditarLetradeMsica1",
                              "LyricsView1", // the sing-along view, beside the editor
                              "FindLyrics1", // lyrics online, and their settings
                              "OnlineSettings1",
                              "N5",
                              "Navegao1",
                              "N2",
                              "ajuda_help",
                              "Sobre1",
                              "Idiomas1",
                              "N1",
                              "Sair2"};
    auto actions = w.principal->PopMenu->actions();
    ASSERT_EQ(actions.size(), 22);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(actions[i]->objectName().toStdString(), expected[i]) << "position " << i;
    const char* tray[] = {"popMinimizar1",  "N6",        "popAbrirArquivos1", "popEditarLetra1",
                          "popLyricsView1", "N7",        "popVoltar1",        "poptocar1",
                          "popPausa1",      "popParar1", "popAvanar1",        "N8",
                          "popSair1"};
    auto trayActions = w.principal->PopTray->actions();
    ASSERT_EQ(trayActions.size(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(trayActions[i]->objectName().toStdString(), tray[i]);
    struct {
        TAction* action;
        QKeySequence key;
    } keys[] = {{w.principal->act_ajuda, Qt::Key_F1},
                {w.principal->act_play, Qt::Key_F4},
                {w.principal->act_pause, Qt::Key_F5},
                {w.principal->act_stop, Qt::Key_F6},
                {w.principal->act_back, Qt::Key_F7},
                {w.principal->act_next, Qt::Key_F8},
                {w.principal->act_lyricsView, Qt::Key_F9},
                {w.principal->act_open, QKeySequence(Qt::CTRL | Qt::Key_O)},
                {w.principal->act_editarletra, QKeySequence(Qt::CTRL | Qt::Key_E)}};
    for (const auto& k : keys)
        EXPECT_EQ(k.action->shortcut(), k.key) << k.action->objectName().toStdString();
    // The menus show the editor's key.
    EXPECT_EQ(w.principal->EditarLetradeMsica1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(trayActions[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
}

TEST_F(Program, CommandLineQueuesMp3ArgumentsAndPlaysTheFirst) {
    std::string x = track("cbr.mp3", "x.mp3"), y = track("mono.mp3", "y.MP3");
    start({QString::fromStdString(x), QString::fromStdString(y), "z.wav"});
    Tform_principal& p = *w.principal;
    ASSERT_EQ(p.playbackSession().queue().fila_reproducao().size(), 2u);
    EXPECT_EQ(p.playbackSession().queue().fila_reproducao()[1], y);
    EXPECT_EQ(w.lista->rowCount(), 2);
    EXPECT_EQ(w.lista->rowText(0), "1;x;00:12");
    EXPECT_EQ(w.lista->rowText(1), "2;y;00:04");
    EXPECT_EQ(p.titulo_pista->Caption(), ">>>>> x <<<<<");
    EXPECT_EQ(p.info_musica->text(), "| 128 kbps | 00:12 |");
    EXPECT_EQ(p.nowPlaying().nome_faixa, "x.mp3");
    EXPECT_TRUE(p.tempo.isActive());
    EXPECT_TRUE(p.tempo_limite->isEnabled());
    EXPECT_EQ(p.tempo_limite->Maximum(), 12000);
    EXPECT_EQ(w.lista->n_total->text(), "Total: 2 faixas");
    p.updateActions();
    EXPECT_TRUE(p.act_pause->isEnabled());
    EXPECT_TRUE(p.act_stop->isEnabled());
    EXPECT_TRUE(p.act_next->isEnabled());
    EXPECT_FALSE(p.act_back->isEnabled());
    ASSERT_TRUE(waitFor([&] { return clock() == "00:01"; }, 3000));
    EXPECT_EQ(p.trayHint(), "Cantolux - x");
    EXPECT_GT(p.tempo_limite->Position(), 900);
}

TEST_F(Program, PlaylistFileAsTheFirstArgument) {
    std::string a = track("mono.mp3", "a.mp3"), b = track("mpeg2.mp3", "b.mp3");
    std::string list = dir.file("list.LMP"), rows;
    for (int i = 1; i <= 10; ++i) // the time column is taken as stored, right or wrong
        rows +=
            std::to_string(i) + ";n;09:0" + std::to_string(i % 10) + ";" + (i % 2 ? a : b) + "\r\n";
    testutil::writeAll(list, rows);
    start({QString::fromStdString(list)});
    Tform_principal& p = *w.principal;
    ASSERT_EQ(p.playbackSession().queue().fila_reproducao().size(), 10u);
    EXPECT_EQ(p.playbackSession().queue().fila_reproducao()[1], b);
    EXPECT_EQ(w.lista->rowText(0), "01;a;09:01");
    EXPECT_EQ(w.lista->rowText(9), "10;b;09:00");
    EXPECT_EQ(p.titulo_pista->Caption(), ">>>>> a <<<<<");
    EXPECT_EQ(p.playbackSession().queue().faixa_atual(), 0);
    EXPECT_TRUE(p.tempo.isActive());

    TearDown();
    w = {};
    SetUp();
    std::string empty = dir.file("empty.lmp");
    testutil::writeAll(empty, "");
    start({QString::fromStdString(empty), QString::fromStdString(list)}); // only the first counts
    EXPECT_TRUE(w.principal->playbackSession().queue().fila_reproducao().empty());
    EXPECT_EQ(w.lista->rowCount(), 0);
    EXPECT_TRUE(w.principal->tocador()->FileName().empty());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Program, LyricsShowInStepWithTheClock) {
    std::string song = track("cbr.mp3", "song.mp3");
    writeLyrics(song, "Title line\r\n00:00 = Hello\r\n00:01=World\r\n00:02 = blank");
    start({QString::fromStdString(song)});
    Tform_principal& p = *w.principal;
    EXPECT_TRUE(p.nowPlaying().letra_carregada);
    EXPECT_TRUE(p.logo->isHidden());
    EXPECT_EQ(w.editor->editor_letra->toPlainText(),
              "Title line\n00:00 = Hello\n00:01=World\n00:02 = blank");
    EXPECT_FALSE(w.editor->editor_letra->document()->isModified());
    EXPECT_EQ(testutil::readAll(temp() + "song.ini"),
              "[letra_musica]\r\nTitle line\r\n00:00 = Hello\r\n00:01=World\r\n00:02 = blank\r\n");
    ASSERT_TRUE(waitFor([&] { return p.ed_musica->text() == "Hello"; }, 2000));
    ASSERT_TRUE(waitFor([&] { return p.ed_musica->text() == "World"; }, 3000));
    EXPECT_EQ(clock(), "00:01");
    ASSERT_TRUE(waitFor([&] { return clock() == "00:02"; }, 3000));
    pump(150);
    EXPECT_EQ(p.ed_musica->text(), ""); // "blank" empties the line
    EXPECT_FALSE(p.ed_musica->isHidden());
}

// Lyrics come in every script: a Japanese, Chinese or Korean line is drawn
// with real glyphs from the fonts the package recommends, never as boxes.
TEST_F(Program, CjkLyricLinesAreDrawnWithGlyphs) {
    std::string song = track("cbr.mp3", "song.mp3");
    const std::string line = "君の名は、夢の中で 사랑해";
    writeLyrics(song, "00:00 = " + line);
    start({QString::fromStdString(song)});
    Tform_principal& p = *w.principal;
    ASSERT_TRUE(waitFor([&] { return p.ed_musica->text() == QString::fromStdString(line); }, 2000));
    QTextLayout layout(p.ed_musica->text(), p.ed_musica->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes()) {
            EXPECT_NE(glyph, 0u) << "a box in " << run.rawFont().familyName().toStdString();
            ++glyphs;
        }
    EXPECT_GE(glyphs, 12);
}

// Another run of the program that ends removes the temporary folder the runs
// share; the next track's lyrics still show.
TEST_F(Program, LyricsShowAfterAnotherRunRemovedTheSharedTemporaryFolder) {
    std::string a = track("cbr.mp3", "a.mp3"), b = track("mono.mp3", "b.mp3");
    writeLyrics(b, "00:00 = Still here");
    start({QString::fromStdString(a), QString::fromStdString(b)});
    std::filesystem::remove_all(temp());
    w.principal->updateActions();
    w.principal->act_next->trigger();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(w.principal->nowPlaying().letra_carregada);
    ASSERT_TRUE(waitFor([&] { return w.principal->ed_musica->text() == "Still here"; }, 2000));
    EXPECT_TRUE(std::filesystem::exists(temp() + "b.ini"));
}

TEST_F(Program, StopPauseAndPlay) {
    std::string song = track("cbr.mp3", "song.mp3");
    start({QString::fromStdString(song)});
    Tform_principal& p = *w.principal;
    ASSERT_TRUE(waitFor([&] { return clock() == "00:01"; }, 3000));
    p.act_pause->Execute();
    pump(300);
    QString paused = clock();
    int32_t pausedAt = p.tocador()->Position();
    // The clock stands still during a pause, dimmed so the pause shows. The
    // tick stays on but rests: nothing wakes while the track is paused.
    EXPECT_TRUE(p.relogio->dimmed());
    int ticks = 0;
    const auto counting = QObject::connect(&p.tempo, &QTimer::timeout, [&] { ++ticks; });
    pump(1200);
    QObject::disconnect(counting);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(p.relogio->dimmed());
    EXPECT_EQ(clock(), paused);
    EXPECT_TRUE(p.tempo.isActive());
    p.act_pause->Execute(); // resumes from where it was
    EXPECT_FALSE(p.relogio->dimmed());
    EXPECT_FALSE(p.tempo.resting());
    EXPECT_EQ(p.tocador()->Position(), pausedAt);
    ASSERT_TRUE(waitFor([&] { return p.tocador()->Position() > pausedAt; }, 2000));

    p.act_pause->Execute();
    p.act_stop->Execute(); // stopping a paused track lights the clock again
    EXPECT_FALSE(p.relogio->dimmed());
    EXPECT_EQ(clock(), "00:00");
    EXPECT_FALSE(p.tempo.isActive());
    EXPECT_EQ(p.trayHint(), "Cantolux");
    EXPECT_FALSE(p.logo->isHidden());
    p.updateActions();
    EXPECT_FALSE(p.act_pause->isEnabled());
    EXPECT_TRUE(p.act_play->isEnabled());
    ASSERT_GT(p.tocador()->Position(), 1000); // the device stopped where it was
    p.act_play->Execute();                    // from the beginning again
    EXPECT_LT(p.tocador()->Position(), 100);
    EXPECT_EQ(clock(), "00:00");
}

// The title moves on its own when nothing plays, and on the clock's beat
// while a track plays (its own timer resting): one wake-up for both.
TEST_F(Program, TheTitleMovesOnTheClocksBeatWhilePlaying) {
    const std::string song = track("cbr.mp3", "song.mp3");
    start();
    Tform_principal& p = *w.principal;
    auto moves = [&] {
        const QImage before = p.titulo_pista->grab().toImage();
        pump(250);
        return p.titulo_pista->grab().toImage() != before;
    };
    EXPECT_TRUE(p.titulo_pista->ticking());
    EXPECT_TRUE(moves());
    p.carregar_faixa(song);
    ASSERT_TRUE(p.tempo.isActive());
    EXPECT_FALSE(p.titulo_pista->ticking());
    EXPECT_TRUE(moves());
    p.updateActions();
    p.act_pause->trigger(); // paused, the tick rests: the title moves on its own
    EXPECT_TRUE(p.tempo.resting());
    EXPECT_TRUE(p.titulo_pista->ticking());
    EXPECT_TRUE(moves());
    p.act_pause->trigger(); // and back on the beat
    EXPECT_FALSE(p.titulo_pista->ticking());
    EXPECT_TRUE(moves());
    p.updateActions();
    p.act_stop->trigger();
    EXPECT_FALSE(p.tempo.isActive());
    EXPECT_TRUE(p.titulo_pista->ticking());
    EXPECT_TRUE(moves());
}

// A while after a pause the audio output goes back to the system (the driver
// stops receiving silence); resuming opens a new one where the sound was.
TEST_F(Program, AnIdleOutputIsGivenBackAndPlayingGoesOnFromThere) {
    const std::string song = track("cbr.mp3", "song.mp3");
    start({QString::fromStdString(song)});
    Tform_principal& p = *w.principal;
    p.idleOutput.setInterval(200);
    ASSERT_TRUE(waitFor([&] { return clock() == "00:01"; }, 5000));
    p.updateActions();
    p.act_pause->trigger();
    ASSERT_TRUE(p.tocador()->isPaused());
    EXPECT_TRUE(p.idleOutput.isActive());
    const int32_t at = p.tocador()->Position();
    const std::string pcm = dir.file("played.raw");
    pump(400);
    const auto written = std::filesystem::file_size(pcm);
    pump(300);
    EXPECT_EQ(std::filesystem::file_size(pcm), written); // nothing feeds a device
    EXPECT_EQ(p.tocador()->Position(), at);
    p.updateActions();
    p.act_pause->trigger();
    EXPECT_TRUE(p.tocador()->isPlaying());
    ASSERT_TRUE(waitFor([&] { return p.tocador()->Position() > at + 300; }, 3000));
    EXPECT_NE(testutil::readAll(pcm).find_first_not_of('\0'), std::string::npos);
    // Playing, nothing is given back.
    const auto playing = std::filesystem::file_size(pcm);
    pump(300);
    EXPECT_GT(std::filesystem::file_size(pcm), playing);
    EXPECT_TRUE(p.tocador()->isPlaying());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Program, SeekingWithTheSliderPlaysFromThere) {
    std::string song = track("cbr.mp3", "song.mp3");
    start({QString::fromStdString(song)});
    Tform_principal& p = *w.principal;
    p.act_pause->Execute(); // a paused track plays, not pauses, after the seek
    p.tempo_limiteBeginChange();
    EXPECT_FALSE(p.tempo.isActive());
    p.tempo_limite->setPosition(6000);
    p.tempo_limiteChanged();
    p.tempo_limiteStopChanged();
    EXPECT_TRUE(p.tempo.isActive());
    EXPECT_TRUE(p.tocador()->isPlaying());
    ASSERT_TRUE(waitFor([&] { return clock() == "00:06"; }, 2000));
    EXPECT_GE(p.tocador()->Position(), 6000);
}

TEST_F(Program, EndOfTrackAdvancesAndEndOfQueueResetsTheDisplay) {
    setenv("SDL_DISKAUDIODELAY", "0", 1); // tracks play as fast as the disk takes them
    std::string a = track("mono.mp3", "a.mp3"), b = track("mpeg2.mp3", "b.mp3");
    start({QString::fromStdString(a), QString::fromStdString(b)});
    Tform_principal& p = *w.principal;
    ASSERT_TRUE(waitFor([&] { return p.playbackSession().queue().faixa_atual() == 1; }, 5000));
    EXPECT_EQ(p.titulo_pista->Caption(), ">>>>> b <<<<<");
    // The last track plays to its end before the display resets.
    ASSERT_TRUE(waitFor([&] { return !p.tempo.isActive(); }, 5000));
    EXPECT_EQ(clock(), "00:00");
    EXPECT_EQ(p.tempo_limite->Position(), 0);
    EXPECT_FALSE(p.logo->isHidden());
    EXPECT_EQ(p.trayHint(), "Cantolux - b"); // keeps the last track's name
    p.updateActions();
    EXPECT_FALSE(p.act_pause->isEnabled());
    EXPECT_FALSE(p.act_stop->isEnabled());
    EXPECT_FALSE(p.act_next->isEnabled());
    EXPECT_TRUE(p.act_back->isEnabled());
    // Play at the end starts the track again from the beginning.
    unsetenv("SDL_DISKAUDIODELAY");
    p.playbackSession().releaseOutput(); // the next one is paced like a real device
    p.act_play->Execute();
    EXPECT_LT(p.tocador()->Position(), 200);
    EXPECT_TRUE(dialogs.messages.empty());
}

// The desktop's Rate slows the first of three short tracks a moment after
// it starts: the slowed track plays to its end and the next one follows,
// at normal speed. (The queue once stood still at the end, silent, with
// the clock a millisecond short.)
TEST_F(Program, ATrackSlowedWhilePlayingEndsAndTheNextFollows) {
    for (int atMs : {300, 550}) {
        SCOPED_TRACE(atMs);
        QStringList queue;
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
            queue << QString::fromStdString(track("mono.mp3", name));
        start(queue);
        Tform_principal& p = *w.principal;
        ASSERT_TRUE(waitFor([&] { return p.tocador()->Position() >= atMs; }, 3000));
        p.desk->applySpeed(75);
        EXPECT_EQ(p.tocador()->speed(), 75);
        ASSERT_TRUE(waitFor([&] { return p.playbackSession().queue().faixa_atual() == 1; }, 9000))
            << "stood at " << p.tocador()->Position() << " of " << p.tocador()->Length();
        EXPECT_TRUE(waitFor([&] { return p.tocador()->Position() > 200; }, 2000));
        EXPECT_EQ(p.tocador()->speed(), 100);
        EXPECT_EQ(p.playbackSession().state(), PlaybackSession::State::Playing);
        TearDown(); // the next moment starts a program of its own
        w = {};
        setDialogs(&dialogs);
    }
}

TEST_F(Program, DamagedTracksEndWhereTheirDataEndsAndTheQueueGoesOn) {
    setenv("SDL_DISKAUDIODELAY", "0", 1); // as fast as the disk takes it
    const std::string good = testutil::readAll(testutil::fixture("cbr.mp3"));
    std::string garbled = testutil::readAll(testutil::fixture("mono.mp3"));
    for (size_t i = 0; i < 4000; ++i) // noise in the middle of the audio
        garbled[garbled.size() / 2 + i] = static_cast<char>((i * 7919) & 0xFF);
    struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"cut.mp3", good.substr(0, 40000)}, // its header still promises 12 s
        {"tiny.mp3", good.substr(0, 2000)},
        {"padded.mp3", good + std::string(200000, '\0')},
        {"garbled.mp3", garbled},
    };
    QStringList queue;
    for (const auto& d : damaged) {
        testutil::writeAll(dir.file(d.name), d.bytes);
        queue << QString::fromStdString(dir.file(d.name));
    }
    queue << QString::fromStdString(track("mono.mp3", "last.mp3"));
    start(queue);
    Tform_principal& p = *w.principal;
    ASSERT_TRUE(waitFor([&] { return p.playbackSession().queue().faixa_atual() == 4; }, 20000))
        << "stuck on track " << p.playbackSession().queue().faixa_atual();
    EXPECT_EQ(p.nowPlaying().nome_faixa, "last.mp3");
    ASSERT_TRUE(waitFor([&] { return !p.tempo.isActive(); }, 10000)); // the queue ends
    EXPECT_EQ(clock(), "00:00");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Program, TracksThatCannotBeOpenedAreReportedByName) {
    std::string empty = dir.file("empty.mp3"), text = dir.file("text.mp3"),
                folder = dir.file("x.mp3");
    testutil::writeAll(empty, "");
    testutil::writeAll(text, std::string(30000, 'q'));
    ::mkdir(folder.c_str(), 0755);
    for (const std::string& bad : {dir.file("missing.mp3"), empty, text, folder}) {
        dialogs.messages.clear();
        start({QString::fromStdString(bad)});
        Tform_principal& p = *w.principal;
        std::string name = std::filesystem::path(bad).filename().string();
        ASSERT_EQ(dialogs.messages.size(), 1u) << bad;
        EXPECT_EQ(dialogs.messages[0].text.toStdString(),
                  "Não foi possível abrir a faixa \"" + name +
                      "\".\r\nVerifique se o arquivo existe e é um MP3 válido.");
        EXPECT_FALSE(p.nowPlaying().falha_abertura);
        EXPECT_FALSE(p.tempo.isActive());
        EXPECT_EQ(p.info_musica->text(), "| 000 kbps | 00:00 | "); // unchanged
        EXPECT_EQ(p.titulo_pista->Caption(),
                  QString::fromStdString(
                      bad == dir.file("missing.mp3")
                          ? ">>>>>  <<<<<"
                          : ">>>>> " + std::filesystem::path(bad).stem().string() + " <<<<<"));
        // Its row is listed and counted, in the singular; nothing offers to
        // save lyrics into it or to erase its tag (it may be no MP3 at all).
        EXPECT_EQ(w.lista->rowCount(), 1) << bad;
        EXPECT_EQ(w.lista->n_total->text(), "Total: 1 faixa") << bad;
        p.updateActions();
        EXPECT_FALSE(p.act_apagartag->isEnabled()) << bad;
        w.editor->setSheet("00:01 = words");
        p.updateActions();
        EXPECT_FALSE(p.act_salvartag->isEnabled()) << bad;
        w.editor->setSheet("");
        w.editor->setModified(false);
        // The track stays loaded by name: play fails with the generic message,
        // whose error text is a sentence of the user's language.
        p.updateActions();
        EXPECT_TRUE(p.act_play->isEnabled());
        p.act_play->trigger();
        ASSERT_EQ(dialogs.messages.size(), 2u);
        QString generic = dialogs.messages[1].text;
        EXPECT_TRUE(
            generic.startsWith("Ocorreu um erro no Cantolux.\r\n\r\nDetalhes do erro:\r\n"));
        EXPECT_TRUE(generic.contains(
            QRegularExpression("\r\nNenhuma faixa está aberta; abra um arquivo MP3 "
                               "antes de tocar, no endereço [0-9A-F]{8}$")))
            << generic.toStdString();
        TearDown();
        w = {};
        SetUp();
    }
}

TEST_F(Program, DockingShowingAndHidingSatellites) {
    start();
    Tform_principal& p = *w.principal;
    p.move(100, 50);
    const int L = p.x(), T = p.y();
    p.ID3TagInformao1Click(); // tag alone: right below the main window
    EXPECT_TRUE(w.tag->isVisible());
    EXPECT_EQ(w.tag->pos(), QPoint(L, T + 212));
    p.ListadeMsicas1Click(); // the list goes below, the tag below the list
    EXPECT_EQ(w.lista->pos(), QPoint(L, T + 212));
    EXPECT_EQ(w.tag->pos(), QPoint(L, T + 371));
    EXPECT_TRUE(p.ListadeMsicas1->isChecked());
    p.ListadeMsicas1Click(); // hiding the list moves the tag up
    EXPECT_FALSE(w.lista->isVisible());
    EXPECT_FALSE(p.ListadeMsicas1->isChecked());
    EXPECT_EQ(w.tag->pos(), QPoint(L, T + 212));
    p.ListadeMsicas1Click();
    w.tag->move(500, 400); // a satellite the user moved stays ...
    pump(20);
    EXPECT_EQ(w.tag->pos(), QPoint(500, 400));
    p.move(20, 60);       // room on the right for the editor
    p.encaixar_janelas(); // ... until the next docking
    EXPECT_EQ(w.lista->pos(), QPoint(p.x(), p.y() + 212));
    EXPECT_EQ(w.tag->pos(), QPoint(p.x(), p.y() + 371));
    w.lista->buton_close->click(); // closing the list by its button docks the tag
    EXPECT_FALSE(p.ListadeMsicas1->isChecked());
    EXPECT_EQ(w.tag->pos(), QPoint(p.x(), p.y() + 212));
    p.act_editarletra->Execute();
    EXPECT_TRUE(w.editor->isVisible());
    EXPECT_EQ(w.editor->pos(), QPoint(p.x() + 375, p.y()));
    w.editor->buton_close->click();
    EXPECT_FALSE(p.EditarLetradeMsica1->isChecked());
}

TEST_F(Program, MenuItemsShowAndHideTheirWindows) {
    start();
    Tform_principal& p = *w.principal;
    for (int round = 0; round < 2; ++round) {
        p.ListadeMsicas1->trigger(); // as a click on the menu item
        p.ID3TagInformao1->trigger();
        p.EditarLetradeMsica1->trigger();
        bool shown = round == 0;
        EXPECT_EQ(w.lista->isVisible(), shown);
        EXPECT_EQ(w.tag->isVisible(), shown);
        EXPECT_EQ(w.editor->isVisible(), shown);
        EXPECT_EQ(p.ListadeMsicas1->isChecked(), shown);
        EXPECT_EQ(p.ID3TagInformao1->isChecked(), shown);
        EXPECT_EQ(p.EditarLetradeMsica1->isChecked(), shown);
    }
}

// A right click docks the satellites, on the background and on every part
// of the player that has no use of its own for it.
TEST_F(Program, RightClickOnThePlayerDocksWithoutMoving) {
    start();
    Tform_principal& p = *w.principal;
    p.move(100, 50);
    p.ListadeMsicas1Click();
    for (QWidget* part :
         std::initializer_list<QWidget*>{p.fundo_image, p.relogio, p.titulo_pista, p.info_musica,
                                         p.painel_central, p.logo, p.tempo_limite, p.volume_som}) {
        ASSERT_TRUE(part->isVisible()) << part->objectName().toStdString();
        w.lista->move(300, 300);
        QPoint before = p.pos();
        QTest::mouseClick(part, Qt::RightButton, {}, QPoint(5, 5));
        pump(20);
        EXPECT_EQ(p.pos(), before) << part->objectName().toStdString();
        EXPECT_EQ(w.lista->pos(), QPoint(before.x(), before.y() + 212))
            << part->objectName().toStdString();
    }
}

TEST_F(Program, DraggingTheBackgroundMovesTheWindowAndBringsTheSatellites) {
    start();
    Tform_principal& p = *w.principal;
    p.move(100, 100);
    p.ListadeMsicas1Click();
    w.lista->move(400, 400);
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), p.mapToGlobal(QPointF(local)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(p.fundo_image, &e);
    };
    // Without a window manager the window follows the mouse itself.
    send(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), QPointF(p.x() + 80, p.y() + 70),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.fundo_image, &move);
    EXPECT_EQ(p.pos(), QPoint(130, 120));
    EXPECT_EQ(w.lista->pos(), QPoint(400, 400)); // not during the move
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 50),
                        QPointF(p.x() + 50, p.y() + 50), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(p.fundo_image, &release);
    EXPECT_EQ(w.lista->pos(), QPoint(130, 120 + 212));
}

TEST_F(Program, SatelliteTitlesShowWhetherTheWindowIsActive) {
    start();
    for (TSkinnedWindow* s :
         {static_cast<TSkinnedWindow*>(w.lista), static_cast<TSkinnedWindow*>(w.tag),
          static_cast<TSkinnedWindow*>(w.editor)}) {
        QEvent off(QEvent::WindowDeactivate), on(QEvent::WindowActivate);
        QCoreApplication::sendEvent(s, &off);
        EXPECT_EQ(s->titleLabel()->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        QCoreApplication::sendEvent(s, &on);
        EXPECT_EQ(s->titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
}

TEST_F(Program, MainWindowStaysOnTheScreen) {
    start();
    Tform_principal& p = *w.principal;
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    p.move(-40, -30);
    EXPECT_EQ(p.pos(), s.topLeft());
    p.move(s.right() + 50, 10);
    EXPECT_EQ(p.x() + p.width(), s.right() + 1);
    p.move(10, s.bottom() + 50);
    EXPECT_EQ(p.y() + p.height(), s.bottom() + 1);
}

// At every corner of the screen each docked window lies wholly on it: the
// editor beside the player at the bottom moves up, the stack under it goes
// above, and none lies over the player where there is room beside it.
TEST_F(Program, EveryDockedWindowFitsOnThePlayersScreen) {
    start();
    Tform_principal& p = *w.principal;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    p.ListadeMsicas1Click();
    p.ID3TagInformao1Click();
    p.act_editarletra->Execute();
    p.act_lyricsView->Execute();
    const QPoint corners[] = {area.topLeft(),
                              {area.right() + 1 - p.width(), area.top()},
                              {area.left(), area.bottom() + 1 - p.height()},
                              {area.right() + 1 - p.width(), area.bottom() + 1 - p.height()}};
    for (const QPoint corner : corners) {
        p.move(corner);
        p.encaixar_janelas();
        for (QWidget* satellite : p.visibleSatellites())
            EXPECT_TRUE(area.contains(satellite->frameGeometry()))
                << satellite->objectName().toStdString() << " with the player at " << corner.x()
                << "," << corner.y();
        EXPECT_FALSE(w.lista->frameGeometry().intersects(p.frameGeometry()));
        EXPECT_FALSE(w.tag->frameGeometry().intersects(p.frameGeometry()));
    }
}

TEST_F(Program, HidingToTheTrayAndBack) {
    start();
    Tform_principal& p = *w.principal;
    p.ListadeMsicas1Click();
    p.popMinimizar1Click();
    EXPECT_TRUE(p.hiddenInTray());
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(w.lista->isVisible());
    EXPECT_EQ(p.popMinimizar1->text(), "Restaurar"); // b48
    p.TrayIconeDblClick();
    EXPECT_FALSE(p.hiddenInTray());
    EXPECT_TRUE(p.isVisible());
    EXPECT_TRUE(w.lista->isVisible());
    EXPECT_FALSE(w.tag->isVisible());
    EXPECT_EQ(p.popMinimizar1->text(), "Minimizar"); // b47
}

// Hidden in the tray, the clock ticks once a second and every tenth in the
// last second, so the next track still follows at once; back on screen the
// tick is every tenth again and the line in force shows straight away.
TEST_F(Program, HiddenInTheTrayTheTickComesOnlyWhenNeeded) {
    const std::string a = track("mono.mp3", "a.mp3"), b = track("cbr.mp3", "b.mp3");
    writeLyrics(b, "00:01 = one\r\n00:02 = two\r\n00:09 = nine");
    start({QString::fromStdString(a), QString::fromStdString(b)});
    Tform_principal& p = *w.principal;
    ASSERT_TRUE(p.tempo.isActive());
    EXPECT_EQ(p.tempo.interval(), 100);
    struct Tick {
        qint64 at;
        std::string track;
        int64_t left;
        int32_t interval;
    };
    QElapsedTimer clock;
    clock.start();
    std::vector<Tick> ticks;
    QObject::connect(&p.tempo, &QTimer::timeout, &p, [&] {
        ticks.push_back({clock.elapsed(), p.nowPlaying().nome_faixa,
                         p.tocador()->Length() - p.tocador()->Position(), p.tempo.interval()});
    });
    p.popMinimizar1Click();
    ASSERT_TRUE(waitFor([&] { return p.nowPlaying().nome_faixa == "b.mp3"; }, 8000));
    ASSERT_TRUE(waitFor([&] { return p.tocador()->Position() > 2300; }, 5000));
    // Before a's last second: once a second.
    size_t lastOfA = 0;
    int slow = 0;
    for (size_t i = 0; i < ticks.size() && ticks[i].track == "a.mp3"; ++i) {
        lastOfA = i;
        if (ticks[i].left > 1100) {
            EXPECT_EQ(ticks[i].interval, 1000) << "tick " << i;
            ++slow;
        }
    }
    EXPECT_GE(slow, 2);
    // b followed a's end as it does on screen: within a tick and the device's
    // buffers (the position reaches the end once the last audio was heard),
    // not the second a slow tick could leave.
    ASSERT_LT(lastOfA + 1, ticks.size());
    const Tick& end = ticks[lastOfA];
    const Tick& next = ticks[lastOfA + 1];
    EXPECT_EQ(next.track, "b.mp3");
    EXPECT_LT(next.at - (end.at + end.left), 300) << "b came late";
    p.TrayIconeDblClick();
    EXPECT_EQ(p.tempo.interval(), 100);
    EXPECT_EQ(p.ed_musica->text(), "two"); // the line in force, at once
    EXPECT_EQ(p.relogio->Caption(), "00:02");
}

// One taskbar entry: the satellites are tool windows of the main window,
// minimised and restored with it, and every window has a proper title.
TEST_F(Program, SatellitesBelongToTheMainWindowAndMinimiseWithIt) {
    start();
    Tform_principal& p = *w.principal;
    for (QWidget* satellite : {static_cast<QWidget*>(w.lista), static_cast<QWidget*>(w.tag),
                               static_cast<QWidget*>(w.editor)}) {
        EXPECT_EQ(satellite->parentWidget(), &p);
        EXPECT_EQ(satellite->windowType(), Qt::Tool);
    }
    EXPECT_EQ(p.windowTitle(), "Cantolux");
    EXPECT_EQ(w.lista->windowTitle(), "Lista de MP3");
    EXPECT_EQ(w.tag->windowTitle(), "ID3 Tag MP3");
    p.ListadeMsicas1Click();
    p.act_editarletra->trigger();
    ASSERT_TRUE(w.editor->isVisible());
    p.buton_minimize->click();
    pump(20);
    EXPECT_TRUE(p.isMinimized());
    EXPECT_FALSE(w.lista->isVisible());
    EXPECT_FALSE(w.editor->isVisible());
    p.showNormal();
    pump(20);
    EXPECT_TRUE(w.lista->isVisible());
    EXPECT_TRUE(w.editor->isVisible());
    EXPECT_FALSE(w.tag->isVisible()); // it was not open
}

// A lyric line that wraps to three lines is drawn smaller so every line shows;
// the tag window's album label keeps clear of both fields beside it.
TEST_F(Program, LongTextsAreFittedNotCut) {
    start();
    TFitLabel* lyric = w.principal->ed_musica;
    auto fits = [](TFitLabel* label) {
        QFont f = label->font();
        f.setPixelSize(label->fittedPixelSize());
        const QRect need = QFontMetrics(f).boundingRect(
            label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap, label->text());
        return need.height() <= label->contentsRect().height() &&
               need.width() <= label->contentsRect().width();
    };
    lyric->setText("Short line");
    EXPECT_EQ(lyric->fittedPixelSize(), 16);
    lyric->setText("A line of lyrics long enough to wrap over three lines in the panel of the "
                   "main window at its usual size");
    EXPECT_LT(lyric->fittedPixelSize(), 16);
    EXPECT_TRUE(fits(lyric));
    const QRect album = w.tag->b_album->geometry();
    EXPECT_GE(album.left(), w.tag->ano->geometry().right() + 3);
    EXPECT_LE(album.right(), w.tag->album->geometry().left() - 3);
    for (const char* text : {"Albúm:", "Álbum:", "Album:"}) {
        w.tag->b_album->setText(QString::fromUtf8(text));
        EXPECT_TRUE(fits(w.tag->b_album)) << text;
    }
    // With more rows than fit, the scroll bar takes room from the names, not the times.
    w.principal->ListadeMsicas1Click();
    for (int i = 1; i <= 20; ++i)
        w.lista->addRow(QString("%1;Track %1;03:2%2;/x/%1.mp3").arg(i).arg(i % 10));
    pump(50);
    QTreeWidget* list = w.lista->lista_mp3;
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_LE(list->header()->sectionViewportPosition(2) + list->header()->sectionSize(2),
              list->viewport()->width());
    EXPECT_GE(list->header()->sectionSize(2), 60);
}

// Names are never markup: a file named like an HTML tag shows as those characters
// in the tray hint and in the list's tooltips.
TEST_F(Program, FileNamesInTooltipsAreNeverMarkup) {
    const std::string odd = track("cbr.mp3", "<img src=x><b>bold.mp3");
    start({QString::fromStdString(odd), QString::fromStdString(track("mono.mp3", "plain.mp3"))});
    Tform_principal& p = *w.principal;
    ASSERT_TRUE(waitFor([&] { return clock() == "00:01"; }, 3000));
    auto shown = [](const QString& tip) {
        return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
    };
    EXPECT_EQ(p.trayHint(), "Cantolux - <img src=x><b>bold");
    EXPECT_EQ(shown(p.TrayIcone->toolTip()), "Cantolux - <img src=x><b>bold");
    QTreeWidget* list = w.lista->lista_mp3;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(shown(list->topLevelItem(0)->toolTip(1)), "<img src=x><b>bold");
    EXPECT_EQ(list->topLevelItem(1)->toolTip(1), "plain");
}

// The main window's place and the open satellites come back at the next start.
TEST_F(Program, WindowsComeBackWhereTheyWere) {
    start();
    w.principal->move(40, 60);
    w.principal->ListadeMsicas1Click();
    w.principal->act_editarletra->trigger();
    TearDown();
    w = {};
    setDialogs(&dialogs);
    start();
    EXPECT_EQ(w.principal->pos(), QPoint(40, 60));
    EXPECT_TRUE(w.lista->isVisible());
    EXPECT_TRUE(w.principal->ListadeMsicas1->isChecked());
    EXPECT_TRUE(w.editor->isVisible());
    EXPECT_FALSE(w.tag->isVisible());
    EXPECT_EQ(w.lista->pos(), QPoint(40, 60 + 212)); // docked below
    EXPECT_EQ(w.editor->pos(), QPoint(40 + 375, 60));
}

// The volume: the mouse wheel over the player (also over the position bar)
// and Ctrl+Up/Down, shown in the skin, applied to the player, kept for the
// next run.
TEST_F(Program, VolumeFromTheWheelAndTheKeysIsShownAppliedAndRemembered) {
    start({QString::fromStdString(track("cbr.mp3", "song.mp3"))});
    Tform_principal& p = *w.principal;
    EXPECT_EQ(p.volume_som->percent(), 100);
    auto wheel = [&](QWidget* over, int delta) {
        QWheelEvent e(QPointF(5, 5), over->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(over, &e);
    };
    wheel(p.tempo_limite, 120); // already at the top
    EXPECT_EQ(p.volume_som->percent(), 100);
    wheel(p.tempo_limite, -240);
    EXPECT_EQ(p.volume_som->percent(), 90);
    wheel(p.fundo_image, -120);
    EXPECT_EQ(p.volume_som->percent(), 85);
    p.activateWindow();
    QApplication::setActiveWindow(&p);
    QTest::keyClick(&p, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(p.volume_som->percent(), 80);
    QTest::keyClick(&p, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(&p, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(p.volume_som->percent(), 90);
    EXPECT_EQ(p.tocador()->volume(), 90);
    for (int i = 0; i < 30; ++i)
        wheel(p.fundo_image, -120);
    EXPECT_EQ(p.tocador()->volume(), 0); // never below silence
    wheel(p.fundo_image, 3 * 120);
    TearDown();
    w = {};
    setDialogs(&dialogs);
    start();
    EXPECT_EQ(w.principal->volume_som->percent(), 15);
    EXPECT_EQ(w.principal->tocador()->volume(), 15);
}

// An installed program whose user has no folder that can be written still
// starts, says its settings last only for this run, and writes nothing into
// its installation.
TEST_F(Program, AnInstalledProgramWithoutAWritableHomeStartsAndSaysSo) {
    const std::string prefix = dir.file("prefix");
    std::filesystem::create_directories(prefix + "/bin");
    std::filesystem::create_directories(prefix + "/share/cantolux/idiomas");
    std::filesystem::copy(std::string(CANTOLUX_SOURCE_DIR) + "/i18n/idiomas",
                          prefix + "/share/cantolux/idiomas");
    const std::string notAFolder = dir.file("home-is-a-file");
    testutil::writeAll(notAFolder, "");
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", notAFolder.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    paths::setProgramFolder(prefix + "/bin/");
    start();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              QString::fromUtf8("Sua pasta de configurações não pode ser gravada; as "
                                "configurações valerão só até o programa fechar."));
    EXPECT_TRUE(w.principal->isVisible());
    EXPECT_TRUE(std::filesystem::is_empty(prefix + "/bin"));
    EXPECT_TRUE(std::filesystem::exists(temp() + "options.ini")); // this run's settings
    w.principal->close();
    EXPECT_FALSE(std::filesystem::exists(temp() + "options.ini"));
    paths::setProgramFolder({});
    setenv("HOME", home.c_str(), 1);
}

TEST_F(Program, HelpHandsTheFileToTheDesktop) {
    const std::string folder = dir.file("prog/");
    std::filesystem::create_directories(folder + "help");
    paths::setProgramFolder(folder);
    start();
    auto helpOpens = [&] {
        dialogs.opened.clear();
        w.principal->act_ajuda->Execute();
        return dialogs.opened.size() == 1 ? dialogs.opened[0].toLocalFile().toStdString()
                                          : std::string("<none>");
    };
    // Neither: the help file's name is handed over all the same, without a message.
    EXPECT_EQ(helpOpens(), folder + "ajuda_cantolux.chm");
    EXPECT_TRUE(dialogs.messages.empty());
    testutil::writeAll(folder + "help/index.html", "<html></html>");
    EXPECT_EQ(helpOpens(), folder + "help/index.html"); // our HTML help
    testutil::writeAll(folder + "ajuda_cantolux.chm", "ITSF");
    EXPECT_EQ(helpOpens(), folder + "ajuda_cantolux.chm"); // a help file beside the program wins
    EXPECT_TRUE(dialogs.messages.empty());
    // No web browser for our help: the user is told where it is.
    std::filesystem::remove(folder + "ajuda_cantolux.chm");
    dialogs.openSucceeds = false;
    EXPECT_EQ(helpOpens(), folder + "help/index.html");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              QString::fromUtf8("Nenhum navegador pôde abrir a ajuda. Ela está em: ") +
                  QString::fromStdString(folder + "help/index.html"));
    dialogs.openSucceeds = true;
    // The help in the language the program speaks, where there is one.
    std::filesystem::create_directories(folder + "help/pt");
    std::filesystem::create_directories(folder + "help/es");
    testutil::writeAll(folder + "help/pt/index.html", "<html></html>");
    testutil::writeAll(folder + "help/es/index.html", "<html></html>");
    EXPECT_EQ(helpOpens(), folder + "help/pt/index.html");
    const std::string languages = std::string(CANTOLUX_SOURCE_DIR) + "/i18n/idiomas/";
    w.principal->aplicar_idioma(languages + "Espanol.ini");
    EXPECT_EQ(helpOpens(), folder + "help/es/index.html");
    w.principal->aplicar_idioma(languages + "english.ini");
    EXPECT_EQ(helpOpens(), folder + "help/index.html");
    paths::setProgramFolder({});
}

TEST_F(Program, ClosingLeavesNoTemporaryFileBehind) {
    std::string song = track("cbr.mp3", "song.mp3");
    writeLyrics(song, "00:00 = Hi");
    start({QString::fromStdString(song)});
    ASSERT_TRUE(std::filesystem::exists(temp() + "song.ini"));
    w.principal->close();
    EXPECT_EQ(w.principal->tocador(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(temp())); // not even the folder
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Program, ClosingWithNothingLoadedOrAfterAFailedOpen) {
    start();
    w.principal->close();
    EXPECT_FALSE(std::filesystem::exists(temp())); // not even the folder
    TearDown();
    w = {};
    SetUp();
    start({QString::fromStdString(dir.file("missing.mp3"))});
    w.principal->close();
    EXPECT_FALSE(std::filesystem::exists(temp())); // not even the folder
}

TEST_F(Program, SoundGoesOnWhileTheWindowsAreBusy) {
    std::string song = track("cbr.mp3", "song.mp3");
    start({QString::fromStdString(song)});
    pump(300);
    QThread::msleep(500); // the GUI thread does nothing for half a second
    pump(700);
    w.principal->act_stop->Execute();
    std::string played = testutil::readAll(dir.file("played.raw"));
    // A stopped device goes on writing silence; the audio is what comes before.
    played.resize((played.find_last_not_of('\0') / 4 + 1) * 4);
    // Before playback starts the opened device writes silence too.
    played.erase(0, played.find_first_not_of('\0') / 4 * 4);
    auto d = audio::openMp3(song);
    std::string expected(static_cast<size_t>(d->lengthFrames()) * 4, '\0');
    d->read(reinterpret_cast<int16_t*>(expected.data()), d->lengthFrames());
    expected.erase(0, expected.find_first_not_of('\0') / 4 * 4);
    // More than the 1.5 s the test ran for, not a sample missing or repeated.
    ASSERT_GT(played.size(), size_t(44100 * 4));
    ASSERT_LE(played.size(), expected.size());
    EXPECT_EQ(0, std::memcmp(played.data(), expected.data(), played.size()));
}

TEST_F(Program, UnsavedLyricsAreAskedAboutByTheOldTracksName) {
    std::string first = track("mono.mp3", "musica.mp3"), second = track("mpeg2.mp3", "outra.mp3");
    start({QString::fromStdString(first)});
    Tform_principal& p = *w.principal;
    w.editor->editor_letra->insertPlainText("00:01 = new words"); // as if typed
    dialogs.answers.push_back(DialogLayer::Answer::Yes);
    p.carregar_faixa(second);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].question);
    EXPECT_EQ(dialogs.messages[0].text,
              "A letra da música \"musica.mp3\" foi alterada. Deseja gravá-la no arquivo?");
    id3::TJvID3v2 t;
    t.setFileName(first);
    t.setActive(true);
    auto* f = dynamic_cast<id3::TJvID3ContentFrame*>(t.FindFrame(id3::fiUnsyncedLyrics));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Text, "00:01 = new words");
    EXPECT_EQ(p.titulo_pista->Caption(), ">>>>> outra <<<<<");
    // Blank lines only: no question.
    w.editor->editor_letra->insertPlainText("   \n \t");
    p.carregar_faixa(first);
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(Program, NoAudioOutputIsReportedAsSuchAndNothingBreaks) {
    std::string song = track("cbr.mp3", "song.mp3");
    // A machine whose audio output cannot be opened at all.
    auto noOutput = [] {
        struct Refusing : audio::Output {
            void open(const audio::Format&, Fill) override {
                throw audio::ENoAudioOutput("No audio output could be opened: no device");
            }
            void close() override {}
            void setPaused(bool) override {}
            int64_t bufferedFrames() const override { return 0; }
            void locked(const std::function<void()>& f) override { f(); }
        };
        return std::make_unique<audio::TMediaPlayer>(audio::openMp3,
                                                     [] { return std::make_unique<Refusing>(); });
    };
    w = makeWindows(*g_app, {QString::fromStdString(song)}, noOutput);
    w.principal->show();
    pump(100);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("No audio output could be opened"));
    EXPECT_FALSE(dialogs.messages[0].text.contains("Não foi possível abrir a faixa"));
    EXPECT_FALSE(w.principal->tempo.isActive());
    w.principal->close();
    EXPECT_FALSE(std::filesystem::exists(temp())); // not even the folder
}
