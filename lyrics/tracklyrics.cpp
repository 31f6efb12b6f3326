#include "lyrics/tracklyrics.h"

#include "platform/textcodec.h"

#include "lyrics/lrc.h"
#include "lyrics/lyricsheet.h"
#include "lyrics/sylt.h"
#include "mpeg/fileinfo.h"
#include "platform/fileio.h"

#include <algorithm>
#include <functional>
#include <optional>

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
    return lyrics::msPerMpegFrame(info);
}

id3::TJvID3SkipFrame* syltAt(const id3::TJvID3v2& tag, size_t i) {
    if (tag.Frame(i).FrameID() != id3::fiSyncedLyrics) return nullptr;
    return dynamic_cast<id3::TJvID3SkipFrame*>(&tag.Frame(i));
}

// A frame's text has no line break after its last line.
std::string lastLineBreakless(std::string s) {
    while (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0)
        s.resize(s.size() - 2);
    return s;
}

// Reads the tag of a file; false for a file that cannot be read at all
// (whether it can be played is for the media player to say).
bool readTag(id3::TJvID3v2& tag, const std::string& path) {
    tag.setFileName(path);
    try {
        tag.setActive(true);
        return true;
    } catch (const fileio::FileError&) {
        return false;
    }
}

} // namespace

std::string twoLetterLanguage(std::string_view code) {
    static const std::pair<std::string_view, std::string_view> kCodes[] = {
        {"eng", "en"}, {"por", "pt"}, {"spa", "es"}, {"fra", "fr"},
        {"fre", "fr"}, {"deu", "de"}, {"ger", "de"}, {"ita", "it"}};
    const std::string lower = text::toLowerAscii(code);
    for (const auto& [three, two] : kCodes)
        if (lower == three) return std::string(two);
    return {};
}

double msPerMpegFrame(const TMPEGAudioInfo& info) {
    if (info.SampleRate <= 0 || info.Layer == 0) return 0;
    const int samples = info.Layer == 1                            ? 384
                        : info.Layer == 2 || info.MpegVersion == 1 ? 1152
                                                                   : 576;
    return samples * 1000.0 / info.SampleRate;
}

TrackLyrics readLyrics(id3::TJvID3v2& tag, const std::string& path) {
    Deactivate guard{tag};
    if (!readTag(tag, path)) return {};
    return lyricsOfTag(tag, [&path] { return msPerMpegFrame(path); });
}

TrackLyrics lyricsOfTag(const id3::TJvID3v2& tag, const std::function<double()>& msPerMpegFrame) {
    TrackLyrics out;
    const auto* uslt =
        dynamic_cast<const id3::TJvID3ContentFrame*>(tag.FindFrame(id3::fiUnsyncedLyrics));
    const std::string text = uslt ? uslt->Text : std::string();
    out.language = uslt ? twoLetterLanguage(uslt->Language) : std::string();
    if (text.size() > kMaxSheetBytes) {
        out.tooLarge = true;
        return out;
    }
    const id3::TJvID3SkipFrame* ours = nullptr;
    const id3::TJvID3SkipFrame* theirs = nullptr;
    for (size_t i = 0; i < tag.FrameCount(); ++i)
        if (const auto* sylt = syltAt(tag, i)) {
            if (isOurSylt(sylt->Data)) {
                if (!ours) ours = sylt;
            } else if (!theirs) {
                theirs = sylt;
            }
        }
    if (!joinEndedLines(splitSheet(text)).empty()) {
        if (looksLikeLrc(text)) {
            LrcImport lrc = importLrc(text);
            out.lrc = !lrc.tooLarge;
            out.sheet = lrc.tooLarge ? plainSheet(splitSheet(text)) : std::move(lrc.sheet);
        } else {
            out.sheet = plainSheet(splitSheet(text));
        }
        if (out.sheet.size() > kMaxSheetLines) return TrackLyrics{{}, false, true, {}};
        if (ours) out.sheet = withOurTimes(std::move(out.sheet), ours->Data);
        return out;
    }
    // Lyrics timed by another program (or only our frame left): the
    // synchronised frame as a sheet. The frame itself stays as it is.
    if (const auto* sylt = theirs ? theirs : ours)
        out.sheet = syltTimedSheet(sylt->Data, msPerMpegFrame());
    size_t bytes = 0;
    for (const SheetLine& line : out.sheet)
        bytes += line.text.size() + 2;
    if (bytes > kMaxSheetBytes) return TrackLyrics{{}, false, true, {}};
    return out;
}

