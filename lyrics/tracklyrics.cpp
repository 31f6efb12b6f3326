#include "lyrics/tracklyrics.h"

#include "lyrics/sylt.h"
#include "mpeg/fileinfo.h"
#include "platform/fileio.h"

namespace lyrics {
namespace {
// Leaves the component inactive whatever happens in between.
struct Deactivate {
    id3::TJvID3v2& tag;
    ~Deactivate() { tag.setActive(false); }
};

// The length of one MPEG audio frame of the file, for stamps counted in frames.
double msPerMpegFrame(const std::string& path) {
    TFileInfo file(path);
    TMPEGAudioInfo info{};
    file.ReadInfo(info);
    if (info.SampleRate <= 0 || info.Layer == 0) return 0;
    const int samples = info.Layer == 1                            ? 384
                        : info.Layer == 2 || info.MpegVersion == 1 ? 1152
                                                                   : 576;
    return samples * 1000.0 / info.SampleRate;
}

} // namespace

std::string readSheet(id3::TJvID3v2& tag, const std::string& path) {
    Deactivate guard{tag};
    tag.setFileName(path);
    try {
        tag.setActive(true);
    } catch (const fileio::FileError&) {
        return {};
    }
    // The frame added here stays in memory only; nothing is written.
    std::string sheet = tag.FindOrAddFrame<id3::TJvID3ContentFrame>(id3::fiUnsyncedLyrics).Text;
    if (!sheet.empty()) return sheet;
    // Lyrics timed by another program: the synchronised frame as a sheet.
    // The frame itself stays in the tag as it is.
    if (auto* synced = dynamic_cast<id3::TJvID3SkipFrame*>(tag.FindFrame(id3::fiSyncedLyrics)))
        return syltSheet(synced->Data, msPerMpegFrame(path));
    return {};
}

void writeSheet(id3::TJvID3v2& tag, const std::string& path, const std::string& sheet) {
    Deactivate guard{tag};
    tag.setFileName(path);
    tag.setActive(true);
    tag.DropEmptyFrames(); // an empty lyrics frame goes before the lookup
    tag.FindOrAddFrame<id3::TJvID3ContentFrame>(id3::fiUnsyncedLyrics).Text = sheet;
    tag.setVersion(id3::ive2_3);
    tag.SaveTag();
}

void eraseTag(id3::TJvID3v2& tag, const std::string& path) {
    Deactivate guard{tag};
    tag.setFileName(path);
    tag.setActive(true);
    tag.RemoveTag();
}

} // namespace lyrics
