/*
 * Pins the text conversions with fixed byte strings: 8-bit decoding to UTF-8, Latin-1 and UTF-16
 * round trips, and line splitting.
 */
#include "platform/textcodec.h"

#include <gtest/gtest.h>

TEST(TextCodec, EightBitFilesAreUtf8WhenValidElseWindows1252) {
    EXPECT_EQ(text::decode8bit("M\xC3\xBAsica"), "M\xC3\xBAsica"); // UTF-8 stays
    EXPECT_EQ(text::decode8bit("\xEF\xBB\xBF"
                               "abc"),
              "abc");                                          // BOM skipped
    // The byte FA never occurs in valid UTF-8, so the text is read as Windows-1252 and FA becomes
    // C3 BA.
    EXPECT_EQ(text::decode8bit("M\xFAsica"), "M\xC3\xBAsica"); // 1252 ú
    EXPECT_EQ(text::decode8bit("\x80 \x93x\x94"), "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D");
}

TEST(TextCodec, Latin1FitCheckKeepsControlRangeOutSoNothingChangesOnReread) {
    EXPECT_TRUE(text::fitsLatin1("Caf\xC3\xA9"));
    EXPECT_FALSE(text::fitsLatin1("\xE2\x82\xAC")); // euro sign
    EXPECT_FALSE(text::fitsLatin1("\xC2\x85"));     // U+0085 would read back as "…"
    EXPECT_EQ(text::latin1ToUtf8(text::utf8ToLatin1("Caf\xC3\xA9")), "Caf\xC3\xA9");
}

TEST(TextCodec, Utf16RoundTripIncludingSurrogatePairs) {
    std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"; // a é € 🎵
    // Both byte orders must give the text back; its last character lies above U+FFFF and takes two
    // UTF-16 units.
    for (bool be : {false, true})
        EXPECT_EQ(text::utf16ToUtf8(text::utf8ToUtf16(s, be), be), s);
    // Without the length 2 the string would end at the zero byte; little-endian puts 41 first.
    EXPECT_EQ(text::utf8ToUtf16("A", false), std::string("A\0", 2));
}

TEST(TextCodec, SplitLinesAtCrLfAndCrLf) {
    using V = std::vector<std::string>;
    EXPECT_EQ(text::splitLines("a\r\nb\rc\nd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(text::splitLines("a\r\n"), (V{"a"}));               // final break adds nothing
    EXPECT_EQ(text::splitLines("a\r\n\r\nb"), (V{"a", "", "b"})); // blank line inside stays
    EXPECT_EQ(text::splitLines(""), V{});
}
