#include "align/aligntool.h"

#include "align/aligner.h"
#include "id3/id3v2.h"
#include "id3/rewritejournal.h"
#include "lyrics/lrc.h"
#include "lyrics/timeline.h"
#include "lyrics/tracklyrics.h"
#include "platform/fileio.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace align {
namespace {

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && text::toLowerAscii(s.substr(s.size() - end.size())) == end;
}

struct Options {
    std::string textFile, lrcOut, language = "en";
    bool refine = false;
    bool keepText = false; // store the text even where no voice was found
};

class Refused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The words a track can hold: the search's work grows with the words and
// the audio together, so a text far longer than any song of that length
// (a book, a binary file) is refused instead of searched for minutes. The
// fastest rap stays under 8 words a second; a word of more than 64 bytes
// is no sung word in any language.
constexpr size_t kWordsPerSecond = 8, kSpareWords = 40, kMaxWordBytes = 64;

// The sheet of a text or LRC file given on the command line, refused as
// the import refuses it, and bounded as the lyrics of a sheet are.
lyrics::TimedSheet readText(const std::string& path) {
    if (const std::string why = fileio::notAFile(path); !why.empty())
        throw Refused(path + ": " + why);
    const auto bytes = fileio::readFile(path, lyrics::kMaxSheetBytes);
    if (!bytes) {
        if (fileio::isRegularFile(path) &&
            std::filesystem::file_size(path) > lyrics::kMaxSheetBytes)
            throw Refused(path + ": too large to be a song's lyrics (more than " +
                          std::to_string(lyrics::kMaxSheetBytes >> 20) + " MB)");
        throw Refused(path + ": cannot be read");
    }
    // Text has no NUL bytes, unless it is UTF-16 (which starts with its mark).
    const bool utf16 = bytes->size() >= 2 && ((*bytes)[0] == '\xFF' || (*bytes)[0] == '\xFE');
    if (!utf16 && bytes->find('\0') != std::string::npos) throw Refused(path + ": not a text file");
    lyrics::TimedSheet sheet;
    if (endsWith(path, ".lrc")) {
        lyrics::LrcImport lrc = lyrics::importLrc(*bytes);
        if (lrc.tooLarge) throw Refused(path + ": the lyrics it makes are too large");
        // Times a day away only steer the search wrong; they are not taken.
        sheet = std::move(lrc.sheet);
    } else {
        sheet = lyrics::plainSheet(text::splitLines(text::decode8bit(*bytes)));
    }
    if (sheet.size() > lyrics::kMaxSheetLines)
        throw Refused(path + ": more than " + std::to_string(lyrics::kMaxSheetLines) +
                      " lines, too many to be a song's lyrics");
    return sheet;
}

// Refuses sung lines that a track of `lengthMs` cannot hold; `source` names
// where they come from.
void checkWordsFit(const std::vector<std::string>& texts, int64_t lengthMs,
                   const std::string& source, const std::string& mp3) {
    size_t words = 0;
    for (const std::string& t : texts)
        for (const std::string& w : searchWords(t)) {
            if (w.size() > kMaxWordBytes)
                throw Refused(source + ": \"" + w.substr(0, 24) + "...\" (" +
                              std::to_string(w.size()) + " bytes) is no sung word");
            ++words;
        }
    const size_t most =
        kSpareWords + kWordsPerSecond * size_t(std::max<int64_t>(lengthMs, 0) / 1000);
    if (words > most)
        throw Refused(source + ": " + std::to_string(words) + " words, more than " + mp3 +
                      " can hold (" + std::to_string(lengthMs / 1000) + " s, at most " +
                      std::to_string(most) + " words); the file is left as it is");
}

// Aligns one file; the sung lines come from `o.textFile`, else from the
// file's own lyrics. 0 when every line was placed, 1 when one was not, -1
// when the file failed (said on stderr).
int alignOne(SpeechSearch& search, const std::string& mp3, const Options& o,
             lyrics::tool::Console io) {
    try {
        if (const std::string why = fileio::notAFile(mp3); !why.empty())
            throw std::runtime_error(why);
        id3::TJvID3v2 tag;
        lyrics::TrackLyrics lyrics;
        if (o.textFile.empty()) {
            lyrics = lyrics::readLyrics(tag, mp3);
            if (lyrics.tooLarge) throw std::runtime_error("its lyrics are too large");
        } else {
            lyrics.sheet = readText(o.textFile);
        }
        std::vector<size_t> sung;
        std::vector<std::string> texts;
        std::vector<int64_t> rough;
        for (size_t i = 0; i < lyrics.sheet.size(); ++i)
            if (std::string t = lyrics::sungWords(lyrics.sheet[i].text); !t.empty()) {
                sung.push_back(i);
                texts.push_back(std::move(t));
                rough.push_back(lyrics::lineTime(lyrics.sheet[i]));
            }
        if (sung.empty()) throw std::runtime_error("no sung lines to place");
        const TrackAudio audio = trackAt16k(mp3);
        checkWordsFit(texts, audio.lengthMs(),
                      o.textFile.empty() ? "the lyrics of " + mp3 : o.textFile, mp3);
        const std::vector<LineTiming> timings =
            o.refine ? refineLines(search, audio, texts, rough, {}, o.language)
                     : alignLines(search, audio, texts, {}, o.language, {}, rough);
        // A track where no line could be placed has no voice the search
        // knows: an instrumental, silence. Its file is not written with the
        // bare text unless asked to.
        const bool none = std::none_of(timings.begin(), timings.end(),
                                       [](const LineTiming& t) { return t.placed(); });
        bool all = true;
        lyrics::TimedSheet sheet = lyrics.sheet;
        for (size_t k = 0; k < sung.size(); ++k) {
            const LineTiming& t = timings[k];
            all = all && t.placed();
            io.out << (t.placed() ? std::to_string(t.startMs) : std::string()) << "\t"
                   << t.confidence << "\t" << (t.confidence >= kSureConfidence ? "ok" : "check")
                   << "\t" << texts[k] << "\n";
            // A line timed already keeps its time and word times.
            if (t.placed() && (o.refine || rough[k] < 0)) sheet[sung[k]] = placedLine(texts[k], t);
        }
        if (none && !o.keepText) {
            io.err << "cantolux-lyrics: " << mp3 << ": no voice was found in it; "
                   << (o.lrcOut.empty() ? "the file is left as it is"
                                        : o.lrcOut + " is not written")
                   << " (--keep-text stores the text untimed)\n";
            return -1;
        }
        if (!o.lrcOut.empty())
            fileio::writeFileReplacing(o.lrcOut, lyrics::exportLrc(sheet));
        else
            lyrics::writeLyrics(tag, mp3, sheet, lyrics.lrc);
        return all ? 0 : 1;
    } catch (const Refused& e) {
        io.err << "cantolux-lyrics: " << e.what() << "\n";
        return -1;
    } catch (const fileio::FileError& e) {
        io.err << "cantolux-lyrics: " << e.what() << "\n"; // it names its file
        return -1;
    } catch (const id3::EJvID3Error& e) {
        const std::string fault = id3::tagSizeFault(mp3);
        io.err << "cantolux-lyrics: "
               << (fault.empty() ? mp3 + ": its ID3v2 tag is damaged (" + e.what() + ")"
                                 : fault + "; the file is left as it is")
               << "\n";
        return -1;
    } catch (const std::exception& e) {
        io.err << "cantolux-lyrics: " << mp3 << ": " << e.what() << "\n";
        return -1;
    }
}

