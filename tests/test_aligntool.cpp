// The align command on inputs that are no lyrics or hold no voice: each is
// refused at once, named, and the MP3 stays as it was.
#include "align/aligntool.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace {

struct Result {
    int status;
    std::string out, err;
};

Result runAlign(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = align::runAlign(args, {out, err, false});
    return {status, out.str(), err.str()};
}

} // namespace

// A text the import would refuse, a text far longer than the track can
// sing, and an MP3 or text that is a pipe, a folder or a device.
TEST(AlignTool, InputsThatAreNoLyricsAreRefusedNamingTheFile) {
    testutil::TempDir dir;
    setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    const std::string mp3 = testutil::copyFixture(dir, "cbr.mp3", "song.mp3"); // 12 s
    const std::string before = testutil::readAll(mp3);
    std::string binary;
    for (unsigned i = 0; i < (1u << 20); ++i)
        binary += char((i * 2654435761u) >> 24);
    testutil::writeAll(dir.file("binary.txt"), binary);
    std::string book;
    for (int i = 0; i < 2800; ++i)
        book += "line " + std::to_string(i) + " of a text that no song of twelve seconds holds\n";
    testutil::writeAll(dir.file("book.txt"), book);
    testutil::writeAll(dir.file("ok.txt"), "Hello my love\n");
    const std::string fifo = dir.file("fifo"), folder = dir.file("folder");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directory(folder);
    struct Case {
        std::vector<std::string> args;
        std::string said, also = "";
    } cases[] = {
        {{mp3, dir.file("binary.txt")}, dir.file("binary.txt") + ": not a text file"},
        {{mp3, dir.file("book.txt")},
         dir.file("book.txt") + ": ",
         " words, more than " + mp3 + " can hold (12 s, at most 136 words)"},
        {{mp3, fifo}, fifo + ": a named pipe, not a file"},
        {{mp3, folder}, folder + ": a folder, not a file"},
        {{mp3, "/dev/zero"}, "/dev/zero: a device, not a file"},
        {{fifo, dir.file("ok.txt")}, fifo + ": a named pipe, not a file"},
        {{folder, dir.file("ok.txt")}, folder + ": a folder, not a file"},
        {{"/dev/zero", dir.file("ok.txt")}, "/dev/zero: a device, not a file"},
        {{dir.file("missing.mp3"), dir.file("ok.txt")}, dir.file("missing.mp3") + ": no such file"},
    };
    for (const auto& c : cases) {
        const Result r = runAlign(c.args);
        EXPECT_EQ(r.status, 1) << c.said;
        EXPECT_EQ(r.err.rfind("cantolux-lyrics: " + c.said, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.also), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_TRUE(testutil::readAll(mp3) == before);
    unsetenv("XDG_CACHE_HOME");
}

// A track with no voice (a tone): nothing is placed, the tool says so and
// ends with 1, and the file keeps what it had; --keep-text stores the text
// untimed.
TEST(AlignTool, ATrackWithNoVoiceIsSaidAndLeftAsItWas) {
    testutil::TempDir dir;
    setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    const std::string mp3 = testutil::copyFixture(dir, "cbr.mp3", "tone.mp3");
    const std::string before = testutil::readAll(mp3);
    testutil::writeAll(dir.file("words.txt"), "Hello my love\nShine on me tonight\n");
    Result r = runAlign({mp3, dir.file("words.txt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(mp3 + ": no voice was found in it; the file is left as it is"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(testutil::readAll(mp3) == before);

    r = runAlign({mp3, dir.file("words.txt"), "--lrc", dir.file("out.lrc")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dir.file("out.lrc") + " is not written"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.lrc")));

    r = runAlign({mp3, dir.file("words.txt"), "--keep-text"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.empty()) << r.err;
    const std::string after = testutil::readAll(mp3);
    EXPECT_EQ(after.compare(0, 3, "ID3"), 0);
    EXPECT_NE(after.find("Shine on me tonight"), std::string::npos);
    unsetenv("XDG_CACHE_HOME");
}
