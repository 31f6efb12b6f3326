// The sing-along view in the real windows, followed as the song plays: what
// it lights and fills is read from its state as it changes.
#include "lyricsui/frm_lyricsview.h"
#include "program.h"

#include <QTest>
#include <QWheelEvent>

namespace {

// LRC in the lyrics frame, with word tags on the first two lines.
constexpr const char* kSheet = "[00:01.00]<00:01.00>One <00:01.40>two <00:01.80>three\r\n"
                               "[00:03.00]<00:03.00>Four <00:03.50>five\r\n"
                               "[00:05.00]Six";

struct Seen {
    int64_t ms, at; // the line's or word's time, and the position when the view showed it
};

} // namespace

// At normal speed, at half speed and in a loop, each line lights and each
// word begins to fill at its time (never before it, and soon after).
TEST_F(Program, TheSingAlongViewLightsLinesAndFillsWordsOnTime) {
    const std::string song = track("cbr.mp3", "song.mp3");
    writeLyrics(song, kSheet);
    start({QString::fromStdString(song)});
    Tform_principal& p = *w.principal;
    p.act_stop->Execute();
    p.act_lyricsView->Execute();
    ASSERT_TRUE(p.lyricsView() && p.lyricsView()->isVisible());
    LyricsView& v = *p.lyricsView();
    ASSERT_EQ(v.model().lines().size(), 3u);
    ASSERT_EQ(v.model().lines()[0].words.size(), 3u);
    EXPECT_TRUE(v.model().lines()[2].words.empty());
    EXPECT_EQ(v.text(), "One two three\nFour five\nSix");

    std::vector<Seen> lines, words;
    QObject::connect(&v, &LyricsView::lineLit, [&](qint64 ms, qint64 at) {
        lines.push_back({ms, at});
    });
    QObject::connect(&v, &LyricsView::wordBegan, [&](qint64 ms, qint64 at) {
        words.push_back({ms, at});
    });
    struct Case {
        const char* name;
        int speed;
        bool loop;
        int untilMs;
        std::vector<int64_t> lines, words;
    } cases[] = {
        {"normal", 100, false, 3700, {1000, 3000}, {1000, 1400, 1800, 3000, 3500}},
        {"half speed", 50, false, 2000, {1000}, {1000, 1400, 1800}},
        {"loop", 100, true, 0, {1000, 1000}, {1000, 1400, 1800, 1000, 1400, 1800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        words.clear();
        p.act_stop->Execute();
        p.playFrom(0);
        p.desk->applySpeed(c.speed);
        if (c.loop) p.playbackSession().setLoop(std::pair{500, 2200});
        if (c.loop)
            ASSERT_TRUE(waitFor([&] { return words.size() >= 6; }, 6000));
        else
            ASSERT_TRUE(waitFor([&] { return p.tocador()->Position() >= c.untilMs; }, 9000));
        p.playbackSession().setLoop(std::nullopt);
        std::vector<int64_t> lineTimes, wordTimes;
        for (const Seen& s : lines) {
            lineTimes.push_back(s.ms);
            EXPECT_GE(s.at, s.ms) << "a line lit before its time";
            EXPECT_LE(s.at, s.ms + 40) << "line " << s.ms;
        }
        for (const Seen& s : words) {
            wordTimes.push_back(s.ms);
            EXPECT_GE(s.at, s.ms) << "a word filled before its time";
            EXPECT_LE(s.at, s.ms + 40) << "word " << s.ms;
        }
        lineTimes.resize(std::min(lineTimes.size(), c.lines.size()));
        wordTimes.resize(std::min(wordTimes.size(), c.words.size()));
        EXPECT_EQ(lineTimes, c.lines);
        EXPECT_EQ(wordTimes, c.words);
    }
    p.desk->applySpeed(100);
    EXPECT_TRUE(dialogs.messages.empty());
}

// A click on a line plays from its time; the wheel scrolls the view and it
// comes back to the sung line a few seconds later; F9 closes it.
TEST_F(Program, TheSingAlongViewSeeksOnAClickAndComesBackAfterTheWheel) {
    const std::string song = track("cbr.mp3", "song.mp3");
    writeLyrics(song, kSheet);
    start({QString::fromStdString(song)});
    Tform_principal& p = *w.principal;
    p.act_stop->Execute();
    p.act_lyricsView->Execute();
    LyricsView& v = *p.lyricsView();
    pump(50);
    int y = 0;
    while (y < v.height() && v.lineAtY(y) != 1)
        ++y;
    ASSERT_LT(y, v.height()) << "the second line is not on view";
    QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(v.width() / 2, y + 4));
    ASSERT_TRUE(
        waitFor([&] { return p.playbackSession().running() && v.currentLine() == 1; }, 3000));
    EXPECT_GE(p.tocador()->Position(), 3000);
    EXPECT_LT(p.tocador()->Position(), 3600);

    pump(700); // the view settles on the sung line
    EXPECT_NEAR(v.shownLine(), 1.0, 0.05);
    QWheelEvent wheel(QPointF(10, 10), v.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v, &wheel);
    EXPECT_TRUE(v.scrolledByUser());
    EXPECT_NEAR(v.shownLine(), 2.0, 0.05); // as far as the last line
    pump(1500);
    EXPECT_TRUE(v.scrolledByUser()) << "it came back while the user looked";
    ASSERT_TRUE(waitFor([&] { return !v.scrolledByUser(); }, 3000));
    EXPECT_NEAR(v.shownLine(), double(v.currentLine()), 0.05);

    p.act_lyricsView->Execute();
    EXPECT_FALSE(v.isVisible());
    EXPECT_FALSE(p.LyricsView1->isChecked());
}

// Across a change without a gap the view takes the next track's lyrics and
// lights its first line on time.
TEST_F(Program, TheSingAlongViewGoesOnIntoTheNextTrack) {
    const std::string first = track("beep440.mp3", "a.mp3"), second = track("beep440.mp3", "b.mp3");
    writeLyrics(first, "[00:01.00]First track");
    writeLyrics(second, "[00:00.50]<00:00.50>Second <00:01.00>track");
    start({QString::fromStdString(first), QString::fromStdString(second)});
    Tform_principal& p = *w.principal;
    p.act_lyricsView->Execute();
    LyricsView& v = *p.lyricsView();
    std::vector<Seen> words;
    QObject::connect(&v, &LyricsView::wordBegan, [&](qint64 ms, qint64 at) {
        words.push_back({ms, at});
    });
    ASSERT_TRUE(waitFor([&] { return p.playbackSession().queue().faixa_atual() == 1; }, 6000));
    ASSERT_TRUE(waitFor([&] { return words.size() >= 2; }, 3000));
    EXPECT_EQ(v.text(), "Second track");
    EXPECT_EQ(words[0].ms, 500);
    EXPECT_EQ(words[1].ms, 1000);
    for (const Seen& s : words) {
        EXPECT_GE(s.at, s.ms);
        EXPECT_LE(s.at, s.ms + 40) << "word " << s.ms;
    }
}

// The view docks beside the player when first shown and goes along with it
// when the player moves; placed elsewhere by the user, it stays.
TEST_F(Program, TheSingAlongViewDocksAndFollowsThePlayer) {
    start();
    Tform_principal& p = *w.principal;
    p.move(100, 20); // room under the player for the view
    p.act_lyricsView->Execute();
    LyricsView& v = *p.lyricsView();
    pump(50);
    EXPECT_EQ(v.pos(), p.dockedPosition(&v, p.pos()));
    const QPoint was = v.pos();
    p.move(p.pos() + QPoint(30, 20));
    pump(50);
    EXPECT_EQ(v.pos(), was + QPoint(30, 20));
    v.move(v.pos() + QPoint(200, 0)); // the user's place
    p.move(p.pos() + QPoint(-30, -20));
    pump(50);
    EXPECT_EQ(v.pos(), was + QPoint(230, 20));
}

// The fill is drawn where its words are: at 1.45 s "One" has filled and
// "two" has begun, so the green reaches from the line's left edge to less
// than its middle, and "three" stays unfilled.
TEST_F(Program, TheSingAlongViewDrawsTheFillOverItsWords) {
    using W = std::vector<lyrics::WordStamp>;
    LyricsView v(nullptr);
    v.resize(600, 330);
    v.setTimeline(
        lyrics::Timeline(lyrics::TimedSheet{
            {"00:01 = One two three", 1000, W{{"One", 1000}, {"two", 1400}, {"three", 1800}}},
            {"00:04 = Four", 4000}}),
        1450);
    v.show();
    for (int round = 0; round < 2; ++round) { // drawn anew, then from the kept pictures
        v.follow(1450);
        const QImage shot = v.grab().toImage();
        int textLeft = shot.width(), textRight = -1, greenLeft = shot.width(), greenRight = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                const bool green = c.green() > 150 && c.red() < 140 && c.blue() < 160;
                if (green) {
                    greenLeft = std::min(greenLeft, x);
                    greenRight = std::max(greenRight, x);
                }
                // The sung line's text, filled or not (the others are greyer).
                if (green || (c.lightness() > 150 && c.red() > 215)) {
                    textLeft = std::min(textLeft, x);
                    textRight = std::max(textRight, x);
                }
            }
        ASSERT_GE(greenRight, 0) << "no fill drawn, round " << round;
        ASSERT_GT(textRight, textLeft);
        EXPECT_LT(greenLeft, textLeft + 10) << round;
        EXPECT_LT(greenRight, textLeft + (textRight - textLeft) * 6 / 10) << round;
        EXPECT_GT(greenRight, textLeft + (textRight - textLeft) / 5) << round;
    }
}

