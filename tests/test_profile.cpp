/*
 * Exercises INI handling on three levels: parsing a text held in memory, reading and writing files
 * by path, and the cache behind those reads. The in-memory tests call value with a default, so a
 * key that is not found differs from one that is present but empty. The file tests each work in
 * their own temporary folder and compare whole file contents, so a change to line ends, spacing or
 * section order shows up as a failure.
 */
#include "platform/profile.h"
#include "testutil.h"

#include <gtest/gtest.h>

namespace {

// The order of the lines matters: 00:10 appears twice to show which one is found, and the second
// letra_musica section comes last, so 00:30 could only be found if sections of the same name were
// merged.
const char* kSheet = "[letra_musica]\r\n"
                     "00:05 = Hello\r\n"
                     "00:06=Tight\r\n"
                     "   00:07   =   Spaced   \r\n"
                     "00:08 = a = b\r\n"
                     "00:09 = blank\r\n"
                     "00:10 = One\r\n"
                     "00:10 = Two\r\n"
                     "00:11 = \"quoted\"\r\n"
                     "00:12 = 'single'\r\n"
                     "00:13 = \"unmatched'\r\n"
                     "Chorus line without equals\r\n"
                     "00:14 =\r\n"
                     "[Refr\xC3\xA3o]\r\n"
                     "00:20 = hidden\r\n"
                     "[LETRA_MUSICA]\r\n"
                     "00:30 = second section\r\n";

struct Case {
    const char* section;
    const char* key;
    const char* expected;
};

} // namespace

TEST(Profile, LookupRulesOfTheLyricIndex) {
    auto doc = profile::IniDocument::parse(kSheet);
    const Case cases[] = {
        {"letra_musica", "00:05", "Hello"},
        {"letra_musica", "00:06", "Tight"},
        {"letra_musica", "00:07", "Spaced"},
        {"letra_musica", "00:08", "a = b"},
        {"letra_musica", "00:09", "blank"},
        {"letra_musica", "00:10", "One"}, // first occurrence wins
        {"letra_musica", "00:11", "quoted"},
        {"letra_musica", "00:12", "single"},
        {"letra_musica", "00:13", "\"unmatched'"},
        {"letra_musica", "00:14", ""},      // empty value
        {"letra_musica", "0:05", "<none>"}, // key must match exactly
        {"letra_musica", "00:05.5", "<none>"},
        {"letra_musica", "Chorus line without equals", "<none>"},
        {"letra_musica", "00:20", "<none>"},  // a section line ends the lyrics
        {"letra_musica", "00:30", "<none>"},  // only the first section of the name
        {"LETRA_Musica", "00:05", "Hello"},   // case-insensitive section
        {"refr\xC3\x83o", "00:20", "hidden"}, // ... also beyond ASCII
        {"missing", "00:05", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.value(c.section, c.key, "<none>"), c.expected)
            << "[" << c.section << "] " << c.key;
}

TEST(Profile, ValuesAreCutAt2047Characters) {
    std::string longValue(3000, 'x');
    auto doc = profile::IniDocument::parse("[s]\nk=" + longValue + "\n");
    EXPECT_EQ(doc.value("s", "k", "").size(), 2047u);
    // Counted in characters, so a multi-byte character is never split.
    std::string accents;
    // 2100 two-byte characters make 4200 bytes. A limit counted in bytes would stop at 2047, in
    // the middle of the 1024th character; the expected result is 4094 bytes.
    for (int i = 0; i < 2100; ++i)
        accents += "\xC3\xA9";
    EXPECT_EQ(profile::IniDocument::parse("[s]\nk=" + accents).value("s", "k", ""),
              accents.substr(0, 2047 * 2));
}

TEST(Profile, WriteInPlaceAddAndEraseSections) {
    testutil::TempDir dir;
    std::string path = dir.file("options.ini");
    testutil::writeAll(
        path, "; kept\r\n[options]\r\nidiomasID=1\r\nother = x\r\n\r\n[idiomas]\r\nID0=a.ini\r\n");
    // Section and key are found without regard to case. The key's line is rewritten with the
    // caller's spelling, while the section line keeps its own.
    profile::writeString(path, "OPTIONS", "IdiomasID", "2");
    EXPECT_EQ(profile::readString(path, "options", "idiomasID", ""), "2");
    // A new key goes after the section's last key, ahead of the blank line that separates the
    // sections.
    profile::writeString(path, "options", "new", "v");
    profile::writeString(path, "fresh", "k", "w");
    profile::eraseSection(path, "idiomas");
    EXPECT_EQ(testutil::readAll(path),
              "; kept\r\n[options]\r\nIdiomasID=2\r\nother = x\r\nnew=v\r\n\r\n[fresh]\r\nk=w\r\n");
    EXPECT_EQ(profile::countKeys(path, "options"), 3);
    EXPECT_EQ(profile::countKeys(path, "idiomas"), 0);
    EXPECT_EQ(profile::readInt(path, "options", "other", -1), -1); // not a number
    EXPECT_EQ(profile::readString(dir.file("missing.ini"), "s", "k", "dflt"), "dflt");
}

TEST(Profile, CacheSeesAFileReplacedUnderTheSameName) {
    testutil::TempDir dir;
    std::string path = dir.file("index.ini");
    testutil::writeAll(path, "[letra_musica]\r\n00:01=first\r\n");
    // This first read lets the cache take in the old content; without it the read after the rename
    // would prove nothing.
    EXPECT_EQ(profile::readString(path, "letra_musica", "00:01", ""), "first");
    std::string other = dir.file("other.ini");
    testutil::writeAll(other, "[letra_musica]\r\n00:01=again\r\n");
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0); // same size, new file
    EXPECT_EQ(profile::readString(path, "letra_musica", "00:01", ""), "again");
}

TEST(Profile, Windows1252FilesReadRight) {
    testutil::TempDir dir;
    std::string path = dir.file("pt.ini");
    // The single byte FA is "ú" in Windows-1252 and is not valid UTF-8 here; the value must come
    // back as the UTF-8 pair C3 BA.
    testutil::writeAll(path, "[traducao_mp3player]\r\nb4=Lista de M\xFAsicas\r\n");
    EXPECT_EQ(profile::readString(path, "traducao_mp3player", "B4", ""), "Lista de M\xC3\xBAsicas");
}
