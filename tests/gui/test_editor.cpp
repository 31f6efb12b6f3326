// The lyrics editor on the real window set: its commands and their rules,
// stamping the clock, the colouring, saving into the track and erasing its
// tag, the unsaved-lyrics question and the lyric line after a seek.
#include "editorfixture.h"
#include "lyrics/draft.h"
#include "lyrics/tracklyrics.h"
#include "lyricsui/waveformstrip.h"
#include "platform/clocktext.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

TEST_F(Editor, ButtonsPopupAndShortcuts) {
    start();
    struct Button {
        TGradientButton* button;
        TAction* action;
        QRect place;
        const char* hint;
    } buttons[] = {
        {e().bt_tempo, p().act_tempo, {16, 123, 41, 31}, "Inserir Tempo"},
        {e().bt_espaco, p().act_inserirespaco, {58, 123, 41, 31}, "Inserir Tempo Espaço em Branco"},
        {e().bt_desfazer, p().act_desfazer, {106, 123, 41, 31}, "Desfazer"},
        {e().bt_recortar, p().act_recortar, {148, 123, 41, 31}, "Recortar"},
        {e().bt_copiar, p().act_copiar, {190, 123, 41, 31}, "Copiar"},
        {e().bt_colar, p().act_colar, {232, 123, 41, 31}, "Colar"},
        {e().bt_deletar, p().act_excluir, {274, 123, 41, 31}, "Excluir"},
        {e().bt_select, p().act_selectall, {316, 123, 41, 31}, "Selecionar Tudo"},
        {e().bt_salvar, p().act_salvartag, {15, 482, 41, 31}, "Salvar Informações MP3"},
        {e().bt_erase, p().act_apagartag, {58, 482, 41, 31}, "Apagar Informações MP3"},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->action(), b.action);
        EXPECT_EQ(b.button->geometry(), b.place) << b.hint;
        EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.hint));
        EXPECT_EQ(b.button->cursor().shape(), p().handCursor().shape());
        EXPECT_TRUE(p().acoes_lista.contains(b.action));
    }
    EXPECT_EQ(e().editor_letra->geometry(), QRect(15, 160, 344, 315));
    EXPECT_EQ(e().a_01->text(), "Editar Letra MP3");
    EXPECT_TRUE(e().msg->text().startsWith("Insira primeiro a letra"));
    EXPECT_TRUE(e().msg->text().endsWith("Exemplo: 00:34 = Y Love You Baby / 00:45 = blank"));
    const char* items[] = {"InserirTempo1",  "InserirEspao1", "",       "Desfazer1", "",
                           "Recortar1",      "Copiar1",       "Colar1", "Excluir1",  "",
                           "SelecionarTudo2"};
    QKeySequence keys[] = {Qt::Key_F2,
                           Qt::Key_F3,
                           {},
                           QKeySequence::Undo,
                           {},
                           QKeySequence::Cut,
                           QKeySequence::Copy,
                           QKeySequence::Paste,
                           QKeySequence::Delete,
                           {},
                           QKeySequence::SelectAll};
    auto actions = p().pop_editor->actions();
    // The editor's eleven, then our timing helpers: the three used most,
    // the two online commands, and four groups, so that the menu fits a
    // small screen.
    ASSERT_EQ(actions.size(), 21);
    EXPECT_EQ(actions[15]->objectName().toStdString(), "FindLyrics2");
    EXPECT_EQ(actions[15]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    EXPECT_EQ(actions[16]->objectName().toStdString(), "PublishLyrics1");
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(actions[i]->isSeparator(), items[i][0] == 0) << i;
        if (items[i][0]) {
            EXPECT_EQ(actions[i]->objectName().toStdString(), items[i]);
        }
        EXPECT_EQ(actions[i]->shortcut(), keys[i]) << i;
    }
    EXPECT_EQ(actions[1]->text(), QString::fromUtf8("Inserir Espaço"));
    struct Group {
        const char* name;
        const char* caption;
        std::vector<std::string> items;
    } groups[] = {
        {"TimesMenu1",
         "Mover os Tempos",
         {"AdiantarTempos1", "AtrasarTempos1", "AdiantarTemposDecimo1", "AtrasarTemposDecimo1", "",
          "TempoLinhaAntes1", "TempoLinhaDepois1", "NudgeEarlierFine1", "NudgeLaterFine1", "",
          "WordEarlier1", "WordLater1"}},
        {"PlayMenu1",
         "Tocar",
         {"Back5s1", "Forward5s1", "", "LoopLine1", "", "SpeedNormal1", "Speed751", "Speed501"}},
        {"StampingMenu1",
         "Marcação",
         {"SnapToVoice1", "TimingWords1", "CalibrateTapDelay1", "ForgetTapDelay1"}},
        {"AutomaticMenu1",
         "Sincronização Automática",
         {"TimeAutomatically1", "RefineTimes1", "LyricsLanguage1"}},
    };
    for (size_t g = 0; g < std::size(groups); ++g) {
        QAction* group = actions[int(17 + g)];
        EXPECT_EQ(group->objectName().toStdString(), groups[g].name);
        EXPECT_EQ(group->text(), QString::fromUtf8(groups[g].caption));
        ASSERT_TRUE(group->menu()) << groups[g].name;
        std::vector<std::string> names;
        for (QAction* a : group->menu()->actions()) {
            names.push_back(a->objectName().toStdString());
            if (!a->isSeparator()) {
                EXPECT_FALSE(a->text().isEmpty()) << names.back();
            }
        }
        EXPECT_EQ(names, groups[g].items) << groups[g].name;
    }
    // Every key still shows beside its command.
    EXPECT_EQ(p().pop_editor->findChild<QAction*>("NudgeLaterFine1")->shortcut(),
              p().desk->act_nudgeLaterFine->shortcut());
}

