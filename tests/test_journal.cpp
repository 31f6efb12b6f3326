// Saves cut short by a kill are put right at the next start: the real
// writer (the lyrics tool) killed at many moments on a plain and on a
// hard-linked file, then started again; and the records a start reads.
#include "id3/id3v2.h"
#include "id3/rewritejournal.h"
#include "lyrics/tracklyrics.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The audio after the tag.
std::string audioOf(const std::string& bytes) {
    if (bytes.compare(0, 3, "ID3") != 0) return bytes;
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
    return bytes.substr(
        10 + ((h[6] & 0x7F) << 21 | (h[7] & 0x7F) << 14 | (h[8] & 0x7F) << 7 | (h[9] & 0x7F)));
}

// Runs the tool to its end (or kills it after `killAfterMs`, when given).
int runTool(const std::vector<std::string>& args, int killAfterMs = -1) {
    const pid_t child = fork();
    if (child == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        std::vector<char*> argv{const_cast<char*>("cantolux-lyrics")};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(CANTOLUX_LYRICS_TOOL, argv.data());
        _exit(127);
    }
    if (killAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

class Journal : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_CACHE_HOME", cacheHome.path().c_str(), 1);
        cache = cacheHome.path() + "/cantolux/";
    }
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }
    testutil::TempDir dir, cacheHome;
    std::string cache;
};

} // namespace

// 10 MB of audio with no tag, so that the lyrics make the file grow and
// every byte of it moves: killed at each moment, then the tool started
// again, every file is as it was or as saved, and nothing stray is left.
TEST_F(Journal, AKillAtAnyMomentLeavesTheFileWholeAfterTheNextStart) {
    const std::string frames = testutil::readAll(testutil::fixture("cbr.mp3"));
    std::string original;
    while (original.size() < 10u << 20)
        original += frames;
    std::string lrc;
    for (int i = 0; i < 300; ++i)
        lrc += "[00:" + std::to_string(10 + i % 50) + ".25]a line of the song " +
               std::to_string(i) + "\n";
    int putBack = 0, saved = 0;
    for (const bool hardLinked : {false, true}) {
        // The kill moments spread over one whole run of this build (a
        // sanitizer build is many times slower), and one run is not killed.
        const std::string probe = dir.file(hardLinked ? "probe-linked" : "probe");
        fs::create_directories(probe);
        testutil::writeAll(probe + "/song.mp3", original);
        testutil::writeAll(probe + "/song.lrc", lrc);
        if (hardLinked) {
            ASSERT_EQ(::link((probe + "/song.mp3").c_str(), (probe + "/again.mp3").c_str()), 0);
        }
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(runTool({"import", probe + "/song.mp3"}), 0);
        const auto wholeRunMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - t0)
                                    .count();
        std::vector<int> moments;
        for (int k = 0; k <= 14; ++k)
            moments.push_back(static_cast<int>(wholeRunMs * k / 14));
        moments.push_back(-1);
        for (size_t m = 0; m < moments.size(); ++m) {
            const int killAfterMs = moments[m];
            const std::string folder =
                dir.file((hardLinked ? "linked" : "plain") + std::to_string(m));
            fs::create_directories(folder);
            const std::string mp3 = folder + "/song.mp3";
            testutil::writeAll(mp3, original);
            testutil::writeAll(folder + "/song.lrc", lrc);
            if (hardLinked) {
                ASSERT_EQ(::link(mp3.c_str(), (folder + "/other name.mp3").c_str()), 0);
            }
            runTool({"import", mp3}, killAfterMs);
            runTool({"show", mp3}); // the next start puts it right
            const std::string now = testutil::readAll(mp3);
            const std::string when = (hardLinked ? "hard-linked, killed after " : "killed after ") +
                                     std::to_string(killAfterMs) + " ms";
            if (now == original) {
                ++putBack;
            } else {
                ++saved;
                EXPECT_TRUE(audioOf(now) == original) << when;
                id3::TJvID3v2 tag;
                EXPECT_EQ(lyrics::readLyrics(tag, mp3).sheet.size(), 300u) << when;
            }
            if (hardLinked) {
                EXPECT_TRUE(testutil::readAll(folder + "/other name.mp3") == now) << when;
            }
            for (const std::string& name : filesIn(folder))
                EXPECT_NE(name.rfind("ChangeTagSize", 0), 0u) << when;
            if (fs::exists(cache)) {
                EXPECT_EQ(filesIn(cache), std::vector<std::string>{}) << when;
            }
        }
    }
    // The moments reach both sides of the save (the first kill comes before
    // the tool has started, the last run is not killed).
    EXPECT_GT(putBack, 0);
    EXPECT_GT(saved, 0);
}