// Every MP3 below `folder` with a .lrc or .txt of the same name beside it,
// or with lyrics of its own that carry no time yet.
int alignAll(SpeechSearch& search, const std::string& folder, Options o, lyrics::tool::Console io) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        io.err << "cantolux-lyrics: " << folder << ": not a folder\n";
        return 1;
    }
    std::vector<std::string> mp3s;
    for (auto it = fs::recursive_directory_iterator(
             folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && endsWith(it->path().string(), ".mp3"))
            mp3s.push_back(it->path().string());
    std::sort(mp3s.begin(), mp3s.end());
    int status = 0;
    for (const std::string& mp3 : mp3s) {
        const fs::path base = fs::path(mp3).replace_extension();
        o.textFile.clear();
        for (const char* ext : {".lrc", ".txt"})
            if (fileio::isRegularFile(base.string() + ext)) {
                o.textFile = base.string() + ext;
                break;
            }
        if (o.textFile.empty()) {
            try {
                id3::TJvID3v2 tag;
                const lyrics::TrackLyrics own = lyrics::readLyrics(tag, mp3);
                const bool untimed =
                    !own.sheet.empty() && std::none_of(own.sheet.begin(), own.sheet.end(),
                                                       [](const lyrics::SheetLine& l) {
                                                           return lyrics::lineTime(l) >= 0;
                                                       });
                if (!untimed) continue;
            } catch (const std::exception& e) {
                io.err << "cantolux-lyrics: " << mp3 << ": " << e.what() << "\n";
                status = 1;
                continue;
            }
        }
        io.out << "# " << mp3 << "\n";
        // Lines left unplaced are for the user to check, not a failure of
        // the batch; a file that cannot be read or written is.
        std::ostringstream rows;
        const int one = alignOne(search, mp3, o, {rows, io.err, false});
        io.out << rows.str();
        if (one < 0) status = 1;
    }
    return status;
}

} // namespace

int runAlign(const std::vector<std::string>& args, lyrics::tool::Console io) {
    Options o;
    std::string mp3, folder;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--lrc" && i + 1 < args.size())
            o.lrcOut = args[++i];
        else if (args[i] == "--lang" && i + 1 < args.size())
            o.language = args[++i];
        else if (args[i] == "--refine")
            o.refine = true;
        else if (args[i] == "--keep-text")
            o.keepText = true;
        else if (args[i] == "--all" && i + 1 < args.size())
            folder = args[++i];
        else if (mp3.empty() && folder.empty())
            mp3 = args[i];
        else if (o.textFile.empty() && folder.empty())
            o.textFile = args[i];
        else
            mp3.clear(), folder.clear(), i = args.size();
    }
    if (mp3.empty() == folder.empty() || (!folder.empty() && !o.lrcOut.empty())) {
        io.err << "cantolux-lyrics: align FILE.mp3 [TEXT] [--lang CODE] [--refine] [--keep-text]\n"
               << "                       [--lrc OUT]\n"
               << "                 align --all FOLDER [--lang CODE] [--refine] [--keep-text]\n";
        return 2;
    }
    for (const id3::Recovery& r : id3::recoverRewrites())
        if (r.kind == id3::Recovery::PutBack)
            io.err << "cantolux-lyrics: " << r.path
                   << ": a save was cut short; the file was put back as it was before it\n";
    try {
        SpeechSearch search(defaultModelFolder(), defaultDictionary());
        return folder.empty() ? (alignOne(search, mp3, o, io) == 0 ? 0 : 1)
                              : alignAll(search, folder, o, io);
    } catch (const std::exception& e) {
        io.err << "cantolux-lyrics: " << e.what() << "\n";
        return 1;
    }
}

} // namespace align
