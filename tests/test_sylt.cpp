// Synchronised lyrics frames (SYLT) turned into lyric sheets: byte literals
// field by field, and a file written by an independent tagger.
#include "id3/id3v2.h"
#include "lyrics/sylt.h"
#include "lyrics/tracklyrics.h"
#include "testutil.h"

#include <gtest/gtest.h>

using lyrics::syltSheet;
using testutil::hex;

TEST(Sylt, FramesBecomeSheets) {
    struct Case {
        const char* label;
        std::string body;
        double msPerFrame;
        std::string sheet;
    };
    const Case cases[] = {
        {"ISO-8859-1, milliseconds",
         hex("00 656E67 02 01 00"       // encoding, "eng", ms, lyrics, empty descriptor
             "48656C6C6F 00 000003E8"   // "Hello" at 1000 ms
             "576F726C64 00 000007D0"), // "World" at 2000 ms
         0, "00:01 = Hello\r\n00:02 = World"},
        {"UTF-16 with BOM, descriptor, 2.4 layout",
         hex("01 706F72 02 01 FFFE4400 0000" // "por", descriptor "D"
             "FFFEE3004F00 0000 0000EA60"    // "ãO" at 60000 ms
             "FFFE2000 0000 0000EE48"),      // " " (nothing to show) at 61000 ms
         0, "01:00 = \xC3\xA3O\r\n01:01 = blank"},
        {"UTF-16BE and UTF-8 times past 99:59 are clamped",
         hex("02 656E67 02 01 0000 00410042 0000 05F5E100"), 0, "99:59 = AB"},
        {"MPEG frames at 26.122 ms", hex("03 656E67 01 01 00 61 00 00000026 62 00 00000000"),
         26.122, "00:00 = b\r\n00:00 = a"},
        {"unsorted and duplicate times keep their stored order among equals",
         hex("00 656E67 02 01 00 63 00 00000BB8 61 00 000003E8 62 00 000003E8"), 0,
         "00:01 = a\r\n00:01 = b\r\n00:03 = c"},
        {"syllables join into lines that start with a line break",
         hex("00 656E67 02 01 00"
             "0A48656C 00 00000000"
             "6C6F 00 000001F4" // "\nHel" 0, "lo" 500
             "0A576F 00 000007D0"
             "726C64 00 00000898"), // "\nWo" 2000, "rld" 2200
         0, "00:00 = Hello\r\n00:02 = World"},
        {"a cut entry ends the list", hex("00 656E67 02 01 00 61 00 000003E8 62 00 0000"), 0,
         "00:01 = a"},
        {"MPEG frames of a file of unknown rate give nothing",
         hex("00 656E67 01 01 00 61 00 000003E8"), 0, ""},
        {"unknown encoding", hex("07 656E67 02 01 00 61 00 000003E8"), 0, ""},
        {"no descriptor terminator", hex("00 656E67 02 01 6162"), 0, ""},
        {"too short for a header", hex("00 656E"), 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(syltSheet(c.body, c.msPerFrame), c.sheet) << c.label;
}

// A track tagged by mutagen with synchronised lyrics only: the sheet comes from
// them, and saving a sheet adds the unsynchronised frame and keeps the other.
TEST(Sylt, ATrackTaggedByMutagenShowsItsSynchronisedLyrics) {
    testutil::TempDir dir;
    const std::string song = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
    const std::string script =
        "from mutagen.id3 import ID3, SYLT, Encoding\n"
        "import sys\n"
        "t = ID3()\n"
        "t.add(SYLT(encoding=Encoding.UTF16, lang='eng', format=2, type=1, desc='',\n"
        "           text=[('Primeira', 1000), ('Segunda \\u266a', 3500), ('', 6000)]))\n"
        "t.save(sys.argv[1], v2_version=4)\n";
    ASSERT_EQ(testutil::runPython(dir, script, song), 0);
    id3::TJvID3v2 tag;
    EXPECT_EQ(lyrics::readSheet(tag, song),
              "00:01 = Primeira\r\n00:03 = Segunda \xE2\x99\xAA\r\n00:06 = blank");
    lyrics::writeSheet(tag, song, "00:01 = Primeira");
    EXPECT_EQ(lyrics::readSheet(tag, song), "00:01 = Primeira");
    const std::string check =
        "from mutagen.id3 import ID3\n"
        "import sys\n"
        "t = ID3(sys.argv[1])\n"
        "s = t.getall('SYLT')[0]\n"
        "assert s.text == [('Primeira', 1000), ('Segunda \\u266a', 3500), ('', 6000)], s.text\n"
        "assert t.getall('USLT')[0].text == '00:01 = Primeira'\n";
    EXPECT_EQ(testutil::runPython(dir, check, song), 0);
}