TEST_F(Editor, LrcInAndOutShiftAndStampAndAdvance) {
    const std::string song = track("cbr.mp3", "song.mp3");
    const std::string lrc = dir.file("words.lrc");
    testutil::writeAll(lrc, "[ti:Song]\n[00:02.00][00:05.00]Chorus\n[00:03.50]Verse\n"
                            "[120:00.00]Too late\n");
    start({QString::fromStdString(song)});
    openEditor();
    dialogs.filesToOpen.push_back({QString::fromStdString(lrc)});
    p().desk->act_importLrc->trigger();
    EXPECT_EQ(e().lines(), (std::vector<std::string>{"ti: Song", "00:02 = Chorus", "00:03 = Verse",
                                                     "00:05 = Chorus", "99:59 = Too late"}));
    ASSERT_EQ(dialogs.messages.size(), 1u); // the clamped time is told
    EXPECT_TRUE(e().isModified());
    // Every stamp one second later, undone in one step.
    p().updateActions();
    QTest::keyClick(e().editor_letra, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e().lines()[1], "00:03 = Chorus");
    EXPECT_EQ(e().lines()[4], "99:59 = Too late");
    p().updateActions();
    p().act_desfazer->trigger();
    EXPECT_EQ(e().lines()[1], "00:02 = Chorus");
    // Values a day or more away are never stored, and the user is told.
    {
        const std::string far = dir.file("far.lrc");
        testutil::writeAll(far, "[offset:-99999999999]\n[00:01.00]One\n"
                                "[00:02.00]Two <99999:00.00>far\n[99999:00.00]Never\n");
        const auto told = dialogs.messages;
        dialogs.messages.clear();
        dialogs.filesToOpen.push_back({QString::fromStdString(far)});
        p().desk->act_importLrc->trigger();
        EXPECT_EQ(e().lines(),
                  (std::vector<std::string>{"00:01 = One", "00:02 = Two far", "Never"}));
        EXPECT_EQ(lyrics::wordTimes(e().sheetLine(1)), (std::vector<int64_t>{-1, -1}));
        // First the question about the changed lyrics (No: let go), then
        // what was refused.
        ASSERT_EQ(dialogs.messages.size(), 2u);
        EXPECT_TRUE(dialogs.messages[0].question);
        EXPECT_FALSE(dialogs.messages[1].question);
        EXPECT_TRUE(dialogs.messages[1].text.startsWith("3 valor"))
            << dialogs.messages[1].text.toStdString();
        dialogs.messages = told;
    }
    // One key stamps a line and moves on to the next.
    e().setSheet("one\r\ntwo\r\nthree");
    caretTo(0);
    p().updateActions();
    p().act_stop->Execute(); // from the start again, however long the above took
    p().act_play->Execute();
    for (int i = 0; i < 3; ++i) {
        const QString at = QString("00:0%1").arg(i + 1);
        ASSERT_TRUE(waitFor([&] { return clock() == at; }, 4000));
        QTest::keyClick(e().editor_letra, Qt::Key_F2, Qt::ControlModifier);
    }
    EXPECT_EQ(e().lines(),
              (std::vector<std::string>{"00:01 = one", "00:02 = two", "00:03 = three"}));
    // Exported beside the track with each line's precise time, and read back the same.
    const lyrics::TimedSheet stamped = e().timedSheet();
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(stamped[i].ms, (i + 1) * 1000);
        EXPECT_LT(stamped[i].ms, (i + 1) * 1000 + 400);
    }
    dialogs.filesToSave.push_back(QString::fromStdString(dir.file("song.lrc")));
    p().updateActions();
    p().desk->act_exportLrc->trigger();
    EXPECT_EQ(testutil::readAll(dir.file("song.lrc")),
              clocktext::lrcTag(stamped[0].ms) + "one\r\n" + clocktext::lrcTag(stamped[1].ms) +
                  "two\r\n" + clocktext::lrcTag(stamped[2].ms) + "three\r\n");
    const auto before = e().lines();
    dialogs.answers.push_back(DialogLayer::Answer::No); // the changed lyrics are asked about
    dialogs.filesToOpen.push_back({QString::fromStdString(dir.file("song.lrc"))});
    p().desk->act_importLrc->trigger();
    EXPECT_EQ(e().lines(), before);
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.messages[1].question);
    // Ctrl+Enter and Ctrl+click on a timed line play from its stamp.
    e().setSheet("00:07 = seven\r\nuntimed\r\n00:10 = ten");
    caretTo(0);
    QTest::keyClick(e().editor_letra, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return clock() == "00:07"; }, 2000));
    EXPECT_EQ(e().lines().size(), 3u); // no line break typed
    const QRect third = e().editor_letra->cursorRect(
        QTextCursor(e().editor_letra->document()->findBlockByNumber(2)));
    QTest::mouseClick(e().editor_letra->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      third.center());
    ASSERT_TRUE(waitFor([&] { return clock() == "00:10"; }, 2000));
    p().act_stop->Execute();
    caretTo(1);
    QTest::keyClick(e().editor_letra, Qt::Key_Return, Qt::ControlModifier); // no stamp: nothing
    EXPECT_FALSE(p().tempo.isActive());
}

