// The play queue, the drop rule and the recent-files list without windows.
#include "playlist/playlistbuilder.h"
#include "playlist/playlistfile.h"
#include "playlist/playqueue.h"
#include "playlist/recentfiles.h"
#include "testutil.h"

#include <gtest/gtest.h>

using Names = std::vector<std::string>;

TEST(PlayQueue, BackAndNextStayInsideTheQueue) {
    playlist::PlayQueue q;
    EXPECT_FALSE(q.canGoBack());
    EXPECT_FALSE(q.canGoNext());
    q.replace({"a.mp3", "b.mp3", "c.mp3"});
    EXPECT_FALSE(q.canGoBack());
    EXPECT_TRUE(q.canGoNext());
    EXPECT_EQ(q.goNext(), 1);
    EXPECT_EQ(q.goNext(), 2);
    EXPECT_FALSE(q.canGoNext());
    EXPECT_EQ(q.goNext(), 2); // the rule does not hold: nothing moves
    EXPECT_EQ(q.goBack(), 1);
    // A failed load of a new, shorter queue leaves the old index behind.
    q.setFaixaAtual(7);
    q.replace({"x.mp3", "y.mp3"});
    EXPECT_FALSE(q.canGoNext());
    ASSERT_TRUE(q.canGoBack());
    EXPECT_EQ(q.goBack(), 1); // the last entry, not entry 6
    q.setFaixaAtual(5);
    q.clear();
    EXPECT_FALSE(q.canGoBack());
    EXPECT_FALSE(q.canGoNext());
}

TEST(PlayQueue, RowsAndNumberWidth) {
    testutil::TempDir dir;
    const std::string song = testutil::copyFixture(dir, "cbr.mp3", "my.song.mp3");
    playlist::PlayQueue q;
    Names paths(10, dir.file("missing.mp3"));
    paths[0] = song;
    q.replace(paths);
    EXPECT_EQ(q.largura_numero(), 2);
    EXPECT_EQ(q.rowWithDuration(0), "01;my.song;00:12");
    EXPECT_EQ(q.rowWithDuration(9), "10;missing;00:00"); // unreadable: no time
    EXPECT_EQ(q.row(3, "09:09"), "04;missing;09:09");
    q.replace({song});
    EXPECT_EQ(q.row(0, "00:01"), "1;my.song;00:01");
}

