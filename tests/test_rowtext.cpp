/*
 * Checks the text side of playlists: splitting a row into its fields, formatting times and row
 * numbers, and reading and writing the list files. A row holds number, title, time and path
 * separated by semicolons, while a startup line holds only path and time.
 */
#include "playlist/playlistfile.h"
#include "playlist/rowtext.h"
#include "testutil.h"

#include <gtest/gtest.h>

using namespace playlist;

TEST(RowText, ExtrairCampo) {
    struct {
        int n;
        const char* row;
        const char* expected;
    } cases[] = {
        {1, "a;;b", "a"},
        {2, "a;;b", ""},
        {3, "a;;b", "b"},
        {4, "a;;b", ""},
        {2, "a;b;", "b"},
        {3, "a;b;", ""}, // trailing separator adds no field
        {2, "a;va\rlue;c", "va"},
        {3, "a;va\rlue;c", "lue"}, // CR inside splits the value
        {3, "3;Mar;04:12;/m/Mar.mp3", "04:12"},
        {4, "3;Mar;04:12;/m/Mar.mp3", "/m/Mar.mp3"},
        {1, "", ""},
        {0, "a", ""},
    };
    // Fields count from 1; field 0 and fields past the end give an empty text, not an error.
    for (const auto& c : cases)
        EXPECT_EQ(extrair_campo(c.n, ";", c.row), c.expected) << c.row << " #" << c.n;
}

TEST(RowText, FormatarTempoAndPadding) {
    EXPECT_EQ(formatar_tempo(0), "00:00");
    // Milliseconds are cut to whole seconds: 65432 gives 65 s, shown as 01:05.
    EXPECT_EQ(formatar_tempo(65432), "01:05");
    EXPECT_EQ(formatar_tempo(3600000), "00:00");
    // Whole hours are dropped: 3725000 ms is 1 h 2 min 5 s and shows as 02:05.
    EXPECT_EQ(formatar_tempo(3725000), "02:05");
    EXPECT_EQ(formatar_tempo(3605000), "00:05");
    EXPECT_EQ(formatar_tempo(-500), "00:00");
    EXPECT_EQ(completar_zeros("7", 3), "007");
    EXPECT_EQ(completar_zeros("1234", 3), "1234");
    EXPECT_EQ(digitCount(9), 1);
    EXPECT_EQ(digitCount(12), 2);
    EXPECT_EQ(digitCount(100), 3);
    EXPECT_EQ(playlistRow(1, 2, "Mar", "04:12"), "01;Mar;04:12");
}

TEST(PlaylistFile, LinesRoundTripAndBlankLinesAreEntries) {
    testutil::TempDir dir;
    std::string path = dir.file("l.lmp");
    std::vector<std::string> rows = {"1;A;00:04;/m/A.mp3", "2;B;01:00;/m/B.mp3"};
    writePlaylistFile(path, rows);
    EXPECT_EQ(testutil::readAll(path), "1;A;00:04;/m/A.mp3\r\n2;B;01:00;/m/B.mp3\r\n");
    EXPECT_EQ(readLines(path), rows);
    // Bare line feeds and a last line without an end must be read too, and the blank line keeps
    // its place, so the third row stays at index 2.
    testutil::writeAll(path, "1;A;00:04;/a.mp3\n\n3;C;00:09;/c.mp3");
    auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(playlistEntry(lines[1]).path, "");
    EXPECT_EQ(playlistEntry(lines[2]).time, "00:09");
    EXPECT_THROW(readLines(dir.file("missing.lmp")), std::exception);
}

TEST(PlaylistFile, StartupListLinesResolveAgainstTheProgramFolder) {
    auto e = startupEntry("/prog/", "musicas/a.mp3;03:10;extra");
    // The folder is put in front as given, with its own closing slash.
    EXPECT_EQ(e.path, "/prog/musicas/a.mp3");
    EXPECT_EQ(e.time, "03:10");
    EXPECT_EQ(startupEntry("/prog/", "").path, "/prog/"); // a folder: dropped by the caller
}

TEST(PlaylistFile, DuracaoArquivoOfMissingFileIsZero) {
    EXPECT_EQ(duracao_arquivo("/nonexistent/x.mp3"), "00:00");
}