// While the track plays the editor marks the line the player shows, leaving
// the caret alone; Ctrl+Left/Right jump 5 s (word moves when nothing plays);
// the saved sheet is what an independent reader finds.
TEST_F(Editor, FollowModeSeekKeysAndTheSavedSheetReadByMutagen) {
    const std::string song = track("cbr.mp3", "song.mp3");
    writeLyrics(song, "00:00 = zero\r\n00:02 = two\r\n00:04 = four\r\n00:09 = nine");
    start({QString::fromStdString(song)});
    openEditor();
    caretTo(3);
    ASSERT_TRUE(waitFor([&] { return clock() == "00:02"; }, 4000));
    pump(150);
    EXPECT_EQ(e().editor_letra->followedLine(), 1);
    EXPECT_EQ(e().editor_letra->caretLine(), 3);
    p().updateActions();
    QTest::keyClick(e().editor_letra, Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return clock() == "00:07"; }, 1500)) << clock().toStdString();
    EXPECT_EQ(e().editor_letra->followedLine(), 2); // 00:04 is in force at 00:07
    EXPECT_EQ(p().ed_musica->text(), "four");
    QTest::keyClick(e().editor_letra, Qt::Key_Left, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return clock() == "00:02"; }, 1500)) << clock().toStdString();
    EXPECT_EQ(e().editor_letra->followedLine(), 1);
    EXPECT_EQ(e().editor_letra->caretLine(), 3);
    EXPECT_EQ(e().lines().size(), 4u); // the keys typed nothing

    p().act_stop->Execute();
    EXPECT_EQ(e().editor_letra->followedLine(), -1);
    p().updateActions();
    caretTo(3);
    QTest::keyClick(e().editor_letra, Qt::Key_Right, Qt::ControlModifier); // a word move now
    EXPECT_GT(e().editor_letra->caretColumn(), 0);
    EXPECT_EQ(clock(), "00:00");
    EXPECT_FALSE(p().tempo.isActive());

    QTest::keyClicks(e().editor_letra, " more");
    p().updateActions();
    p().act_salvartag->trigger();
    const std::string check = "import sys\n"
                              "from mutagen.id3 import ID3\n"
                              "print(ID3(sys.argv[1]).getall('USLT')[0].text, end='')\n";
    std::string out;
    ASSERT_EQ(testutil::runPython(dir, check, song, &out), 0);
    EXPECT_EQ(out, "00:00 = zero\r\n00:02 = two\r\n00:04 = four\r\n00 more:09 = nine");
}

// A track timed elsewhere, with synchronised lyrics only (written by mutagen):
// its lines show in step and fill the editor.
TEST_F(Editor, SynchronisedLyricsOfAnotherTaggerShowAsASheet) {
    const std::string song = track("cbr.mp3", "song.mp3");
    const std::string script =
        "import sys\n"
        "from mutagen.id3 import ID3, SYLT, Encoding\n"
        "t = ID3()\n"
        "t.add(SYLT(encoding=Encoding.UTF8, lang='eng', format=2, type=1, desc='',\n"
        "           text=[('Primeira', 1000), ('Segunda', 2000)]))\n"
        "t.save(sys.argv[1], v2_version=4)\n";
    ASSERT_EQ(testutil::runPython(dir, script, song), 0);
    start({QString::fromStdString(song)});
    EXPECT_TRUE(p().nowPlaying().letra_carregada);
    EXPECT_EQ(e().lines(), (std::vector<std::string>{"00:01 = Primeira", "00:02 = Segunda"}));
    EXPECT_FALSE(e().isModified());
    ASSERT_TRUE(waitFor([&] { return p().ed_musica->text() == "Primeira"; }, 3000));
    ASSERT_TRUE(waitFor([&] { return p().ed_musica->text() == "Segunda"; }, 3000));
}

TEST_F(Editor, EnablingRulesOfTheEditCommands) {
    start();
    openEditor();
    EXPECT_FALSE(enabled(p().act_selectall)); // empty editor
    EXPECT_FALSE(enabled(p().act_copiar));
    EXPECT_FALSE(enabled(p().act_desfazer));
    EXPECT_TRUE(enabled(p().act_tempo));
    EXPECT_FALSE(enabled(p().act_salvartag)); // no track
    EXPECT_FALSE(enabled(p().act_apagartag));
    QTest::keyClicks(e().editor_letra, "some words");
    EXPECT_TRUE(enabled(p().act_selectall));
    EXPECT_TRUE(enabled(p().act_desfazer));
    EXPECT_FALSE(enabled(p().act_copiar)); // no selection yet
    EXPECT_FALSE(enabled(p().act_recortar));
    p().act_selectall->trigger();
    EXPECT_TRUE(enabled(p().act_copiar));
    EXPECT_TRUE(enabled(p().act_excluir));
    p().act_copiar->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "some words");
    pump(10);
    EXPECT_TRUE(enabled(p().act_colar));
    p().act_excluir->trigger();
    EXPECT_TRUE(e().isEmpty());
    p().act_colar->trigger();
    p().act_colar->trigger();
    EXPECT_EQ(e().sheet(), "some wordssome words");
    p().act_desfazer->trigger();
    EXPECT_EQ(e().sheet(), "some words");
    QGuiApplication::clipboard()->clear();
    pump(10);
    EXPECT_FALSE(enabled(p().act_colar));
}