TEST(PlayQueue, DropKeepsExactlyTheMp3Names) {
    struct Case {
        Names dropped, kept;
    } cases[] = {
        {{"/m/a.mp3", "/m/b.MP3", "/m/c.txt"}, {"/m/a.mp3"}},
        {{"/m/SONG.MP3"}, {}},
        {{"/m/x.mp3", "/m/y.Mp3", "/m/z.mp3"}, {"/m/x.mp3", "/m/z.mp3"}},
        {{"/m.mp3/noext", "/m/.mp3", "/m/a.mp3.bak"}, {"/m/.mp3"}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playlist::droppedMp3s(c.dropped), c.kept);
}

namespace {
// A storage that keeps what it was given, as the settings file would.
struct MemoryStorage : playlist::RecentStorage {
    Names saved;
    int saves = 0;
    Names load() override { return saved; }
    void save(const Names& entries) override {
        saved = entries;
        ++saves;
    }
};
} // namespace

TEST(RecentFiles, MostRecentFirstAtMost25CaseInsensitive) {
    playlist::RecentFiles r;
    for (int i = 1; i <= 26; ++i)
        r.add("/music/" + std::to_string(i) + ".mp3");
    ASSERT_EQ(r.size(), 25u);
    EXPECT_EQ(r.entries().front(), "/music/26.mp3");
    EXPECT_EQ(r.entries().back(), "/music/2.mp3"); // the oldest fell out
    r.add("/MUSIC/10.MP3");                        // already listed: to the top, once
    EXPECT_EQ(r.size(), 25u);
    EXPECT_EQ(r.entries().front(), "/MUSIC/10.MP3");
    EXPECT_EQ(r.indexOf("/music/10.mp3"), 0);
    r.add("   ");
    r.add("");
    EXPECT_EQ(r.size(), 25u);
    r.remove(0);
    EXPECT_EQ(r.indexOf("/music/10.mp3"), -1);
    r.clear();
    EXPECT_EQ(r.size(), 0u);
}

TEST(RecentFiles, LoadStopsAtTheFirstEmptyValueAndSaveWritesEveryEntry) {
    MemoryStorage storage;
    storage.saved = {"/a.mp3", "/b.mp3", "", "/after-gap.mp3"};
    playlist::RecentFiles r;
    r.load(storage);
    EXPECT_EQ(r.entries(), (Names{"/a.mp3", "/b.mp3"}));
    storage.saved.assign(40, "/x.mp3");
    r.load(storage);
    EXPECT_EQ(r.size(), 25u);
    r.clear();
    r.add("/one, with comma.mp3");
    r.save(storage);
    EXPECT_EQ(storage.saved, (Names{"/one, with comma.mp3"}));
}

TEST(RecentFiles, Captions) {
    EXPECT_EQ(playlist::RecentFiles::caption(0, "/music/first.mp3"), "&1 first.mp3");
    EXPECT_EQ(playlist::RecentFiles::caption(8, "/m/n.mp3"), "&9 n.mp3");
    EXPECT_EQ(playlist::RecentFiles::caption(9, "/m/n.mp3"), "&A n.mp3");
    EXPECT_EQ(playlist::RecentFiles::caption(24, "/m/n.mp3"), "&P n.mp3");
    EXPECT_EQ(playlist::RecentFiles::caption(1, "/m/Rock & Roll.mp3"), "&2 Rock && Roll.mp3");
}

TEST(PlaylistBuilder, AddRemoveDragAndChanges) {
    testutil::TempDir dir;
    Names paths;
    for (const char* n : {"A", "B", "C"})
        paths.push_back(testutil::copyFixture(dir, "mono.mp3", std::string(n) + ".mp3"));
    playlist::PlaylistBuilder b;
    EXPECT_FALSE(b.lista_alterada());
    EXPECT_EQ(b.addFiles(paths), 3u);
    EXPECT_EQ(b.rows(),
              (Names{"1;A;00:04;" + paths[0], "2;B;00:04;" + paths[1], "3;C;00:04;" + paths[2]}));
    EXPECT_EQ(b.addFiles({paths[1]}), 0u); // already listed
    EXPECT_TRUE(b.lista_alterada());
    b.markSaved(b.rows());
    EXPECT_FALSE(b.lista_alterada());
    // A dragged over B and C, numbers travelling with their rows, dropped on C.
    size_t at = b.dragOver(0, 1);
    EXPECT_EQ(b.rows()[0], "2;B;00:04;" + paths[1]);
    at = b.dragOver(at, 2);
    b.drop(at, 2);
    EXPECT_EQ(b.rows(),
              (Names{"1;B;00:04;" + paths[1], "2;C;00:04;" + paths[2], "3;A;00:04;" + paths[0]}));
    // Dropped below the last row: to the end.
    b.drop(0, b.size());
    EXPECT_EQ(b.rows(),
              (Names{"1;C;00:04;" + paths[2], "2;A;00:04;" + paths[0], "3;B;00:04;" + paths[1]}));
    b.remove(1);
    EXPECT_EQ(b.rows(), (Names{"1;C;00:04;" + paths[2], "2;B;00:04;" + paths[1]}));
    // Stray lines of a loaded file stay as they are until a renumbering.
    b.setRows({"x", "9;only two"});
    EXPECT_EQ(b.rows(), (Names{"x", "9;only two"}));
    b.remove(0);
    EXPECT_EQ(b.rows(), (Names{"1;only two;;"}));
}

// Names with ";" are common ("Artist; Other - Song.mp3"): such rows read
// back whole, while every row written before (and rows whose name is not
// the file's) read field by field as they always did.
TEST(PlaylistRows, NamesWithSemicolonsRoundTrip) {
    struct Case {
        std::string line;
        playlist::BuilderRow row;
    } cases[] = {
        {"1;Song;03:00;/m/Song.mp3", {"1", "Song", "03:00", "/m/Song.mp3"}},
        {"2;A; B - Song;00:08;/m/A; B - Song.mp3",
         {"2", "A; B - Song", "00:08", "/m/A; B - Song.mp3"}},
        {"3;x;y;z;00:01;/a;b/x;y;z.mp3", {"3", "x;y;z", "00:01", "/a;b/x;y;z.mp3"}},
        {"4;00:08;00:09;/m/00:08.mp3", {"4", "00:08", "00:09", "/m/00:08.mp3"}},
        {"5;My title;04:00;/m/file.mp3", {"5", "My title", "04:00", "/m/file.mp3"}},
        {"6;Name;00:01;/m/other.mp3;extra", {"6", "Name", "00:01", "/m/other.mp3"}},
        {"7;only", {"7", "only", "", ""}},
    };
    for (const auto& c : cases) {
        const playlist::BuilderRow r = playlist::builderRow(c.line);
        EXPECT_EQ(r.number, c.row.number) << c.line;
        EXPECT_EQ(r.name, c.row.name) << c.line;
        EXPECT_EQ(r.time, c.row.time) << c.line;
        EXPECT_EQ(r.path, c.row.path) << c.line;
    }
    // Through the builder: added, renumbered after a removal, and a name
    // with a line break refused.
    testutil::TempDir dir;
    const std::string a = testutil::copyFixture(dir, "mono.mp3", "Artist; Other - Song.mp3");
    const std::string b = testutil::copyFixture(dir, "mono.mp3", "plain.mp3");
    const std::string broken = testutil::copyFixture(dir, "mono.mp3", "two\nlines.mp3");
    playlist::PlaylistBuilder builder;
    EXPECT_EQ(builder.addFiles({b, a, broken}), 2u);
    EXPECT_EQ(builder.refused(), std::vector<std::string>{broken});
    builder.remove(0);
    ASSERT_EQ(builder.rows().size(), 1u);
    EXPECT_EQ(playlist::playlistEntry(builder.rows()[0]).path, a);
    EXPECT_EQ(playlist::builderRow(builder.rows()[0]).number, "1");
}
