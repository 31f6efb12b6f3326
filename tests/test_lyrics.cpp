// The lyrics core without windows: the sheet rules, the lyric index file,
// the rule-file reader, and the sheet inside real MP3 files.
#include "id3/id3v2.h"
#include "lyrics/highlightrules.h"
#include "lyrics/lyricindex.h"
#include "lyrics/lyricsheet.h"
#include "lyrics/tracklyrics.h"
#include "lyrics/trackread.h"
#include "platform/fileio.h"
#include "testutil.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

// The splitter takes CR LF, a lone CR and a lone LF each as one line end, so the four letters here
// come out as four lines with no empty one between CR and LF.
TEST(LyricSheet, SplitCutsAtNulAndTakesEveryLineEnd) {
    EXPECT_EQ(lyrics::splitSheet("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
    // The length is given because a string built from a plain literal would stop at the NUL. The
    // NUL sits at offset 20, so 26 bytes carry some of the text behind it into the splitter, which
    // must drop it.
    EXPECT_EQ(lyrics::splitSheet(std::string("00:01 = x\r\n00:02 = y\0hidden", 26)),
              (Lines{"00:01 = x", "00:02 = y"}));
    // An empty line in the middle is kept, since it is part of the sheet, but the break after the
    // last line starts no further line.
    EXPECT_EQ(lyrics::splitSheet("a\r\n\r\nb\r\n"), (Lines{"a", "", "b"}));
    // With the NUL as the first byte nothing is left to split, and the result is no lines at all,
    // not one empty line.
    EXPECT_TRUE(lyrics::splitSheet(std::string("\0x", 2)).empty());
    // Joined back with CR LF and no break after the last line.
    EXPECT_EQ(lyrics::joinSheet({"a", "", "b"}), "a\r\n\r\nb");
    // Unlike joinSheet, this one puts a break after the last line too. An empty list still gives
    // an empty text, not a lone break.
    EXPECT_EQ(lyrics::joinEndedLines({"a", "b"}), "a\r\nb\r\n");
    EXPECT_EQ(lyrics::joinEndedLines({}), "");
}

// A sheet counts as empty when no line holds a visible character, however many lines it has. One
// such character anywhere is enough to make it a sheet.
TEST(LyricSheet, EmptinessIgnoresBlanksAndControlCharacters) {
    EXPECT_TRUE(lyrics::letra_vazia({}));
    EXPECT_TRUE(lyrics::letra_vazia({"", "   ", "\t \x01\x1f", " \x7f"}));
    EXPECT_FALSE(lyrics::letra_vazia({"  ", " x "}));
    // The two bytes of this letter are above 0x7F. Where char is signed they are negative, so a
    // check such as "c <= ' '" would take them for blanks and call an accented sheet empty.
    EXPECT_FALSE(lyrics::letra_vazia({"\xc3\xa9"})); // é
}

TEST(LyricIndex, WritesTheSheetAsTheIndexFile) {
    testutil::TempDir dir;
    const std::string path = dir.file("song.ini");
    // The lines cover what a writer might be tempted to tidy: text without a stamp, padding around
    // the stamp and the sign, a line that looks like a section header, and letters outside ASCII.
    const Lines sheet = {"Title", "00:05 = Hello", "   00:08   =   spaced  ", "[Refrão]", "olá"};
    const auto index = lyrics::LyricIndex::write(path, sheet);
    // Comparing the whole file shows that the index is one section header followed by the sheet's
    // lines untouched, each ended by CR LF. Nothing is trimmed, escaped or left out.
    EXPECT_EQ(testutil::readAll(path), "[letra_musica]\r\n" + lyrics::joinEndedLines(sheet));
    EXPECT_EQ(index.path(), path);
    // Written again, it replaces what was there.
    lyrics::LyricIndex::write(path, {"00:01 = a"});
    EXPECT_EQ(testutil::readAll(path), "[letra_musica]\r\n00:01 = a\r\n");
}

// The writer does not create missing folders. The failure reaches the caller as a FileError, so no
// LyricIndex exists for a file that was not written.
TEST(LyricIndex, AnIndexThatCannotBeWrittenIsAnError) {
    testutil::TempDir dir;
    EXPECT_THROW(lyrics::LyricIndex::write(dir.file("no/such/folder/x.ini"), {"00:01 = a"}),
                 fileio::FileError);
}

TEST(HighlightRules, TheProgramsRuleFile) {
    // This reads the rule file in the source tree, not a copy made for the test, so a change of
    // colour, name or order in that file must be matched by the numbers below.
    auto rules = lyrics::readHighlightRules(
        testutil::readAll(std::string(CANTOLUX_SOURCE_DIR) + "/assets/Cantolux.hgl"));
    EXPECT_EQ(rules.name, "Cantolux");
    EXPECT_EQ(rules.fileType, "mp3");
    EXPECT_EQ(rules.layout, "Standard");
    EXPECT_EQ(rules.version, 1);
    EXPECT_EQ(rules.type, "Release");
    const auto& root = rules.root;
    EXPECT_EQ(root.name, "Root");
    // Colours are plain numbers with red in the lowest byte and blue in the third: 16711680 is
    // 0xFF0000, pure blue, while 255 further down is pure red.
    EXPECT_EQ(root.style.foreground, 16711680u);
    EXPECT_FALSE(root.caseSensitive);
    ASSERT_EQ(root.keywords.size(), 1u);
    EXPECT_EQ(root.keywords[0].name, "Sinal");
    EXPECT_EQ(root.keywords[0].words, (Lines{"="}));
    EXPECT_EQ(root.keywords[0].style.foreground, 255u);
    ASSERT_EQ(root.ranges.size(), 3u);
    const auto& value = root.ranges[0];
    EXPECT_EQ(value.name, "Value");
    EXPECT_EQ(value.open, "=");
    // This range has no closing text to look for: it opens at the "=" and ends with the line. Its
    // own keywords apply inside it, which is how "blank" gets a look of its own only as a value.
    EXPECT_TRUE(value.endOfLine);
    EXPECT_EQ(value.style.foreground, 32768u);
    ASSERT_EQ(value.keywords.size(), 1u);
    EXPECT_EQ(value.keywords[0].name, "branco");
    EXPECT_EQ(value.keywords[0].words, (Lines{"blank"}));
    EXPECT_TRUE(value.keywords[0].style.bold);
    EXPECT_EQ(value.keywords[0].style.foreground, 16711808u);
    // 16711808 is 0xFF0080: the low byte 0x80 gives red 128 and the third byte 0xFF gives blue
    // 255. Swapping the two would turn every red in the rules into blue.
    EXPECT_EQ(lyrics::redOf(16711808), 128);
    EXPECT_EQ(lyrics::blueOf(16711808), 255);
    EXPECT_EQ(root.ranges[1].name, "Comentarios_Simples");
    EXPECT_EQ(root.ranges[1].open, "///");
    EXPECT_TRUE(root.ranges[1].caseSensitive);
    EXPECT_EQ(root.ranges[1].style.foreground, 8421504u);
    EXPECT_FALSE(root.ranges[1].style.italic); // the window sets it
    EXPECT_EQ(root.ranges[2].name, "Comentarios_Duplos");
    EXPECT_EQ(root.ranges[2].open, "{");
    EXPECT_EQ(root.ranges[2].close, "}");
    EXPECT_FALSE(root.ranges[2].endOfLine);
    EXPECT_EQ(root.ranges[2].style.foreground, 12615680u);
    // The addresses are compared, not the contents: findRange points into the rules object itself,
    // so the pointer is good only as long as that object and its list of ranges stay in place.
    EXPECT_EQ(rules.findRange("Comentarios_Duplos"), &rules.root.ranges[2]);
    // Words end at blanks and punctuation, except the underscore.
    for (char32_t c : {U' ', U'\t', U'=', U'.', U'{', U'/', U'-'})
        EXPECT_TRUE(rules.isDelimiter(c)) << static_cast<int>(c);
    for (char32_t c : {U'_', U'a', U'Z', U'7', U'é'})
        EXPECT_FALSE(rules.isDelimiter(c)) << static_cast<int>(c);
}

TEST(HighlightRules, TextsThatAreNotRuleFilesAreRefused) {
    // Each text breaks one rule: no content, an element left open or closed by another name, the
    // wrong outer element, no root range, a colour that is no number, an inner range with nothing
    // but a name, text after the end, a flag that is neither yes nor no, and a word without
    // letters.
    const char* bad[] = {
        "",
        "<highlighter>",
        "<highlighter></other>",
        "<other/>",
        "<highlighter name=\"x\"/>", // no root range
        "<highlighter><range name=\"Root\" foreground=\"blue\"/></highlighter>",
        "<highlighter><range name=\"Root\"><range name=\"x\"/></range></highlighter>",
        "<highlighter><range name=\"Root\"/></highlighter>trailing",
        "<highlighter><range name=\"Root\" casesensitive=\"maybe\"/></highlighter>",
        "<highlighter><range name=\"Root\"><keywords><word/></keywords></range></highlighter>",
    };
    for (const char* text : bad)
        EXPECT_THROW(lyrics::readHighlightRules(text), lyrics::HighlightRulesError) << text;
    // The reader must still accept ordinary XML around the rules: a declaration, a comment, single
    // quotes and the predefined entities, which are turned back into their characters before the
    // word is stored.
    auto ok = lyrics::readHighlightRules(
        "<?xml version='1.0'?><!-- c --><highlighter><range name='Root'>"
        "<keywords name='k'><word>&lt;&amp;&gt;</word></keywords></range></highlighter>");
    EXPECT_EQ(ok.root.keywords[0].words, (Lines{"<&>"}));
}

namespace {
// Gives the bytes behind a leading ID3v2 tag, or the whole text when there is none. The tag's size
// is in bytes 6 to 9, seven bits in each, and leaves out the 10-byte header: 00 00 02 01 means 2 *
// 128 + 1 = 257, so the audio starts at 267.
std::string audioOf(const std::string& bytes) {
    if (bytes.compare(0, 3, "ID3") != 0) return bytes;
    return bytes.substr(
        10 + id3::readSynchsafe(reinterpret_cast<const unsigned char*>(bytes.data()) + 6));
}
} // namespace

// One tag object serves all the calls. Each helper opens it on the path it is given and must leave
// it inactive, also when the file has no tag.
TEST(TrackLyrics, SaveReadAndEraseOnARealFile) {
    testutil::TempDir dir;
    const std::string path = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
    const std::string before = testutil::readAll(path);
    id3::TJvID3v2 tag("ID32");
    EXPECT_EQ(lyrics::readSheet(tag, path), ""); // no tag yet
    EXPECT_FALSE(tag.Active());
    // Any characters survive: emoji, right-to-left scripts, tabs, no-break spaces.
    const std::string sheet = "00:01 = Olá ☺ 🎵\r\n00:02 = שלום עולם\r\n\tindented\r\n"
                              "00:03 = a\xc2\xa0"
                              "b\r\n00:04 = blank";
    lyrics::writeSheet(tag, path, sheet);
    EXPECT_FALSE(tag.Active());
    const std::string after = testutil::readAll(path);
    EXPECT_EQ(after.substr(0, 4), std::string("ID3\3", 4)); // written as ID3v2.3
    // Saving may only change what stands before the audio. The tags differ in size, so both sides
    // are cut before they are compared.
    EXPECT_EQ(audioOf(after), audioOf(before));
    EXPECT_EQ(lyrics::readSheet(tag, path), sheet);
    // Only the lyrics frame: a file without a tag gets a tag of one frame.
    tag.setFileName(path);
    // The helpers close the tag when they are done, so its frames can be counted only after it is
    // opened again by hand, and it is closed before the next save.
    tag.setActive(true);
    ASSERT_EQ(tag.FrameCount(), 1u);
    EXPECT_EQ(tag.Frame(0).FrameID(), id3::fiUnsyncedLyrics);
    tag.setActive(false);
    // Saving again replaces the text of the same frame.
    lyrics::writeSheet(tag, path, "00:09 = again");
    EXPECT_EQ(lyrics::readSheet(tag, path), "00:09 = again");
    lyrics::eraseTag(tag, path);
    // Erasing gives back the original file byte for byte, so neither padding nor an empty tag
    // header may stay in front of the audio.
    EXPECT_EQ(testutil::readAll(path), before);
}

TEST(TrackLyrics, UnreadableFilesHaveNoSheetButDamagedTagsAreErrors) {
    testutil::TempDir dir;
    id3::TJvID3v2 tag;
    EXPECT_EQ(lyrics::readSheet(tag, dir.file("missing.mp3")), "");
    EXPECT_EQ(lyrics::readSheet(tag, dir.path()), ""); // a folder
    const std::string lying = dir.file("lying.mp3");
    // The header claims the largest size four synchsafe bytes can hold, 268,435,455, with only
    // three bytes behind it. The explicit length 7 keeps the NUL bytes, which would otherwise end
    // the string.
    testutil::writeAll(lying, "ID3" + std::string("\3\0\0\x7F\x7F\x7F\x7F", 7) + "abc");
    EXPECT_THROW(lyrics::readSheet(tag, lying), std::exception);
    // The tag must be closed on the way out of the exception as well, or the same object would
    // still be tied to the damaged file at the next call.
    EXPECT_FALSE(tag.Active());
}

// The lyrics' language from the USLT frame's ISO 639-2 code, either form.
TEST(TrackLyrics, TheLanguageOfTheLyricsFrame) {
    const std::vector<std::pair<std::string, std::string>> codes = {
        {"eng", "en"}, {"POR", "pt"}, {"spa", "es"}, {"fre", "fr"}, {"fra", "fr"}, {"ger", "de"},
        {"deu", "de"}, {"ita", "it"}, {"XXX", ""},   {"und", ""},   {"", ""},      {"jpn", ""}};
    // Case does not matter, and French and German have two codes each. Codes that name no language
    // give an empty text, and so does a real one outside the known set, such as "jpn".
    for (const auto& [three, two] : codes)
        EXPECT_EQ(lyrics::twoLetterLanguage(three), two) << three;
    testutil::TempDir dir;
    const std::string path = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
    id3::TJvID3v2 tag;
    tag.setFileName(path);
    tag.setActive(true);
    auto& uslt = tag.FindOrAddFrame<id3::TJvID3ContentFrame>(id3::fiUnsyncedLyrics);
    uslt.Language = "por";
    uslt.Text = "00:01 = Olá";
    // The version is chosen before SaveTag, which writes the tag out. Only then is the tag closed,
    // so that readLyrics below has to take the language from the file.
    tag.setVersion(id3::ive2_3);
    tag.SaveTag();
    tag.setActive(false);
    EXPECT_EQ(lyrics::readLyrics(tag, path).language, "pt");
}

TEST(TrackRead, OneReadGivesTheLyricsTheFieldsAndTheMpegInformation) {
    testutil::TempDir dir;
    // Tagged by mutagen: an ID3v2.4 tag with lyrics and fields, with and
    // without an ID3v1 trailer (whose fields then win).
    const std::string tagged = testutil::copyFixture(dir, "cbr.mp3", "tagged.mp3");
    const std::string both = testutil::copyFixture(dir, "cbr.mp3", "both.mp3");
    // The trailer is built by hand to its fixed 128 bytes: 3 for the mark, 30 for the title, 94
    // zeros and one genre byte. Its title differs from the one in the front tag, so the test can
    // tell which was used.
    const std::string script =
        "from mutagen.id3 import ID3, USLT, TIT2, TPE1, TALB\n"
        "import sys\n"
        "t = ID3()\n"
        "t.add(USLT(encoding=3, lang='por', desc='', text='00:01 = Olá\\r\\n00:02 = mundo'))\n"
        "t.add(TIT2(encoding=3, text='Canção'))\n"
        "t.add(TPE1(encoding=3, text='Banda'))\n"
        "t.add(TALB(encoding=3, text='Disco'))\n"
        "t.save(sys.argv[1], v2_version=4, v1=0)\n"
        "if sys.argv[1].endswith('both.mp3'):\n"
        "    v1 = b'TAG' + b'Trailer'.ljust(30, b'\\0') + bytes(94) + bytes([255])\n"
        "    open(sys.argv[1], 'ab').write(v1)\n";
    ASSERT_EQ(testutil::runPython(dir, script, tagged), 0);
    ASSERT_EQ(testutil::runPython(dir, script, both), 0);
    // Both files hold the same audio, so one direct reading of the MPEG information serves as the
    // measure for the two.
    TMPEGAudioInfo plain{};
    TFileInfo(tagged).ReadInfo(plain);
    // Without this, a reader that found nothing would pass the comparisons below as zero against
    // zero.
    ASSERT_GT(plain.BitRate, 0);

    id3::TJvID3v2 tag("ID32");
    id3::TJvID3v1 v1;
    for (const std::string& path : {tagged, both}) {
        const lyrics::TrackRead read = lyrics::readTrack(tag, v1, path);
        EXPECT_EQ(read.lyrics.sheet, (lyrics::TimedSheet{{"00:01 = Olá"}, {"00:02 = mundo"}}))
            << path;
        EXPECT_EQ(read.lyrics.language, "pt");
        // The same as each reader on its own.
        EXPECT_EQ(read.lyrics.sheet, lyrics::readLyrics(tag, path).sheet);
        EXPECT_EQ(read.fields, id3::trackFields(v1, tag, path)) << path;
        EXPECT_EQ(read.info.BitRate, plain.BitRate);
        EXPECT_EQ(read.info.SampleRate, plain.SampleRate);
        EXPECT_FALSE(tag.Active());
    }
    EXPECT_EQ(lyrics::readTrack(tag, v1, tagged).fields.title, "Canção");
    EXPECT_EQ(lyrics::readTrack(tag, v1, both).fields.title, "Trailer"); // the trailer wins

    // A file that cannot be read gives an empty read; a damaged tag raises.
    const lyrics::TrackRead none = lyrics::readTrack(tag, v1, dir.file("missing.mp3"));
    EXPECT_TRUE(none.lyrics.sheet.empty());
    EXPECT_EQ(none.fields, id3::TrackFields{});
    EXPECT_EQ(none.info.BitRate, 0);
    testutil::writeAll(dir.file("damaged.mp3"),
                       "ID3" + std::string("\3\0\0\x7F\x7F\x7F\x7F", 7) + "abc");
    EXPECT_THROW(lyrics::readTrack(tag, v1, dir.file("damaged.mp3")), std::exception);
    EXPECT_FALSE(tag.Active());
}

// A save hands the track back as a read of the file now gives it, though it
// does not read the file again: a plain sheet's times come from the numbers
// it was saved with, the rest from the tag it wrote, still in memory.
TEST(TrackRead, ASaveGivesWhatAReadOfTheFileGives) {
    using W = std::vector<lyrics::WordStamp>;
    // No expected result is listed, because a fresh read of the saved file is the measure. The
    // cases are sheets where given and read back may differ: "a\rb" is one entry here but two
    // lines once split, and 3,605,000 ms is 60:05 though its stamp says 00:05.
    const struct {
        const char* name;
        lyrics::TimedSheet sheet;
        bool lrc;
    } cases[] = {
        {"whole seconds", {{"Title"}, {"00:01 = One"}, {"00:02 = blank"}}, false},
        {"precise times", {{"00:01 = One", 1'250}, {"00:03 = Three"}, {"untimed"}}, false},
        {"word times",
         {{"00:01 = Hi  there you", 1'000, W{{"Hi", 1'000}, {"you", 1'600}}},
          {"00:02 = blank", 2'000},
          {"00:03 = late start", 3'000, W{{"late", 3'200}, {"start", 3'500}}},
          {"00:04 = far", 4'000, W{{"far", 9'000}}}},
         false},
        // One timed line cut into entries by its words: a reader takes each
        // entry as a line of its own.
        {"one line with word times", {{"00:01 = Hi there you", 1'100, W{{"there", 1'400}}}}, false},
        {"a time the stamp no longer agrees with",
         {{"00:05 = moved by hand", 1'250}, {"00:06 = x", 6'100}},
         false},
        {"a final empty line", {{"00:01 = One", 1'250}, {""}}, false},
        {"the same words in one second, out of order",
         {{"00:01 = la", 1'800}, {"00:01 = la", 1'200}, {"00:02 = la", 2'500}},
         false},
        {"a line the text breaks in two", {{"00:01 = a\rb", 1'500}, {"00:02 = c"}}, false},
        {"a sheet that reads as LRC", {{"[00:01.00]tagged"}, {"plain"}}, false},
        {"kept as LRC", {{"ti: Song"}, {"00:02 = Two", 2'340}, {"00:01 = One", 1'000}}, true},
        {"past the hour", {{"00:05 = wrapped", 3'605'000}, {"99:59 = last"}}, false},
    };
    testutil::TempDir dir;
    id3::TJvID3v2 tag;
    id3::TJvID3v1 v1;
    for (const auto& c : cases) {
        // Each case starts from a new copy of the song, so no frame or time saved by the case
        // before can reach this one.
        const std::string song = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
        tag.setFileName(song);
        tag.setActive(true);
        // The language is put into the file first and is not passed to writeTrack, which therefore
        // has to keep what the existing frame says while it replaces the text.
        tag.FindOrAddFrame<id3::TJvID3ContentFrame>(id3::fiUnsyncedLyrics).Language = "por";
        tag.SaveTag();
        tag.setActive(false);
        const lyrics::TrackRead saved = lyrics::writeTrack(tag, v1, song, c.sheet, c.lrc);
        EXPECT_FALSE(tag.Active()) << c.name;
        // The same tag object is used again, but only after the save has closed it, so this result
        // comes from the file and not from what the save left in memory.
        const lyrics::TrackRead read = lyrics::readTrack(tag, v1, song);
        EXPECT_EQ(saved.lyrics.sheet, read.lyrics.sheet) << c.name;
        EXPECT_EQ(saved.lyrics.lrc, read.lyrics.lrc) << c.name;
        // Checked against the code itself and not against the read, since a save that lost the
        // language would make both sides equally empty.
        EXPECT_EQ(saved.lyrics.language, "pt") << c.name;
        EXPECT_EQ(saved.lyrics.tooLarge, read.lyrics.tooLarge) << c.name;
        EXPECT_EQ(saved.fields, read.fields) << c.name;
        EXPECT_EQ(saved.info.BitRate, read.info.BitRate) << c.name;
        // Equal bit rates prove little if both are zero, so the save must also have found the
        // audio.
        EXPECT_GT(saved.info.BitRate, 0) << c.name;
    }
}
