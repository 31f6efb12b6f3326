// Reader of the 128-byte ID3v1 trailer at the end of an MP3 file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace id3 {

// Name of an ID3v1 genre number (0..147), empty for any other number.
std::string genreName(int genre);
constexpr int kGenreCount = 148;

class TJvID3v1 {
  public:
    static constexpr uint8_t kNoGenre = 255;

    // Changing the name of an active reader reads the new file.
    void setFileName(const std::string& name);
    const std::string& FileName() const { return m_fileName; }

    // true reads the tag of FileName; false clears the values. A file that
    // cannot be read, or has no tag, leaves the values cleared; nothing raises.
    void setActive(bool active);
    bool Active() const { return m_active; }

    // Decodes a trailer held in memory (the last 128 bytes of a file).
    void readTrailer(std::string_view last128);

    const std::string& SongName() const { return m_songName; }
    const std::string& Artist() const { return m_artist; }
    const std::string& Album() const { return m_album; }
    const std::string& Year() const { return m_year; }
    const std::string& Comment() const { return m_comment; }
    uint8_t Genre() const { return m_genre; }
    uint8_t AlbumTrack() const { return m_albumTrack; }
    std::string GenreAsString() const { return genreName(m_genre); }
    // Whether the file ends with an ID3v1 trailer.
    bool HasTag() const { return m_hasTag; }

  private:
    void clear();

    std::string m_fileName;
    bool m_active = false;
    std::string m_songName, m_artist, m_album, m_year, m_comment;
    uint8_t m_genre = kNoGenre;
    uint8_t m_albumTrack = 0;
    bool m_hasTag = false;
};

} // namespace id3
