// The lyrics command-line tool: each command on real files, the batch
// import over a folder of good and bad files, and the built program killed
// in the middle of a batch.
#include "id3/id3v2.h"
#include "lyrics/lyricstool.h"
#include "lyrics/tracklyrics.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string out, err;
};

Result tool(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = lyrics::tool::run(args, {out, err, false});
    return {status, out.str(), err.str()};
}

lyrics::TimedSheet lyricsOf(const std::string& mp3) {
    id3::TJvID3v2 tag;
    return lyrics::readLyrics(tag, mp3).sheet;
}

// The audio after the tag, which no command may change.
std::string audioOf(const std::string& bytes) {
    if (bytes.compare(0, 3, "ID3") != 0) return bytes;
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint64_t area =
        10 + ((h[6] & 0x7F) << 21 | (h[7] & 0x7F) << 14 | (h[8] & 0x7F) << 7 | (h[9] & 0x7F));
    return bytes.substr(area);
}

const char* kLrc = "[ti:Song]\n[00:01.25]Um\n[00:02.50]Dois\n[00:04.00]\n";

} // namespace

TEST(LyricsTool, ImportShowExportAndShiftOneFile) {
    testutil::TempDir dir;
    const std::string mp3 = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
    const std::string audio = audioOf(testutil::readAll(mp3));
    testutil::writeAll(dir.file("song.lrc"), kLrc);

    Result r = tool({"import", mp3}); // the .lrc beside it
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lyricsOf(mp3), (lyrics::TimedSheet{{"ti: Song", -1},
                                                 {"00:01 = Um", 1250},
                                                 {"00:02 = Dois", 2500},
                                                 {"00:04 = blank", 4000}}));
    EXPECT_EQ(audioOf(testutil::readAll(mp3)), audio);
    // Another player reads the USLT as LRC and our SYLT with milliseconds.
    const std::string check =
        "from mutagen.id3 import ID3\n"
        "import sys\n"
        "t = ID3(sys.argv[1])\n"
        "assert t.getall('USLT')[0].text == '[ti:Song]\\r\\n[00:01.25]Um\\r\\n[00:02.50]Dois\\r\\n"
        "[00:04.00]', repr(t.getall('USLT')[0].text)\n"
        "assert t.getall('SYLT')[0].text == [('Um', 1250), ('Dois', 2500), ('', 4000)]\n";
    EXPECT_EQ(testutil::runPython(dir, check, mp3), 0);

    r = tool({"show", mp3});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "            ti: Song\n"
                     "     1.250  00:01 = Um\n"
                     "     2.500  00:02 = Dois\n"
                     "     4.000  00:04 = blank\n");

    r = tool({"shift", mp3, "-1200"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lyricsOf(mp3), (lyrics::TimedSheet{{"ti: Song", -1},
                                                 {"00:00 = Um", 50},
                                                 {"00:01 = Dois", 1300},
                                                 {"00:02 = blank", 2800}}));
    r = tool({"shift", mp3, "+1200"});
    ASSERT_EQ(r.status, 0) << r.err;

    r = tool({"export", mp3, dir.file("out.lrc")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testutil::readAll(dir.file("out.lrc")),
              "[ti:Song]\r\n[00:01.25]Um\r\n[00:02.50]Dois\r\n[00:04.00]\r\n");
    EXPECT_EQ(audioOf(testutil::readAll(mp3)), audio);
}

// Every failure names its file, goes to stderr and gives a status other than 0.
TEST(LyricsTool, ErrorsNameTheFile) {
    testutil::TempDir dir;
    const std::string mp3 = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
    const std::string bytes = testutil::readAll(mp3);
    const std::string missing = dir.file("missing.mp3");
    const std::string binary = dir.file("binary.lrc");
    testutil::writeAll(binary, std::string("[00:01.00]a\0\x01\x02", 14));
    const std::string words = dir.file("words.lrc");
    testutil::writeAll(words, "just words, no times");
    const std::string fifo = dir.file("fifo.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string named;
    } cases[] = {
        {{"import", mp3}, 1, dir.file("song.lrc")}, // no .lrc beside it
        {{"import", mp3, binary}, 1, binary},
        {{"import", mp3, words}, 1, words},
        {{"import", missing, words}, 1, words},
        {{"show", mp3}, 1, mp3}, // no lyrics yet
        {{"show", missing}, 1, missing},
        {{"show", fifo}, 1, fifo}, // a named pipe is refused, not waited on
        {{"export", mp3}, 1, mp3},
        {{"shift", mp3, "+100"}, 1, mp3},
        {{"shift", mp3, "soon"}, 2, "milliseconds"},
        {{"shift", mp3, "99999999999999999999"}, 2, "milliseconds"},
        {{"frobnicate", mp3}, 2, "frobnicate"},
        {{}, 2, "command"},
    };
    for (const auto& c : cases) {
        const Result r = tool(c.args);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_TRUE(testutil::readAll(mp3) == bytes);
    const Result help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("import --all FOLDER"), std::string::npos);
}

// A tag whose size cannot be, a file another writer holds and LRC times a
// day away: each message names the file at fault and says what is wrong,
// whatever argument came last, and no file changes.
TEST(LyricsTool, MessagesSayWhatIsWrongWithWhichFile) {
    testutil::TempDir dir;
    const std::string audio = testutil::readAll(testutil::fixture("cbr.mp3"));
    const std::string huge = dir.file("huge.mp3"), damaged = dir.file("damaged.mp3");
    testutil::writeAll(huge, std::string("ID3\3\0\0\x7F\x7F\x7F\x7F", 10) + audio);
    testutil::writeAll(damaged, std::string("ID3\3\0\0\xFF\xFF\xFF\xFF", 10) + audio);
    const std::string small = dir.file("small.lrc");
    testutil::writeAll(small, kLrc);
    const std::string out = dir.file("out.lrc");
    const std::string size = "says it is 256 MB, larger than the file (" +
                             std::to_string(testutil::readAll(huge).size() >> 10) + " KB)";
    for (const std::string& bad : {huge, damaged})
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"shift", bad, "+100"}, {"export", bad, out}, {"import", bad, small}}) {
            const Result r = tool(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.rfind("cantolux-lyrics: the tag of " + bad + " " + size, 0), 0u)
                << r.err;
            EXPECT_EQ(r.err.find("Stream read error"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("its size field is damaged (a byte of it has its top bit set)") !=
                          std::string::npos,
                      bad == damaged)
                << r.err;
        }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(testutil::readAll(huge).substr(10) == audio);

    // Two writers at once: the one that finds the file held says so.
    const std::string mp3 = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
    ASSERT_EQ(tool({"import", mp3, small}).status, 0);
    const std::string before = testutil::readAll(mp3);
    const int held = ::open(mp3.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"shift", mp3, "-500"}, {"import", mp3, small}}) {
        const Result r = tool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "cantolux-lyrics: \"" + mp3 +
                             "\" is being written by another Cantolux; try again.\n");
    }
    ::close(held);
    EXPECT_TRUE(testutil::readAll(mp3) == before);

    // LRC values a day or more away.
    struct Case {
        std::string lrc, said;
    } cases[] = {
        {"[offset:-99999999999]\n[00:01.00]a\n",
         "its [offset:-99999999999] moves the times by a day"},
        {"[00:01.00]<99999:00.00>a\n", "1 time in it lies a day or more from the start"},
        {"[99999:00.00]a\n[99998:00.00]b\n", "2 times in it lie a day or more"},
    };
    for (const auto& c : cases) {
        testutil::writeAll(dir.file("far.lrc"), c.lrc);
        const Result r = tool({"import", mp3, dir.file("far.lrc")});
        EXPECT_EQ(r.status, 1) << c.lrc;
        EXPECT_EQ(r.err.rfind("cantolux-lyrics: " + dir.file("far.lrc") + ": " + c.said, 0), 0u)
            << r.err;
    }
    EXPECT_TRUE(testutil::readAll(mp3) == before);
}

