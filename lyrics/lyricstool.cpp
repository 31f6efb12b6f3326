/*
 * Runs the lyrics commands that import, export, show and shift the lyrics of MP3 files. The entry
 * point first repairs saves that were cut short, then picks a command by its name and argument
 * count. Each command checks its input, reads or writes the tag through a wrapper that words tag
 * errors for the user, and reports trouble by throwing. Only the entry point turns exceptions into
 * messages and exit statuses, except in a folder import, which collects the failures of single
 * files and carries on.
 */
#include "lyrics/lyricstool.h"

#include "id3/id3v2.h"
#include "id3/rewritejournal.h"
#include "lyrics/lrc.h"
#include "lyrics/tracklyrics.h"
#include "platform/clocktext.h"
#include "platform/fileio.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

namespace lyrics::tool {
namespace {

namespace fs = std::filesystem;

// One day, as for an LRC offset, but here the limit itself is still accepted.
constexpr int64_t kMaxShiftMs = 24LL * 3600 * 1000;

constexpr const char* kUsage =
    "Usage: cantolux-lyrics COMMAND ...\n"
    "Lyrics inside MP3 files: the sheet of the USLT frame and the precise\n"
    "times of Cantolux's SYLT frame.\n"
    "\n"
    "  import FILE.mp3 [FILE.lrc]   embed an LRC file (default: the .lrc of the\n"
    "                               same name beside the MP3)\n"
    "  import --all FOLDER          embed every .lrc beside an MP3 of the same\n"
    "                               name anywhere below FOLDER\n"
    "  export FILE.mp3 [FILE.lrc]   write the lyrics as an LRC file\n"
    "  show [--words] FILE.mp3      print the lyrics with their precise times (and each\n"
    "                               timed word under its line)\n"
    "  shift FILE.mp3 +MS|-MS       move every time (negative: earlier)\n"
    "  align FILE.mp3 [TEXT] [--lang CODE] [--refine] [--keep-text] [--lrc OUT]\n"
    "                               place the sung lines on the voice (TEXT: a\n"
    "                               text or .lrc file; default: the lyrics in\n"
    "                               the file); prints ms, confidence, ok or\n"
    "                               check, and the text of every sung line;\n"
    "                               CODE: en (default), pt, es, fr, de, it;\n"
    "                               lines timed already (taps, an LRC) keep\n"
    "                               their times and the others are placed\n"
    "                               between them: tap a line now and then and\n"
    "                               the rest land between your taps; check the\n"
    "                               lines marked check by ear;\n"
    "                               --refine moves timed lines onto the voice\n"
    "                               near their times where the voice is plain,\n"
    "                               and keeps the others as they were (check);\n"
    "                               where no voice is found the file is left\n"
    "                               as it is, unless --keep-text stores the\n"
    "                               text untimed\n"
    "  align --all FOLDER           every MP3 below FOLDER with a .lrc or .txt\n"
    "                               beside it, or with untimed lyrics\n"
    "  fetch [--server URL] FILE.mp3\n"
    "                               find synced lyrics on the lyrics server\n"
    "                               (https://lrclib.net unless set otherwise)\n"
    "                               and embed the best match; only plain ones\n"
    "                               are printed, not embedded\n"
    "  fetch [--server URL] --all FOLDER\n"
    "                               the same for every MP3 below FOLDER that has\n"
    "                               no synced lyrics yet, one row per file\n"
    "  publish [--server URL] [--yes] FILE.mp3\n"
    "                               send the file's timed lyrics to the server\n"
    "                               for everyone, after showing them and asking\n"
    "                               (--yes: without asking)\n"
    "  --help                       this text\n"
    "\n"
    "Exit status: 0 when everything succeeded, 1 when a file failed, 2 for a\n"
    "command line that cannot be run.\n";

// A failure whose message already names the file, so `run` prints it without putting a path in
// front.
class Failed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::string lrcBeside(const std::string& mp3) {
    // "a/song.mp3" gives "a/song.lrc"; import reads this path and export writes it when no second
    // file is named.
    return fileio::withoutExtension(mp3) + ".lrc";
}

// The lyrics of an LRC file, or a reason why there are none.
TimedSheet readLrcFile(const std::string& path) {
    const auto bytes = fileio::readFile(path, kMaxLrcFileBytes);
    if (!bytes) {
        // Kept at once, because the checks below may call the system again and change errno.
        const int err = errno;
        // The reasons are tried from the most telling to the most general: not a plain file, too
        // large, then the system's own error.
        if (const std::string why = fileio::notAFile(path); !why.empty() && fileio::exists(path))
            throw Failed(path + ": " + why);
        if (fileio::isRegularFile(path) && fs::file_size(path) > kMaxLrcFileBytes)
            throw Failed(path + ": too large for an LRC file");
        // EIO stands in when errno holds 0, so the message does not end in the text for success.
        throw Failed(path + ": cannot be read: " + std::strerror(err ? err : EIO));
    }
    // Text has no NUL bytes, unless it is UTF-16 (which starts with its mark).
    const bool utf16 = bytes->size() >= 2 && ((*bytes)[0] == '\xFF' || (*bytes)[0] == '\xFE');
    // This has to come before the import, which would decode a binary file as 8-bit text without
    // complaint.
    if (!utf16 && bytes->find('\0') != std::string::npos) throw Failed(path + ": not a text file");
    LrcImport lrc = importLrc(*bytes);
    // A refused import has an empty sheet, so this must be asked first; otherwise the user would
    // read that there are no time tags.
    if (lrc.tooLarge) throw Failed(path + ": the lyrics it makes are too large");
    // A time a day away is a typing slip or a hostile file, never a song's.
    if (!lrc.offsetRefused.empty())
        throw Failed(path + ": its [offset:" + lrc.offsetRefused +
                     "] moves the times by a day or more; nothing was imported");
    // The importer would keep such lines untimed, but here a single refused time rejects the whole
    // file.
    if (lrc.timesRefused > 0)
        throw Failed(path + ": " + std::to_string(lrc.timesRefused) +
                     (lrc.timesRefused == 1 ? " time in it lies" : " times in it lie") +
                     " a day or more from the start; nothing was imported");
    // Without this a plain text file would pass, since the importer keeps as untimed text whatever
    // is not LRC.
    if (std::none_of(lrc.sheet.begin(), lrc.sheet.end(),
                     [](const SheetLine& l) { return lineTime(l) >= 0; }))
        throw Failed(path + ": no time tags in it");
    // A member of a local is not moved by a plain return, so the move is spelled out to spare a
    // copy of the sheet.
    return std::move(lrc.sheet);
}

void mustBeAFile(const std::string& mp3) {
    // An empty answer from notAFile means there is nothing to object to.
    if (const std::string why = fileio::notAFile(mp3); !why.empty()) throw Failed(mp3 + ": " + why);
}

// Runs a read or a save of an MP3's tag; the tag component's own words for
// a damaged tag ("Stream read error") become what is wrong, naming the file.
template <class Work> auto onTag(const std::string& mp3, Work work) {
    // Only the tag component's errors are reworded; others, such as FileError, pass through to
    // `run`, which has its own handlers for them. The work's result, if it has one, is handed back
    // unchanged.
    try {
        return work();
    } catch (const id3::EJvID3Error& e) {
        // An empty fault means the sizes explain nothing, and the component's own message is
        // quoted instead.
        const std::string fault = id3::tagSizeFault(mp3);
        throw Failed(fault.empty() ? mp3 + ": its ID3v2 tag is damaged (" + e.what() + ")"
                                   : fault + "; the file is left as it is");
    }
}

// Reads the lyrics of an MP3, or fails naming it.
TrackLyrics readTrack(id3::TJvID3v2& tag, const std::string& mp3) {
    // Stands outside onTag, so a folder or a missing file is reported as such and not as a damaged
    // tag.
    mustBeAFile(mp3);
    TrackLyrics lyrics = onTag(mp3, [&] { return readLyrics(tag, mp3); });
    // Every command that reads lyrics comes through here, so a sheet that was cut off for its size
    // is never exported or saved back.
    if (lyrics.tooLarge)
        throw Failed(mp3 + ": its lyrics are too large to be a song's (more than " +
                     std::to_string(kMaxSheetBytes >> 20) + " MB or " +
                     std::to_string(kMaxSheetLines) + " lines); the file is left as it is");
    return lyrics;
}

void embed(const std::string& mp3, const std::string& lrcPath) {
    // The LRC file is read and checked in full before the MP3 is opened, so a bad one leaves the
    // MP3 untouched.
    const TimedSheet sheet = readLrcFile(lrcPath);
    mustBeAFile(mp3);
    id3::TJvID3v2 tag;
    onTag(mp3, [&] { embedLyrics(tag, mp3, sheet); });
}

void exportTo(const std::string& mp3, const std::string& lrcPath) {
    id3::TJvID3v2 tag;
    const TrackLyrics lyrics = readTrack(tag, mp3);
    // Thrown before the write, so an LRC file already at the target is not replaced by an empty
    // one.
    if (lyrics.sheet.empty()) throw Failed(mp3 + ": no lyrics in it");
    fileio::writeFileReplacing(lrcPath, exportLrc(lyrics.sheet));
}

// Seconds with milliseconds, right-aligned in ten columns.
std::string secondsColumn(int64_t ms) {
    char buf[32];
    // The blank column is the answer for a negative time, which means no time.
    std::snprintf(buf, sizeof buf, "%10s", "");
    // Six places, the point and three digits make the ten columns: 62500 becomes "62.500" with
    // four blanks in front.
    if (ms >= 0)
        std::snprintf(buf, sizeof buf, "%6lld.%03lld", static_cast<long long>(ms / 1000),
                      static_cast<long long>(ms % 1000));
    return buf;
}

void show(const std::string& mp3, std::ostream& out, bool words) {
    id3::TJvID3v2 tag;
    const TrackLyrics lyrics = readTrack(tag, mp3);
    if (lyrics.sheet.empty()) throw Failed(mp3 + ": no lyrics in it");
    for (const SheetLine& line : lyrics.sheet) {
        const int64_t ms = lineTime(line);
        std::string time;
        if (ms >= 0) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(ms / 1000),
                          static_cast<long long>(ms % 1000));
            time = buf;
        }
        // An untimed line has an empty time and gets ten blanks, so the texts of all lines start
        // in the same column. A longer time is left whole.
        if (time.size() < 10) time.insert(0, 10 - time.size(), ' ');
        out << time << "  " << line.text << "\n";
        if (!words) continue;
        // Under the line, each of its words that has a time.
        const std::vector<std::string> names = lineWords(line.text);
        // Entry i of both lists is the same word, so the two must split the line alike.
        const std::vector<int64_t> times = wordTimes(line);
        for (size_t i = 0; i < names.size(); ++i)
            if (times[i] >= 0) out << secondsColumn(times[i]) << "    " << names[i] << "\n";
    }
}

