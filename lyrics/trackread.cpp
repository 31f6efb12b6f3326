#include "lyrics/trackread.h"

#include "platform/fileio.h"

namespace lyrics {

TrackRead readTrack(id3::TJvID3v2& tag, id3::TJvID3v1& v1, const std::string& path) {
    TrackRead read;
    TFileInfo(path).ReadInfo(read.info);
    struct Deactivate {
        id3::TJvID3v2& tag;
        ~Deactivate() { tag.setActive(false); }
    } guard{tag};
    tag.setFileName(path);
    bool tagRead = true;
    try {
        tag.setActive(true);
    } catch (const fileio::FileError&) {
        tagRead = false; // whether it can be played is for the player to say
    }
    if (tagRead) {
        const TMPEGAudioInfo& info = read.info;
        read.lyrics = lyricsOfTag(tag, [&info] { return msPerMpegFrame(info); });
    }
    read.fields = id3::trackFieldsWith(v1, tagRead ? &tag : nullptr, path);
    return read;
}

TrackRead writeTrack(id3::TJvID3v2& tag, id3::TJvID3v1& v1, const std::string& path,
                     const TimedSheet& sheet, bool asLrc) {
    TrackRead read;
    read.lyrics = writeLyrics(tag, path, sheet, asLrc, [&](const id3::TJvID3v2& saved) {
        read.fields = id3::trackFieldsWith(v1, &saved, path);
    });
    // The audio moved behind a tag that grew: its first frame is found anew.
    TFileInfo(path).ReadInfo(read.info);
    return read;
}

} // namespace lyrics
