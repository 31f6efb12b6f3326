/*
 * Gathers a track's length, lyrics and names from its audio data, both kinds of tag and its file
 * name. Each source is read in turn, then the names are chosen field by field in a fixed order of
 * preference. The title is settled with the artist in mind, so a file name's artist is not paired
 * with a tag's title.
 */
#include "online/trackidentity.h"

#include "id3/id3v1.h"
#include "id3/trackfields.h"
#include "mpeg/fileinfo.h"
#include "platform/fileio.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <filesystem>

namespace online {

TrackQuery queryOfFileName(const std::string& path) {
    const std::string stem = std::filesystem::path(path).stem().string();
    TrackQuery q;
    // Later dashes stay in the title: "A - B - C.mp3" gives artist A and title "B - C".
    if (const size_t dash = stem.find(" - "); dash != std::string::npos) {
        q.artist = text::trim(stem.substr(0, dash));
        q.title = text::trim(stem.substr(dash + 3));
    } else {
        q.title = text::trim(stem);
    }
    // A name that is no valid UTF-8 is read as the system's old code page.
    if (!text::isValidUtf8(q.title)) q.title = text::decode8bit(q.title);
    if (!text::isValidUtf8(q.artist)) q.artist = text::decode8bit(q.artist);
    return q;
}

TrackOnDisk readTrackOnDisk(const std::string& path) {
    TrackOnDisk t;
    TMPEGAudioInfo info{};
    TFileInfo(path).ReadInfo(info);
    // Without a positive duration the query keeps its initial length, which publishing checks
    // before going on.
    if (info.Duration > 0) t.query.lengthMs = int64_t(info.Duration) * 1000;

    id3::TrackFields v2;
    {
        id3::TJvID3v2 tag;
        // Deactivates the tag on every way out, including a tag error on its way to the caller.
        // Declared after the tag, it is destroyed first.
        struct Deactivate {
            id3::TJvID3v2& tag;
            ~Deactivate() { tag.setActive(false); }
        } guard{tag};
        tag.setFileName(path);
        bool read = true;
        try {
            tag.setActive(true);
        } catch (const fileio::FileError&) {
            // Only a file error is absorbed, leaving lyrics and ID3v2 fields empty so that later
            // sources can fill in.
            read = false;
        }
        if (read) {
            t.lyrics = lyrics::lyricsOfTag(tag, [&info] { return lyrics::msPerMpegFrame(info); });
            v2 = id3::fieldsOfTag(tag);
        }
    }
    id3::TJvID3v1 v1;
    v1.setFileName(path);
    v1.setActive(true);
    const bool trailer = v1.HasTag();
    const id3::TrackFields old =
        trailer ? id3::TrackFields{v1.Artist(), v1.SongName(), v1.Album(), {}, {}, {}}
                : id3::TrackFields{};
    v1.setActive(false);
    const TrackQuery named = queryOfFileName(path);
    // Takes the first option that is more than blanks, trimmed; a frame holding only spaces
    // therefore does not hide the next source.
    auto first = [](std::initializer_list<std::string> options) {
        for (const std::string& o : options)
            if (!text::trim(o).empty()) return text::trim(o);
        return std::string();
    };
    t.query.title = first({v2.title, old.title, named.title});
    // The file name's artist only goes with its title.
    t.query.artist =
        first({v2.artist, old.artist, v2.title.empty() && old.title.empty() ? named.artist : ""});
    t.query.album = first({v2.album, old.album});
    return t;
}

bool isTimed(const lyrics::TimedSheet& sheet) {
    // A negative time marks an untimed line, so 0 counts as timed; an empty sheet is not timed.
    return std::any_of(sheet.begin(), sheet.end(),
                       [](const lyrics::SheetLine& l) { return lyrics::lineTime(l) >= 0; });
}

} // namespace online