// Each tick paints only what changed (the lines that change colour, the part
// of a word that filled, the strip a scroll uncovers); what is on screen
// must still be what a full paint draws, through line changes, scrolls, the
// word fill and a seek back.
TEST_F(Program, TheSingAlongViewOnScreenIsWhatAFullPaintDraws) {
    using W = std::vector<lyrics::WordStamp>;
    LyricsView v(nullptr);
    v.resize(420, 300);
    v.setTimeline(
        lyrics::Timeline(lyrics::TimedSheet{
            {"00:01 = One two three", 1000, W{{"One", 1000}, {"two", 1400}, {"three", 1800}}},
            {"00:02.600 = Four five", 2600, W{{"Four", 2600}, {"five", 3000}}},
            {"00:03.400 = Six", 3400},
            {"00:04 = Seven eight", 4000, W{{"Seven", 4000}, {"eight", 4300}}}}),
        0);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    std::vector<int64_t> steps;
    for (int64_t t = 0; t <= 4800; t += 100)
        steps.push_back(t);
    steps.insert(steps.end(), {1500, 1550, 3100}); // a seek back, within a line and across lines
    for (int64_t t : steps) {
        v.follow(t);
        // Until the scroll has come to rest and every paint is done.
        for (int i = 0; i < 40 && (i < 2 || v.shownLine() != std::max(v.currentLine(), 0)); ++i)
            QTest::qWait(20);
        QTest::qWait(10);
        const QImage screen =
            v.screen()->grabWindow(v.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage full = v.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen.size(), full.size());
        int differ = 0;
        QRect where;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                if (screen.pixel(x, y) != full.pixel(x, y)) {
                    ++differ;
                    where |= QRect(x, y, 1, 1);
                }
        ASSERT_EQ(differ, 0) << "at " << t << " ms, within " << where.x() << "," << where.y() << " "
                             << where.width() << "x" << where.height();
    }
}

