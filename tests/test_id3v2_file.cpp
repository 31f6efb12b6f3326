// The tag component on real files: where the bytes go, that the audio never
// changes, and that a failed save leaves the file as it was.
#include "id3/id3v2.h"
#include "platform/fileio.h"
#include "testutil.h"

#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace id3;

namespace {

std::string sheetOfSize(size_t n) {
    std::string s;
    int line = 0;
    while (s.size() < n) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02d:%02d = line %d\r\n", line / 60 % 60, line % 60, line);
        s += buf;
        ++line;
    }
    s.resize(n);
    return s;
}

// Works through an object of its own, so a later check reads the disk and not this object's
// memory. Activating loads the frames already there, and they survive the save. A failed save
// leaves as an exception, which the tests of refused saves rely on.
void saveLyrics(const std::string& path, const std::string& sheet) {
    TJvID3v2 t("ID32");
    t.setFileName(path);
    t.setActive(true);
    t.DropEmptyFrames();
    t.FindOrAddFrame<TJvID3ContentFrame>(fiUnsyncedLyrics).Text = sheet;
    // Asked for whatever version the file came with; the header and frame bytes checked below are
    // those of 2.3.
    t.setVersion(ive2_3);
    t.SaveTag();
    t.setActive(false);
}

std::string lyricsOf(const std::string& path) {
    TJvID3v2 t("ID32");
    t.setFileName(path);
    t.setActive(true);
    auto* f = dynamic_cast<TJvID3ContentFrame*>(t.FindFrame(fiUnsyncedLyrics));
    // Tells a missing frame from one with empty text. A null from FindFrame stays null through the
    // dynamic_cast.
    return f ? f->Text : std::string("<none>");
}

// The four bytes from offset 6 hold the tag size, seven bits in each, without the ten header
// bytes. An area of 4096 is stored as 00 00 1F 76: 31 * 128 + 118 = 4086, and 4086 + 10 is where
// the audio starts. A footer is not counted, and a size past the end makes substr throw.
std::string audioOf(const std::string& bytes) {
    uint64_t area = 0;
    if (bytes.compare(0, 3, "ID3") == 0)
        area = kTagHeaderSize +
               readSynchsafe(reinterpret_cast<const unsigned char*>(bytes.data()) + 6);
    return bytes.substr(area);
}

// Counts the temporary files of a rewrite. With position 0, rfind matches at the start of the name
// alone.
int leftovers(const std::string& dir) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).rfind("ChangeTagSize", 0) == 0) ++n;
    closedir(d);
    return n;
}

} // namespace

TEST(Id3v2File, FirstSaveIntoAFileWithoutTag) {
    testutil::TempDir dir;
    std::string path = testutil::copyFixture(dir, "cbr.mp3");
    const std::string before = testutil::readAll(path);
    saveLyrics(path, "00:01 = Hello\r\n00:03 = blank");
    std::string after = testutil::readAll(path);
    EXPECT_EQ(after.substr(0, 4), std::string("ID3\3"));
    EXPECT_EQ(tagAreaOf(path), 4096u);     // multiple of 2048
    EXPECT_EQ(after.substr(4096), before); // the audio, byte for byte
    EXPECT_EQ(lyricsOf(path), "00:01 = Hello\r\n00:03 = blank");
    TJvID3v2 t;
    t.setFileName(path);
    t.setActive(true);
    EXPECT_EQ(t.FrameCount(), 1u); // only the lyrics frame
    EXPECT_EQ(leftovers(dir.path()), 0);
}

TEST(Id3v2File, ShorterSheetIsWrittenInPlace) {
    testutil::TempDir dir;
    std::string path = testutil::copyFixture(dir, "cbr.mp3");
    saveLyrics(path, sheetOfSize(3000));
    struct stat first {};
    stat(path.c_str(), &first);
    const std::string audio = audioOf(testutil::readAll(path));
    saveLyrics(path, "00:02 = short");
    struct stat second {};
    stat(path.c_str(), &second);
    // Replacing the file through a temporary one and a rename would give the path another inode.
    EXPECT_EQ(first.st_ino, second.st_ino);   // not rewritten
    EXPECT_EQ(first.st_size, second.st_size); // same length
    EXPECT_EQ(audioOf(testutil::readAll(path)), audio);
    EXPECT_EQ(lyricsOf(path), "00:02 = short");
}

