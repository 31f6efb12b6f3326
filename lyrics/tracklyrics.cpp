#include "lyrics/tracklyrics.h"

#include "platform/fileio.h"

namespace lyrics {
namespace {
// Leaves the component inactive whatever happens in between.
struct Deactivate {
    id3::TJvID3v2& tag;
    ~Deactivate() { tag.setActive(false); }
};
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
    return tag.FindOrAddFrame<id3::TJvID3ContentFrame>(id3::fiUnsyncedLyrics).Text;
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
