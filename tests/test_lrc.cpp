// LRC files to and from timed lyric sheets.
#include "lyrics/lrc.h"
#include "platform/textcodec.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;
using lyrics::TimedSheet;

namespace {
Lines texts(const lyrics::LrcImport& r) {
    return lyrics::sheetTexts(r.sheet);
}
std::vector<int64_t> times(const TimedSheet& sheet) {
    std::vector<int64_t> out;
    for (const auto& l : sheet)
        out.push_back(lyrics::lineTime(l));
    return out;
}
} // namespace

TEST(Lrc, ImportTable) {
    struct Case {
        std::string lrc;
        Lines sheet;
    } cases[] = {
        {"[00:12.34]Hello", {"00:12 = Hello"}},
        {"[00:12]Hello\n[1:05.123]Later", {"00:12 = Hello", "01:05 = Later"}},
        {"[00:40.00][00:10.00]Chorus\n[00:20.00]Verse",
         {"00:10 = Chorus", "00:20 = Verse", "00:40 = Chorus"}}, // one line per stamp, sorted
        {"[offset:+1500]\n[00:10.00]a", {"00:08 = a"}},          // shown sooner
        {"[offset:-2000]\n[00:10.00]a", {"00:12 = a"}},
        {"[offset:+99000]\n[00:10.00]a", {"00:00 = a"}}, // never before the start
        {"[ar:Artist]\n[ti: Title ]\n[al:Album]\n[by:Me]\n[length:03:00]\n[00:01.00]x",
         {"ar: Artist", "ti: Title", "al: Album", "by: Me", "length: 03:00", "00:01 = x"}},
        {"[00:05.00]<00:05.00>word <00:05.50>by <00:06.00>word", {"00:05 = word by word"}},
        {"[00:07.00]", {"00:07 = blank"}},
        {"[00:01.00]a\nplain words\n[00:02.00]b", {"00:01 = a", "plain words", "00:02 = b"}},
        {"[Chorus]\n[00:03.00]c", {"(Chorus)", "00:03 = c"}}, // no section for the index
        // Not stamps: kept as text, without the look of a section.
        {"[0:3.00]bad\n[00:61.00]bad\n[00:01.x]bad",
         {"(0:3.00)bad", "(00:61.00)bad", "(00:01.x)bad"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        auto r = lyrics::importLrc(c.lrc);
        EXPECT_EQ(texts(r), c.sheet) << c.lrc;
        EXPECT_FALSE(r.clamped) << c.lrc;
    }
    // Past 99:59 the sheet says 99:59, and the caller is told.
    auto late = lyrics::importLrc("[120:00.00]late");
    EXPECT_EQ(texts(late), Lines{"99:59 = late"});
    EXPECT_TRUE(late.clamped);
    EXPECT_EQ(times(late.sheet), (std::vector<int64_t>{7'200'000})); // the time itself is kept
}

// Hundredths and milliseconds survive, the offset moves them exactly, and a
// huge offset moves nothing.
TEST(Lrc, ImportKeepsPreciseTimes) {
    struct Case {
        std::string lrc;
        std::vector<int64_t> ms;
    } cases[] = {
        {"[00:12.34]a", {12340}},
        {"[00:12.345]a", {12345}},
        {"[00:12.3]a", {12300}},
        {"[00:12]a", {12000}},
        {"[01:02:50]a", {62500}}, // ":" before the fraction
        {"[offset:+250]\n[00:10.10]a", {9850}},
        {"[offset:-250]\n[00:10.10]a", {10350}},
        {"[offset:-86000000]\n[00:10.00]a", {86'010'000}},
        {"[offset:-9223372036854775808]\n[00:10.00]a", {10000}},
        {"[offset:9223372036854775807]\n[00:10.00]a", {10000}},
        {"[offset:99999999999999999999]\n[00:10.00]a", {10000}},
        {"[offset:soon]\n[00:10.00]a", {10000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(times(lyrics::importLrc(c.lrc).sheet), c.ms) << c.lrc;
}

// Values a day or more away are not taken, and the import says how many:
// an offset that far leaves the times as written, a line that far keeps its
// text untimed, a word that far keeps its place without a time.
TEST(Lrc, ValuesADayAwayAreRefusedAndCounted) {
    struct Case {
        std::string lrc;
        Lines sheet;
        std::vector<int64_t> ms;
        std::string offsetRefused;
        size_t timesRefused;
    } cases[] = {
        {"[offset:-99999999999]\n[00:01.00]a", {"00:01 = a"}, {1000}, "-99999999999", 0},
        {"[offset:+86400000]\n[00:01.00]a", {"00:01 = a"}, {1000}, "+86400000", 0},
        {"[offset:-86399000]\n[00:01.00]a\n[00:00.50]b",
         {"99:59 = b", "a"},
         {86'399'500, -1},
         "",
         1},
        {"[99999:00.00]x\n[00:02.00]y", {"00:02 = y", "x"}, {2000, -1}, "", 1},
        {"[1439:59.99]edge", {"99:59 = edge"}, {86'399'990}, "", 0},
        {"[00:05.00]<99999:00.00>word <00:06.00>two", {"00:05 = word two"}, {5000}, "", 1},
    };
    for (const auto& c : cases) {
        const auto r = lyrics::importLrc(c.lrc);
        EXPECT_EQ(texts(r), c.sheet) << c.lrc;
        EXPECT_EQ(times(r.sheet), c.ms) << c.lrc;
        EXPECT_EQ(r.offsetRefused, c.offsetRefused) << c.lrc;
        EXPECT_EQ(r.timesRefused, c.timesRefused) << c.lrc;
    }
    const auto words = lyrics::importLrc("[00:05.00]<99999:00.00>word <00:06.00>two");
    ASSERT_EQ(words.sheet.size(), 1u);
    EXPECT_EQ(lyrics::wordTimes(words.sheet[0]), (std::vector<int64_t>{-1, 6000}));
}

TEST(Lrc, USLTHoldingLrcIsRecognised) {
    struct Case {
        const char* text;
        bool lrc;
    } cases[] = {
        {"[00:01.00]a\r\n[00:02.00]b", true},
        {"[ti:Song]\n\n  [00:01.00]a", true},
        {"00:01 = a\r\n00:02 = b", false},
        {"[00:01.00]a\r\n00:02 = b", false}, // a sheet with one odd line stays a sheet
        {"[Refrão]\nla la", false},
        {"plain words", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lyrics::looksLikeLrc(c.text), c.lrc) << c.text;
}

TEST(Lrc, EncodingsReadRight) {
    const std::string utf8 = "[00:01.00]Canção";
    for (const std::string& bytes :
         {utf8, "\xEF\xBB\xBF" + utf8, std::string("[00:01.00]Can\xe7\xe3o"),
          "\xFF\xFE" + text::utf8ToUtf16(utf8, false), "\xFE\xFF" + text::utf8ToUtf16(utf8, true)})
        EXPECT_EQ(texts(lyrics::importLrc(bytes)), Lines{"00:01 = Canção"});
}

// Export writes headers in brackets and each line's precise time cut to the
// hundredth (so its whole second stays); importing the export gives the same
// sheet and times back.
TEST(Lrc, ExportAndTheRoundTrip) {
    const TimedSheet sheet = {
        {"ti: Song", -1},         {"ar: Someone", -1},   {"Title", -1},
        {"00:01 = Hello", 1234},  {"00:05 = blank", -1}, {"00:09 = stale", 3000},
        {"01:07 = a = b", 67999}, {"note", -1}};
    const std::string lrc = lyrics::exportLrc(sheet);
    EXPECT_EQ(lrc, "[ti:Song]\r\n[ar:Someone]\r\nTitle\r\n[00:01.23]Hello\r\n[00:05.00]\r\n"
                   "[00:09.00]stale\r\n[01:07.99]a = b\r\nnote\r\n");
    const auto back = lyrics::importLrc(lrc);
    EXPECT_EQ(lyrics::sheetTexts(back.sheet), lyrics::sheetTexts(sheet));
    EXPECT_EQ(times(back.sheet), (std::vector<int64_t>{-1, -1, -1, 1230, 5000, 9000, 67990, -1}));
}

// Word tags ("A2", enhanced LRC): each one in front of a word gives it its
// time; one inside a word (a syllable's) does not; the offset moves them
// with the line; with several line stamps they go with the stamp they
// follow. The export puts them back in front of their words.
TEST(Lrc, WordTagsTimeTheirWords) {
    using W = std::vector<lyrics::WordStamp>;
    struct Case {
        std::string lrc;
        std::vector<lyrics::SheetLine> sheet;
    } cases[] = {
        {"[00:05.00]<00:05.00>word <00:05.50>by <00:06.00>word <00:06.40>",
         {{"00:05 = word by word", 5000, W{{"word", 5000}, {"by", 5500}, {"word", 6000}}}}},
        {"[00:05.00] <00:05.10> Strang<00:05.30>ers in <00:06.00>the",
         {{"00:05 = Strangers in the", 5000, W{{"Strangers", 5100}, {"the", 6000}}}}},
        {"[offset:+500]\n[00:05.00]<00:05.20>a <00:05.70>b",
         {{"00:04 = a b", 4500, W{{"a", 4700}, {"b", 5200}}}}},
        {"[00:30.00][00:10.00]<00:30.20>la <00:30.60>la",
         {{"00:10 = la la", 10000, W{}},
          {"00:30 = la la", 30000, W{{"la", 30200}, {"la", 30600}}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lyrics::importLrc(c.lrc).sheet, c.sheet) << c.lrc;

    const TimedSheet sheet = {{"00:05 = word  by word", 5000, W{{"word", 5000}, {"word", 6000}}},
                              {"00:07 = changed here", 7000, W{{"changd", 7100}, {"here", 7500}}},
                              {"00:09 = blank", 9000, W{}}};
    const std::string lrc = lyrics::exportLrc(sheet);
    EXPECT_EQ(lrc, "[00:05.00]<00:05.00>word  by <00:06.00>word\r\n"
                   "[00:07.00]changed <00:07.50>here\r\n[00:09.00]\r\n");
    const auto back = lyrics::importLrc(lrc).sheet;
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].words, (W{{"word", 5000}, {"word", 6000}}));
    EXPECT_EQ(back[1].words, (W{{"here", 7500}}));
}

TEST(Lrc, JunkNeverHangsOrCrashes) {
    std::string junk;
    for (int i = 0; i < 200000; ++i)
        junk += static_cast<char>((i * 7919) & 0xFF);
    lyrics::importLrc(junk);
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += "[00:01.00]";
    EXPECT_EQ(lyrics::importLrc(many + "x").sheet.size(), 10000u);
    EXPECT_EQ(lyrics::importLrc("[00:01.00]" + std::string(100000, 'y')).sheet.size(), 1u);
    EXPECT_EQ(lyrics::importLrc("[00:01.00\n[:]\n[00:\n[[00:01.00]]").sheet.size(), 4u);
}

// 20,000 stamps in front of 100 KB of text would make a 2 GB sheet: refused.
TEST(Lrc, AnImportThatWouldExplodeIsRefused) {
    std::string bomb;
    for (int i = 0; i < 20000; ++i)
        bomb += "[00:01.00]";
    bomb += std::string(100 * 1024, 'z');
    const auto r = lyrics::importLrc(bomb);
    EXPECT_TRUE(r.tooLarge);
    EXPECT_TRUE(r.sheet.empty());
}