int64_t parseShift(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // Refuses an empty text, anything left after the number, a number too big for 64 bits and a
    // shift beyond a day. The range test works in milliseconds: 86400000 passes and 86400001 does
    // not.
    if (text.empty() || !end || *end != '\0' || errno != 0 || v < -kMaxShiftMs || v > kMaxShiftMs)
        throw std::invalid_argument("the shift must be whole milliseconds, such as +250 or -1200");
    return v;
}

void shift(const std::string& mp3, int64_t ms) {
    id3::TJvID3v2 tag;
    const TrackLyrics lyrics = readTrack(tag, mp3);
    // A sheet with only untimed lines has nothing to move, and rewriting the MP3 for it would be
    // idle work.
    if (std::none_of(lyrics.sheet.begin(), lyrics.sheet.end(),
                     [](const SheetLine& l) { return lineTime(l) >= 0; }))
        throw Failed(mp3 + ": no timed lyrics in it");
    // Only the times change; the `lrc` value read with the sheet is handed back to the writer as
    // it came.
    onTag(mp3, [&] { writeLyrics(tag, mp3, shifted(lyrics.sheet, ms), lyrics.lrc); });
}

bool hasExtension(const fs::path& p, std::string_view ext) {
    // `ext` must be given in lower case and with its dot, since only the file's side is lowered:
    // "Song.LRC" matches ".lrc".
    return text::toLowerAscii(p.extension().string()) == ext;
}

