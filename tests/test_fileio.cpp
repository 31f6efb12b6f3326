// Copying a whole file under a new name (save a copy): byte for byte, never
// onto itself, never a half file under the chosen name.
#include "platform/fileio.h"
#include "testutil.h"

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Counts the direct entries of a folder without descending, so a link or a subfolder counts as
// one. The tests compare the count after copying, because a leftover temporary or partial file
// would raise it.
int entriesIn(const std::string& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}
} // namespace

TEST(CopyFile, ByteForByteAndOverAnExistingFile) {
    testutil::TempDir dir;
    const std::string source = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
    const std::string bytes = testutil::readAll(source);
    fileio::copyFile(source, dir.file("copy.mp3"));
    EXPECT_EQ(testutil::readAll(dir.file("copy.mp3")), bytes);
    // An existing destination is replaced and keeps its permissions.
    testutil::writeAll(dir.file("old.mp3"), "old content");
    ::chmod(dir.file("old.mp3").c_str(), 0640);
    fileio::copyFile(source, dir.file("old.mp3"));
    EXPECT_EQ(testutil::readAll(dir.file("old.mp3")), bytes);
    struct stat st {};
    ::stat(dir.file("old.mp3").c_str(), &st);
    // The mask drops the file type bits that st_mode also carries and leaves the permission bits
    // set by chmod above.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(testutil::readAll(source), bytes);
    EXPECT_EQ(entriesIn(dir.path()), 3); // nothing left beside them
}

TEST(CopyFile, OntoItselfUnderAnyNameIsRefusedAndTheFileStays) {
    testutil::TempDir dir;
    const std::string source = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
    const std::string bytes = testutil::readAll(source);
    ASSERT_EQ(::symlink(source.c_str(), dir.file("link.mp3").c_str()), 0);
    // A hard link shares the inode but has a path of its own, so resolving symbolic links would
    // not show that it is the source.
    ASSERT_EQ(::link(source.c_str(), dir.file("hard.mp3").c_str()), 0);
    for (const std::string& same :
         {source, dir.file("link.mp3"), dir.file("hard.mp3"), dir.path() + "/./song.mp3"}) {
        EXPECT_THROW(fileio::copyFile(source, same), fileio::FileError) << same;
        // The content is read again after each refusal, since opening the destination for
        // truncation before noticing the match would have emptied the source.
        EXPECT_EQ(testutil::readAll(source), bytes) << same;
    }
    EXPECT_EQ(entriesIn(dir.path()), 3);
}

TEST(CopyFile, ALinkedDestinationKeepsItsLink) {
    testutil::TempDir dir;
    const std::string source = testutil::copyFixture(dir, "mono.mp3", "song.mp3");
    ::mkdir(dir.file("real").c_str(), 0755);
    testutil::writeAll(dir.file("real/target.mp3"), "old");
    ASSERT_EQ(::symlink(dir.file("real/target.mp3").c_str(), dir.file("link.mp3").c_str()), 0);
    fileio::copyFile(source, dir.file("link.mp3"));
    struct stat st {};
    // lstat examines the link itself. With stat the link would be followed, and S_ISLNK could not
    // be true.
    ASSERT_EQ(::lstat(dir.file("link.mp3").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(testutil::readAll(dir.file("real/target.mp3")), testutil::readAll(source));
}

TEST(CopyFile, AFailedCopyLeavesTheDestinationAsItWas) {
    testutil::TempDir dir;
    const std::string source = testutil::copyFixture(dir, "cbr.mp3", "song.mp3");
    testutil::writeAll(dir.file("dest.mp3"), "what was there");
    // The disk fills up half way through the copy.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
    // limit fails with an error that copyFile can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Half the source size lets writing begin and then fail. The hard limit stays as it was, so
    // the soft limit can be raised again without privileges.
    small.rlim_cur = testutil::readAll(source).size() / 2;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(fileio::copyFile(source, dir.file("dest.mp3")), fileio::FileError);
    EXPECT_THROW(fileio::copyFile(source, dir.file("new.mp3")), fileio::FileError);
    // The limit and the handler belong to the whole process, so both are put back before anything
    // else is checked. The EXPECT checks above do not return early, so a failed one still reaches
    // this line.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(testutil::readAll(dir.file("dest.mp3")), "what was there");
    EXPECT_FALSE(fileio::exists(dir.file("new.mp3")));
    EXPECT_EQ(entriesIn(dir.path()), 2);
    // A source that is missing or a folder is an error too.
    EXPECT_THROW(fileio::copyFile(dir.file("missing.mp3"), dir.file("x.mp3")), fileio::FileError);
    // On Linux a folder can be opened for reading and fails when it is read, so a successful open
    // alone does not prove a usable source.
    EXPECT_THROW(fileio::copyFile(dir.path(), dir.file("x.mp3")), fileio::FileError);
    EXPECT_EQ(entriesIn(dir.path()), 2);
}
