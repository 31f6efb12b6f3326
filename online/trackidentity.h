// What a track is, as the lyrics server is asked about it: its title,
// artist and album from the ID3v2 frames, else the ID3v1 trailer, else the
// file name ("Artist - Title"), and its length; with the lyrics it holds.
#pragma once

#include "lyrics/tracklyrics.h"
#include "online/lrclib.h"

#include <string>

namespace online {

struct TrackOnDisk {
    TrackQuery query;
    lyrics::TrackLyrics lyrics;
};

// The fields one by one: each from the first source that has it. A damaged
// ID3v2 tag raises as the tag reader raises; a file that cannot be read
// gives what its name says.
TrackOnDisk readTrackOnDisk(const std::string& path);

// "Artist - Title.mp3" split at its first " - "; a name without one is all
// title.
TrackQuery queryOfFileName(const std::string& path);

// Whether the lyrics hold a timed line.
bool isTimed(const lyrics::TimedSheet& sheet);

} // namespace online