// Every .lrc below a folder that has an MP3 of the same name beside it (in
// any letter case of ".mp3"), in path order; the count of those without one.
std::vector<std::pair<std::string, std::string>> pairsBelow(const std::string& folder,
                                                            size_t& alone) {
    // Each folder's MP3s by name, from the one walk over the tree.
    std::map<fs::path, std::string> mp3s; // folder / stem -> the MP3's path
    std::vector<fs::path> lrcs;
    std::error_code ec;
    // Subfolders that may not be read are passed over; a top folder that cannot be opened is an
    // error.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) throw Failed(folder + ": " + ec.message());
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        // Both kinds are only noted during the walk. If "song.mp3" and "song.MP3" stand side by
        // side, emplace keeps whichever the walk met first.
        if (hasExtension(p, ".lrc"))
            lrcs.push_back(p);
        else if (hasExtension(p, ".mp3"))
            mp3s.emplace(p.parent_path() / p.stem(), p.string());
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    // Matching waits until the walk is over, because a directory lists its files in no fixed order
    // and an LRC file may come before its MP3.
    for (const fs::path& lrc : lrcs) {
        const auto mp3 = mp3s.find(lrc.parent_path() / lrc.stem());
        if (mp3 != mp3s.end())
            pairs.emplace_back(mp3->second, lrc.string());
        else
            ++alone;
    }
    // Gives progress rows and failures the same order on every run, whatever order the file system
    // lists.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

int importAll(const std::string& folder, Console& io) {
    if (!fs::is_directory(folder)) throw Failed(folder + ": not a folder");
    size_t alone = 0;
    const auto pairs = pairsBelow(folder, alone);
    std::vector<std::string> failures;
    size_t done = 0;
    {
        // An embed that returned may still fail when the batch is committed, so the count of
        // successes is not final until then.
        id3::SaveBatch batch;
        for (size_t i = 0; i < pairs.size(); ++i) {
            const auto& [mp3, lrc] = pairs[i];
            // Each row returns to the line's start and erases it, so the progress stays on one
            // terminal line.
            if (io.progress)
                io.err << "\r\x1b[K[" << i + 1 << "/" << pairs.size() << "] "
                       << fs::path(mp3).filename().string() << std::flush;
            // One bad file must not stop the others; its reason is kept for the end, when the
            // progress row is gone.
            try {
                embed(mp3, lrc);
                ++done;
            } catch (const std::exception& e) {
                failures.push_back(e.what());
            }
        }
        // These files were counted as done in the loop, so each one is taken off again.
        for (const auto& f : batch.commit()) {
            failures.push_back(f.path + ": " + f.message);
            --done;
        }
    }
    // Clears the last progress row, or the summary would be written behind it.
    if (io.progress && !pairs.empty()) io.err << "\r\x1b[K" << std::flush;
    io.out << done << " of " << pairs.size() << " MP3 files got their lyrics";
    if (alone) io.out << "; " << alone << " .lrc files had no MP3 beside them";
    io.out << ".\n";
    for (const std::string& f : failures)
        io.err << "cantolux-lyrics: " << f << "\n";
    // LRC files without an MP3 are mentioned but are no failure, and a folder without any pair
    // also ends with 0.
    return failures.empty() ? 0 : 1;
}

} // namespace