TEST_F(Editor, StampingWithTheKeysWhileTheEditorHasFocus) {
    start();
    openEditor();
    // No track: the clock shows 00:00, and F2 in an empty editor makes the first line.
    QTest::keyClick(e().editor_letra, Qt::Key_F2);
    EXPECT_EQ(e().sheet(), "00:00 = ");
    EXPECT_EQ(e().editor_letra->caretColumn(), 8);
    EXPECT_TRUE(e().isModified());

    e().setSheet("I love you\r\n00:59 = a = b\r\nsecond");
    EXPECT_FALSE(e().isModified());
    p().showClock(67'000);
    caretTo(0);
    QTest::keyClick(e().editor_letra, Qt::Key_F2);
    EXPECT_EQ(e().lines()[0], "01:07 = I love you");
    EXPECT_EQ(e().editor_letra->caretLine(), 0);   // the caret stays on the line ...
    EXPECT_EQ(e().editor_letra->caretColumn(), 8); // ... before the "I"
    EXPECT_TRUE(e().isModified());
    QTest::keyClick(e().editor_letra, Qt::Key_Down);
    QTest::keyClick(e().editor_letra, Qt::Key_F2);
    EXPECT_EQ(e().lines()[1], "01:07 = a");
    p().showClock(120'000);
    QTest::keyClick(e().editor_letra, Qt::Key_Down);
    QTest::keyClick(e().editor_letra, Qt::Key_End);
    QTest::keyClick(e().editor_letra, Qt::Key_F3);
    EXPECT_EQ(e().lines(),
              (std::vector<std::string>{"01:07 = I love you", "01:07 = a", "02:00 = blank"}));
    // One undo takes a stamp back whole.
    p().updateActions();
    p().act_desfazer->trigger();
    EXPECT_EQ(e().lines()[2], "second");
    // The buttons do the same as the keys.
    caretTo(2);
    p().updateActions();
    e().bt_tempo->click();
    EXPECT_EQ(e().lines()[2], "02:00 = second");
}

TEST_F(Editor, TypingTabsIndentationAndTrailingBlanks) {
    start();
    openEditor();
    QTest::keyClicks(e().editor_letra, "ab");
    QTest::keyClick(e().editor_letra, Qt::Key_Tab);
    QTest::keyClicks(e().editor_letra, "c   ");
    QTest::keyClick(e().editor_letra, Qt::Key_Return);
    QTest::keyClicks(e().editor_letra, "  indented  ");
    QTest::keyClick(e().editor_letra, Qt::Key_Return);
    QTest::keyClicks(e().editor_letra, "x");
    // The tab key gives spaces; an ended line loses its trailing blanks; a new
    // line keeps the indentation of the one before.
    EXPECT_EQ(e().sheet(), "ab      c\r\n  indented\r\n  x");
    // Pasted tabs stay tabs.
    QGuiApplication::clipboard()->setText("\tpasted\ttab");
    e().paste();
    EXPECT_EQ(e().lines().back(), "  x\tpasted\ttab");
}

TEST_F(Editor, ColouringFollowsTheRuleFile) {
    start();
    e().setSheet("00:34 = Y love = blank\r\n/// note 12\r\n{ multi\r\nline } 00:01\r\nBLANK\r\n"
                 "00:01 = BLANK");
    pump(10);
    auto colour = [&](int line, int column) { return formatAt(line, column).foreground().color(); };
    const QColor blue(0, 0, 255), red(255, 0, 0), green(0, 128, 0), grey(128, 128, 128),
        keyword(128, 0, 255), comment(0, 128, 192);
    EXPECT_EQ(colour(0, 0), blue); // the time stamp
    EXPECT_EQ(colour(0, 3), blue);
    EXPECT_EQ(colour(0, 6), red);    // "=" as the keyword
    EXPECT_EQ(colour(0, 8), green);  // the text shown
    EXPECT_EQ(colour(0, 15), green); // a second "=" belongs to the text
    EXPECT_EQ(colour(0, 17), keyword);
    EXPECT_EQ(formatAt(0, 17).fontWeight(), QFont::Bold);
    EXPECT_FALSE(formatAt(0, 8).fontItalic());
    EXPECT_EQ(colour(1, 0), grey);
    EXPECT_EQ(colour(1, 9), grey); // numbers take the range's colour
    EXPECT_TRUE(formatAt(1, 4).fontItalic());
    EXPECT_TRUE(formatAt(1, 9).fontItalic());
    EXPECT_EQ(colour(2, 2), comment); // across lines
    EXPECT_TRUE(formatAt(2, 2).fontItalic());
    EXPECT_EQ(colour(3, 0), comment);
    EXPECT_EQ(colour(3, 5), comment);
    EXPECT_EQ(colour(3, 7), blue); // after the closing brace
    EXPECT_EQ(colour(4, 0), blue); // the keyword only counts after "="
    EXPECT_NE(formatAt(4, 0).fontWeight(), QFont::Bold);
    EXPECT_EQ(colour(5, 8), keyword); // in any letter case
    EXPECT_EQ(formatAt(5, 8).fontWeight(), QFont::Bold);
}

TEST_F(Editor, AuthorTimeSaveAndSeeTheLinesInStep) {
    const std::string song = track("cbr.mp3", "song.mp3");
    const std::string before = testutil::readAll(song);
    start({QString::fromStdString(song)});
    openEditor();
    EXPECT_TRUE(e().isEmpty());
    typeLines({"First line", "Second line", "Third line"});
    // Stamp each line as it is sung.
    for (int line = 0; line < 3; ++line) {
        const QString at = QString("00:0%1").arg(line + 1);
        ASSERT_TRUE(waitFor([&] { return clock() == at; }, 4000));
        caretTo(line);
        QTest::keyClick(e().editor_letra, Qt::Key_F2);
    }
    EXPECT_FALSE(enabled(p().act_salvartag)); // while playing
    p().act_pause->Execute();
    EXPECT_FALSE(enabled(p().act_salvartag)); // and while paused
    p().act_stop->Execute();
    ASSERT_TRUE(enabled(p().act_salvartag));
    e().bt_salvar->click();
    EXPECT_TRUE(dialogs.messages.empty());
    const std::string sheet = "00:01 = First line\r\n00:02 = Second line\r\n00:03 = Third line";
    EXPECT_EQ(storedLyrics(song), sheet);
    EXPECT_TRUE(audioOf(testutil::readAll(song)) == audioOf(before));
    // The reload: the stored sheet in the editor, playing from the start.
    EXPECT_EQ(e().sheet(), sheet);
    EXPECT_FALSE(e().isModified());
    EXPECT_TRUE(p().nowPlaying().letra_carregada);
    EXPECT_TRUE(p().tempo.isActive());
    EXPECT_EQ(testutil::readAll(temp() + "song.ini"), "[letra_musica]\r\n" + sheet + "\r\n");
    ASSERT_TRUE(waitFor([&] { return p().ed_musica->text() == "First line"; }, 3000));
    EXPECT_EQ(clock(), "00:01");
    ASSERT_TRUE(waitFor([&] { return p().ed_musica->text() == "Second line"; }, 3000));
    EXPECT_EQ(clock(), "00:02");
}

// Save writes the file and opens the track once more, not twice: the
// reload that follows plays what the save opened and shows the lyrics the
// save wrote, as a read of the file gives them.
TEST_F(Editor, ASaveOpensTheTrackOnceAndShowsWhatTheFileHolds) {
    const std::string song = track("cbr.mp3", "song.mp3");
    int opens = 0;
    w = makeWindows(*g_app, {QString::fromStdString(song)}, [&opens] {
        return std::make_unique<audio::TMediaPlayer>([&opens](const std::string& path) {
            ++opens;
            return audio::openMp3Unscanned(path);
        });
    });
    w.principal->show();
    pump(50);
    ASSERT_TRUE(p().playbackSession().isOpen());
    p().act_stop->Execute();
    e().setTimedSheet({{"00:00 = zero", 250}, {"00:01 = one"}, {"untimed"}});
    e().setModified(true);
    const int before = opens;
    ASSERT_TRUE(p().act_salvartag->Execute());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(opens - before, 1);
    EXPECT_TRUE(p().playbackSession().running()); // from the start
    id3::TJvID3v2 tag;
    const lyrics::TimedSheet stored = lyrics::readLyrics(tag, song).sheet;
    EXPECT_EQ(stored,
              (lyrics::TimedSheet{{"00:00 = zero", 250}, {"00:01 = one", 1000}, {"untimed"}}));
    EXPECT_EQ(e().timedSheet(), stored);
    EXPECT_FALSE(e().isModified());
    ASSERT_TRUE(waitFor([&] { return p().ed_musica->text() == "one"; }, 3000));
    EXPECT_EQ(clock(), "00:01");
}

TEST_F(Editor, ReadOnlyAndVanishedFilesAreNotWritten) {
    const std::string song = track("cbr.mp3", "song.mp3");
    const std::string before = testutil::readAll(song);
    start({QString::fromStdString(song)});
    p().act_stop->Execute();
    e().setSheet("00:01 = words");
    e().setModified(true);
    ::chmod(song.c_str(), 0444);
    p().act_salvartag->Execute();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "O arquivo é somente leitura. As informações não foram gravadas.");
    EXPECT_TRUE(testutil::readAll(song) == before);
    EXPECT_EQ(e().sheet(), "00:01 = words"); // the typed lyrics stay ...
    EXPECT_TRUE(e().isModified());
    EXPECT_TRUE(p().tocador()->isOpen()); // ... and the track can still play
    ::chmod(song.c_str(), 0644);
    std::filesystem::remove(song);
    p().act_salvartag->Execute();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, dialogs.messages[0].text);
    EXPECT_FALSE(std::filesystem::exists(song));
}

