/*
 * Gathers six display fields from one of two tags, never mixing them: when the ID3v1 trailer
 * exists its values stand, even the empty ones, and the ID3v2 tag is consulted only without it.
 * Both readers follow the same order: set the file name, activate, copy the fields out,
 * deactivate. Genres from ID3v2 pass through genreText.
 */
#include "id3/trackfields.h"

#include <cctype>

namespace id3 {
namespace {

std::string textOf(const TJvID3v2& tag, TJvID3FrameID id) {
    // The cast gives null both for a missing frame and for one of another class, so either reads
    // as empty text.
    if (auto* f = dynamic_cast<const TJvID3TextFrame*>(tag.FindFrame(id))) return f->Text();
    return {};
}

// At most three digits, which keeps std::stoi within range; "2000" is taken as a name, not a
// number.
bool allDigits(const std::string& s) {
    if (s.empty() || s.size() > 3) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

// "(17)" is reduced to "17" and looked up; "(17)Rock" returns "Rock" at once. "(RX)" has no digits
// and comes back whole. A number without a name also returns the text as it came, brackets
// included.
std::string genreText(const std::string& contentType) {
    std::string t = contentType;
    if (t.size() > 2 && t.front() == '(') {
        size_t close = t.find(')');
        if (close != std::string::npos && allDigits(t.substr(1, close - 1))) {
            if (close + 1 < t.size()) return t.substr(close + 1);
            t = t.substr(1, close - 1);
        }
    }
    if (allDigits(t)) {
        std::string name = genreName(std::stoi(t));
        if (!name.empty()) return name;
    }
    return contentType;
}

TrackFields fieldsOfTag(const TJvID3v2& tag) {
    TrackFields f;
    f.artist = textOf(tag, fiLeadArtist);
    f.title = textOf(tag, fiTitle);
    f.album = textOf(tag, fiAlbum);
    f.year = textOf(tag, fiYear);
    // A recording time such as "2004-05-12" begins with the year; an empty one stays empty.
    if (f.year.empty()) f.year = textOf(tag, fiRecordingTime).substr(0, 4);
    f.genre = genreText(textOf(tag, fiContentType));
    if (auto* c = dynamic_cast<const TJvID3ContentFrame*>(tag.FindFrame(fiComment)))
        f.comment = c->Text;
    return f;
}

TrackFields trackFieldsWith(TJvID3v1& v1, const TJvID3v2* v2, const std::string& path) {
    v1.setFileName(path);
    v1.setActive(true);
    const bool trailer = v1.HasTag();
    TrackFields f;
    // The values follow the order of the members in TrackFields. All are strings, so a swapped
    // pair would still compile.
    if (trailer)
        f = {v1.Artist(), v1.SongName(), v1.Album(), v1.Year(), v1.GenreAsString(), v1.Comment()};
    v1.setActive(false);
    if (!trailer && v2) f = fieldsOfTag(*v2);
    return f;
}

TrackFields trackFields(TJvID3v1& v1, TJvID3v2& v2, const std::string& path) {
    TrackFields f;
    v1.setFileName(path);
    v1.setActive(true);
    if (v1.HasTag()) {
        f = {v1.Artist(), v1.SongName(), v1.Album(), v1.Year(), v1.GenreAsString(), v1.Comment()};
        v1.setActive(false);
        return f;
    }
    v1.setActive(false);
    v2.setFileName(path);
    try {
        v2.setActive(true);
        f = fieldsOfTag(v2);
    } catch (const std::exception&) {
        // A damaged or unreadable tag leaves the fields empty, as a missing
        // trailer does.
    }
    // Reached after success and after an exception alike, so the component does not stay active on
    // a damaged tag.
    v2.setActive(false);
    return f;
}

} // namespace id3