// A tag that fits its own space is written over the old one. With a tag of
// megabytes that write takes long enough to be cut in two: the tool is
// killed at moments from the first change of the file on, and after the
// next start the file is either what it was or what the save made, byte
// for byte.
TEST_F(Journal, AKillWhileATagIsRewrittenInItsOwnSpaceLeavesTheFileWhole) {
    const std::string audio = testutil::readAll(testutil::fixture("cbr.mp3"));
    std::string lrc;
    for (int i = 0; i < 30000; ++i)
        lrc += "[" + std::to_string(10 + i / 1000 % 50) + ":" + std::to_string(10 + i % 50) +
               ".25]a rather long line of the song, number " + std::to_string(i) + "\n";
    const std::string prepared = dir.file("prepared.mp3");
    testutil::writeAll(prepared, audio);
    testutil::writeAll(dir.file("prepared.lrc"), lrc);
    ASSERT_EQ(runTool({"import", prepared}), 0);
    const std::string before = testutil::readAll(prepared);
    ASSERT_GT(before.size(), 3u << 20);
    const std::string expected = dir.file("expected.mp3");
    testutil::writeAll(expected, before);
    ASSERT_EQ(runTool({"shift", expected, "-250"}), 0);
    const std::string after = testutil::readAll(expected);
    ASSERT_NE(after, before);
    ASSERT_EQ(after.size(), before.size()) << "the shifted tag must fit in the old space";

    int putBack = 0, saved = 0;
    for (int delayUs : {0, 200, 500, 1000, 2000, 3000, 4000, 6000, 8000, 12000, 20000}) {
        const std::string mp3 = dir.file("song" + std::to_string(delayUs) + ".mp3");
        testutil::writeAll(mp3, before);
        struct stat st0 {};
        ASSERT_EQ(::stat(mp3.c_str(), &st0), 0);
        const pid_t child = fork();
        if (child == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(CANTOLUX_LYRICS_TOOL, "cantolux-lyrics", "shift", mp3.c_str(), "-250",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Waits for the first change of the file, then lets the write run on
        // a little before the kill.
        int status = 0;
        bool exited = false;
        for (;;) {
            if (waitpid(child, &status, WNOHANG) == child) {
                exited = true;
                break;
            }
            struct stat st {};
            if (::stat(mp3.c_str(), &st) == 0 && (st.st_mtim.tv_sec != st0.st_mtim.tv_sec ||
                                                  st.st_mtim.tv_nsec != st0.st_mtim.tv_nsec))
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (!exited) {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        runTool({"show", mp3});
        const std::string now = testutil::readAll(mp3);
        const std::string when = "killed " + std::to_string(delayUs) + " us after the first change";
        if (now == before)
            ++putBack;
        else if (now == after)
            ++saved;
        else
            ADD_FAILURE() << "torn file, " << when;
        if (fs::exists(cache)) {
            EXPECT_EQ(filesIn(cache), std::vector<std::string>{}) << when;
        }
    }
    // The early kills land inside the write and are put back.
    EXPECT_GT(putBack, 0);
}

// Records as a start finds them. kGone is a process number that no running
// process has.
TEST_F(Journal, AStartReadsTheRecordsItFinds) {
    const std::string kGone = "2147483646";
    fs::create_directories(cache);
    const std::string file = dir.file("song.mp3");
    testutil::writeAll(file, "NEW CONTENT, TORN");
    struct stat st {};
    ::stat(file.c_str(), &st);
    auto record = [&](const std::string& name, const std::string& body) {
        testutil::writeAll(cache + name, "cantolux-rewrite 1\n" + body);
    };
    // Unfinished, same file: the copy goes back over it.
    testutil::writeAll(cache + "rewrite-" + kGone + "-a", "the original");
    record("journal-" + kGone + "-a", "kind inplace\npath " + file + "\ndevice " +
                                          std::to_string(st.st_dev) + "\ninode " +
                                          std::to_string(st.st_ino) + "\nsize 12\ncopy " + cache +
                                          "rewrite-" + kGone + "-a\n");
    // Finished: only the copy goes.
    testutil::writeAll(cache + "rewrite-" + kGone + "-b", "unused");
    record("journal-" + kGone + "-b",
           "kind inplace\npath /nowhere\ndevice 1\ninode 1\nsize 6\ncopy " + cache + "rewrite-" +
               kGone + "-b\ndone\n");
    // Another file now stands at the path: nothing is touched, the copy stays.
    const std::string other = dir.file("other.mp3");
    testutil::writeAll(other, "someone else's");
    testutil::writeAll(cache + "rewrite-" + kGone + "-c", "kept");
    record("journal-" + kGone + "-c", "kind inplace\npath " + other +
                                          "\ndevice 1\ninode 1\nsize 4\ncopy " + cache +
                                          "rewrite-" + kGone + "-c\n");
    // A save beside that never reached its rename: its temporary file goes.
    const std::string temporary = dir.file("ChangeTagSizeabc");
    testutil::writeAll(temporary, "half");
    record("journal-" + kGone + "-d", "kind beside\npath " + file + "\ntemp " + temporary + "\n");
    // A copy with no record (cut short while copying), a record cut short,
    // and one of this very process, which is still running.
    testutil::writeAll(cache + "rewrite-" + kGone + "-e", "orphan");
    testutil::writeAll(cache + "journal-" + kGone + "-f", "cantolux-rew");
    const std::string mine = "journal-" + std::to_string(::getpid()) + "-g";
    record(mine, "kind inplace\npath " + file + "\ndevice 1\ninode 1\nsize 1\ncopy x\n");

    const auto done = id3::recoverRewrites();
    EXPECT_EQ(testutil::readAll(file), "the original");
    EXPECT_EQ(testutil::readAll(other), "someone else's");
    EXPECT_FALSE(fs::exists(temporary));
    std::vector<std::string> left = filesIn(cache);
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected{"journal-" + kGone + "-c", mine, "rewrite-" + kGone + "-c"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    int putBack = 0, kept = 0;
    for (const auto& r : done) {
        putBack += r.kind == id3::Recovery::PutBack && r.path == file;
        kept += r.kind == id3::Recovery::Kept && r.path == other;
    }
    EXPECT_EQ(putBack, 1);
    EXPECT_EQ(kept, 1);
}
