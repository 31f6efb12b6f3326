/*
 * Reads the fixed 128-byte ID3v1 block at the end of a file into texts and numbers.
 * setActive(true) opens the file, fetches its last 128 bytes and hands them to readTrailer, which
 * can also be called directly on bytes held in memory. Both clear the old values before decoding,
 * so a failed read shows empty texts, kNoGenre and track 0 instead of an earlier file's data.
 */
#include "id3/id3v1.h"

#include "platform/fileio.h"
#include "platform/textcodec.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace id3 {
namespace {

constexpr size_t kTrailerSize = 128;
// Offsets inside the trailer.
constexpr size_t kTitleAt = 3, kArtistAt = 33, kAlbumAt = 63, kYearAt = 93, kCommentAt = 97;
constexpr size_t kTextLen = 30, kYearLen = 4;
// The marker and the track byte lie inside the comment's range, 97 to 126: a tag with a track
// number gives up the comment's last two bytes for them.
constexpr size_t kTrackMarkerAt = 125, kTrackAt = 126, kGenreAt = 127;

// The ID3v1 list (0-79) and its widely used extension (80-147).
constexpr const char* kGenres[kGenreCount] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    // 80..147
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella",
    "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie",
    "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Trash Metal", "Anime", "JPop", "SynthPop"};

// A field ends at its first zero byte; trailing spaces stay.
std::string field(std::string_view t, size_t at, size_t len) {
    std::string_view f = t.substr(at, len);
    // A text that fills its whole field has no terminator, so all 30 bytes are then kept.
    size_t zero = f.find('\0');
    if (zero != std::string_view::npos) f = f.substr(0, zero);
    return text::decode8bit(f);
}

} // namespace

std::string genreName(int genre) {
    // kNoGenre (255) falls outside the table as well, so a reader without a tag gives an empty
    // name.
    if (genre < 0 || genre >= kGenreCount) return {};
    return kGenres[genre];
}

void TJvID3v1::clear() {
    m_songName.clear();
    m_artist.clear();
    m_album.clear();
    m_year.clear();
    m_comment.clear();
    m_genre = kNoGenre;
    m_albumTrack = 0;
    m_hasTag = false;
}

void TJvID3v1::setFileName(const std::string& name) {
    if (name == m_fileName) return;
    // setActive ignores a call that changes nothing, so the reader is switched off and on again to
    // force a read of the new file.
    bool wasActive = m_active;
    setActive(false);
    m_fileName = name;
    if (wasActive) setActive(true);
}

void TJvID3v1::readTrailer(std::string_view t) {
    clear();
    // The exact size is required because the offsets below index up to byte 127 without further
    // checks.
    if (t.size() != kTrailerSize || t.substr(0, 3) != "TAG") return;
    m_hasTag = true;
    m_songName = field(t, kTitleAt, kTextLen);
    m_artist = field(t, kArtistAt, kTextLen);
    m_album = field(t, kAlbumAt, kTextLen);
    m_year = field(t, kYearAt, kYearLen);
    m_comment = field(t, kCommentAt, kTextLen);
    m_genre = static_cast<uint8_t>(t[kGenreAt]);
    // A nonzero byte 125 belongs to a comment longer than 28 characters, so byte 126 is then text
    // and the track stays 0.
    m_albumTrack = t[kTrackMarkerAt] == 0 ? static_cast<uint8_t>(t[kTrackAt]) : 0;
}

void TJvID3v1::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    clear();
    if (!active) return;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the S_ISREG test below
    // then refuses anything but a regular file.
    int fd = ::open(m_fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st {};
    char buf[kTrailerSize];
    size_t got = 0;
    // The size test also keeps the subtraction below from wrapping on files shorter than the
    // trailer.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= off_t(kTrailerSize))
        got =
            fileio::readAt(fd, static_cast<uint64_t>(st.st_size) - kTrailerSize, buf, kTrailerSize);
    ::close(fd);
    if (got == kTrailerSize) readTrailer(std::string_view(buf, kTrailerSize));
}

} // namespace id3