TEST(Id3v2File, GrowingSheetMovesTheAudioOnceByThePaddingRule) {
    testutil::TempDir dir;
    std::string path = testutil::copyFixture(dir, "cbr.mp3");
    const std::string original = testutil::readAll(path);
    // Set before both saves, because both rewrite the file: the first makes room for a tag, the
    // second outgrows that room.
    chmod(path.c_str(), 0640);
    saveLyrics(path, sheetOfSize(1000));
    ASSERT_EQ(tagAreaOf(path), 4096u);
    saveLyrics(path, sheetOfSize(4980)); // needs more than 4096
    // The sum is tag header, frame header, encoding and language, the end of an empty description,
    // and the text: 5005 bytes, 909 more than the old area.
    EXPECT_EQ(tagAreaOf(path), newTagArea(4096, 10 + 10 + 4 + 1 + 4980));
    EXPECT_EQ(audioOf(testutil::readAll(path)), original);
    EXPECT_EQ(lyricsOf(path), sheetOfSize(4980));
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // permissions kept
    EXPECT_EQ(leftovers(dir.path()), 0);
}

TEST(Id3v2File, RemoveTagKeepsAudioAndId3v1) {
    testutil::TempDir dir;
    std::string path = dir.file("t.mp3");
    // "TAG" and 125 more bytes form the 128 byte ID3v1 block that ends a file. It counts as audio
    // here, since work on the front tag must not touch it.
    std::string audio =
        testutil::readAll(testutil::fixture("mono.mp3")) + "TAG" + std::string(125, 'v');
    testutil::writeAll(path, audio);
    TJvID3v2 t;
    t.setFileName(path);
    t.RemoveTag(); // no tag: unchanged
    EXPECT_EQ(testutil::readAll(path), audio);
    saveLyrics(path, "00:01 = x");
    // The tag was written by another object, so t has to load it first.
    t.setActive(true);
    t.RemoveTag();
    EXPECT_TRUE(t.Active()); // back in the state it found
    EXPECT_EQ(t.FrameCount(), 0u);
    EXPECT_EQ(testutil::readAll(path), audio);
}

// The tag takes 32 bytes: header 10, one frame of 12, footer 10. Its size field says 12, counting
// neither header nor footer, so going by that field alone would leave the footer in front of the
// audio.
TEST(Id3v2File, Version24FooterGoesWithTheTag) {
    testutil::TempDir dir;
    std::string path = dir.file("f.mp3");
    std::string audio = testutil::readAll(testutil::fixture("mono.mp3"));
    // The explicit length keeps the zero bytes, at which a plain literal would end: size 2, two
    // flag bytes, the encoding and "a".
    std::string frames = "TIT2" + std::string("\0\0\0\2\0\0\0a", 8);
    // Version 4, revision 0, flag 0x10 for a footer, then the size. One byte can carry it while
    // the frames stay below 128 bytes.
    std::string header = "ID3" + std::string("\4\0\x10\0\0\0", 6) + char(frames.size());
    std::string footer = "3DI" + header.substr(3);
    testutil::writeAll(path, header + frames + footer + audio);
    TJvID3v2 t;
    t.setFileName(path);
    t.RemoveTag();
    EXPECT_EQ(testutil::readAll(path), audio);
}

