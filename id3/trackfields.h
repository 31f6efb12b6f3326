// The six fields the tag window shows for a track: from its ID3v1 trailer,
// or, when the file has none, from its ID3v2 tag.
#pragma once

#include "id3/id3v1.h"
#include "id3/id3v2.h"

#include <string>

namespace id3 {

struct TrackFields {
    std::string artist, title, album, year, genre, comment;
    bool operator==(const TrackFields&) const = default;
};

// Reads the ID3v1 trailer of `path` through `v1` and, without one, the ID3v2
// tag through `v2`; both components are left inactive. A file that cannot be
// read gives empty fields.
TrackFields trackFields(TJvID3v1& v1, TJvID3v2& v2, const std::string& path);

// The fields of an ID3v2 tag already read.
TrackFields fieldsOfTag(const TJvID3v2& tag);
// The same as trackFields, with the ID3v2 tag already read (null: none).
TrackFields trackFieldsWith(TJvID3v1& v1, const TJvID3v2* v2, const std::string& path);

// A content type as a genre name: "(17)" and "17" name ID3v1 genre 17,
// "(17)Rock" is "Rock", any other text stands as it is.
std::string genreText(const std::string& contentType);

} // namespace id3