namespace {

// The lyrics a plain sheet saved as `text` with our frame `ours` reads back
// as, taken from the sheet's own numbers: the lines as the text splits
// them, each timed line with the time and word times our frame holds for
// it. Nothing where a reader could take the text otherwise (a line the text
// breaks apart or ends early, a sheet that reads as LRC, one too large).
std::optional<TimedSheet> storedPlainSheet(const TimedSheet& sheet, const std::string& text,
                                           const OurSylt* ours) {
    if (text.size() > kMaxSheetBytes) return std::nullopt;
    const std::vector<std::string> lines = splitSheet(text);
    // A final empty line goes with the line break before it.
    const bool sameLines = lines.size() == sheet.size() ||
                           (lines.size() + 1 == sheet.size() && sheet.back().text.empty());
    if (lines.empty() || !sameLines || lines.size() > kMaxSheetLines || looksLikeLrc(text))
        return std::nullopt;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] != sheet[i].text) return std::nullopt;
    TimedSheet stored = plainSheet(lines);
    if (!ours) return stored;
    return withOurTimesInOrder(std::move(stored), *ours);
}

// Saves the sheet; `asLrc` decides from the USLT text the tag holds now.
// Returns what the file holds now, as a reader takes it, without reading the
// file again: `saved` sees the tag as written before it is let go.
TrackLyrics saveLyrics(id3::TJvID3v2& tag, const std::string& path, const TimedSheet& sheet,
                       const std::function<bool(const std::string&)>& asLrc,
                       const std::function<void(const id3::TJvID3v2&)>& saved) {
    Deactivate guard{tag};
    tag.setFileName(path);
    tag.setActive(true);
    tag.DropEmptyFrames(); // an empty lyrics frame goes before the lookup
    auto& uslt = tag.FindOrAddFrame<id3::TJvID3ContentFrame>(id3::fiUnsyncedLyrics);
    const bool lrc = asLrc(uslt.Text);
    uslt.Text = lrc ? lastLineBreakless(exportLrc(sheet)) : joinSheet(sheetTexts(sheet));
    // Kept apart: the save drops the frame when its text is empty.
    const std::string text = uslt.Text;
    const std::string language = uslt.Language;
    tag.DeleteFrames([](const id3::TJvID3Frame& f) {
        const auto* sylt = dynamic_cast<const id3::TJvID3SkipFrame*>(&f);
        return f.FrameID() == id3::fiSyncedLyrics && sylt && isOurSylt(sylt->Data);
    });
    // A sheet of whole seconds says all there is to say: a tag saved from one
    // holds the lyrics frame alone, as before.
    const OurSylt ours = makeOurSylt(sheet, language);
    if (ours.worthWriting)
        if (auto* sylt = dynamic_cast<id3::TJvID3SkipFrame*>(&tag.AddFrame(id3::fiSyncedLyrics)))
            sylt->Data = ours.body;
    tag.setVersion(id3::ive2_3);
    tag.SaveTag();
    if (saved) saved(tag);
    TrackLyrics out;
    // A reader takes the text of the first lyrics frame, which is ours
    // unless an encrypted one comes before it.
    const bool ourTextRead = tag.FindFrame(id3::fiUnsyncedLyrics) == &uslt;
    if (std::optional<TimedSheet> stored =
            lrc || !ourTextRead
                ? std::nullopt
                : storedPlainSheet(sheet, text, ours.worthWriting ? &ours : nullptr)) {
        out.sheet = std::move(*stored);
        out.language = twoLetterLanguage(language);
        return out;
    }
    // LRC text, or a sheet its text would not give back line for line: read
    // as a reader reads it, from the tag still in memory.
    return lyricsOfTag(tag, [&path] { return msPerMpegFrame(path); });
}

} // namespace

TrackLyrics writeLyrics(id3::TJvID3v2& tag, const std::string& path, const TimedSheet& sheet,
                        bool asLrc, const std::function<void(const id3::TJvID3v2&)>& saved) {
    return saveLyrics(
        tag, path, sheet, [asLrc](const std::string&) { return asLrc; }, saved);
}

void embedLyrics(id3::TJvID3v2& tag, const std::string& path, const TimedSheet& sheet) {
    saveLyrics(
        tag, path, sheet,
        [](const std::string& before) {
            return joinEndedLines(splitSheet(before)).empty() || looksLikeLrc(before);
        },
        nullptr);
}

std::string readSheet(id3::TJvID3v2& tag, const std::string& path) {
    Deactivate guard{tag};
    if (!readTag(tag, path)) return {};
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
