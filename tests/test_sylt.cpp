// Synchronised lyrics frames (SYLT) turned into lyric sheets: byte literals
// field by field, and a file written by an independent tagger.
#include "id3/id3v2.h"
#include "lyrics/sylt.h"
#include "lyrics/timeline.h"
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

// Our own frame, byte by byte: milliseconds, lyrics, the sheet's language,
// the descriptor that marks it ours, the timed lines in time order with
// "blank" as an empty entry; UTF-16 with a mark only when a text needs it.
TEST(Sylt, OurFrameBytes) {
    const lyrics::TimedSheet latin = {
        {"Title", -1}, {"00:02 = Hi", 2'345}, {"00:01 = blank", -1}, {"00:03 = x", 9'999}};
    EXPECT_EQ(lyrics::renderOurSylt(latin, "por"),
              hex("00 706F72 02 01"     // ISO-8859-1, "por", ms, lyrics
                  "43616E746F6C7578 00" // "Cantolux"
                  "00 000003E8"         // "" (blank) at 1000
                  "4869 00 00000929"    // "Hi" at 2345
                  "78 00 00000BB8"));   // "x" at 3000: its stamp disagreed
    EXPECT_EQ(lyrics::renderOurSylt({{"00:01 = \xE2\x99\xAA", 1'500}}, ""),
              hex("01 585858 02 01" // UTF-16, no language given: "XXX"
                  "FFFE 43006100 6E007400 6F006C00 75007800 0000"
                  "FFFE 6A26 0000 000005DC")); // U+266A at 1500
    EXPECT_TRUE(lyrics::isOurSylt(lyrics::renderOurSylt(latin, "eng")));
    EXPECT_FALSE(lyrics::isOurSylt(hex("00 656E67 02 01 00 61 00 000003E8")));
}

// Precise times come back for the lines whose words and whole second still
// agree with our frame; a line edited elsewhere keeps its whole second.
TEST(Sylt, OurTimesGoBackToTheLinesThatAgree) {
    const std::string frame = lyrics::renderOurSylt({{"00:01 = a", 1'100},
                                                     {"00:01 = a", 1'700},
                                                     {"00:02 = b", 2'200},
                                                     {"00:03 = blank", 3'300},
                                                     {"00:04 = c", 4'400}},
                                                    "eng");
    const lyrics::TimedSheet edited = {{"header", -1},    {"00:01 = a", -1},     {"00:01 = a", -1},
                                       {"00:02 = B", -1}, {"00:03 = blank", -1}, {"00:05 = c", -1}};
    EXPECT_EQ(lyrics::withOurTimes(edited, frame),
              (lyrics::TimedSheet{{"header", -1},
                                  {"00:01 = a", 1'100},
                                  {"00:01 = a", 1'700},
                                  {"00:02 = B", -1}, // words changed elsewhere
                                  {"00:03 = blank", 3'300},
                                  {"00:05 = c", -1}})); // stamp changed elsewhere
    // Another program's frame is not ours to take times from.
    EXPECT_EQ(lyrics::withOurTimes(edited, hex("00 656E67 02 01 00 61 00 0000044C")), edited);
}

// Saved into a real file: mutagen reads our SYLT (and the sheet or the LRC
// in the USLT), another program's SYLT stays, and we read our times back.
TEST(Sylt, SavedTimesAreReadByMutagenAndByUs) {
    testutil::TempDir dir;
    const std::string song = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
    const std::string theirs =
        "from mutagen.id3 import ID3, SYLT, USLT, Encoding\n"
        "import sys\n"
        "t = ID3()\n"
        "t.add(SYLT(encoding=Encoding.LATIN1, lang='eng', format=2, type=1, desc='karaoke',\n"
        "           text=[('other', 500)]))\n"
        "t.add(USLT(encoding=Encoding.UTF8, lang='por', desc='', "
        "text='[ti:Canção]\\n[00:01.25]Um\\n[00:02.50]Dois ♪'))\n"
        "t.save(sys.argv[1], v2_version=4)\n";
    ASSERT_EQ(testutil::runPython(dir, theirs, song), 0);

    id3::TJvID3v2 tag;
    lyrics::TrackLyrics read = lyrics::readLyrics(tag, song);
    EXPECT_TRUE(read.lrc);
    EXPECT_EQ(
        read.sheet,
        (lyrics::TimedSheet{{"ti: Canção", -1}, {"00:01 = Um", 1'250}, {"00:02 = Dois ♪", 2'500}}));
    read.sheet[1] = lyrics::stampedAt("Um", 1'237);
    lyrics::writeLyrics(tag, song, read.sheet, read.lrc);

    const std::string check =
        "from mutagen.id3 import ID3\n"
        "import sys\n"
        "t = ID3(sys.argv[1])\n"
        "assert t.version == (2, 3, 0), t.version\n"
        "mine = [s for s in t.getall('SYLT') if s.desc == 'Cantolux']\n"
        "other = [s for s in t.getall('SYLT') if s.desc == 'karaoke']\n"
        "assert len(mine) == 1 and len(other) == 1\n"
        "assert other[0].text == [('other', 500)], other[0].text\n"
        "m = mine[0]\n"
        "assert (m.format, m.type, m.lang) == (2, 1, 'por'), (m.format, m.type, m.lang)\n"
        "assert m.text == [('Um', 1237), ('Dois \\u266a', 2500)], m.text\n"
        "u = t.getall('USLT')[0].text\n"
        "assert u == '[ti:Canção]\\r\\n[00:01.23]Um\\r\\n[00:02.50]Dois \\u266a', repr(u)\n";
    EXPECT_EQ(testutil::runPython(dir, check, song), 0);
    EXPECT_EQ(lyrics::readLyrics(tag, song).sheet[1], (lyrics::SheetLine{"00:01 = Um", 1'237}));

    // Saved again as a sheet: one frame of ours still, with the new times.
    lyrics::writeLyrics(tag, song, {{"00:03 = três", 3'456}}, false);
    const std::string again = "from mutagen.id3 import ID3\n"
                              "import sys\n"
                              "t = ID3(sys.argv[1])\n"
                              "mine = [s for s in t.getall('SYLT') if s.desc == 'Cantolux']\n"
                              "assert len(mine) == 1 and mine[0].text == [('três', 3456)], mine\n"
                              "assert len(t.getall('SYLT')) == 2\n"
                              "assert t.getall('USLT')[0].text == '00:03 = três'\n";
    EXPECT_EQ(testutil::runPython(dir, again, song), 0);
    EXPECT_EQ(lyrics::readLyrics(tag, song).sheet, (lyrics::TimedSheet{{"00:03 = três", 3'456}}));
}

// Word times go into our frame as ID3v2 describes synchronised text: each
// line's first entry starts with a line feed, each timed word starts an
// entry of its own. Mutagen reads the entries; we read the words back, and
// word times from another tagger's syllables too.
TEST(Sylt, WordTimesTravelInTheFrame) {
    using W = std::vector<lyrics::WordStamp>;
    const lyrics::TimedSheet sheet = {
        {"00:01 = Hi  there you", 1'000, W{{"Hi", 1'000}, {"you", 1'600}}},
        {"00:02 = blank", 2'000},
        {"00:03 = late start", 3'000, W{{"late", 3'200}, {"start", 3'500}}},
        {"00:04 = far", 4'000, W{{"far", 9'000}}}, // past the next line: not kept
        {"00:05 = end", 5'000}};
    const std::string frame = lyrics::renderOurSylt(sheet, "eng");
    EXPECT_EQ(frame, hex("00 656E67 02 01 43616E746F6C7578 00"
                         "0A 48692020 7468657265 00 000003E8" // "\nHi  there" at 1000
                         "20 796F75 00 00000640"              // " you" at 1600
                         "0A 00 000007D0"                     // "\n" (blank) at 2000
                         "0A 00 00000BB8"                     // "\n" at 3000
                         "6C617465 00 00000C80"               // "late" at 3200
                         "20 7374617274 00 00000DAC"          // " start" at 3500
                         "0A 666172 00 00000FA0"              // "\nfar" at 4000
                         "0A 656E64 00 00001388"));           // "\nend" at 5000
    const lyrics::TimedSheet back = lyrics::syltTimedSheet(frame, 0);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(lyrics::sheetTexts(back),
              (std::vector<std::string>{"00:01 = Hi  there you", "00:02 = blank",
                                        "00:03 = late start", "00:04 = far", "00:05 = end"}));
    EXPECT_EQ(lyrics::wordTimes(back[0]), (std::vector<int64_t>{1'000, -1, 1'600}));
    EXPECT_EQ(lyrics::wordTimes(back[2]), (std::vector<int64_t>{3'200, 3'500}));
    // The sheet in the USLT gets them back with its precise times.
    const lyrics::TimedSheet plain = {{"00:01 = Hi  there you"}, {"00:03 = late start"}};
    const lyrics::TimedSheet withTimes = lyrics::withOurTimes(plain, frame);
    EXPECT_EQ(withTimes[0].words, back[0].words);
    EXPECT_EQ(lyrics::lineTime(withTimes[1]), 3'000);
    EXPECT_EQ(withTimes[1].words, back[2].words);

    testutil::TempDir dir;
    const std::string song = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
    id3::TJvID3v2 tag;
    lyrics::writeLyrics(tag, song, sheet, false);
    const std::string check =
        "from mutagen.id3 import ID3\n"
        "import sys\n"
        "m = [s for s in ID3(sys.argv[1]).getall('SYLT') if s.desc == 'Cantolux'][0]\n"
        "want = [('\\nHi  there', 1000), (' you', 1600), ('\\n', 2000), ('\\n', 3000),\n"
        "        ('late', 3200), (' start', 3500), ('\\nfar', 4000), ('\\nend', 5000)]\n"
        "assert m.text == want, m.text\n";
    EXPECT_EQ(testutil::runPython(dir, check, song), 0);
    EXPECT_EQ(lyrics::readLyrics(tag, song).sheet[0].words, back[0].words);

    // Another tagger's syllables: a word's time is its first syllable's.
    const std::string theirs =
        "from mutagen.id3 import ID3, SYLT, Encoding\n"
        "import sys\n"
        "t = ID3()\n"
        "t.add(SYLT(encoding=Encoding.UTF8, lang='eng', format=2, type=1, desc='k',\n"
        "   text=[('\\nStrang', 500), ('ers', 700), (' in', 900), (' the night', 1100),\n"
        "         ('\\nCoração', 3000)]))\n"
        "t.save(sys.argv[1])\n";
    const std::string other = testutil::copyFixture(dir, "cbr.mp3", "other.mp3");
    ASSERT_EQ(testutil::runPython(dir, theirs, other), 0);
    const lyrics::TimedSheet read = lyrics::readLyrics(tag, other).sheet;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].text, "00:00 = Strangers in the night");
    EXPECT_EQ(lyrics::wordTimes(read[0]), (std::vector<int64_t>{500, 900, 1'100, -1}));
    // A line stored as one entry has no word times of its own: its time is
    // the line's (so a line saved without word times comes back without).
    EXPECT_EQ(lyrics::wordTimes(read[1]), (std::vector<int64_t>{-1}));
    EXPECT_EQ(lyrics::lineTime(read[1]), 3'000);
}

// Tags no song has, made by an independent tagger: lyrics beyond the limits
// are refused (not held, nothing to save over), a synchronised frame with
// more entries than any sheet is not read, and what stays within them reads
// as ever.
TEST(Sylt, LyricsBeyondTheLimitsAreRefused) {
    testutil::TempDir dir;
    const std::string lines = std::to_string(lyrics::kMaxSheetLines);
    const std::string bytes = std::to_string(lyrics::kMaxSheetBytes);
    struct Case {
        const char* label;
        std::string frames; // Python expressions for the frames
        bool tooLarge;
        size_t sheetLines;
    } cases[] = {
        {"a sheet of the most lines",
         "[USLT(encoding=0, lang='eng', text='\\r\\n'.join(['00:01 = la'] * " + lines + "))]",
         false, lyrics::kMaxSheetLines},
        {"one line more",
         "[USLT(encoding=0, lang='eng', text='\\r\\n'.join(['00:01 = la'] * (" + lines + " + 1)))]",
         true, 0},
        {"a sheet of too many bytes",
         "[USLT(encoding=0, lang='eng', text='00:01 = ' + 'x' * " + bytes + ")]", true, 0},
        {"another program's frame of too many entries",
         "[SYLT(encoding=0, lang='eng', format=2, type=1, desc='', text=[('w', i) for i in range(" +
             lines + " + 1)])]",
         false, 0},
        {"another program's frame of one huge entry",
         "[SYLT(encoding=0, lang='eng', format=2, type=1, desc='', text=[('w' * (" + bytes +
             " + 1), 5)])]",
         true, 0},
        {"our frame of too many entries beside a sheet",
         "[USLT(encoding=0, lang='eng', text='00:01 = la'), SYLT(encoding=0, lang='eng', format=2, "
         "type=1, desc='Cantolux', text=[('la', 1000 + i % 900) for i in range(" +
             lines + " + 1)])]",
         false, 1},
    };
    for (const Case& c : cases) {
        const std::string song = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
        const std::string script =
            "from mutagen.id3 import ID3, USLT, SYLT\nimport sys\nt = ID3()\n"
            "for f in " +
            c.frames +
            ":\n    t.add(f)\n"
            "t.save(sys.argv[1], v2_version=3)\n";
        ASSERT_EQ(testutil::runPython(dir, script, song), 0) << c.label;
        const std::string before = testutil::readAll(song);
        id3::TJvID3v2 tag;
        const lyrics::TrackLyrics read = lyrics::readLyrics(tag, song);
        EXPECT_EQ(read.tooLarge, c.tooLarge) << c.label;
        EXPECT_EQ(read.sheet.size(), c.sheetLines) << c.label;
        if (c.sheetLines == 1) {
            EXPECT_EQ(read.sheet[0].ms, -1) << c.label; // the whole second
        }
        EXPECT_TRUE(testutil::readAll(song) == before) << c.label;
    }
}
