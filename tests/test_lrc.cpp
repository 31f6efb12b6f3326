// LRC files to and from lyric sheets, and shifting a sheet's stamps.
#include "lyrics/lrc.h"
#include "platform/textcodec.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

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
         {"ar: Artist", "ti: Title", "al: Album", "by: Me", "(length:03:00)", "00:01 = x"}},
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
        EXPECT_EQ(r.lines, c.sheet) << c.lrc;
        EXPECT_FALSE(r.clamped) << c.lrc;
    }
    // Past 99:59 the sheet says 99:59, and the caller is told.
    auto late = lyrics::importLrc("[120:00.00]late");
    EXPECT_EQ(late.lines, Lines{"99:59 = late"});
    EXPECT_TRUE(late.clamped);
}

TEST(Lrc, EncodingsReadRight) {
    const std::string utf8 = "[00:01.00]Canção";
    for (const std::string& bytes :
         {utf8, "\xEF\xBB\xBF" + utf8, std::string("[00:01.00]Can\xe7\xe3o"),
          "\xFF\xFE" + text::utf8ToUtf16(utf8, false), "\xFE\xFF" + text::utf8ToUtf16(utf8, true)})
        EXPECT_EQ(lyrics::importLrc(bytes).lines, Lines{"00:01 = Canção"});
}

TEST(Lrc, ExportAndTheRoundTrip) {
    const Lines sheet = {"Title", "00:01 = Hello", "00:05 = blank", "01:07 = a = b", "note"};
    const std::string lrc = lyrics::exportLrc(sheet);
    EXPECT_EQ(lrc, "Title\r\n[00:01.00]Hello\r\n[00:05.00]\r\n[01:07.00]a = b\r\nnote\r\n");
    EXPECT_EQ(lyrics::importLrc(lrc).lines, sheet);
}

TEST(Lrc, ShiftingStamps) {
    const Lines sheet = {"Title", "00:00 = a", "00:59 = b", "  01:00=c", "99:59 = d", "0:5 = e"};
    EXPECT_EQ(lyrics::shiftStamps(sheet, 1),
              (Lines{"Title", "00:01 = a", "01:00 = b", "  01:01=c", "99:59 = d", "0:5 = e"}));
    EXPECT_EQ(lyrics::shiftStamps(sheet, -1),
              (Lines{"Title", "00:00 = a", "00:58 = b", "  00:59=c", "99:58 = d", "0:5 = e"}));
}

TEST(Lrc, JunkNeverHangsOrCrashes) {
    std::string junk;
    for (int i = 0; i < 200000; ++i)
        junk += static_cast<char>((i * 7919) & 0xFF);
    lyrics::importLrc(junk);
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += "[00:01.00]";
    EXPECT_EQ(lyrics::importLrc(many + "x").lines.size(), 10000u);
    EXPECT_EQ(lyrics::importLrc("[00:01.00]" + std::string(100000, 'y')).lines.size(), 1u);
    EXPECT_EQ(lyrics::importLrc("[00:01.00\n[:]\n[00:\n[[00:01.00]]").lines.size(), 4u);
}
