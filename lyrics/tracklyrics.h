// The lyric sheet inside an MP3 file: the text of the tag's first USLT frame.
// Reading, saving and erasing go through the main window's tag component,
// which is left inactive afterwards so the file is not held.
#pragma once

#include "id3/id3v2.h"
#include "lyrics/timeline.h"
#include "mpeg/fileinfo.h"

#include <functional>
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

// The lyrics of a track with their precise times.
struct TrackLyrics {
    TimedSheet sheet;
    bool lrc = false; // the USLT frame holds LRC text, and a save keeps it so
    // The sheet is beyond kMaxSheetBytes or kMaxSheetLines: refused, so
    // the sheet is empty, and the lyrics in the file must not be saved over.
    bool tooLarge = false;
    // The USLT frame's language as a two-letter code ("en", "pt") when it
    // names a real one; empty otherwise ("XXX", "und", none).
    std::string language;
};

// A three-letter ISO 639-2 code (either form) as the two-letter one, for the
// languages the lyrics can be timed in; empty for any other.
std::string twoLetterLanguage(std::string_view code);

// The sheet of the USLT frame (or of LRC text in it) with the precise times
// of our SYLT frame for the lines that still agree with it; without a USLT
// text, another program's SYLT frame with its milliseconds.
TrackLyrics readLyrics(id3::TJvID3v2& tag, const std::string& path);
// The length of one MPEG audio frame, for stamps counted in frames; 0 when
// the information holds no frame.
double msPerMpegFrame(const TMPEGAudioInfo& info);
// The same from a tag already read; `msPerMpegFrame` is asked only for a
// synchronised frame stamped in MPEG frames.
TrackLyrics lyricsOfTag(const id3::TJvID3v2& tag, const std::function<double()>& msPerMpegFrame);

// As writeSheet, with our SYLT frame of precise times beside the USLT when
// some line has one (replacing our previous frame; other programs' frames
// stay). With `asLrc` the USLT holds the sheet as LRC text. Returns the
// lyrics as readLyrics would now read them, without reading the file again
// (a plain sheet's times come from the numbers it was saved with);
// `saved`, when given, sees the tag as written before it is let go.
TrackLyrics writeLyrics(id3::TJvID3v2& tag, const std::string& path, const TimedSheet& sheet,
                        bool asLrc,
                        const std::function<void(const id3::TJvID3v2&)>& saved = nullptr);
// Lyrics from elsewhere (an LRC file) saved as writeLyrics does: a track
// that keeps a sheet keeps that form; one with LRC or no lyrics gets LRC,
// the form other players read.
void embedLyrics(id3::TJvID3v2& tag, const std::string& path, const TimedSheet& sheet);

// Removes the whole ID3v2 tag; an ID3v1 trailer stays.
void eraseTag(id3::TJvID3v2& tag, const std::string& path);

} // namespace lyrics