TEST_F(Editor, AFailedSaveReportsAndKeepsTheFileAndTheTypedLyrics) {
    const std::string song = track("cbr.mp3", "song.mp3");
    const std::string before = testutil::readAll(song);
    start({QString::fromStdString(song)});
    p().act_stop->Execute();
    e().setSheet("00:01 = typed words");
    e().setModified(true);
    p().updateActions(); // idle: the rules run
    {
        DiskFull full(before.size() / 2); // the new file cannot be written whole
        e().bt_salvar->click();
    }
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("Ocorreu um erro no Cantolux."));
    EXPECT_TRUE(testutil::readAll(song) == before);
    EXPECT_EQ(e().sheet(), "00:01 = typed words");
    EXPECT_TRUE(e().isModified());
    // Once there is room again the same command saves.
    p().act_salvartag->Execute();
    EXPECT_EQ(storedLyrics(song), "00:01 = typed words");
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(Editor, EraseAsksFirstRemovesTheTagAndAsksAboutChangedLyrics) {
    const std::string song = track("cbr.mp3", "song.mp3");
    const std::string untagged = testutil::readAll(song);
    writeLyrics(song, "00:01 = old words");
    const std::string tagged = testutil::readAll(song);
    start({QString::fromStdString(song)});
    EXPECT_EQ(e().sheet(), "00:01 = old words");
    p().act_stop->Execute();
    p().updateActions();
    // One click never destroys a tag: the question comes first, with No as
    // its default, and No (or Escape) leaves the file byte for byte.
    dialogs.answers.push_back(DialogLayer::Answer::No);
    e().bt_erase->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].question);
    EXPECT_TRUE(dialogs.messages[0].defaultNo);
    EXPECT_FALSE(dialogs.messages[0].cancel);
    EXPECT_EQ(dialogs.messages[0].text,
              QString::fromUtf8("Apagar todas as informações ID3v2 de \"song.mp3\"? A letra, o "
                                "título, o artista e os demais campos serão perdidos."));
    EXPECT_TRUE(testutil::readAll(song) == tagged);
    EXPECT_EQ(e().sheet(), "00:01 = old words");
    dialogs.messages.clear();

    dialogs.answers.push_back(DialogLayer::Answer::Yes);
    p().updateActions();
    e().bt_erase->click();
    EXPECT_TRUE(testutil::readAll(song) == untagged);
    EXPECT_EQ(dialogs.messages.size(), 1u); // unchanged lyrics: no second question
    dialogs.messages.clear();
    EXPECT_FALSE(p().nowPlaying().letra_carregada);
    EXPECT_TRUE(e().isEmpty());
    EXPECT_FALSE(p().logo->isHidden());
    EXPECT_TRUE(p().tempo.isActive());
    EXPECT_FALSE(std::filesystem::exists(temp() + "song.ini"));

    // Erase right after editing: the reload asks, and Yes writes the lyrics
    // back into a tag that holds only them.
    writeLyrics(song, "00:01 = old words");
    p().carregar_faixa(song);
    p().act_stop->Execute();
    QTest::keyClicks(e().editor_letra, "new ");
    dialogs.answers.push_back(DialogLayer::Answer::Yes); // erase
    dialogs.answers.push_back(DialogLayer::Answer::Yes); // and save the changed lyrics
    p().act_apagartag->Execute();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.messages[1].question);
    EXPECT_TRUE(dialogs.messages[1].cancel);
    EXPECT_EQ(dialogs.messages[1].text,
              "A letra da música \"song.mp3\" foi alterada. Deseja gravá-la no arquivo?");
    EXPECT_EQ(storedLyrics(song), "new 00:01 = old words");
    EXPECT_EQ(e().sheet(), "new 00:01 = old words");
}

