// Timing lyrics to the millisecond in the real windows: stamps from the
// playback position, nudges, and the display following the editor's sheet
// at each line's precise time.
#include "app/playermpriscontrol.h"
#include "editorfixture.h"
#include "lyrics/tapdelay.h"
#include "lyrics/timeline.h"
#include "lyrics/tracklyrics.h"
#include "lyricsui/frm_tapdelay.h"
#include "lyricsui/lyriceditor.h"
#include "lyricsui/waveformstrip.h"
#include "platform/clocktext.h"

#include "platform/settings.h"
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <fstream>

using lyrics::SheetLine;
using lyrics::TimedSheet;

// Ctrl+F2 while a track plays: each stamp is the playback position at the
// press; lines that are not sung are passed over; after the last line a
// press stamps nothing; Ctrl+S saves the milliseconds into the file.
TEST_F(Editor, TappingLinesWithCtrlF2SavesThePlaybackPositions) {
    const std::string song = track("cbr.mp3", "song.mp3");
    start({QString::fromStdString(song)});
    openEditor();
    e().setSheet("[Verse]\r\nOne\r\n\r\n/// breath\r\nTwo\r\n{ hum }\r\nThree");
    caretTo(0);
    p().act_stop->Execute();
    p().act_play->Execute();
    struct Press {
        int64_t before, after;
    };
    std::vector<Press> presses;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitFor([&] { return p().tocador()->Position() >= 700 + i * 900; }, 5000));
        const int64_t before = p().tocador()->Position();
        QTest::keyClick(e().editor_letra, Qt::Key_F2, Qt::ControlModifier);
        presses.push_back({before, p().tocador()->Position()});
    }
    const std::vector<std::string> stamped = e().lines();
    QTest::keyClick(e().editor_letra, Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(e().lines(), stamped); // the last line keeps its time
    const int sung[] = {1, 4, 6};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lyrics::stampSeconds(stamped[sung[i]]), presses[i].before / 1000 % 3600);
    EXPECT_EQ(stamped[0], "[Verse]");
    EXPECT_EQ(stamped[2], "");
    EXPECT_EQ(stamped[3], "/// breath");
    EXPECT_EQ(stamped[5], "{ hum }");

    p().act_stop->Execute();
    p().updateActions();
    QTest::keyClick(e().editor_letra, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.messages.empty());
    id3::TJvID3v2 tag;
    const TimedSheet saved = lyrics::readLyrics(tag, song).sheet;
    ASSERT_EQ(saved.size(), 7u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(saved[sung[i]].ms, presses[i].before) << i;
        EXPECT_LE(saved[sung[i]].ms, presses[i].after) << i;
    }
    EXPECT_FALSE(e().isModified()); // saved and loaded again
    EXPECT_EQ(e().timedSheet(), saved);
}