// The flag promises a footer, but the audio follows the frame at once. Believing the flag would
// take 32 bytes where the tag has 22. Removing and saving are both tried, as both have to find the
// start of the audio.
TEST(Id3v2File, AFooterFlagWithoutAFooterTakesNoAudio) {
    testutil::TempDir dir;
    std::string path = dir.file("f.mp3");
    std::string audio = testutil::readAll(testutil::fixture("mono.mp3"));
    std::string frames = "TIT2" + std::string("\0\0\0\2\0\0\0a", 8);
    std::string header = "ID3" + std::string("\4\0\x10\0\0\0", 6) + char(frames.size());
    testutil::writeAll(path, header + frames + audio);
    TJvID3v2 t;
    t.setFileName(path);
    t.RemoveTag();
    EXPECT_TRUE(testutil::readAll(path) == audio); // not ten bytes short
    testutil::writeAll(path, header + frames + audio);
    saveLyrics(path, "00:01 = x");
    EXPECT_TRUE(audioOf(testutil::readAll(path)) == audio);
}

TEST(Id3v2File, ReadOnlyFileIsRefusedAndUnchanged) {
    testutil::TempDir dir;
    std::string path = testutil::copyFixture(dir, "cbr.mp3");
    saveLyrics(path, "00:01 = x");
    const std::string before = testutil::readAll(path);
    // The folder stays writable, so a rename over the file would succeed; the refusal has to come
    // from the file's own mode. Three routes are tried: a sheet that fits the old area, one that
    // needs 9025 bytes, and removal.
    chmod(path.c_str(), 0444);
    EXPECT_THROW(saveLyrics(path, "00:01 = changed"), fileio::FileError);
    EXPECT_THROW(saveLyrics(path, sheetOfSize(9000)), fileio::FileError);
    TJvID3v2 t;
    t.setFileName(path);
    EXPECT_THROW(t.RemoveTag(), fileio::FileError);
    EXPECT_EQ(testutil::readAll(path), before);
}

TEST(Id3v2File, FailedRewriteLeavesTheOriginalByteForByte) {
    testutil::TempDir dir;
    std::string path = testutil::copyFixture(dir, "cbr.mp3");
    const std::string before = testutil::readAll(path);
    // The disk "fills up" half way through the new file.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = before.size() / 2;
    setrlimit(RLIMIT_FSIZE, &small);
    // An EXPECT, not an ASSERT: the limit and the handler belong to the whole process and must be
    // restored below even when this fails.
    EXPECT_THROW(saveLyrics(path, "00:01 = x"), fileio::FileError);
    TJvID3v2 t;
    t.setFileName(path);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(testutil::readAll(path), before);
    EXPECT_EQ(leftovers(dir.path()), 0);
}