namespace {

// The pixels of a shown view that differ from a full paint of it.
int pixelsNotAsAFullPaint(LyricsView& v, QRect* where) {
    const QImage screen =
        v.screen()->grabWindow(v.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = v.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.size() != full.size()) return -1;
    int differ = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            if (screen.pixel(x, y) != full.pixel(x, y)) {
                ++differ;
                *where |= QRect(x, y, 1, 1);
            }
    return differ;
}

// The brightest grey of the text drawn in a line's band of the view.
int brightestIn(LyricsView& v, int line) {
    const QImage shot = v.grab().toImage();
    int brightest = 0;
    for (int y = 0; y < shot.height(); ++y) {
        if (v.lineAtY(y) != line) continue;
        for (int x = 0; x < shot.width() - 20; ++x)
            brightest = std::max(brightest, qGray(shot.pixel(x, y)));
    }
    return brightest;
}

} // namespace

// The view in the real program shows what the panel shows at every moment,
// and what is on screen is what a full paint draws, through a "blank", a
// pause, a click back on a line, Stop, F4 from the start, a save and its
// replay, a track that fails to load and the end of the queue.
TEST_F(Program, TheSingAlongViewShowsWhatThePanelShowsThroughEveryCommand) {
    const std::string song = track("cbr.mp3", "song.mp3");
    writeLyrics(song, "00:01 = One two\r\n00:02 = Three\r\n00:03 = blank\r\n"
                      "00:04 = Four\r\n00:05 = Five");
    const std::string broken = dir.file("broken.mp3");
    testutil::writeAll(broken, std::string(4096, 'x'));
    start({QString::fromStdString(song)});
    Tform_principal& p = *w.principal;
    p.act_lyricsView->Execute();
    LyricsView& v = *p.lyricsView();
    auto play = [&] {
        p.updateActions();
        p.act_play->Execute();
    };
    // Paused for the look (a tick in between would change the fill), then
    // playing on as before.
    auto check = [&](const char* moment) {
        SCOPED_TRACE(moment);
        const bool wasPlaying = p.playbackSession().state() == PlaybackSession::State::Playing;
        if (wasPlaying) p.act_pause->Execute();
        ASSERT_TRUE(waitFor([&] { return v.shownLine() == std::max(v.reachedLine(), 0); }, 3000));
        pump(30);
        const TFitLabel& panel = *p.ed_musica;
        const bool panelShows = panel.isVisible() && !panel.text().isEmpty();
        if (panelShows) {
            ASSERT_GE(v.currentLine(), 0);
            EXPECT_EQ(QString::fromStdString(v.model().lines()[size_t(v.currentLine())].text),
                      panel.text());
        } else {
            EXPECT_EQ(v.currentLine(), -1);
        }
        QRect where;
        EXPECT_EQ(pixelsNotAsAFullPaint(v, &where), 0)
            << "within " << where.x() << "," << where.y() << " " << where.width() << "x"
            << where.height();
        if (wasPlaying) p.act_pause->Execute();
    };
    auto until = [&](int32_t ms) {
        return waitFor([&] { return p.tocador()->Position() >= ms; }, 8000);
    };

    ASSERT_TRUE(until(2300));
    check("the third line sung");
    EXPECT_EQ(v.currentLine(), 1);
    const int lit = brightestIn(v, 1);

    ASSERT_TRUE(until(3300));
    check("after a blank");
    EXPECT_EQ(v.reachedLine(), 1);
    const int dimmed = brightestIn(v, 1);
    EXPECT_LT(dimmed, lit - 25) << "the line before a blank stays lit";
    EXPECT_LT(dimmed, brightestIn(v, 2) - 40) << "drawn as a line to come";

    ASSERT_TRUE(until(5300));
    check("the last line sung");

    int y = 0;
    while (y < v.height() && v.lineAtY(y) != 0)
        ++y;
    ASSERT_LT(y, v.height());
    QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(v.width() / 2, y + 4));
    ASSERT_TRUE(waitFor([&] { return v.currentLine() == 0; }, 3000));
    check("a click back on the first line");

    p.act_stop->Execute();
    check("Stop");
    EXPECT_EQ(v.reachedLine(), -1);

    play();
    check("F4 from the start");
    ASSERT_TRUE(until(4300));
    check("played on to the fourth line");

    p.act_stop->Execute();
    p.updateActions();
    ASSERT_TRUE(p.act_salvartag->Execute());
    ASSERT_TRUE(until(1300));
    check("saved and played again");

    p.guarded(&p, [&] { p.carregar_faixa(broken); });
    check("a track that failed to load");
    EXPECT_EQ(v.model().lines().size(), 0u);

    p.guarded(&p, [&] { p.carregar_faixa(song); });
    ASSERT_TRUE(until(4300));
    p.playFrom(p.tocador()->Length() - 300);
    ASSERT_TRUE(waitFor([&] { return !p.playbackSession().running(); }, 3000));
    check("the end of the queue");
}

