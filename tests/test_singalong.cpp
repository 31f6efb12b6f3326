// The sing-along view's model: which line is sung and how far its words
// have filled, from the timeline the lyric panel follows.
#include "lyrics/singalong.h"

#include <gtest/gtest.h>

using lyrics::SheetLine;
using lyrics::SingAlong;
using lyrics::TimedSheet;
using lyrics::Timeline;
using W = std::vector<lyrics::WordStamp>;

namespace {

// Three sung lines (the second with word times, one word left untimed), a
// "blank" that clears the display, a comment and an untimed line.
SingAlong song() {
    const TimedSheet sheet = {
        {"00:01 = Morning light", 1000},
        {"/// breath"},
        {"00:03 = We walk along here", 3000, W{{"We", 3000}, {"walk", 3400}, {"here", 4200}}},
        {"00:06 = blank", 6000},
        {"00:08 = Hold on", 8000, W{{"Hold", 8000}, {"on", 8600}}},
        {"no time here"},
    };
    return SingAlong(Timeline(sheet));
}

} // namespace

TEST(SingAlong, TheLinesAndTheLineAtEachMoment) {
    const SingAlong s = song();
    ASSERT_EQ(s.lines().size(), 3u);
    EXPECT_EQ(s.lines()[0].text, "Morning light");
    EXPECT_EQ(s.lines()[1].sheetLine, 2);
    EXPECT_EQ(s.lines()[1].endMs, 6000); // the "blank" ends it
    EXPECT_EQ(s.lines()[2].endMs, -1);
    // `reached`: the last line shown, still counted as sung after a "blank"
    // cleared it (the view dims it then instead of lighting it anew).
    struct Case {
        int64_t at;
        int line, reached;
    } cases[] = {{0, -1, -1},      {999, -1, -1},     {1000, 0, 0},  {2999, 0, 0},
                 {3000, 1, 1},     {5999, 1, 1},      {6000, -1, 1}, {7999, -1, 1},
                 {8000, 2, 2},     {3'601'000, 0, 0}, // the clock wraps at the hour
                 {3'600'500, 2, 2}}; // before the hour's first time the last line stays
    for (const auto& c : cases) {
        EXPECT_EQ(s.lineAt(c.at), c.line) << c.at;
        EXPECT_EQ(s.lineReached(c.at), c.reached) << c.at;
    }
    EXPECT_EQ(s.lineOfSheetLine(3), 1);
    EXPECT_EQ(s.lineOfSheetLine(0), 0);
}

TEST(SingAlong, TheViewAndThePanelShowTheSameLineAtEveryMoment) {
    const TimedSheet sheet = {{"00:01 = Morning light", 1000},
                              {"00:03 = We walk", 3000},
                              {"00:06 = blank", 6000},
                              {"59:58 = Late", 3'598'000}};
    const Timeline t(sheet);
    const SingAlong s(t);
    for (int64_t at = -500; at < 3'610'000; at += at < 10'000 || at > 3'590'000 ? 250 : 60'000) {
        const int entry = t.entryAt(at);
        const bool shown =
            entry >= 0 && t.entries()[size_t(entry)].display.kind == lyrics::Display::Show;
        const int line = s.lineAt(at);
        ASSERT_EQ(line >= 0, shown) << at;
        if (shown) {
            EXPECT_EQ(s.lines()[size_t(line)].sheetLine, t.entries()[size_t(entry)].line) << at;
        }
    }
}

// Each word fills from its time to the next word's; an untimed word fills
// with the one before it; the last word for the line's average word length;
// a line without word times lights whole.
TEST(SingAlong, WordsFillOverTheirTime) {
    const SingAlong s = song();
    const auto& words = s.lines()[1].words;
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[2].text, "along");
    EXPECT_EQ(words[2].startMs, 3400); // untimed: with "walk"
    EXPECT_EQ(words[3].startMs, 4200);
    EXPECT_EQ(words[1].endMs, 4200);
    EXPECT_EQ(words[2].endMs, 4200);
    EXPECT_EQ(words[3].endMs, 4200 + 400); // the line's pace: (4200 - 3000) / 3
    struct Case {
        int64_t at;
        int word;
        double fill;
    } cases[] = {{2999, 0, 0.0}, {3000, 0, 0.0}, {3200, 0, 0.5}, {3400, 0, 1.0},
                 {3800, 1, 0.5}, {3800, 2, 0.5}, {4400, 3, 0.5}, {5000, 3, 1.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(s.fillOf(1, c.word, c.at), c.fill, 1e-9) << c.at << " word " << c.word;
    EXPECT_TRUE(s.lines()[0].words.empty());
    EXPECT_EQ(s.fillOf(0, 0, 999), 0);
    EXPECT_EQ(s.fillOf(0, 0, 1000), 1);
    EXPECT_EQ(s.wordsBegun(1, 3399), 1);
    EXPECT_EQ(s.wordsBegun(1, 3400), 3);
    EXPECT_EQ(s.wordsBegun(0, 1000), 2);
    EXPECT_EQ(s.lines()[2].words[1].endMs, 8600 + 600); // its line's pace
    // Word times that no longer fit the line's words are not used.
    const SingAlong edited(Timeline(TimedSheet{{"00:01 = new words", 1000, W{{"old", 1200}}}}));
    EXPECT_TRUE(edited.lines()[0].words.empty());
}

// The view's timer is aimed at the next line or word.
TEST(SingAlong, TheNextMoment) {
    const SingAlong s = song();
    struct Case {
        int64_t at, next;
    } cases[] = {{0, 1000},    {1000, 3000}, {3000, 3400}, {3400, 4200},          {4200, 6000},
                 {6000, 8000}, {8000, 8600}, {8600, -1},   {3'603'000, 3'603'400}};
    for (const auto& c : cases)
        EXPECT_EQ(s.nextMomentAfter(c.at), c.next) << c.at;
}