// A save of a tag of 20,000 frames keeps each one byte for byte, in its
// order, and drops exactly the frames that repeat an earlier one: a second
// title, a user text or comment of a name already there. Frames that may
// repeat (an unknown one) stay.
TEST(Id3v2File, ATagOfManyFramesKeepsEveryFrameAndDropsOnlyItsDuplicates) {
    // The size is four plain bytes, highest first, as 2.3 has it: a body of 300 bytes gives 00 00
    // 01 2C. Two zero flag bytes follow.
    auto frame = [](const std::string& id, const std::string& body) {
        std::string f = id;
        for (int shift = 24; shift >= 0; shift -= 8)
            f += char((body.size() >> shift) & 0xFF);
        return f + std::string(2, '\0') + body;
    };
    auto txxx = [&](const std::string& name, const std::string& value) {
        return frame("TXXX", std::string(1, '\0') + name + '\0' + value);
    };
    // The flag says whether the frame must still be there after the save.
    std::vector<std::pair<std::string, bool>> frames = {
        {frame("TIT2", std::string("\0first", 6)), true},
        {frame("COMM", std::string("\0eng", 4) + "note" + '\0' + "one"), true},
        {frame("TZZZ", std::string("\0mine", 5)), true}};
    for (int i = 0; i < 20000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "key%05d", i);
        frames.push_back({txxx(name, "value " + std::to_string(i)), true});
        if (i == 7) frames.push_back({txxx("key00005", "again"), false});
        if (i == 9000) frames.push_back({frame("TIT2", std::string("\0second", 7)), false});
        // The first repeats language and description, so it goes although its text differs. The
        // second has its own description, and the third is an exact repeat of a frame that may
        // repeat.
        if (i == 12000) {
            frames.push_back(
                {frame("COMM", std::string("\0eng", 4) + "note" + '\0' + "two"), false});
            frames.push_back({frame("COMM", std::string("\0eng", 4) + "other" + '\0' + "3"), true});
            frames.push_back({frame("TZZZ", std::string("\0mine", 5)), true});
        }
    }
    // Repeats the last name of the loop, so the far end is checked too. Of 20,009 frames, 20,005
    // stay.
    frames.push_back({txxx("key19999", "last again"), false});
    std::string in, kept;
    for (const auto& [bytes, keep] : frames) {
        in += bytes;
        if (keep) kept += bytes;
    }
    auto header = [](size_t size) {
        std::string h("ID3\3\0\0", 6);
        h.resize(10);
        writeSynchsafe(reinterpret_cast<unsigned char*>(h.data()) + 6, uint32_t(size));
        return h;
    };
    testutil::TempDir dir;
    const std::string path = dir.file("many.mp3");
    const std::string audio = testutil::readAll(testutil::fixture("cbr.mp3"));
    testutil::writeAll(path, header(in.size()) + in + audio);

    // The four dropped frames free 94 bytes and the lyrics frame takes 24, so the content shrinks
    // by 70 although a frame is added.
    saveLyrics(path, "00:01 = x");
    const std::string after = testutil::readAll(path);
    const std::string uslt = frame("USLT", std::string("\0XXX\0", 5) + "00:01 = x");
    const uint64_t area = tagAreaOf(path);
    // Stops the test here if it fails, because the offsets below count on it.
    ASSERT_GE(area, 10 + kept.size() + uslt.size());
    EXPECT_TRUE(after.substr(0, 10) == header(area - 10));
    EXPECT_TRUE(after.compare(10, kept.size(), kept) == 0);
    EXPECT_TRUE(after.compare(10 + kept.size(), uslt.size(), uslt) == 0);
    // The first byte that is not zero lies at the area's end if the padding is all zeros and the
    // audio starts with its 0xFF sync byte.
    EXPECT_EQ(after.find_first_not_of('\0', 10 + kept.size() + uslt.size()), area);
    EXPECT_TRUE(after.substr(area) == audio);
}

TEST(Id3v2File, HeaderClaimingMoreThanTheFileIsAnErrorAndNothingIsWritten) {
    testutil::TempDir dir;
    std::string path = dir.file("lying.mp3");
    // Four bytes of 7F are the largest size the field can hold, 268,435,455, in a file of 510
    // bytes.
    std::string bytes = "ID3" + std::string("\3\0\0\x7F\x7F\x7F\x7F", 7) + std::string(500, 'a');
    testutil::writeAll(path, bytes);
    TJvID3v2 t("ID32");
    t.setFileName(path);
    EXPECT_THROW(t.setActive(true), EJvID3Error);
    EXPECT_FALSE(t.Active());
    EXPECT_THROW(t.RemoveTag(), EJvID3Error);
    EXPECT_EQ(testutil::readAll(path), bytes);
}

TEST(Id3v2File, MissingFileAndFolderAreFileErrors) {
    testutil::TempDir dir;
    TJvID3v2 t;
    t.setFileName(dir.file("missing.mp3"));
    EXPECT_THROW(t.setActive(true), fileio::FileError);
    t.setFileName(dir.path());
    EXPECT_THROW(t.setActive(true), fileio::FileError);
}

namespace {
// The user's cache folder for one test: where a file rewritten in place
// keeps its copy meanwhile.
class CacheFolder {
  public:
    // m_dir is built before this body runs and removed after the destructor's body, so the
    // variable is unset before its folder goes.
    CacheFolder() { setenv("XDG_CACHE_HOME", m_dir.path().c_str(), 1); }
    ~CacheFolder() { unsetenv("XDG_CACHE_HOME"); }
    // A folder that is not there counts as 0: no copy was made. Names starting with a dot are
    // skipped, "." and ".." among them.
    int copiesLeft() const {
        int n = 0;
        std::string folder = m_dir.path() + "/cantolux";
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d))
                n += e->d_name[0] != '.';
            closedir(d);
        }
        return n;
    }

  private:
    testutil::TempDir m_dir;
};
} // namespace

