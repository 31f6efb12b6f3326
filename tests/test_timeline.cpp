// The timing model of the lyrics: stamps with precise times, nudges and
// shifts, and the one lookup the display and the editor share.
#include "lyrics/tapdelay.h"
#include "lyrics/timeline.h"
#include "platform/clocktext.h"

#include <gtest/gtest.h>

using lyrics::Display;
using lyrics::SheetLine;
using lyrics::TimedSheet;
using lyrics::Timeline;

TEST(Timeline, ClockTexts) {
    struct Case {
        int64_t ms;
        const char* clock;
        const char* lrc;
        const char* seconds;
    } cases[] = {
        {0, "00:00", "[00:00.00]", "0.00"},
        {12'345, "00:12", "[00:12.34]", "12.34"},
        {72'999, "01:12", "[01:12.99]", "72.99"},
        {3'605'000, "00:05", "[60:05.00]", "3605.00"}, // the clock wraps at the hour, LRC does not
        {-40, "00:00", "[00:00.00]", "0.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clocktext::clock(c.ms), c.clock) << c.ms;
        EXPECT_EQ(clocktext::lrcTag(c.ms), c.lrc) << c.ms;
        EXPECT_EQ(clocktext::seconds(c.ms), c.seconds) << c.ms;
    }
    EXPECT_EQ(clocktext::stamp(120 * 60), "99:59");
}

// F2 puts the clock text in front (the Part's text rules), and the precise
// time rides with the line.
TEST(Timeline, StampingTakesMilliseconds) {
    struct Case {
        const char* line;
        int64_t ms;
        SheetLine stamped;
    } cases[] = {
        {"I love you", 67'480, {"01:07 = I love you", 67'480}},
        {"00:59 = I love you", 67'480, {"01:07 = I love you", 67'480}},
        {"00:59 = a = b", 12'900, {"00:12 = a", 12'900}},
        {"= x", 1, {"00:00 = x", 1}},
        {"", 0, {"00:00 = ", 0}},
        {"  spaced  ", -30, {"00:00 =   spaced  ", 0}}, // taken whole
        {"00:01=tight", 3'000, {"00:03 = tight", 3'000}},
        {"00:01 =\t tabbed \t", 3'000, {"00:03 = tabbed", 3'000}},
        {"00:01 = ", 4'000, {"00:04 = ", 4'000}},
        {"00:01 = olá ☺", 5'000, {"00:05 = olá ☺", 5'000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lyrics::stampedAt(c.line, c.ms), c.stamped) << c.line;
    EXPECT_EQ(lyrics::blankAt(2'000'123), (SheetLine{"33:20 = blank", 2'000'123}));
}

