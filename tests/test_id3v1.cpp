/*
 * Checks how the 128-byte trailer at the end of an MP3 file is read, from a byte string and from a
 * file, and how genre numbers become names. The helpers build a trailer from zero-padded fields,
 * which the tests hand to the reader directly or write behind filler bytes in a temporary folder.
 * For files, the name is set and activation loads the fields. Deactivation, or input without a
 * valid trailer, leaves the text empty and the genre at 255.
 */
#include "id3/id3v1.h"
#include "testutil.h"

#include <gtest/gtest.h>

namespace {

// Pads with zeros or cuts to exactly len bytes, so the fields that follow stay at their fixed
// offsets.
std::string field(const std::string& s, size_t len) {
    std::string f = s;
    f.resize(len, '\0');
    return f;
}

// title, artist, album, year, comment (30 bytes incl. 125/126), genre
std::string trailer(const std::string& title, const std::string& artist, const std::string& album,
                    const std::string& year, const std::string& comment, uint8_t genre) {
    // The sum is 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes, with the comment starting at offset
    // 97.
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
           field(comment, 30) + std::string(1, char(genre));
}

} // namespace

TEST(Id3v1, FieldRules) {
    id3::TJvID3v1 tag;
    std::string full30(30, 'T');
    // "Nice", 25 zeros and the 7 fill 30 bytes, which puts a zero at 125 and the track at 126. The
    // album needs its explicit length, or the string would end at its leading zero.
    tag.readTrailer(trailer(full30, "Artist   ", std::string("\0ignored", 8), "2006",
                            "Nice" + std::string(25, '\0') + "\x07", 17));
    EXPECT_EQ(tag.SongName(), full30);    // 30 bytes without a zero: all of them
    EXPECT_EQ(tag.Artist(), "Artist   "); // trailing spaces kept
    EXPECT_EQ(tag.Album(), "");           // first byte zero: empty
    EXPECT_EQ(tag.Year(), "2006");
    EXPECT_EQ(tag.Comment(), "Nice"); // ID3v1.1: no track number in it
    EXPECT_EQ(tag.AlbumTrack(), 7);
    EXPECT_EQ(tag.GenreAsString(), "Rock");

    // Byte 125 is now 'c' instead of zero, so the last two bytes belong to the comment and there
    // is no track.
    tag.readTrailer(trailer("t", "a", "b", "y", std::string(30, 'c'), 255));
    EXPECT_EQ(tag.Comment(), std::string(30, 'c'));
    EXPECT_EQ(tag.AlbumTrack(), 0);
    EXPECT_EQ(tag.GenreAsString(), "");

    std::string lower = trailer("t", "a", "b", "y", "c", 1);
    lower[0] = 't';
    // The identifier is case-sensitive. The same object still holds "t" from the read before, so
    // this also shows that a rejected trailer clears the old fields.
    tag.readTrailer(lower);
    EXPECT_EQ(tag.SongName(), "");
    EXPECT_EQ(tag.Genre(), 255);
}

TEST(Id3v1, Genres) {
    EXPECT_EQ(id3::genreName(0), "Blues");
    EXPECT_EQ(id3::genreName(17), "Rock");
    EXPECT_EQ(id3::genreName(40), "AlternRock");
    EXPECT_EQ(id3::genreName(79), "Hard Rock");
    EXPECT_EQ(id3::genreName(80), "Folk");
    EXPECT_EQ(id3::genreName(123), "A capella");
    EXPECT_EQ(id3::genreName(147), "SynthPop");
    EXPECT_EQ(id3::genreName(148), "");
    EXPECT_EQ(id3::genreName(255), "");
}

TEST(Id3v1, FilesAndActivation) {
    testutil::TempDir dir;
    std::string withTag = dir.file("t.mp3");
    testutil::writeAll(withTag, std::string(1000, '\x55') +
                                    trailer("Caf\xE9", "Me", "Al", "1999", "c", 147));
    id3::TJvID3v1 tag;
    tag.setFileName(withTag);
    tag.setActive(true);
    EXPECT_EQ(tag.SongName(), "Caf\xC3\xA9"); // 8-bit text read as Windows-1252
    EXPECT_EQ(tag.GenreAsString(), "SynthPop");
    tag.setActive(false);
    EXPECT_EQ(tag.SongName(), "");
    EXPECT_EQ(tag.Genre(), 255);

    // Short files, missing files and files without a trailer: empty fields.
    testutil::writeAll(dir.file("short.mp3"), "TAG");
    for (std::string path : {dir.file("short.mp3"), dir.file("missing.mp3"), dir.path()}) {
        id3::TJvID3v1 t;
        t.setFileName(path);
        t.setActive(true);
        EXPECT_EQ(t.SongName(), "") << path;
        EXPECT_EQ(t.Genre(), 255) << path;
    }

    // Setting the name of an active reader reads the new file.
    id3::TJvID3v1 t;
    t.setFileName(dir.file("short.mp3"));
    t.setActive(true);
    // The reader is already active with empty fields, so the new name alone has to trigger the
    // read.
    t.setFileName(withTag);
    EXPECT_EQ(t.Artist(), "Me");
}