TEST(Id3v2File, SavingThroughASymbolicLinkTagsTheTargetAndKeepsTheLink) {
    testutil::TempDir dir;
    ::mkdir(dir.file("music").c_str(), 0755);
    const std::string target = testutil::copyFixture(dir, "cbr.mp3", "music/song.mp3");
    const std::string audio = testutil::readAll(target);
    const std::string link = dir.file("link.mp3");
    // The link's text is relative, so it is resolved from the link's own folder and not from the
    // working directory.
    ASSERT_EQ(::symlink("music/song.mp3", link.c_str()), 0);
    saveLyrics(link, "00:01 = through the link");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    // lstat looks at the link itself; a rename onto this path would have left a regular file here.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(lyricsOf(target), "00:01 = through the link");
    EXPECT_TRUE(audioOf(testutil::readAll(target)) == audio);
    TJvID3v2 t;
    t.setFileName(link);
    t.RemoveTag();
    EXPECT_TRUE(testutil::readAll(target) == audio);
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(leftovers(dir.file("music")), 0);
    EXPECT_EQ(leftovers(dir.path()), 0);
}

TEST(Id3v2File, HardLinksGoOnSharingTheRewrittenFile) {
    CacheFolder cache;
    testutil::TempDir dir;
    const std::string a = testutil::copyFixture(dir, "cbr.mp3", "a.mp3");
    const std::string b = dir.file("b.mp3");
    // Two names now share one inode. A rename would give the new content to one name and leave the
    // old content under the other.
    ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
    const std::string audio = testutil::readAll(a);
    struct stat before {};
    ::stat(a.c_str(), &before);
    // Grows the tag area from nothing, then far beyond its padding, then
    // removes it: each rewrite in place.
    saveLyrics(a, "00:01 = shared");
    EXPECT_EQ(lyricsOf(b), "00:01 = shared");
    saveLyrics(b, std::string(20000, 'x'));
    EXPECT_EQ(lyricsOf(a), std::string(20000, 'x'));
    struct stat after {};
    ::stat(a.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_TRUE(audioOf(testutil::readAll(b)) == audio);
    TJvID3v2 t;
    t.setFileName(b);
    t.RemoveTag();
    EXPECT_TRUE(testutil::readAll(a) == audio);
    EXPECT_EQ(leftovers(dir.path()), 0);
    EXPECT_EQ(cache.copiesLeft(), 0); // the copy went once the file was safe
}

TEST(Id3v2File, AnInterruptedRewriteInPlacePutsTheOriginalBack) {
    CacheFolder cache;
    testutil::TempDir dir;
    const std::string a = testutil::copyFixture(dir, "cbr.mp3", "a.mp3");
    ASSERT_EQ(::link(a.c_str(), dir.file("b.mp3").c_str()), 0);
    saveLyrics(a, "00:01 = before");
    const std::string before = testutil::readAll(a);
    {
        // Room for the copy in the cache, none for the grown file.
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // The copy is before.size() bytes long and fits with 100 to spare. The grown file swaps a
        // 4096 byte area for at least 50,025 bytes and does not fit. Putting the original back
        // happens under the same limit, and its length fits again.
        small.rlim_cur = before.size() + 100;
        setrlimit(RLIMIT_FSIZE, &small);
        EXPECT_THROW(saveLyrics(a, std::string(50000, 'y')), fileio::FileError);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_TRUE(testutil::readAll(a) == before);
    EXPECT_TRUE(testutil::readAll(dir.file("b.mp3")) == before);
    EXPECT_EQ(cache.copiesLeft(), 0);
}