TEST_F(Editor, PastedCharactersSurviveSaveAndReload) {
    const std::string song = track("cbr.mp3", "song.mp3");
    start({QString::fromStdString(song)});
    p().act_stop->Execute();
    openEditor();
    const QString pasted =
        QString::fromUtf8("00:01 = Olá 🎵 ☺\n00:02 = שלום עולם\n\tcom tab\n00:03 = a\u00a0b  ");
    QGuiApplication::clipboard()->setText(pasted);
    p().updateActions();
    p().act_colar->trigger();
    p().updateActions();
    p().act_salvartag->trigger();
    EXPECT_TRUE(dialogs.messages.empty());
    const std::string expected = QString(pasted).replace("\n", "\r\n").toStdString();
    EXPECT_EQ(storedLyrics(song), expected);
    EXPECT_EQ(e().sheet(), expected); // back in the editor after the reload
}

TEST_F(Editor, SavingIntoAFileWithoutATagMakesAVersion3TagOfTheLyricsAlone) {
    const std::string song = track("mono.mp3", "plain.mp3");
    start({QString::fromStdString(song)});
    p().act_stop->Execute();
    e().setSheet("00:00 = only this");
    p().act_salvartag->Execute();
    id3::TJvID3v2 t;
    t.setFileName(song);
    t.setActive(true);
    EXPECT_EQ(t.Header().MajorVersion, 3);
    ASSERT_EQ(t.FrameCount(), 1u);
    EXPECT_EQ(t.Frame(0).FrameID(), id3::fiUnsyncedLyrics);
}

