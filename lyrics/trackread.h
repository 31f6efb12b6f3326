// What the player reads from a track when it loads it, in one go: the ID3v2
// tag is parsed once for the lyrics and the fields, the ID3v1 trailer and
// the first MPEG frames are read beside it. The reads stay bounded as each
// reader bounds them (a hostile tag is refused, not followed).
#pragma once

#include "id3/id3v1.h"
#include "id3/trackfields.h"
#include "lyrics/tracklyrics.h"
#include "mpeg/fileinfo.h"

#include <string>

namespace lyrics {

struct TrackRead {
    TrackLyrics lyrics;
    id3::TrackFields fields; // the ID3v1 trailer's, else the ID3v2 tag's
    TMPEGAudioInfo info{};   // zero where the file holds no MPEG audio
};

// A file that cannot be read gives an empty read; a damaged ID3v2 tag raises
// as readLyrics raises. Both components are left inactive.
TrackRead readTrack(id3::TJvID3v2& tag, id3::TJvID3v1& v1, const std::string& path);

// Saves `sheet` into the track as writeLyrics does and returns the track as
// readTrack would now read it, from the tag just written: the file's tag is
// read once, by the save, and the lines' times come from the sheet's
// numbers. Raises as writeLyrics raises.
TrackRead writeTrack(id3::TJvID3v2& tag, id3::TJvID3v1& v1, const std::string& path,
                     const TimedSheet& sheet, bool asLrc);

} // namespace lyrics