// A folder of lyric files: the good ones go in, the bad ones are named, the
// read-only one stays byte for byte, and the status says that some failed.
TEST(LyricsTool, ImportAllNamesEveryFailureAndDoesTheRest) {
    testutil::TempDir dir;
    const std::string root = dir.file("music");
    fs::create_directories(root + "/Artist; Other/Album");
    auto pair = [&](const std::string& stem, const std::string& mp3Ext, const std::string& lrc) {
        const std::string mp3 = root + "/" + stem + mp3Ext;
        testutil::writeAll(mp3, testutil::readAll(testutil::fixture("mono.mp3")));
        testutil::writeAll(root + "/" + stem + ".lrc", lrc);
        return mp3;
    };
    const std::string one = pair("one", ".mp3", kLrc);
    const std::string two = pair("Artist; Other/Album/Two - with spaces", ".MP3", kLrc);
    pair("bad", ".mp3", std::string("\0\0\0\0", 4));
    const std::string locked = pair("locked", ".mp3", kLrc);
    ::chmod(locked.c_str(), 0444);
    const std::string lockedBytes = testutil::readAll(locked);
    testutil::writeAll(root + "/alone.lrc", kLrc);
    ASSERT_EQ(mkfifo((root + "/pipe.mp3").c_str(), 0644), 0);
    testutil::writeAll(root + "/pipe.lrc", kLrc);

    const Result r = tool({"import", "--all", root});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "2 of 5 MP3 files got their lyrics; 1 .lrc files had no MP3 beside them.\n");
    for (const std::string& named : {root + "/bad.lrc", locked, root + "/pipe.mp3"})
        EXPECT_NE(r.err.find(named), std::string::npos) << named << "\n" << r.err;
    EXPECT_EQ(lyricsOf(one).size(), 4u);
    EXPECT_EQ(lyricsOf(two).size(), 4u);
    EXPECT_TRUE(testutil::readAll(locked) == lockedBytes);
    for (const auto& e : fs::recursive_directory_iterator(root))
        EXPECT_NE(e.path().filename().string().rfind("ChangeTagSize", 0), 0u) << e.path();
}