TEST_F(Editor, AfterASeekOrAResumeTheLineInForceShows) {
    const std::string song = track("cbr.mp3", "song.mp3");
    writeLyrics(song, "00:01 = One\r\n00:05 = Five\r\n00:09 = blank");
    start({QString::fromStdString(song)});
    p().tempo_limiteBeginChange();
    p().tempo_limite->setPosition(6500);
    p().tempo_limiteChanged();
    EXPECT_EQ(p().ed_musica->text(), ""); // while dragging the label is empty
    p().tempo_limiteStopChanged();
    EXPECT_EQ(p().ed_musica->text(), "Five"); // at once, not at the next stamp
    p().tempo_limiteBeginChange();
    p().tempo_limite->setPosition(9500);
    p().tempo_limiteChanged();
    p().tempo_limiteStopChanged();
    EXPECT_EQ(p().ed_musica->text(), ""); // "blank" is in force
    // Play on a paused track resumes with its line.
    p().tempo_limiteBeginChange();
    p().tempo_limite->setPosition(2000);
    p().tempo_limiteChanged();
    p().tempo_limiteStopChanged();
    EXPECT_EQ(p().ed_musica->text(), "One");
    p().act_pause->Execute();
    p().act_play->Execute();
    EXPECT_EQ(p().ed_musica->text(), "One");
}

TEST_F(Editor, AnErrorInTheQuestionAtCloseKeepsTheProgramOpen) {
    const std::string song = track("cbr.mp3", "song.mp3");
    writeLyrics(song, "00:01 = words");
    const std::string before = testutil::readAll(song);
    start({QString::fromStdString(song)});
    // Changed lyrics too long for the tag's padding: the file must grow.
    e().setSheet("00:01 = " + std::string(20000, 'w'));
    e().setModified(true);
    dialogs.answers.push_back(DialogLayer::Answer::Yes);
    {
        DiskFull full(before.size() / 2);
        w.principal->close();
    }
    ASSERT_EQ(dialogs.messages.size(), 2u); // the question, then the error
    EXPECT_TRUE(dialogs.messages[1].text.startsWith("Ocorreu um erro no Cantolux."));
    EXPECT_TRUE(w.principal->isVisible());
    EXPECT_TRUE(testutil::readAll(song) == before);
    EXPECT_TRUE(std::filesystem::exists(temp() + "song.ini"));
    // The next close, answered No, ends it and leaves nothing behind.
    w.principal->close();
    EXPECT_FALSE(w.principal->isVisible());
    EXPECT_FALSE(std::filesystem::exists(temp()));
}

TEST_F(Editor, BigAndOddSheetsLoadSaveAndShow) {
    const std::string song = track("cbr.mp3", "song.mp3");
    std::vector<std::string> lines;
    for (int i = 0; i < 5000; ++i) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d:%02d = ", i / 60 % 60, i % 60);
        lines.push_back(stamp + std::string(i % 7 == 0 ? 10000 : 150, 'a' + i % 26));
    }
    std::string crOnly;
    for (const auto& l : lines)
        crOnly += l + "\r";
    writeLyrics(song, crOnly + std::string("\0after the NUL", 14));
    start({QString::fromStdString(song)});
    ASSERT_EQ(e().lines(), lines);
    p().act_stop->Execute();
    e().setModified(true);
    p().act_salvartag->Execute();
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i)
        joined += (i ? "\r\n" : "") + lines[i];
    EXPECT_EQ(storedLyrics(song), joined); // CR LF between lines, nothing lost
    // The display shows a long line cut where the index's rules cut it.
    const lyrics::Timeline& shown = p().lyricDisplay()->timeline();
    const int entry = shown.entryAt(7'000);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(shown.entries()[size_t(entry)].display.text, lines[7].substr(8, 2047));
    EXPECT_TRUE(dialogs.messages.empty());
    // A sheet comes in as one change: whoever follows the text (the sound
    // strip's markers) works once, not once per line.
    int changes = 0;
    QObject::connect(e().editor_letra->document(), &QTextDocument::contentsChanged,
                     [&changes] { ++changes; });
    lyrics::TimedSheet sheet;
    for (size_t i = 0; i < 300; ++i)
        sheet.push_back({lines[i], int64_t(i) * 1000});
    e().setTimedSheet(sheet);
    EXPECT_LE(changes, 2);
    EXPECT_EQ(e().soundStrip->markers().size(), 300u);
}

TEST_F(Editor, TheFixedLanguageEditionRefusesTheEditor) {
    start();
    p().setFixedLanguageEdition(true);
    p().EditarLetradeMsica1->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(
        QString::fromUtf8("Este comando não está disponível nesta edição do Cantolux.")));
    EXPECT_FALSE(e().isVisible());
    EXPECT_FALSE(p().EditarLetradeMsica1->isChecked());
}

