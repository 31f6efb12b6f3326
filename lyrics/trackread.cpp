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

} // namespace lyrics