// Reports go to the error stream and leave the exit status alone; a recovery of any other kind
// passes without a word.
void recoverCutSaves(Console& io) {
    for (const id3::Recovery& r : id3::recoverRewrites()) {
        if (r.kind == id3::Recovery::PutBack)
            io.err << "cantolux-lyrics: " << r.path
                   << ": a save was cut short; the file was put back as it was before it\n";
        else if (r.kind == id3::Recovery::Kept)
            io.err << "cantolux-lyrics: " << r.path
                   << ": a save was cut short and the file could not be put back; the original "
                      "is in "
                   << r.detail << "\n";
    }
}

int run(const std::vector<std::string>& args, Console io) {
    // Returns the status as well, so a caller can report and leave in one statement.
    auto usage = [&](const std::string& why) {
        io.err << "cantolux-lyrics: " << why << "\n"
               << "Try 'cantolux-lyrics --help'.\n";
        return 2;
    };
    if (args.empty()) return usage("a command is missing");
    // Comes before the command is even looked at, so no command reads or rewrites an MP3 that a
    // cut save left half written.
    recoverCutSaves(io);
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        io.out << kUsage;
        return 0;
    }
    try {
        // Must stand before the general import, which also accepts three arguments and would take
        // "--all" for an MP3.
        if (command == "import" && args.size() == 3 && args[1] == "--all")
            return importAll(args[2], io);
        if (command == "import" && (args.size() == 2 || args.size() == 3)) {
            embed(args[1], args.size() == 3 ? args[2] : lrcBeside(args[1]));
            return 0;
        }
        if (command == "export" && (args.size() == 2 || args.size() == 3)) {
            exportTo(args[1], args.size() == 3 ? args[2] : lrcBeside(args[1]));
            return 0;
        }
        if (command == "show" && args.size() == 2) {
            show(args[1], io.out, false);
            return 0;
        }
        if (command == "show" && args.size() == 3 && args[1] == "--words") {
            show(args[2], io.out, true);
            return 0;
        }
        if (command == "shift" && args.size() == 3) {
            int64_t ms = 0;
            // Caught here because the handlers at the end would make it a failed file with status
            // 1; a bad number is a command line error with status 2.
            try {
                ms = parseShift(args[2]);
            } catch (const std::invalid_argument& e) {
                return usage(e.what());
            }
            shift(args[1], ms);
            return 0;
        }
    } catch (const Failed& e) {
        // This handler must precede the one for std::exception, from which Failed derives, or the
        // file would be named twice.
        io.err << "cantolux-lyrics: " << e.what() << "\n";
        return 1;
    } catch (const fileio::FileError& e) {
        // The writer's own messages name the file already.
        io.err << "cantolux-lyrics: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        // Anything else concerns the MP3 the command works on.
        const std::string& mp3 = args.size() > 2 && args[1] == "--words" ? args[2] : args[1];
        io.err << "cantolux-lyrics: " << mp3 << ": " << e.what() << "\n";
        return 1;
    }
    // Reached by an unknown command and also by a known one with the wrong number of arguments.
    return usage("'" + command + "' with these arguments is no command");
}

} // namespace lyrics::tool