// Unsaved lyrics outlive a logout: SIGTERM's handler writes them to the
// draft and ends without a question; the next load of their track offers
// them back, unsaved, and saving them removes the draft. No discards the
// draft, Cancel keeps it for the next time.
TEST_F(Editor, ALogoutKeepsUnsavedLyricsAndTheirTrackOffersThemBack) {
    testutil::TempDir data;
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    const std::string song = track("cbr.mp3", "song.mp3");
    writeLyrics(song, "00:01 = words");
    const std::string before = testutil::readAll(song);
    start({QString::fromStdString(song)});
    openEditor();
    caretTo(0);
    QTest::keyClick(e().editor_letra, Qt::Key_End);
    QTest::keyClicks(e().editor_letra, " and more");
    ASSERT_TRUE(e().isModified());
    p().endForLogout();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(p().isVisible());
    EXPECT_TRUE(testutil::readAll(song) == before);
    auto draft = lyrics::readDraft();
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->track, song);
    ASSERT_EQ(draft->sheet.size(), 1u);
    EXPECT_EQ(draft->sheet[0].text, "00:01 = words and more");

    auto restart = [&](DialogLayer::Answer answer) {
        TearDown();
        SetUp();
        dialogs.messages.clear();
        dialogs.answers.push_back(answer);
        start({QString::fromStdString(song)});
    };
    // Cancel: the track's own lyrics, the draft stays for the next time.
    restart(DialogLayer::Answer::Cancel);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].cancel);
    EXPECT_TRUE(dialogs.messages[0].text.contains("song.mp3"));
    EXPECT_EQ(e().sheet(), "00:01 = words");
    EXPECT_FALSE(e().isModified());
    EXPECT_TRUE(lyrics::readDraft().has_value());
    // Yes: the draft in the editor, unsaved; the stop and the save store it.
    restart(DialogLayer::Answer::Yes);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(e().sheet(), "00:01 = words and more");
    EXPECT_TRUE(e().isModified());
    p().act_stop->Execute();
    ASSERT_TRUE(enabled(p().act_salvartag));
    e().bt_salvar->click();
    EXPECT_EQ(storedLyrics(song), "00:01 = words and more");
    EXPECT_FALSE(lyrics::readDraft().has_value());
    // No: the draft goes.
    lyrics::saveDraft({song, {{"00:02 = other words", 2500}}});
    restart(DialogLayer::Answer::No);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(e().sheet(), "00:01 = words and more");
    EXPECT_FALSE(lyrics::readDraft().has_value());
    // A draft for another track is left alone.
    lyrics::saveDraft({dir.file("other.mp3"), {{"00:02 = other words", 2500}}});
    restart(DialogLayer::Answer::Yes);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(lyrics::readDraft().has_value());
    unsetenv("XDG_DATA_HOME");
}

// While the editor holds unsaved lyrics they reach the disk within a few
// seconds (a kill or a crash loses no more), and the draft goes when the
// user lets them go.
TEST_F(Editor, UnsavedLyricsReachTheDiskSecondsAfterAChange) {
    testutil::TempDir data;
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    const std::string song = track("cbr.mp3", "song.mp3");
    start({QString::fromStdString(song)});
    openEditor();
    typeLines({"First line", "Second line"});
    EXPECT_FALSE(lyrics::readDraft().has_value()); // not at every key
    ASSERT_TRUE(waitFor([] { return lyrics::readDraft().has_value(); }, 6000));
    EXPECT_EQ(lyrics::readDraft()->sheet.size(), 2u);
    typeLines({"", "Third line"});
    ASSERT_TRUE(waitFor([] { return lyrics::readDraft()->sheet.size() == 3; }, 6000));
    dialogs.answers.push_back(DialogLayer::Answer::No);
    p().close();
    EXPECT_FALSE(p().isVisible());
    EXPECT_FALSE(lyrics::readDraft().has_value());
    unsetenv("XDG_DATA_HOME");
}

// A logout while a real question box is open (the unsaved-lyrics question
// before the next track): the box is answered Cancel, the lyrics go to the
// draft, and the program ends.
TEST_F(Editor, ALogoutUnderAnOpenQuestionEndsAndKeepsTheLyrics) {
    testutil::TempDir data;
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    const std::string a = track("cbr.mp3", "a.mp3"), b = track("cbr.mp3", "b.mp3");
    start({QString::fromStdString(a), QString::fromStdString(b)});
    openEditor();
    typeLines({"Typed but not saved"});
    setDialogs(nullptr); // the real message boxes
    bool questionShown = false;
    QTimer::singleShot(300, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top))
                questionShown = questionShown || box->text().contains("a.mp3");
        p().endForLogout();
    });
    p().act_next->Execute();
    ASSERT_TRUE(waitFor([&] { return !p().isVisible(); }, 5000));
    EXPECT_TRUE(questionShown);
    EXPECT_EQ(p().tocador(), nullptr);
    const auto draft = lyrics::readDraft();
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->track, a);
    EXPECT_EQ(draft->sheet.at(0).text, "Typed but not saved");
    unsetenv("XDG_DATA_HOME");
}

// A question cancelled (a real box, Escape) gives the keys back to where
// they were: Ctrl+Z then undoes in the editor without a click.
TEST_F(Editor, ACancelledQuestionGivesTheKeysBackToTheEditor) {
    const std::string song = track("cbr.mp3", "song.mp3");
    const std::string other = track("mono.mp3", "other.mp3");
    start({QString::fromStdString(song), QString::fromStdString(other)});
    openEditor();
    e().setSheet("first");
    QApplication::setActiveWindow(&e());
    e().editor_letra->setFocus();
    pump(20);
    e().editor_letra->moveCursor(QTextCursor::End);
    QTest::keyClicks(e().editor_letra, " words");
    ASSERT_TRUE(e().isModified());
    ASSERT_EQ(QApplication::focusWidget(), e().editor_letra);
    setDialogs(nullptr); // the real boxes
    bool asked = false;
    QTimer::singleShot(300, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            asked = true;
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    // The next track while the lyrics are unsaved: the question, cancelled.
    p().updateActions();
    p().act_next->Execute();
    EXPECT_TRUE(asked);
    pump(50);
    EXPECT_EQ(QApplication::focusWidget(), e().editor_letra);
    EXPECT_EQ(e().sheet(), "first words"); // nothing lost
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(e().sheet(), "first words"); // the undo reached the editor
    setDialogs(&dialogs);
}
