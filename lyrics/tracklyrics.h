// The lyric sheet inside an MP3 file: the text of the tag's first USLT frame.
// Reading, saving and erasing go through the main window's tag component,
// which is left inactive afterwards so the file is not held.
#pragma once

#include "id3/id3v2.h"

#include <string>

namespace lyrics {

// The sheet's text as stored (an empty text when the tag holds no lyrics
// frame or the file has no tag). A file that cannot be read at all has no
// sheet either: whether it can be played is for the media player to say.
// Other errors of the tag (a damaged header) are raised.
std::string readSheet(id3::TJvID3v2& tag, const std::string& path);

// Saves `sheet` as the text of the first lyrics frame (a new one when there
// is none), after dropping the empty frames, and writes the tag as ID3v2.3.
// The frame's language, descriptor and encoding stay; the writer switches to
// UTF-16 when the text does not fit ISO-8859-1.
void writeSheet(id3::TJvID3v2& tag, const std::string& path, const std::string& sheet);

// Removes the whole ID3v2 tag; an ID3v1 trailer stays.
void eraseTag(id3::TJvID3v2& tag, const std::string& path);

} // namespace lyrics