// The player's panel fills the words of its line too: as the song plays,
// each word's share follows its time, and a line without word times shows
// whole, with no fill.
TEST_F(Program, ThePanelFillsTheWordsOfItsLine) {
    const std::string song = track("cbr.mp3", "song.mp3");
    writeLyrics(song, kSheet);
    start({QString::fromStdString(song)});
    Tform_principal& p = *w.principal;
    TFitLabel& panel = *p.ed_musica;
    using Fill = TFitLabel::Fill;
    // "One" from 1.0 s to 1.4 s, "two" to 1.8 s, "three" after; "Six" at 5 s.
    bool sawPartial = false, sawFirstDone = false;
    ASSERT_TRUE(waitFor(
        [&] {
            const auto& f = panel.fills();
            if (panel.text() == "One two three" && f.size() == 3) {
                EXPECT_EQ(f[0].from, 0);
                EXPECT_EQ(f[1].from, 4);
                EXPECT_EQ(f[2].from, 8);
                EXPECT_EQ(f[2].length, 5);
                sawPartial |= f[0].share > 0 && f[0].share < 1;
                sawFirstDone |= f[0].share == 1 && f[1].share > 0 && f[2].share == 0;
            }
            return p.tocador()->Position() >= 2000;
        },
        5000));
    EXPECT_TRUE(sawPartial);
    EXPECT_TRUE(sawFirstDone);
    ASSERT_TRUE(waitFor([&] { return panel.text() == "Six"; }, 6000));
    pump(150);
    EXPECT_TRUE(panel.fills().empty());
    EXPECT_TRUE(dialogs.messages.empty());

    // Drawn: the green reaches as far as the words have filled, and the
    // rest of the line is in the unfilled colour.
    TFitLabel label;
    label.resize(338, 38);
    label.setAlignment(Qt::AlignCenter);
    label.setWordWrap(true);
    QPalette green = label.palette();
    green.setColor(QPalette::WindowText, QColor(0, 255, 0));
    label.setPalette(green);
    label.setText("One two three");
    int textRight = -1;
    auto greenRight = [&](double one, double two) {
        label.setFills({Fill{0, 3, one}, Fill{4, 3, two}, Fill{8, 5, 0}});
        const QImage shot = label.grab().toImage();
        int right = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.alpha() < 128) continue;
                const bool isGreen = c.green() > 150 && c.red() < 100;
                if (isGreen) right = std::max(right, x);
                if (isGreen || c.lightness() > 150) textRight = std::max(textRight, x);
            }
        return right;
    };
    EXPECT_EQ(greenRight(0, 0), -1);
    const int oneDone = greenRight(1, 0), halfTwo = greenRight(1, 0.5), twoDone = greenRight(1, 1);
    EXPECT_GT(oneDone, 0);
    EXPECT_GT(halfTwo, oneDone + 5);
    EXPECT_LT(halfTwo, twoDone - 5);
    EXPECT_LT(twoDone, textRight - 20); // "three" is still unfilled
}