// The precise time counts only while the stamp's whole second agrees with it.
TEST(Timeline, PreciseTimesAgreeWithTheirStamp) {
    struct Case {
        SheetLine line;
        int64_t time;
    } cases[] = {
        {{"00:12 = a", 12'900}, 12'900},
        {{"00:12 = a", -1}, 12'000},
        {{"00:13 = a", 12'900}, 13'000}, // stamp edited by hand: its whole second
        {{"  00:12=a", 12'050}, 12'050},
        {{"99:59 = late", 7'200'500}, 7'200'500}, // clamped in the sheet, kept precise
        {{"00:05 = past the hour", 3'605'250}, 3'605'250},
        {{"no stamp", 500}, -1},
        {{"0:12 = a", 12'000}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lyrics::lineTime(c.line), c.time) << c.line.text;
    const TimedSheet cleaned = lyrics::agreeing({{"00:13 = a", 12'900}, {"00:12 = b", 12'900}});
    EXPECT_EQ(cleaned, (TimedSheet{{"00:13 = a", -1}, {"00:12 = b", 12'900}}));
}

TEST(Timeline, NudgingAndShiftingMoveWholeSecondsAlong) {
    struct Case {
        SheetLine line;
        int64_t delta;
        SheetLine moved;
    } cases[] = {
        {{"00:12 = a", 12'950}, +100, {"00:13 = a", 13'050}},
        {{"00:12 = a", 12'050}, -100, {"00:11 = a", 11'950}},
        {{"00:12 = a", -1}, +10, {"00:12 = a", 12'010}}, // a whole second becomes precise
        {{"00:00 = a", 40}, -100, {"00:00 = a", 0}},     // never before the start
        {{"  00:59=c", 59'990}, +10, {"  01:00=c", 60'000}},
        {{"title", -1}, +100, {"title", -1}},
        {{"99:59 = late", 7'200'500}, +1000, {"99:59 = late", 7'201'500}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lyrics::movedBy(c.line, c.delta), c.moved) << c.line.text;
    EXPECT_EQ(lyrics::shifted({{"x", -1}, {"00:01 = a", 1'500}, {"00:02 = b", -1}}, -1000),
              (TimedSheet{{"x", -1}, {"00:00 = a", 500}, {"00:01 = b", 1'000}}));
}

// Word times belong to the words they were given to: a word changed or
// taken out loses its time and the others keep theirs; moving the line
// moves them, a new stamp leaves them as they are.
TEST(Timeline, WordTimesStayWithTheirWords) {
    using W = std::vector<lyrics::WordStamp>;
    EXPECT_EQ(lyrics::lineWords("01:02 =  Hello,  big\tworld "),
              (std::vector<std::string>{"Hello,", "big", "world"}));
    EXPECT_TRUE(lyrics::lineWords("00:01 = blank").empty());
    EXPECT_TRUE(lyrics::lineWords("no stamp here").empty());

    const W words = {{"a", 1000}, {"b", 1200}, {"a", 1400}, {"c", 1600}};
    struct Case {
        const char* text;
        std::vector<int64_t> times;
    } cases[] = {
        {"00:01 = a b a c", {1000, 1200, 1400, 1600}},
        {"00:01 = a B a c", {1000, -1, 1400, 1600}},         // "b" edited: its time goes
        {"00:01 = a a c", {1000, 1400, 1600}},               // "b" taken out
        {"00:01 = x a b a c", {-1, 1000, 1200, 1400, 1600}}, // a word put in front
        {"00:01 = c", {1600}},
        {"00:01 = blank", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lyrics::wordTimes({c.text, 1000, words}), c.times) << c.text;
    EXPECT_EQ(lyrics::fittingWords({"00:01 = a B a c", 1000, words}),
              (W{{"a", 1000}, {"a", 1400}, {"c", 1600}}));

    const SheetLine line{"00:01 = a b", 1000, {{"a", 1000}, {"b", 1500}}};
    EXPECT_EQ(lyrics::movedBy(line, 700),
              (SheetLine{"00:01 = a b", 1700, {{"a", 1700}, {"b", 2200}}}));
    EXPECT_EQ(lyrics::restampedAt(line, 3000).words, line.words);
    EXPECT_EQ(lyrics::restampedAt(line, 3000).text, "00:03 = a b");
    // The timeline hands the display the word times that fit.
    const lyrics::Timeline t({{"00:01 = a B", 1000, {{"a", 1000}, {"b", 1500}}}});
    ASSERT_EQ(t.entries().size(), 1u);
    EXPECT_EQ(t.entries()[0].words, (W{{"a", 1000}}));
}

TEST(Timeline, OnlySungLinesTakeStamps) {
    const std::vector<std::string> lines = {"[Chorus]",         "",           "  ",
                                            "/// a note",       "{ breath }", "00:10 = blank",
                                            "00:10 = [Bridge]", "sung",       "00:20 = also sung",
                                            "la [la] la"};
    std::vector<int> sung;
    for (int i = lyrics::nextSungLine(lines, 0); i >= 0;
         i = lyrics::nextSungLine(lines, static_cast<size_t>(i) + 1))
        sung.push_back(i);
    EXPECT_EQ(sung, (std::vector<int>{5, 7, 8, 9}));
    EXPECT_EQ(lyrics::nextSungLine(lines, 10), -1);
}

// The display's rules, now at precise times.
TEST(Timeline, LookupFollowsTheIndexRules) {
    const TimedSheet sheet = {
        {"Title line", -1},       // 0: no "=": never shown
        {"00:05 = Hello", 5'420}, // 1
        {"00:05 = Again", -1},    // 2: shown at 5.000, before Hello
        {"00:09 = blank", 9'990}, // 3
        {"00:12 = 'quoted'", -1}, // 4
        {"00:12 = second", -1},   // 5: same time as 4: the first wins
        {"00:14 =", 14'000},      // 6: empty: changes nothing
        {"00:61 = never", -1},    // 7: the clock never shows it
        {"75:00 = never", -1},    // 8
        {"00:20 = x", 21'000},    // 9: disagrees: 20.000
        {"[Refrão]", -1},         // 10: ends the section
        {"00:30 = hidden", -1},   // 11
    };
    const Timeline t(sheet);
    struct Expect {
        int64_t ms;
        int line;
        Display::Kind kind;
        const char* text;
    } expected[] = {
        {5'000, 2, Display::Show, "Again"}, {5'420, 1, Display::Show, "Hello"},
        {9'990, 3, Display::Clear, ""},     {12'000, 4, Display::Show, "quoted"},
        {20'000, 9, Display::Show, "x"},
    };
    ASSERT_EQ(t.entries().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = t.entries()[i];
        EXPECT_EQ(e.ms, expected[i].ms) << i;
        EXPECT_EQ(e.line, expected[i].line) << i;
        EXPECT_EQ(e.display.kind, expected[i].kind) << i;
        EXPECT_EQ(e.display.text, expected[i].text) << i;
    }
    struct At {
        int64_t position;
        int entry;
        int64_t next;
    } at[] = {
        {0, -1, 5'000},
        {4'999, -1, 5'000},
        {5'000, 0, 5'420},
        {5'419, 0, 5'420},
        {5'420, 1, 9'990},
        {11'999, 2, 12'000},
        {30'000, 4, -1},
        {-5, -1, 5'000},
        {3'605'000, 0, 3'605'420}, // the next hour repeats the clock
        // Past the hour, before its first time comes round, the last line
        // stays, as playing through leaves it (a seek there shows it too).
        {3'601'000, 4, 3'605'000},
        {3'600'000, 4, 3'605'000},
    };
    for (const auto& a : at) {
        EXPECT_EQ(t.entryAt(a.position), a.entry) << a.position;
        EXPECT_EQ(t.nextChangeAfter(a.position), a.next) << a.position;
    }
    EXPECT_TRUE(Timeline(lyrics::plainSheet({"only words", "[00:01.00]lrc"})).empty());

    // The rules of INI files: quotes and blanks around the value go, and a
    // value is cut at 2047 characters.
    const Timeline ini(lyrics::plainSheet(
        {"   00:08   =   spaced  ", "00:12 = \"quoted\"", "00:13 = " + std::string(3000, 'x')}));
    ASSERT_EQ(ini.entries().size(), 3u);
    EXPECT_EQ(ini.entries()[0].display.text, "spaced");
    EXPECT_EQ(ini.entries()[1].display.text, "quoted");
    EXPECT_EQ(ini.entries()[2].display.text.size(), 2047u);
}

TEST(Timeline, StampsInTheEditorAndWhereTheCaretGoes) {
    const TimedSheet sheet = {{"[Verse]"}, {"first"}, {""}, {"{ a comment }"}, {"second"}};
    // F2: the caret after "mm:ss = ", at any clock width.
    lyrics::LineEdit e = lyrics::stampEdit(sheet[1], 1, 67'480);
    EXPECT_EQ(e.line, 1);
    EXPECT_EQ(e.text, (SheetLine{"01:07 = first", 67'480}));
    EXPECT_EQ(e.caretLine, 1);
    EXPECT_EQ(e.caretColumn, 8);
    // F3: a timed blank, the caret where it was.
    e = lyrics::blankEdit(4, 3, 2'000);
    EXPECT_EQ(e.text, (SheetLine{"00:02 = blank", 2'000}));
    EXPECT_EQ(e.caretLine, 4);
    EXPECT_EQ(e.caretColumn, 3);
    // Stamp and advance: from a label, the next sung line takes the stamp
    // and the caret goes past the blank line and the comment.
    e = lyrics::stampAndAdvanceEdit(sheet, 0, 1'000);
    EXPECT_EQ(e.line, 1);
    EXPECT_EQ(e.text.text, "00:01 = first");
    EXPECT_EQ(e.caretLine, 4);
    EXPECT_EQ(e.caretColumn, 0);
    EXPECT_FALSE(e.lastSungLine);
    e = lyrics::stampAndAdvanceEdit(sheet, 4, 2'000);
    EXPECT_EQ(e.line, 4);
    EXPECT_TRUE(e.lastSungLine);
    EXPECT_EQ(e.caretLine, 4); // it stays after the stamp
    EXPECT_EQ(e.caretColumn, 8);
    EXPECT_EQ(lyrics::stampAndAdvanceEdit({{"second"}, {"[End]"}}, 1, 0).line, -1);
    // An empty editor gets the stamp as its first line.
    e = lyrics::stampAndAdvanceEdit({}, 0, 0);
    EXPECT_EQ(e.line, 0);
    EXPECT_EQ(e.text.text, "00:00 = ");
}

TEST(Timeline, TapDelayIsTheMedianOfThePresses) {
    using lyrics::medianTapDelay;
    struct Case {
        const char* label;
        std::vector<int64_t> presses;
        std::optional<int64_t> delay;
    } cases[] = {
        {"late on every click", {1200, 2210, 3190, 4250, 5200, 6180, 7300, 8205}, 202},
        {"one early, one very late", {1200, 2210, 2980, 4200, 5700, 6200, 7200, 8200}, 200},
        {"bounces count once", {1200, 1260, 2200, 3200, 4200}, 200},
        {"too few answers", {1200, 2200, 3200}, std::nullopt},
        {"before the first click and after the last",
         {100, 600, 1200, 2200, 3200, 4200, 9900},
         200},
        {"even count: the mean of the middle two", {1100, 2200, 3300, 4400}, 250},
    };
    for (const auto& c : cases)
        EXPECT_EQ(medianTapDelay(c.presses, 8, 1000, 1000), c.delay) << c.label;
    // The spread is the median distance from the median: one wild press
    // does not widen it, keys early by a tenth give a negative delay.
    const auto steady =
        lyrics::measureTaps({1200, 2210, 3190, 4250, 5200, 6180, 7300, 8205}, 8, 1000, 1000);
    ASSERT_TRUE(steady);
    EXPECT_EQ(steady->delayMs, 202);
    EXPECT_EQ(steady->spreadMs, 10); // distances 2 8 12 48 2 22 98 3
    EXPECT_EQ(steady->answered, 8);
    const auto early = lyrics::measureTaps({900, 1880, 2900, 3920, 4900}, 8, 1000, 1000);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->delayMs, -100);
    EXPECT_EQ(early->spreadMs, 0);
}

// Timing words: a word stamped takes its time, the line follows its first
// word unless it was timed apart; a word moved keeps the others; the caret's
// column tells the word.
TEST(Timeline, WordsStampedAndMoved) {
    using W = std::vector<lyrics::WordStamp>;
    const SheetLine untimed{"Hold on tight"};
    const SheetLine first = lyrics::wordStampedAt(untimed, 0, 1'234);
    EXPECT_EQ(first, (SheetLine{"00:01 = Hold on tight", 1'234, W{{"Hold", 1'234}}}));
    const SheetLine second = lyrics::wordStampedAt(first, 1, 1'500);
    EXPECT_EQ(second.words, (W{{"Hold", 1'234}, {"on", 1'500}}));
    // Stamped again, the first word takes the line along...
    EXPECT_EQ(lyrics::wordStampedAt(second, 0, 2'100).ms, 2'100);
    EXPECT_EQ(lyrics::wordStampedAt(second, 0, 2'100).text, "00:02 = Hold on tight");
    // ...but not a line the user timed apart from its words.
    const SheetLine apart{"00:01 = Hold on tight", 1'000, W{{"Hold", 1'234}}};
    EXPECT_EQ(lyrics::wordStampedAt(apart, 0, 1'300).ms, 1'000);
    EXPECT_EQ(lyrics::wordTimes(lyrics::wordStampedAt(apart, 0, 1'300)),
              (std::vector<int64_t>{1'300, -1, -1}));
    EXPECT_EQ(lyrics::wordStampedAt(second, 7, 3'000), second); // no such word
    EXPECT_EQ(lyrics::wordTimes(lyrics::wordMovedBy(second, 1, -10)),
              (std::vector<int64_t>{1'234, 1'490, -1}));
    EXPECT_EQ(lyrics::wordMovedBy(second, 2, 10), second); // it has no time
    EXPECT_EQ(lyrics::wordTimes(lyrics::wordMovedBy(second, 0, -5'000))[0], 0);
    struct Case {
        int column, word;
    } columns[] = {{0, -1}, {7, -1}, {8, 0}, {12, 0}, {13, 1}, {15, 1}, {16, 2}, {21, 2}, {22, -1}};
    for (const auto& c : columns)
        EXPECT_EQ(lyrics::wordAtColumn("00:01 = Hold on tight", c.column), c.word) << c.column;
    EXPECT_EQ(lyrics::columnOfWord("00:01 = Hold on tight", 2), 16);
    EXPECT_EQ(lyrics::wordAtColumn("Hold on tight", 2), -1); // untimed: no words to time
}