// Alt+Up/Down move the caret line by 100 ms, Alt+, and Alt+. (or
// Alt+Shift+Up/Down) by 10 ms,
// Ctrl+Shift+PgUp/PgDn every line by 100 ms, Ctrl+Shift+Up/Down by a second;
// the whole seconds follow, and each move is one undo step. A precise time
// survives edits of its line's words and goes when its stamp is retyped.
TEST_F(Editor, NudgingTimesByEar) {
    start();
    openEditor();
    e().setTimedSheet({{"title", -1}, {"00:12 = a", 12'950}, {"00:20 = b", -1}});
    auto line = [&](int n) { return e().sheetLine(n); };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m) {
        p().updateActions();
        QTest::keyClick(e().editor_letra, k, m);
    };
    caretTo(1);
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(line(1), (SheetLine{"00:13 = a", 13'050}));
    key(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(line(1), (SheetLine{"00:13 = a", 13'040}));
    key(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    // Alt+, and Alt+. are the 10 ms keys that no desktop takes.
    key(Qt::Key_Comma, Qt::AltModifier);
    EXPECT_EQ(line(1), (SheetLine{"00:13 = a", 13'040}));
    key(Qt::Key_Period, Qt::AltModifier);
    EXPECT_EQ(line(1), (SheetLine{"00:13 = a", 13'050}));
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(line(1), (SheetLine{"00:12 = a", 12'950}));
    // Every nudge is in the editor's menu, with its key.
    for (const char* item : {"TempoLinhaAntes1", "TempoLinhaDepois1", "NudgeEarlierFine1",
                             "NudgeLaterFine1", "AdiantarTemposDecimo1", "AtrasarTemposDecimo1"}) {
        QAction* a = p().pop_editor->findChild<QAction*>(item);
        ASSERT_TRUE(a) << item;
        EXPECT_FALSE(a->shortcut().isEmpty()) << item;
        EXPECT_FALSE(a->text().isEmpty()) << item;
    }
    EXPECT_EQ(p().pop_editor->findChild<QAction*>("NudgeEarlierFine1")->shortcut(),
              QKeySequence(Qt::ALT | Qt::Key_Comma));
    p().updateActions();
    p().act_desfazer->trigger();
    EXPECT_EQ(line(1), (SheetLine{"00:13 = a", 13'050}));
    p().updateActions();
    p().act_desfazer->trigger();
    EXPECT_EQ(line(1), (SheetLine{"00:13 = a", 13'040}));
    p().updateActions();
    p().act_desfazer->trigger();
    EXPECT_EQ(line(1), (SheetLine{"00:13 = a", 13'050}));
    p().updateActions();
    p().act_desfazer->trigger();
    EXPECT_EQ(line(1), (SheetLine{"00:13 = a", 13'040}));

    caretTo(0);
    key(Qt::Key_Down, Qt::AltModifier); // an untimed line has no time to move
    EXPECT_EQ(line(0), (SheetLine{"title", -1}));

    key(Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e().timedSheet(),
              (TimedSheet{{"title", -1}, {"00:13 = a", 13'140}, {"00:20 = b", 20'100}}));
    key(Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e().timedSheet(),
              (TimedSheet{{"title", -1}, {"00:12 = a", 12'040}, {"00:19 = b", 19'000}}));
    p().updateActions();
    p().act_desfazer->trigger();
    EXPECT_EQ(e().timedSheet(),
              (TimedSheet{{"title", -1}, {"00:13 = a", 13'040}, {"00:20 = b", 20'000}}));

    // New words keep the time; a retyped stamp counts from its whole second.
    caretTo(1);
    QTest::keyClick(e().editor_letra, Qt::Key_End);
    QTest::keyClicks(e().editor_letra, " and more");
    EXPECT_EQ(line(1), (SheetLine{"00:13 = a and more", 13'040}));
    caretTo(1);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(e().editor_letra, Qt::Key_Right);
    QTest::keyClick(e().editor_letra, Qt::Key_Delete); // "00:13" becomes "00:11"
    QTest::keyClicks(e().editor_letra, "1");
    EXPECT_EQ(line(1).text, "00:11 = a and more");
    EXPECT_EQ(lyrics::lineTime(line(1)), 11'000);
}

// While the editor holds changes the display follows its sheet, each line
// at its precise time and never before it; after a save, the saved sheet.
TEST_F(Editor, TheDisplayFollowsUnsavedTimesAtTheirPreciseMoment) {
    const std::string song = track("cbr.mp3", "song.mp3");
    writeLyrics(song, "00:01 = One\r\n00:03 = Three");
    start({QString::fromStdString(song)});
    openEditor();
    std::vector<std::pair<qint64, qint64>> shown; // line time, position when shown
    const auto listening =
        QObject::connect(p().lyricDisplay(), &LyricDisplay::lineShown,
                         [&](qint64 lineMs, qint64 at) { shown.emplace_back(lineMs, at); });
    caretTo(0);
    for (int i = 0; i < 6; ++i) { // One at 1.600
        p().updateActions();
        QTest::keyClick(e().editor_letra, Qt::Key_Down, Qt::AltModifier);
    }
    caretTo(1);
    QTest::keyClick(e().editor_letra, Qt::Key_End);
    QTest::keyClicks(e().editor_letra, " more");
    ASSERT_TRUE(e().isModified());
    p().act_stop->Execute();
    p().act_play->Execute();
    ASSERT_TRUE(waitFor([&] { return p().ed_musica->text() == "One"; }, 4000));
    EXPECT_GE(p().tocador()->Position(), 1'600);
    ASSERT_TRUE(waitFor([&] { return p().ed_musica->text() == "Three more"; }, 4000));
    ASSERT_FALSE(shown.empty());
    for (const auto& [lineMs, at] : shown)
        EXPECT_GE(at, lineMs) << "a line showed before its time";
    EXPECT_NE(
        std::find_if(shown.begin(), shown.end(), [](const auto& s) { return s.first == 1'600; }),
        shown.end());
}

// The tap delay: eight clicks through the player's own sound path, a key a
// fifth of a second after each, the median offered and kept; then stamps
// made while the track plays come that much earlier. Too few presses
// measure nothing.
TEST_F(Editor, CalibratingTheTapDelayTakesItOffTheStamps) {
    const std::string song = track("cbr.mp3", "song.mp3");
    start({QString::fromStdString(song)});
    openEditor();
    p().updateActions();
    p().desk->act_calibrate->trigger();
    EXPECT_TRUE(p().tocador()->isPaused()); // one sound at a time
    QPointer<TapDelayWindow> c = p().desk->tapDelayWindow;
    ASSERT_TRUE(c);
    auto tapAll = [&] {
        for (int i = 0; i < lyrics::kCalibrationClicks; ++i) {
            const int64_t at = lyrics::kFirstClickMs + i * lyrics::kClickEveryMs + 200;
            ASSERT_TRUE(waitFor([&] { return c->position() >= at; }, 4000)) << i;
            QTest::keyClick(c, Qt::Key_Space);
        }
        EXPECT_EQ(c->contagem->text(), "8 / 8");
    };
    // No measures again: a new round of clicks, nothing kept from the first.
    tapAll();
    dialogs.answers.push_back(DialogLayer::Answer::No);
    ASSERT_TRUE(waitFor([&] { return !dialogs.messages.empty(); }, 4000));
    EXPECT_EQ(p().desk->tapDelayMs, 0);
    ASSERT_TRUE(waitFor([&] { return c.isNull() && p().desk->tapDelayWindow; }, 4000));
    c = p().desk->tapDelayWindow;
    dialogs.messages.clear();
    tapAll();
    dialogs.answers.push_back(DialogLayer::Answer::Yes);
    // Nothing is kept while the result is asked about.
    int64_t whileAsked = -1, keptWhileAsked = -1;
    dialogs.whileAsking = [&] {
        whileAsked = p().desk->tapDelayMs;
        keptWhileAsked = UserSettings().tapDelay();
    };
    ASSERT_TRUE(waitFor([&] { return !dialogs.messages.empty(); }, 4000));
    EXPECT_EQ(whileAsked, 0);
    EXPECT_EQ(keptWhileAsked, 0);
    EXPECT_TRUE(dialogs.messages[0].question);
    EXPECT_TRUE(dialogs.messages[0].byClick) << "a tap still coming could answer it";
    EXPECT_GE(p().desk->tapDelayMs, 200);
    EXPECT_LT(p().desk->tapDelayMs, 400);
    // What was measured (with its spread), what it does to stamps, and the
    // choice, in plain words.
    const QString told = dialogs.messages[0].text;
    EXPECT_TRUE(told.contains(QString::number(p().desk->tapDelayMs) + " ms")) << told.toStdString();
    EXPECT_TRUE(told.contains("variação de")) << told.toStdString();
    EXPECT_TRUE(told.contains("antes do momento em que você")) << told.toStdString();
    EXPECT_TRUE(told.contains("(0 ms)")) << told.toStdString(); // the delay it had
    EXPECT_TRUE(dialogs.messages[0].cancel);
    EXPECT_EQ(UserSettings().tapDelay(), p().desk->tapDelayMs);
    ASSERT_TRUE(waitFor([&] { return c.isNull(); }, 2000)); // the window is gone

    e().setSheet("a line");
    caretTo(0);
    QApplication::setActiveWindow(&e()); // the keys go to the editor again
    e().editor_letra->setFocus();
    pump(20);
    p().updateActions();
    p().act_pause->Execute(); // the track goes on
    ASSERT_TRUE(waitFor([&] { return p().tocador()->Position() >= 1500; }, 4000));
    const int64_t before = p().tocador()->Position();
    QTest::keyClick(e().editor_letra, Qt::Key_F2);
    const int64_t after = p().tocador()->Position();
    const SheetLine stamped = e().sheetLine(0);
    EXPECT_GE(stamped.ms, before - p().desk->tapDelayMs);
    EXPECT_LE(stamped.ms, after - p().desk->tapDelayMs);

    // "Forget Tap Delay" goes back to none.
    p().updateActions();
    ASSERT_TRUE(p().desk->act_forgetTapDelay->Execute());
    EXPECT_EQ(p().desk->tapDelayMs, 0);
    EXPECT_EQ(UserSettings().tapDelay(), 0);
    p().desk->applyTapDelay(250);

    // Nobody pressed: nothing is measured, and the delay stays.
    const int64_t kept = p().desk->tapDelayMs;
    p().updateActions();
    p().desk->act_calibrate->trigger();
    c = p().desk->tapDelayWindow;
    ASSERT_TRUE(c);
    ASSERT_TRUE(waitFor([&] { return dialogs.messages.size() == 2; }, 15000));
    EXPECT_FALSE(dialogs.messages[1].question);
    EXPECT_EQ(p().desk->tapDelayMs, kept);
}

// The unsaved-lyrics question offers Cancel: at close, on another track and
// before a playlist replaces the queue, Cancel keeps everything as it is; a
// save that fails at close keeps the program open with the text.
TEST_F(Editor, CancelOrAFailedSaveKeepsTheTypedLyrics) {
    const std::string song = track("cbr.mp3", "song.mp3");
    const std::string other = track("mono.mp3", "other.mp3");
    start({QString::fromStdString(song), QString::fromStdString(other)});
    p().act_stop->Execute();
    e().setSheet("00:01 = typed words");
    e().setModified(true);
    const std::string playlist = dir.file("list.lmp");
    testutil::writeAll(playlist, "0001;other;other.mp3;00:04;" + other + "\r\n");
    const size_t queued = p().playbackSession().queue().size();

    struct Moment {
        const char* label;
        std::function<void()> act;
    } moments[] = {
        {"close", [&] { p().close(); }},
        {"next track", [&] { p().act_next->Execute(); }},
        {"playlist",
         [&] {
             dialogs.filesToOpen.push_back({QString::fromStdString(playlist)});
             p().CarregarListaMP31Click();
         }},
    };
    for (const auto& m : moments) {
        dialogs.messages.clear();
        dialogs.answers.push_back(DialogLayer::Answer::Cancel);
        p().updateActions();
        m.act();
        ASSERT_EQ(dialogs.messages.size(), 1u) << m.label;
        EXPECT_TRUE(dialogs.messages[0].cancel) << m.label;
        EXPECT_TRUE(p().isVisible()) << m.label;
        EXPECT_EQ(e().sheet(), "00:01 = typed words") << m.label;
        EXPECT_TRUE(e().isModified()) << m.label;
        EXPECT_EQ(p().tocador()->FileName(), song) << m.label;
        EXPECT_EQ(p().playbackSession().queue().size(), queued) << m.label;
    }

    // Yes at close, on a read-only file: told, and the program stays open.
    ::chmod(song.c_str(), 0444);
    dialogs.messages.clear();
    dialogs.answers.push_back(DialogLayer::Answer::Yes);
    p().close();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text,
              QString::fromUtf8("O arquivo é somente leitura. As informações não foram gravadas."));
    EXPECT_TRUE(p().isVisible());
    EXPECT_EQ(e().sheet(), "00:01 = typed words");
    EXPECT_TRUE(e().isModified());
    ::chmod(song.c_str(), 0644);
}

// What arrives while the unsaved-lyrics question of a load is open (a
// hand-over, a desktop OpenUri, the end of the playing track) waits for the
// answer: no second question opens inside the first, and the newest request
// is what plays in the end.
TEST_F(Editor, LoadsThatArriveUnderTheLyricsQuestionWaitForIt) {
    const std::string song = track("cbr.mp3", "song.mp3");
    const std::string other = track("mono.mp3", "other.mp3");
    const std::string third = track("mono.mp3", "third.mp3");
    start({QString::fromStdString(song), QString::fromStdString(other)});
    PlayerMprisControl& mpris = p().desktopControl();

    struct Moment {
        const char* label;
        std::function<void()> meanwhile;
        std::string plays;
        size_t queued;
    } moments[] = {
        {"a hand-over",
         [&] { p().guarded(&p(), [&] { p().filesHandedOver({QString::fromStdString(third)}); }); },
         third, 1},
        {"a desktop OpenUri",
         [&] { mpris.openUri(QUrl::fromLocalFile(QString::fromStdString(third)).toString()); },
         third, 1},
        {"the end of the playing track", [&] { pump(900); }, other, 2},
    };
    for (const auto& m : moments) {
        p().newQueue({song, other});
        ASSERT_EQ(p().tocador()->FileName(), song) << m.label;
        p().playFrom(p().tocador()->Length() - 300); // ends while the question is open
        e().setSheet("00:01 = typed words");
        e().setModified(true);
        dialogs.messages.clear();
        dialogs.deepest = 0;
        dialogs.answers.push_back(DialogLayer::Answer::No);
        dialogs.whileAsking = m.meanwhile;
        p().updateActions();
        p().act_next->Execute();
        ASSERT_TRUE(waitFor([&] { return p().tocador()->FileName() == m.plays; }, 3000)) << m.label;
        pump(200);
        EXPECT_EQ(dialogs.deepest, 1) << m.label;
        EXPECT_EQ(dialogs.messages.size(), 1u) << m.label;
        EXPECT_EQ(p().playbackSession().queue().size(), m.queued) << m.label;
        EXPECT_EQ(p().tocador()->FileName(), m.plays) << m.label;
        EXPECT_TRUE(p().playbackSession().running()) << m.label;
    }
}

// The calibration's result box comes while the user may still be tapping:
// Space, Enter and letters answer nothing, it waits for a click on a
// button; Escape is Cancel.
TEST_F(Editor, AQuestionAnsweredByClickIgnoresTheKeys) {
    setDialogs(nullptr); // the real boxes
    QWidget owner;
    owner.show();
    struct Round {
        const char* label;
        std::function<void(QMessageBox*)> answer;
        DialogLayer::Answer expected;
    } rounds[] = {
        {"a click on No",
         [](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton); },
         DialogLayer::Answer::No},
        {"a click on Yes",
         [](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); },
         DialogLayer::Answer::Yes},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); },
         DialogLayer::Answer::Cancel},
    };
    for (const auto& r : rounds) {
        bool openAfterKeys = false;
        QTimer::singleShot(100, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Y, Qt::Key_N,
                            Qt::Key_S, Qt::Key_A}) {
                QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : box;
                QTest::keyClick(to, Qt::Key(key));
                QTest::keyClick(box, Qt::Key(key));
            }
            openAfterKeys = box->isVisible();
            r.answer(box);
        });
        // Ends the box whatever happened, so a failure cannot hang the test.
        QTimer::singleShot(3000, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->done(QMessageBox::Cancel);
        });
        const DialogLayer::Answer got = ::dialogs().askByClick(&owner, "Keep it?");
        EXPECT_TRUE(openAfterKeys) << r.label;
        EXPECT_EQ(got, r.expected) << r.label;
        pump(3100);
    }
    setDialogs(&dialogs);
}

// The unsaved-lyrics question of a track about to end, opened by a close, a
// double click on another row, the next-track key or an LRC import; while
// it is open the track ends and a desktop Next arrives. There is never a
// second question inside the first, and Yes writes the typed text into the
// track the question names and not a byte into any other file.
TEST_F(Editor, TheLyricsQuestionIsOneAtATimeAndSavesOnlyIntoItsOwnTrack) {
    const std::string t1 = track("mono.mp3", "t1.mp3");
    const std::string t2 = track("cbr.mp3", "t2.mp3");
    const std::string t3 = track("mono.mp3", "t3.mp3");
    const std::string bytes1 = testutil::readAll(t1), bytes3 = testutil::readAll(t3);
    start({QString::fromStdString(t1), QString::fromStdString(t2), QString::fromStdString(t3)});
    PlayerMprisControl& mpris = p().desktopControl();
    const QString question =
        QString::fromUtf8("A letra da música \"t2.mp3\" foi alterada. Deseja gravá-la no arquivo?");

    struct Opener {
        const char* label;
        std::function<void()> open;
    } openers[] = {
        {"a double click on another row",
         [&] {
             w.lista->selectRow(0);
             p().lista_mp3DblClick();
         }},
        {"the next-track key", [&] { p().act_next->Execute(); }},
        {"an LRC import", [&] { p().desk->act_importLrc->Execute(); }},
        {"closing", [&] { p().close(); }}, // last: Yes lets the program end
    };
    for (const auto& o : openers) {
        // t2 plays, with typed lyrics, 0.3 s before its end.
        p().newQueue({t1, t2, t3});
        p().updateActions();
        p().act_next->Execute();
        ASSERT_EQ(p().tocador()->FileName(), t2) << o.label;
        p().playFrom(p().tocador()->Length() - 300);
        e().setSheet("00:01 = typed words");
        e().setModified(true);
        dialogs.messages.clear();
        dialogs.deepest = 0;
        dialogs.answers = {DialogLayer::Answer::Yes};
        dialogs.whileAsking = [&] {
            pump(900); // the track ends under the box
            mpris.next();
            pump(200);
        };
        p().updateActions();
        o.open();
        pump(300); // whatever waited runs now
        EXPECT_EQ(dialogs.deepest, 1) << o.label;
        ASSERT_EQ(dialogs.messages.size(), 1u) << o.label;
        EXPECT_EQ(dialogs.messages[0].text, question) << o.label;
        EXPECT_EQ(storedLyrics(t2), "00:01 = typed words") << o.label;
        EXPECT_EQ(testutil::readAll(t1), bytes1) << o.label;
        EXPECT_EQ(testutil::readAll(t3), bytes3) << o.label;
        EXPECT_FALSE(e().isModified()) << o.label;
    }
}

// Cancel at the end of a track: the track stays, stopped at its end, with
// the typed text, and nothing is asked again until the user plays on. A
// double click cancelled puts the list's highlight back on the playing row.
TEST_F(Editor, CancelAtATracksEndStaysThereAndAsksNothingMore) {
    const std::string t1 = track("mono.mp3", "t1.mp3");
    const std::string t2 = track("cbr.mp3", "t2.mp3");
    const std::string t3 = track("mono.mp3", "t3.mp3");
    start({QString::fromStdString(t1), QString::fromStdString(t2), QString::fromStdString(t3)});
    p().ListadeMsicas1Click();
    ASSERT_TRUE(w.lista->isVisible());
    p().updateActions();
    p().act_next->Execute();
    ASSERT_EQ(p().tocador()->FileName(), t2);
    e().setSheet("00:01 = typed words");
    e().setModified(true);

    // A double click on the first row, called off.
    w.lista->selectRow(0);
    dialogs.answers = {DialogLayer::Answer::Cancel};
    p().lista_mp3DblClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(p().tocador()->FileName(), t2);
    EXPECT_EQ(w.lista->selectedRow(), 1);

    // The end of the track, called off.
    dialogs.messages.clear();
    dialogs.answers = {DialogLayer::Answer::Cancel};
    const int32_t length = p().tocador()->Length();
    p().playFrom(length - 300);
    ASSERT_TRUE(waitFor([&] { return !dialogs.messages.empty(); }, 3000));
    pump(2500);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_FALSE(p().playbackSession().running());
    EXPECT_EQ(p().tocador()->FileName(), t2);
    EXPECT_EQ(p().tocador()->Position(), length);
    EXPECT_EQ(p().tempo_limite->Position(), length);
    EXPECT_EQ(clock(), QString::fromStdString(clocktext::clock(length)));
    EXPECT_EQ(e().sheet(), "00:01 = typed words");
    EXPECT_TRUE(e().isModified());
    EXPECT_EQ(p().playbackSession().queue().faixa_atual(), 1);

    // The user plays on: the next end asks again.
    dialogs.answers = {DialogLayer::Answer::Cancel};
    p().playFrom(length - 300);
    ASSERT_TRUE(waitFor([&] { return dialogs.messages.size() == 2; }, 3000));
    pump(500);
    EXPECT_EQ(dialogs.messages.size(), 2u);
}

// With "snap to the voice" on (from the editor's menu, kept in the settings),
// F2 pressed a quarter of a second late stamps where the voice starts; off,
// the stamp stays where the key came.
TEST_F(Editor, StampsByKeySnapToTheVoiceWhenAskedTo) {
    const std::string song = track("voice_song.mp3", "song.mp3");
    std::vector<int64_t> starts;
    {
        std::ifstream in(testutil::fixture("voice_song.truth"));
        for (int64_t ms; in >> ms;)
            starts.push_back(ms);
    }
    ASSERT_GE(starts.size(), 4u);
    start({QString::fromStdString(song)});
    openEditor();
    ASSERT_TRUE(waitFor([&] { return p().soundMap().complete(); }, 10000));
    EXPECT_FALSE(p().desk->snapToVoice); // off by default
    p().updateActions();
    QAction* item = p().pop_editor->findChild<QAction*>("SnapToVoice1");
    ASSERT_TRUE(item);
    item->trigger();
    EXPECT_TRUE(p().desk->snapToVoice);
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(UserSettings().snapToVoice());

    auto stampLate = [&](int line, int64_t voice) {
        caretTo(line);
        p().playFrom(voice - 800);
        EXPECT_TRUE(waitFor([&] { return p().tocador()->Position() >= voice + 200; }, 3000));
        const int64_t pressed = p().tocador()->Position();
        QTest::keyClick(e().editor_letra, Qt::Key_F2);
        return std::pair{lyrics::lineTime(e().sheetLine(line)), pressed};
    };
    e().setSheet("one\r\ntwo\r\nthree\r\nfour");
    for (int line = 0; line < 3; ++line) {
        const auto [stamped, pressed] = stampLate(line, starts[size_t(line) + 1]);
        EXPECT_LE(pressed - starts[size_t(line) + 1], 250) << "the key came too late to test";
        EXPECT_NEAR(double(stamped), double(starts[size_t(line) + 1]), 40) << line;
    }
    item->trigger(); // off again
    EXPECT_FALSE(p().desk->snapToVoice);
    const auto [stamped, pressed] = stampLate(3, starts[0]);
    EXPECT_GE(stamped, pressed - 5);
}

// The sound strip under the editor: the window grows by its band and keeps
// its design above; the map fills in from the background; timed lines are
// markers (the caret's highlighted); a click plays from there; a marker
// dragged moves its line's time as one undo step; the wheel zooms.
TEST_F(Editor, TheSoundStripShowsTheTrackAndMovesLines) {
    const std::string song = track("voice_song.mp3", "song.mp3");
    start({QString::fromStdString(song)});
    openEditor();
    TWaveformStrip& strip = *e().soundStrip;
    EXPECT_EQ(e().height(), 527 + 78);
    EXPECT_EQ(e().editor_letra->geometry(), QRect(15, 160, 344, 315));
    EXPECT_GE(strip.geometry().top(), 527);
    ASSERT_TRUE(waitFor([&] { return p().soundMap().complete(); }, 10000));
    EXPECT_EQ(p().soundMap().path(), song);
    EXPECT_GT(p().soundMap().map().lengthMs(), 20000);

    p().act_stop->Execute();
    e().setSheet("00:01 = one\r\n00:02 = two\r\nuntimed");
    ASSERT_EQ(strip.markers().size(), 2u);
    EXPECT_EQ(strip.markers()[1].ms, 2000);
    EXPECT_EQ(strip.markers()[1].text, "two");
    caretTo(1);
    QApplication::processEvents();

    // A click plays from the time under it.
    const int x = strip.xOf(5000);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(x, strip.height() / 2));
    ASSERT_TRUE(p().playbackSession().running());
    EXPECT_NEAR(double(p().tocador()->Position()), 5000.0, 150.0);
    p().act_stop->Execute(); // the strip stands at 0 again

    // The second marker dragged 40 px later: its line takes the time there.
    const int from = strip.xOf(2000);
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(from, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(from + 40, 10),
                     strip.mapToGlobal(QPointF(from + 40, 10)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&strip, &move);
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(from + 40, 10));
    const int64_t moved = lyrics::lineTime(e().sheetLine(1));
    EXPECT_NEAR(double(moved), double(strip.msAt(from + 40)), 1.0);
    EXPECT_GT(moved, 2500);
    EXPECT_EQ(strip.markers()[1].ms, moved);
    EXPECT_TRUE(e().isModified());
    e().undo();
    EXPECT_EQ(lyrics::lineTime(e().sheetLine(1)), 2000); // one undo step
    EXPECT_EQ(e().lines()[0], "00:01 = one");
    e().editor_letra->redo();
    // Saved, the file holds the dragged line's milliseconds.
    p().updateActions();
    p().act_salvartag->Execute();
    EXPECT_TRUE(dialogs.messages.empty());
    id3::TJvID3v2 tag;
    const TimedSheet saved = lyrics::readLyrics(tag, song).sheet;
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(saved[1].ms, moved);
    EXPECT_EQ(saved[0].ms, 1000);

    // The wheel: up zooms in, down out, within bounds.
    QWheelEvent wheel(QPointF(10, 10), strip.mapToGlobal(QPointF(10, 10)), {}, {0, 120},
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&strip, &wheel);
    EXPECT_EQ(strip.spanMs(), 8000);
    for (int i = 0; i < 30; ++i) {
        QWheelEvent out(QPointF(10, 10), strip.mapToGlobal(QPointF(10, 10)), {}, {0, -120},
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&strip, &out);
    }
    EXPECT_EQ(strip.spanMs(), TWaveformStrip::kMaxSpanMs);
}

// Paused far into the track, the strip is moved back to a line by
// Shift+wheel and by dragging its background, neither of which plays or
// moves playback; the marker found there is dragged to a new time without
// playing there; playing brings the view back to the playhead, and while
// playing the background does not move. Labels take the room up to the
// next marker: whole when they fit, shortened with an ellipsis when not.
TEST_F(Editor, TheSoundStripMovesAlongWhileNothingPlays) {
    const std::string song = track("voice_song.mp3", "song.mp3");
    start({QString::fromStdString(song)});
    openEditor();
    TWaveformStrip& strip = *e().soundStrip;
    ASSERT_TRUE(waitFor([&] { return p().soundMap().complete(); }, 10000));
    const QString longLine = "Fading lights along the boulevard tonight";
    const std::string words = longLine.toStdString();
    e().setTimedSheet(
        {{"00:02 = " + words, 2000}, {"00:03 = Hold on", 3000}, {"00:12 = " + words}});

    p().playFrom(20000);
    ASSERT_TRUE(waitFor(
        [&] { return p().playbackSession().state() == PlaybackSession::State::Playing; }, 3000));
    p().act_pause->Execute();
    ASSERT_EQ(p().playbackSession().state(), PlaybackSession::State::Paused);
    const int64_t paused = p().tocador()->Position();
    ASSERT_TRUE(waitFor([&] { return strip.playhead() == paused; }, 1000));
    EXPECT_EQ(strip.viewAt(), paused);
    EXPECT_LT(strip.xOf(12000), 0) << "the lines are out of view to begin with";

    // Shift+wheel up: back a tenth of the view per notch.
    auto shiftWheel = [&](int notches) {
        QWheelEvent wheel(QPointF(10, 10), strip.mapToGlobal(QPointF(10, 10)), {},
                          {0, 120 * notches}, Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(&strip, &wheel);
    };
    const int64_t span = strip.spanMs();
    shiftWheel(10);
    EXPECT_EQ(strip.viewAt(), paused - span);
    EXPECT_EQ(strip.spanMs(), span) << "no zoom";
    // The background dragged 100 px to the right: the view goes back by
    // what 100 px show, and playback stays where it was.
    auto drag = [&](int fromX, int toX) {
        QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(fromX, 40));
        for (int x = fromX; x != toX; x += toX > fromX ? 10 : -10) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, 40), strip.mapToGlobal(QPointF(x, 40)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&strip, &move);
        }
        QMouseEvent move(QEvent::MouseMove, QPointF(toX, 40), strip.mapToGlobal(QPointF(toX, 40)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&strip, &move);
        QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(toX, 40));
    };
    const int64_t before = strip.viewAt();
    const int free = strip.xOf(13000); // past the last marker's label start
    drag(free, free + 100);
    EXPECT_NEAR(double(strip.viewAt()), double(before - 100 * span / strip.width()), 2.0);
    EXPECT_EQ(p().playbackSession().state(), PlaybackSession::State::Paused);
    EXPECT_NEAR(double(p().tocador()->Position()), double(paused), 1.0);
    shiftWheel(3);
    const int x2 = strip.xOf(2000);
    ASSERT_GE(x2, 0);
    ASSERT_LT(x2 + 60, strip.width());

    // Labels: the first has only the room up to "Hold on", a second on.
    EXPECT_TRUE(strip.label(0).endsWith(QChar(0x2026))) << strip.label(0).toStdString();
    EXPECT_LT(strip.label(0).size(), longLine.size());
    EXPECT_EQ(strip.label(1), "Hold on");
    EXPECT_EQ(strip.label(2), longLine) << "ten seconds of room: whole";

    // The marker at 2 s, dragged 30 px later, without playing there.
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(x2, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(x2 + 30, 10),
                     strip.mapToGlobal(QPointF(x2 + 30, 10)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&strip, &move);
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(x2 + 30, 10));
    EXPECT_NEAR(double(lyrics::lineTime(e().sheetLine(0))), double(strip.msAt(x2 + 30)), 1.0);
    EXPECT_GT(lyrics::lineTime(e().sheetLine(0)), 2000);
    EXPECT_EQ(p().playbackSession().state(), PlaybackSession::State::Paused);
    EXPECT_NEAR(double(p().tocador()->Position()), double(paused), 1.0);

    // Playing again: the view is back on the playhead, and stays there.
    p().act_play->Execute();
    ASSERT_EQ(p().playbackSession().state(), PlaybackSession::State::Playing);
    EXPECT_EQ(strip.viewAt(), strip.playhead());
    shiftWheel(5);
    drag(free, free + 100);
    EXPECT_EQ(strip.viewAt(), strip.playhead());
}

// A track that changes while its map is being made: the old work is given
// up and only the new track's map is shown.
TEST_F(Editor, AMapUnderWayGivesWayToTheNextTrack) {
    const std::string first = track("voice_song.mp3", "first.mp3");
    const std::string second = track("mono.mp3", "second.mp3");
    start({QString::fromStdString(first), QString::fromStdString(second)});
    p().act_next->Execute(); // at once, while the first is still being mapped
    ASSERT_TRUE(waitFor([&] { return p().soundMap().complete(); }, 10000));
    pump(300); // anything late from the first track would have arrived
    EXPECT_EQ(p().soundMap().path(), second);
    EXPECT_NEAR(double(p().soundMap().map().lengthMs()), 4000.0, 20.0);
}

// Ctrl+L plays the caret line's stretch again and again (to the next timed
// line), follows new times at once, and ends with Ctrl+L again or stop;
// a line without a time loops nothing.
TEST_F(Editor, CtrlLLoopsTheCaretLineUntilReleased) {
    const std::string song = track("voice_song.mp3", "song.mp3");
    start({QString::fromStdString(song)});
    openEditor();
    e().setSheet("00:01 = one\r\n00:02 = two\r\n00:04 = three\r\nuntimed");
    p().updateActions(); // as when the application goes idle
    QAction* item = p().pop_editor->findChild<QAction*>("LoopLine1");
    ASSERT_TRUE(item);
    auto watch = [&](int ms) { // lowest and highest position, and whether it turned
        int64_t low = INT64_MAX, high = 0, last = p().tocador()->Position();
        bool turned = false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            pump(20);
            const int64_t at = p().tocador()->Position();
            low = std::min(low, at);
            high = std::max(high, at);
            turned = turned || at < last - 300;
            last = at;
        }
        return std::tuple{low, high, turned};
    };

    caretTo(3); // untimed: nothing to loop
    QTest::keyClick(e().editor_letra, Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(p().tocador()->loop());
    EXPECT_FALSE(item->isChecked());

    caretTo(1);
    QTest::keyClick(e().editor_letra, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(p().tocador()->loop(), (std::pair<int64_t, int64_t>{2000, 4000}));
    EXPECT_TRUE(item->isChecked());
    ASSERT_TRUE(p().playbackSession().running());
    auto [low, high, turned] = watch(2600);
    EXPECT_TRUE(turned);
    EXPECT_GE(low, 2000 - 150); // the clock may show the start a buffer early
    EXPECT_LT(high, 4000 + 150);

    // The next line nudged earlier: the loop ends at its new time.
    e().setSheet("00:01 = one\r\n00:02 = two\r\n00:03 = three\r\nuntimed");
    EXPECT_EQ(p().tocador()->loop(), (std::pair<int64_t, int64_t>{2000, 3000}));
    std::tie(low, high, turned) = watch(1500);
    EXPECT_TRUE(turned);
    EXPECT_LT(high, 3000 + 150);

    // Ctrl+L again: the track plays on past the line.
    QTest::keyClick(e().editor_letra, Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(p().tocador()->loop());
    EXPECT_FALSE(item->isChecked());
    ASSERT_TRUE(waitFor([&] { return p().tocador()->Position() > 3300; }, 3000));

    // Stop ends a loop too.
    caretTo(0);
    QTest::keyClick(e().editor_letra, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(p().tocador()->loop(), (std::pair<int64_t, int64_t>{1000, 2000}));
    p().act_stop->Execute();
    EXPECT_FALSE(p().tocador()->loop());
    EXPECT_FALSE(item->isChecked());
}

// Ctrl+Shift+S slows the track to 75 %, then 50 %, then back to 100 %; the
// menu shows the speed; the clock and a stamp stay in track time; the next
// track plays at normal speed.
TEST_F(Editor, SlowerPlaybackKeepsTheClockInTrackTime) {
    const std::string song = track("voice_song.mp3", "song.mp3");
    const std::string other = track("cbr.mp3", "other.mp3");
    start({QString::fromStdString(song), QString::fromStdString(other)});
    openEditor();
    e().setSheet("one\r\ntwo");
    p().updateActions();
    QAction* items[] = {p().pop_editor->findChild<QAction*>("SpeedNormal1"),
                        p().pop_editor->findChild<QAction*>("Speed751"),
                        p().pop_editor->findChild<QAction*>("Speed501")};
    for (QAction* item : items)
        ASSERT_TRUE(item);
    auto checked = [&] {
        std::vector<bool> marks;
        for (QAction* item : items)
            marks.push_back(item->isChecked());
        return marks;
    };
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, false}));
    // How much track time goes by in 1.5 s of listening.
    auto trackPerSecond = [&] {
        const int64_t from = p().tocador()->Position();
        QElapsedTimer t;
        t.start();
        pump(1500);
        return double(p().tocador()->Position() - from) / double(t.elapsed());
    };
    QTest::keyClick(e().editor_letra, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(p().tocador()->speed(), 75);
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));
    EXPECT_NEAR(trackPerSecond(), 0.75, 0.08);
    QTest::keyClick(e().editor_letra, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
    EXPECT_NEAR(trackPerSecond(), 0.5, 0.08);
    EXPECT_NEAR(double(e().soundStrip->playhead()), double(p().tocador()->Position()), 150.0);

    // A stamp at half speed is the track's position, less the key's delay
    // in track time.
    p().desk->tapDelayMs = 100;
    caretTo(0);
    const int64_t before = p().tocador()->Position();
    QTest::keyClick(e().editor_letra, Qt::Key_F2);
    const int64_t stamped = lyrics::lineTime(e().sheetLine(0));
    EXPECT_GE(stamped, before - 50 - 5);
    EXPECT_LE(stamped, p().tocador()->Position() - 50);

    QTest::keyClick(e().editor_letra, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(p().tocador()->speed(), 100);
    items[2]->trigger(); // from the menu
    EXPECT_EQ(p().tocador()->speed(), 50);
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
    // The desktop sees the speed and may set it: the nearest of ours, a
    // rate that is no number changes nothing, 0 pauses.
    PlayerMprisControl& mpris = p().desktopControl();
    EXPECT_EQ(mpris.state().rate, 0.5);
    mpris.setRate(0.8);
    EXPECT_EQ(p().tocador()->speed(), 75);
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));
    mpris.setRate(std::nan(""));
    EXPECT_EQ(mpris.state().rate, 0.75);
    mpris.setRate(0.0);
    EXPECT_TRUE(p().playbackSession().paused());
    EXPECT_EQ(p().tocador()->speed(), 75);
    mpris.setRate(0.5);
    p().act_pause->Execute(); // on again
    e().setModified(false);
    p().act_next->Execute();
    ASSERT_TRUE(waitFor([&] { return p().tocador()->FileName() == other; }, 3000));
    EXPECT_EQ(p().tocador()->speed(), 100);
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, false}));
}

// Timing without a tap: the sung lines of the build's voice song placed on
// the voice by the speech engine on a worker thread, with the progress over
// the sound strip; labels stay as they are, the result is one undo step and
// nothing is saved. Cancel stops it with nothing changed; when some lines
// are timed already, only the others are.
TEST_F(Editor, TimeAutomaticallyPlacesTheLinesOnTheVoice) {
    const std::string song = track("voice_song.mp3", "song.mp3");
    const std::string before = testutil::readAll(song);
    std::vector<int64_t> truth;
    {
        std::ifstream in(testutil::fixture("voice_song.truth"));
        for (int64_t v; in >> v;)
            truth.push_back(v);
    }
    const QStringList phrases = {"Hello my love",          "Shine on me tonight",
                                 "Every road leads home",  "Dancing in the rain",
                                 "Never let me go",        "Under the silver moon",
                                 "Take my hand again",     "Winter turns to spring",
                                 "Sing it loud and clear", "Forever and a day"};
    ASSERT_EQ(truth.size(), size_t(phrases.size()));
    start({QString::fromStdString(song)});
    openEditor();
    p().act_stop->Execute();
    const std::string typed = "[Verse]\r\n" + phrases.join("\r\n").toStdString();
    e().setSheet(typed);
    // The program speaks Portuguese; these lyrics are English.
    QAction* english = p().pop_editor->findChild<QAction*>("LyricsLanguage_en");
    ASSERT_TRUE(english);
    english->trigger();
    ASSERT_TRUE(enabled(p().desk->act_timeAutomatically));
    std::vector<int> shown; // what the progress bar said, as it went
    QObject::connect(e().alignProgress, &QProgressBar::valueChanged,
                     [&](int v) { shown.push_back(v); });
    p().desk->act_timeAutomatically->Execute();
    EXPECT_TRUE(e().alignProgress->isVisible());
    EXPECT_FALSE(enabled(p().desk->act_timeAutomatically)); // one at a time
    ASSERT_TRUE(waitFor([&] { return !p().desk->alignWorker.running(); }, 60000));
    EXPECT_FALSE(e().alignProgress->isVisible());
    ASSERT_GE(shown.size(), 3u);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.back(), 100);
    const lyrics::TimedSheet timed = e().timedSheet();
    ASSERT_EQ(timed.size(), size_t(phrases.size()) + 1);
    EXPECT_EQ(timed[0].text, "[Verse]");
    EXPECT_FALSE(e().isUnsure(0));
    int within = 0;
    for (int i = 0; i < phrases.size(); ++i) {
        const SheetLine& line = timed[size_t(i) + 1];
        EXPECT_EQ(lyrics::sungWords(line.text), phrases[i].toStdString());
        ASSERT_GE(lyrics::lineTime(line), 0) << line.text;
        within += std::llabs(lyrics::lineTime(line) - truth[size_t(i)]) <= 100;
    }
    EXPECT_GE(within, 9);
    // Every word has its time, in order, the first the line's; the strip
    // shows them as marks.
    for (int i = 0; i < phrases.size(); ++i) {
        const SheetLine& line = timed[size_t(i) + 1];
        const std::vector<int64_t> words = lyrics::wordTimes(line);
        ASSERT_EQ(words.size(), size_t(phrases[i].split(' ').size())) << line.text;
        EXPECT_EQ(words.front(), lyrics::lineTime(line)) << line.text;
        EXPECT_TRUE(std::is_sorted(words.begin(), words.end())) << line.text;
        EXPECT_EQ(std::count(words.begin(), words.end(), -1), 0) << line.text;
        EXPECT_LT(words.back() - words.front(), 3000) << line.text;
    }
    const auto& markers = e().soundStrip->markers();
    ASSERT_EQ(markers.size(), size_t(phrases.size()));
    EXPECT_EQ(markers[0].words, lyrics::wordTimes(timed[1]));
    EXPECT_TRUE(e().isModified());
    EXPECT_TRUE(testutil::readAll(song) == before); // nothing saved
    // A word typed into a line has no time; its neighbours keep theirs.
    {
        QTextCursor c(e().editor_letra->document()->findBlockByNumber(1));
        c.movePosition(QTextCursor::EndOfBlock);
        c.insertText(" now");
        c.movePosition(QTextCursor::StartOfBlock);
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 8); // after "mm:ss = "
        c.insertText("Oh ");
        const std::vector<int64_t> edited = lyrics::wordTimes(e().sheetLine(1));
        const std::vector<int64_t> was = lyrics::wordTimes(timed[1]);
        ASSERT_EQ(edited.size(), was.size() + 2);
        EXPECT_EQ(edited.front(), -1);
        EXPECT_EQ(edited.back(), -1);
        EXPECT_EQ(std::vector<int64_t>(edited.begin() + 1, edited.end() - 1), was);
        e().undo();
        e().undo();
    }
    e().undo();
    EXPECT_EQ(e().sheet(), typed);

    // A line nobody sings stays untimed, marked to check; the others land.
    e().setSheet(phrases.mid(0, 5).join("\r\n").toStdString() +
                 "\r\nHere comes a guitar solo that nobody sings\r\n" +
                 phrases.mid(5).join("\r\n").toStdString());
    p().updateActions();
    p().desk->act_timeAutomatically->Execute();
    ASSERT_TRUE(waitFor([&] { return !p().desk->alignWorker.running(); }, 60000));
    const lyrics::TimedSheet solo = e().timedSheet();
    ASSERT_EQ(solo.size(), size_t(phrases.size()) + 1);
    EXPECT_LT(lyrics::lineTime(solo[5]), 0);
    EXPECT_TRUE(e().isUnsure(5));
    int landed = 0;
    for (int i = 0; i < phrases.size(); ++i)
        landed +=
            std::llabs(lyrics::lineTime(solo[size_t(i < 5 ? i : i + 1)]) - truth[size_t(i)]) <= 100;
    EXPECT_GE(landed, 8);
    e().setSheet(typed);

    // Cancel: stopped at once, nothing changed.
    p().desk->act_timeAutomatically->Execute();
    e().alignCancel->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(p().desk->alignWorker.running());
    EXPECT_FALSE(e().alignProgress->isVisible());
    pump(300);
    EXPECT_EQ(e().sheet(), typed);

    // Lines tapped by hand (every fourth, a quarter second late) keep their
    // times and are anchors: the others land between them, on the voice.
    {
        lyrics::TimedSheet tapped;
        for (int i = 0; i < phrases.size(); ++i)
            tapped.push_back(
                i % 4 == 0 ? lyrics::stampedAt(phrases[i].toStdString(), truth[size_t(i)] + 250)
                           : SheetLine(phrases[i].toStdString()));
        e().setTimedSheet(tapped);
        p().updateActions();
        p().desk->act_timeAutomatically->Execute();
        ASSERT_TRUE(waitFor([&] { return !p().desk->alignWorker.running(); }, 60000));
        const lyrics::TimedSheet again = e().timedSheet();
        ASSERT_EQ(again.size(), tapped.size());
        int between = 0;
        for (size_t i = 0; i < again.size(); ++i) {
            if (i % 4 == 0) {
                EXPECT_EQ(again[i], tapped[i]);
                continue;
            }
            ASSERT_GE(lyrics::lineTime(again[i]), 0) << again[i].text;
            EXPECT_GT(lyrics::lineTime(again[i]), lyrics::lineTime(again[i - 1])) << again[i].text;
            between += std::llabs(lyrics::lineTime(again[i]) - truth[i]) <= 300;
        }
        EXPECT_GE(between, 6); // of 7
    }

    // Taps the usual few tenths of a second late, refined onto the voice.
    lyrics::TimedSheet late;
    for (int i = 0; i < phrases.size(); ++i)
        late.push_back(lyrics::stampedAt(phrases[i].toStdString(), truth[size_t(i)] + 300));
    e().setTimedSheet(late);
    p().updateActions();
    p().desk->act_refineTimes->Execute();
    ASSERT_TRUE(waitFor([&] { return !p().desk->alignWorker.running(); }, 60000));
    const lyrics::TimedSheet refined = e().timedSheet();
    int close = 0;
    for (int i = 0; i < phrases.size(); ++i) {
        const int64_t at = lyrics::lineTime(refined[size_t(i)]);
        const bool onVoice = std::llabs(at - truth[size_t(i)]) <= 100;
        close += onVoice;
        // Never thrown away: closer to the voice than the tap, or the tap
        // kept and marked.
        EXPECT_TRUE(std::llabs(at - truth[size_t(i)]) < 300 ||
                    (at == truth[size_t(i)] + 300 && e().isUnsure(i)))
            << "line " << i << " at " << at << ", sung at " << truth[size_t(i)];
    }
    EXPECT_GE(close, 8);

    // Saved, the file keeps the word times, and they come back.
    p().act_salvartag->Execute();
    EXPECT_TRUE(dialogs.messages.empty());
    id3::TJvID3v2 tag;
    const TimedSheet saved = lyrics::readLyrics(tag, song).sheet;
    ASSERT_EQ(saved.size(), refined.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(lyrics::lineTime(saved[i]), lyrics::lineTime(refined[i]));
        EXPECT_EQ(lyrics::wordTimes(saved[i]), lyrics::wordTimes(refined[i])) << saved[i].text;
    }
}

namespace {
// The resident memory of this process, in kB.
long residentKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
} // namespace

// A two-hour track (the band song over and over, as a concert recording
// would be): the progress moves through the decoding and into the search,
// the memory stays far below what the track's audio would take (230 MB at
// 16 kHz), and Cancel stops it at once with nothing changed and nothing
// left in the cache.
TEST_F(Editor, TimingATwoHourTrackKeepsMemoryBounded) {
    setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    const std::string wav = dir.file("once.wav"), once = dir.file("once.mp3");
    ASSERT_EQ(std::system(("lame --quiet --decode '" + testutil::fixture("band_en.mp3") + "' '" +
                           wav + "' && lame --quiet -t -b 32 -m m --resample 22.05 '" + wav +
                           "' '" + once + "'")
                              .c_str()),
              0);
    // Frames of a constant rate without a header frame follow on from each
    // other: 192 times 37.6 s is two hours.
    const std::string frames = testutil::readAll(once);
    const std::string song = dir.file("concert.mp3");
    {
        std::ofstream out(song, std::ios::binary);
        for (int k = 0; k < 192; ++k)
            out << frames;
    }
    std::string sheet, one;
    {
        std::ifstream in(testutil::fixture("band_en.txt"));
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) one += l + "\r\n";
    }
    for (int k = 0; k < 192; ++k)
        sheet += one;
    sheet.resize(sheet.size() - 2);
    start({QString::fromStdString(song)});
    openEditor();
    p().act_stop->Execute();
    e().setSheet(sheet);
    p().pop_editor->findChild<QAction*>("LyricsLanguage_en")->trigger();
    pump(500);
    const long before = residentKb();
    ASSERT_GT(before, 0);
    std::vector<int> shown;
    QObject::connect(e().alignProgress, &QProgressBar::valueChanged,
                     [&](int v) { shown.push_back(v); });
    p().desk->act_timeAutomatically->Execute();
    long peak = before;
    const bool searching = waitFor(
        [&] {
            peak = std::max(peak, residentKb());
            return !shown.empty() && shown.back() >= 12;
        },
        600000);
    EXPECT_TRUE(searching) << (shown.empty() ? -1 : shown.back());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GE(shown.size(), 10u);
#ifndef __SANITIZE_ADDRESS__
    // (The address sanitizer keeps freed memory aside: there the figure
    // says nothing about what a user's program holds.)
    EXPECT_LT(peak - before, 120 * 1024) << "from " << before << " kB to " << peak << " kB";
#endif
    e().alignCancel->button(QDialogButtonBox::Cancel)->click();
    EXPECT_FALSE(p().desk->alignWorker.running());
    pump(300);
    EXPECT_EQ(e().sheet(), sheet);
    EXPECT_FALSE(e().isModified());
    std::error_code ec;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir.file("cache"), ec))
        if (!f.is_directory()) ADD_FAILURE() << "left in the cache: " << f.path();
    std::printf("two hours: %ld kB more at the most, %zu steps shown\n", peak - before,
                shown.size());
    unsetenv("XDG_CACHE_HOME");
}

// A "[name]" line ends the lyrics the player shows: the editor strikes out
// the times after it, its strip draws their markers apart, the gutter's
// tooltip says why (in the program's language), and braces instead of
// brackets bring the lines back.
TEST_F(Editor, LinesThePlayerWillNotShowAreMarked) {
    start();
    openEditor();
    e().setTimedSheet({{"00:01 = one", 1'000}, {"[Chorus]"}, {"00:03 = three", 3'000}});
    TLyricEditor& ed = *e().editor_letra;
    EXPECT_EQ(ed.shownLyricsEnd(), 1);
    EXPECT_TRUE(ed.isShown(0));
    EXPECT_FALSE(ed.isShown(2));
    const auto& markers = e().soundStrip->markers();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_TRUE(markers[0].shown);
    EXPECT_FALSE(markers[1].shown);
    // The player agrees: the third line never shows.
    EXPECT_EQ(lyrics::Timeline(e().timedSheet()).entries().size(), 1u);

    QWidget* gutter = ed.findChild<QWidget*>("gutter");
    ASSERT_TRUE(gutter);
    auto tipAt = [&](int line) {
        QToolTip::hideText(); // it fades out: wait until it is gone
        waitFor([] { return !QToolTip::isVisible(); }, 2000);
        QTextCursor c(ed.document()->findBlockByNumber(line));
        const int y = ed.cursorRect(c).center().y();
        QHelpEvent help(QEvent::ToolTip, QPoint(5, y), gutter->mapToGlobal(QPoint(5, y)));
        QApplication::sendEvent(gutter, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_TRUE(tipAt(0).isEmpty());
    const QString why = tipAt(2);
    EXPECT_TRUE(why.contains("\"[Chorus]\"")) << why.toStdString();
    EXPECT_TRUE(why.contains("{")) << why.toStdString();

    e().replaceAllLines({{"00:01 = one", 1'000}, {"{Chorus}"}, {"00:03 = three", 3'000}}, {});
    EXPECT_EQ(ed.shownLyricsEnd(), -1);
    EXPECT_TRUE(e().soundStrip->markers()[1].shown);
    EXPECT_TRUE(tipAt(2).isEmpty());
    QToolTip::hideText();
}

// Timing words: each F2 stamps the caret line's next word at the heard
// position (an untimed line takes its time from its first word), the caret
// goes on to the next sung line after the last word; Alt+Left/Right move
// the caret word's time by 10 ms; each is one undo step; the saved file
// keeps the word times.
TEST_F(Editor, TimingWordsByKey) {
    const std::string song = track("cbr.mp3", "song.mp3");
    start({QString::fromStdString(song)});
    openEditor();
    e().setSheet("Hold on to me\r\n/// breath\r\nStay");
    caretTo(0);
    p().act_stop->Execute();
    p().act_play->Execute();
    p().desk->act_timingWords->Execute();
    ASSERT_TRUE(p().desk->act_timingWords->isChecked());
    std::vector<std::pair<int64_t, int64_t>> presses;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(waitFor([&] { return p().tocador()->Position() >= 300 + i * 250; }, 5000));
        const int64_t before = p().tocador()->Position();
        QTest::keyClick(e().editor_letra, Qt::Key_F2);
        presses.emplace_back(before, p().tocador()->Position());
    }
    p().act_stop->Execute();
    const SheetLine first = e().sheetLine(0), last = e().sheetLine(2);
    const std::vector<int64_t> times = lyrics::wordTimes(first);
    ASSERT_EQ(times.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_GE(times[i], presses[i].first) << i;
        EXPECT_LE(times[i], presses[i].second) << i;
    }
    EXPECT_EQ(first.ms, times[0]); // the line from its first word
    EXPECT_EQ(e().lines()[1], "/// breath");
    ASSERT_EQ(lyrics::wordTimes(last).size(), 1u);
    EXPECT_EQ(last.ms, lyrics::wordTimes(last)[0]);
    EXPECT_GE(last.ms, presses[4].first);

    // The caret in "to": Alt+Right twice, Alt+Left once.
    QTextCursor c(e().editor_letra->document()->findBlockByNumber(0));
    c.movePosition(QTextCursor::EndOfBlock);
    c.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 4); // "me" is 2, " to" before
    e().editor_letra->setTextCursor(c);
    const int64_t to = lyrics::wordTimes(e().sheetLine(0))[2];
    p().updateActions(); // as when the application goes idle
    QTest::keyClick(e().editor_letra, Qt::Key_Right, Qt::AltModifier);
    QTest::keyClick(e().editor_letra, Qt::Key_Right, Qt::AltModifier);
    QTest::keyClick(e().editor_letra, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(lyrics::wordTimes(e().sheetLine(0))[2], to + 10);
    EXPECT_EQ(lyrics::wordTimes(e().sheetLine(0))[1], times[1]);
    e().editor_letra->undo();
    EXPECT_EQ(lyrics::wordTimes(e().sheetLine(0))[2], to + 20);

    // A word's mark in the sound strip dragged 30 px later: that word takes
    // the time there, its line and the other words stay; one undo step.
    TWaveformStrip& strip = *e().soundStrip;
    ASSERT_FALSE(strip.markers().empty());
    const SheetLine beforeDrag = e().sheetLine(0);
    const int64_t on = lyrics::wordTimes(beforeDrag)[1];
    ASSERT_EQ(strip.markers()[0].words[1], on);
    const int from = strip.xOf(on);
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(from, 16));
    QMouseEvent move(QEvent::MouseMove, QPointF(from + 30, 16),
                     strip.mapToGlobal(QPointF(from + 30, 16)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&strip, &move);
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(from + 30, 16));
    const std::vector<int64_t> dragged = lyrics::wordTimes(e().sheetLine(0));
    EXPECT_NEAR(double(dragged[1]), double(strip.msAt(from + 30)), 1.0);
    EXPECT_GT(dragged[1], on);
    EXPECT_EQ(dragged[0], lyrics::wordTimes(beforeDrag)[0]);
    EXPECT_EQ(dragged[2], lyrics::wordTimes(beforeDrag)[2]);
    EXPECT_EQ(e().sheetLine(0).ms, beforeDrag.ms);
    e().editor_letra->undo();
    EXPECT_EQ(e().sheetLine(0), beforeDrag);
    e().editor_letra->redo();

    p().updateActions();
    QTest::keyClick(e().editor_letra, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.messages.empty());
    id3::TJvID3v2 tag;
    const TimedSheet saved = lyrics::readLyrics(tag, song).sheet;
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(lyrics::wordTimes(saved[0]), lyrics::wordTimes(e().sheetLine(0)));
}