// The built tool killed at many moments of a batch: every MP3 is either as
// it was or has its lyrics, with the audio untouched.
TEST(LyricsTool, KilledInTheMiddleOfABatchLeavesEveryFileWhole) {
    testutil::TempDir dir;
    const std::string original = testutil::readAll(testutil::fixture("mono.mp3"));
    const int kFiles = 120;
    for (int delayMs : {0, 4, 8, 15, 25, 40, 60, 80, 110, 150}) {
        const std::string root = dir.file("batch" + std::to_string(delayMs));
        fs::create_directories(root);
        for (int i = 0; i < kFiles; ++i) {
            testutil::writeAll(root + "/" + std::to_string(i) + ".mp3", original);
            testutil::writeAll(root + "/" + std::to_string(i) + ".lrc", kLrc);
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(CANTOLUX_LYRICS_TOOL, "cantolux-lyrics", "import", "--all", root.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        for (int i = 0; i < kFiles; ++i) {
            const std::string mp3 = root + "/" + std::to_string(i) + ".mp3";
            const std::string now = testutil::readAll(mp3);
            if (now == original) continue;
            EXPECT_TRUE(audioOf(now) == original) << mp3 << " after " << delayMs << " ms";
            EXPECT_EQ(lyricsOf(mp3).size(), 4u) << mp3;
        }
    }
}

// Word tags: imported with their words, shown under each line, and written
// back by an export exactly as they came. (A line without them once came
// back with a tag on its first word: our frame stores it whole, as one
// entry, and that entry was read as the word's time.)
TEST(LyricsTool, WordTagsGoInAndComeBackOut) {
    testutil::TempDir dir;
    const std::string mp3 = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
    const std::string lrc = "[00:01.25]<00:01.25>Um <00:01.75>dois <00:02.10>três\r\n"
                            "[00:03.00]Quatro\r\n";
    testutil::writeAll(dir.file("in.lrc"), lrc);
    Result r = tool({"import", mp3, dir.file("in.lrc")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = tool({"show", "--words", mp3});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "     1.250  00:01 = Um dois três\n"
                     "     1.250    Um\n"
                     "     1.750    dois\n"
                     "     2.100    três\n"
                     "     3.000  00:03 = Quatro\n");
    r = tool({"export", mp3, dir.file("out.lrc")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testutil::readAll(dir.file("out.lrc")), lrc);
}
