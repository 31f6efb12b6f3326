/*
 * Runs the fetch and publish commands from parsed arguments to exit status. A fetch reads the
 * track's identity from disk, asks the client for the best match and embeds the words only when
 * they are timed; a folder run repeats this file by file and counts the outcomes. Publishing shows
 * what will be sent, asks for consent, solves the server's challenge and then sends. Expected
 * refusals travel as exceptions, which a folder run turns into a row and a single-file run into an
 * error message.
 */
#include "online/onlinetool.h"

#include "id3/id3v2.h"
#include "id3/rewritejournal.h"
#include "online/foundlyrics.h"
#include "online/onlinesettings.h"
#include "online/trackidentity.h"
#include "platform/fileio.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <filesystem>

namespace online {
namespace {

namespace fs = std::filesystem;

// The client and the proof of work both need a cancel flag; nothing here sets this one, so a
// command runs until it finishes, fails or the process is ended.
const std::atomic<bool> kNeverCancelled{false};

struct Options {
    std::string server;
    bool all = false, yes = false;
    std::string path;
};

// A reason to give up on one file or folder, worded to follow a path: runOnline prints the path in
// front of it, and fetchAll appends it to the file's row.
class Failed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The outcome of one file of a fetch, as its row says it.
enum class Outcome { Synced, PlainOnly, Instrumental, NotFound, AlreadySynced, Failed };

const char* rowText(Outcome o) {
    switch (o) {
    case Outcome::Synced:
        return "found synced";
    case Outcome::PlainOnly:
        return "plain only";
    case Outcome::Instrumental:
        return "instrumental";
    case Outcome::NotFound:
        return "not found";
    case Outcome::AlreadySynced:
        return "already synced, skipped";
    case Outcome::Failed:
        return "failed";
    }
    return "";
}

// Reads a track for fetching or publishing and turns the expected problems into Failed. An empty
// answer from notAFile means the path can be used. The size refusal thrown inside the try passes
// the handler below, which takes only tag errors.
TrackOnDisk readOrFail(const std::string& mp3) {
    if (const std::string why = fileio::notAFile(mp3); !why.empty()) throw Failed(why);
    try {
        TrackOnDisk t = readTrackOnDisk(mp3);
        if (t.lyrics.tooLarge) throw Failed("its lyrics are too large to be a song's");
        return t;
    } catch (const id3::EJvID3Error& e) {
        throw Failed(std::string("its ID3v2 tag is damaged (") + e.what() + ")");
    }
}

// One file fetched; `plain` gets the plain words when only those exist.
Outcome fetchOne(LrclibClient& client, const std::string& mp3, bool skipSynced,
                 std::string* plain) {
    const TrackOnDisk track = readOrFail(mp3);
    // Decided before the server is asked, so repeating a folder run costs no lookup for files that
    // already have timed lyrics. A single-file fetch passes false and replaces them.
    if (skipSynced && isTimed(track.lyrics.sheet)) return Outcome::AlreadySynced;
    const Match m = bestMatch(client, track.query);
    switch (m.kind) {
    case Match::Synced: {
        const auto sheet = sheetOfRecord(m.record, true);
        id3::TJvID3v2 tag;
        try {
            lyrics::embedLyrics(tag, mp3, *sheet);
        } catch (const id3::EJvID3Error& e) {
            throw Failed(std::string("its ID3v2 tag is damaged (") + e.what() + ")");
        }
        return Outcome::Synced;
    }
    case Match::PlainOnly:
        // Plain words are handed back, not embedded; a folder run passes null because its rows do
        // not show them.
        if (plain) *plain = m.record.plainLyrics;
        return Outcome::PlainOnly;
    case Match::Instrumental:
        return Outcome::Instrumental;
    case Match::NotFound:
        return Outcome::NotFound;
    }
    return Outcome::NotFound;
}

std::vector<std::string> mp3sBelow(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    // Unreadable subfolders are skipped, but a starting folder that cannot be opened is an error,
    // not an empty list.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) throw Failed(folder + ": " + ec.message());
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        if (text::toLowerAscii(p.extension().string()) == ".mp3" && it->is_regular_file(ec))
            files.push_back(p.string());
    }
    // Directory order is unspecified; sorting makes the rows and the progress numbers the same
    // from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

int fetchAll(LrclibClient& client, const std::string& folder, lyrics::tool::Console& io) {
    if (!fs::is_directory(folder)) throw Failed(folder + ": not a folder");
    const std::vector<std::string> files = mp3sBelow(folder);
    // Indexed by the value of Outcome, so it needs one slot for each enumerator; a new outcome
    // needs a larger array and a place in the summary.
    size_t counts[6] = {};
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& mp3 = files[i];
        // Return to the line's start and clear it, so each file overwrites the last, as in [3/12].
        // It goes to err, which keeps the rows on out free of control codes.
        if (io.progress)
            io.err << "\r\x1b[K[" << i + 1 << "/" << files.size() << "] "
                   << fs::path(mp3).filename().string() << std::flush;
        Outcome o;
        std::string why;
        // Each file is saved on its own, whole (written beside and renamed,
        // or journaled): a kill leaves every file as it was or as it became,
        // and a second run goes on where the first stopped.
        try {
            o = fetchOne(client, mp3, true, nullptr);
        } catch (const OnlineError& e) {
            // A cancellation ends the whole run; other errors, online or local, mark just this
            // file as failed and the loop goes on.
            if (e.kind() == OnlineError::Kind::Cancelled) throw;
            o = Outcome::Failed;
            why = e.what();
        } catch (const std::exception& e) {
            o = Outcome::Failed;
            why = e.what();
        }
        ++counts[int(o)];
        if (io.progress) io.err << "\r\x1b[K" << std::flush;
        io.out << mp3 << ": " << rowText(o) << (why.empty() ? "" : ": " + why) << "\n"
               << std::flush;
    }
    io.out << files.size() << " MP3 files: " << counts[int(Outcome::Synced)] << " found synced, "
           << counts[int(Outcome::PlainOnly)] << " plain only, "
           << counts[int(Outcome::Instrumental)] << " instrumental, "
           << counts[int(Outcome::NotFound)] << " not found, " << counts[int(Outcome::Failed)]
           << " failed, " << counts[int(Outcome::AlreadySynced)] << " already synced.\n";
    // Files without a match do not fail a folder run: 10 files with 7 synced and 3 not found give
    // 0, while a single failed file gives 1.
    return counts[int(Outcome::Failed)] ? 1 : 0;
}

int fetchFile(LrclibClient& client, const std::string& mp3, lyrics::tool::Console& io) {
    std::string plain;
    const Outcome o = fetchOne(client, mp3, false, &plain);
    io.out << mp3 << ": " << rowText(o);
    if (o == Outcome::PlainOnly)
        io.out << " (not embedded; time them in the editor or with 'align'):\n" << plain << "\n";
    else
        io.out << "\n";
    // Stricter than a folder run: plain-only, instrumental and not found also give 1, so a script
    // can tell whether the file now has synced lyrics.
    return o == Outcome::Synced ? 0 : 1;
}

int publishFile(LrclibClient& client, const Options& o, lyrics::tool::Console& io, std::istream& in,
                const std::string& server) {
    const TrackOnDisk track = readOrFail(o.path);
    // What the publication needs is checked first, so an unfit file ends here before the user is
    // asked or any proof of work is spent.
    if (!isTimed(track.lyrics.sheet)) throw Failed("no timed lyrics in it");
    if (track.query.title.empty() || track.query.artist.empty())
        throw Failed("no title or artist in its tags or its name (\"Artist - Title.mp3\")");
    if (track.query.lengthMs <= 0) throw Failed("its length cannot be read");
    const Publication p = publicationOf(track.lyrics.sheet, track.query);
    // The user sees the texts from the very object that is sent later, so the question below is
    // about exactly these words.
    io.out << "To be sent to " << server << ":\n"
           << "  title:    " << p.trackName << "\n"
           << "  artist:   " << p.artistName << "\n"
           << "  album:    " << p.albumName << "\n"
           << "  duration: " << track.query.lengthMs / 1000 << " s\n"
           << "synced lyrics:\n"
           << p.syncedLyrics << "\n"
           << "plain lyrics:\n"
           << p.plainLyrics << "\n";
    // Anything but y or yes declines, in either case and with blanks around it. End of input
    // leaves the answer empty and so declines too, which means a script has to pass --yes.
    if (!o.yes) {
        io.out << "Publish these lyrics for everyone? [y/N] " << std::flush;
        std::string answer;
        std::getline(in, answer);
        answer = text::toLowerAscii(text::trim(answer, " \t\r"));
        if (answer != "y" && answer != "yes") {
            io.out << "Nothing was sent.\n";
            return 1;
        }
    }
    // Requested only after consent, so a declined publication sends the server nothing and costs
    // no hashing.
    const Challenge c = client.requestChallenge();
    const double expected = expectedHashes(c.target);
    // The percentage compares tries with the average needed, and a search may run past that: with
    // 4,000,000 expected, 1,000,000 tried shows 25%, while 5,000,000 would be 125% and is held at
    // 99%.
    const auto nonce = solve(c.prefix, c.target, kNeverCancelled, [&](uint64_t tried) {
        if (io.progress)
            io.err << "\r\x1b[Kproof of work: " << std::min(99, int(tried * 100 / expected)) << "%"
                   << std::flush;
    });
    if (io.progress) io.err << "\r\x1b[K" << std::flush;
    // The colon belongs to the token that is sent, not to the hashed text, which is the prefix
    // directly followed by the nonce. The search ends empty only on cancel or after 10^24 tries,
    // and this flag is never set.
    client.publish(p, c.prefix + ":" + *nonce);
    io.out << "Published.\n";
    return 0;
}

} // namespace

// Options may stand before or after the path. Arguments, settings and server address are checked
// before the client exists, and each problem there returns 2. A command other than fetch is taken
// as publish, so the caller must pass just these two.
int runOnline(const std::vector<std::string>& args, lyrics::tool::Console io, std::istream& in,
              Transport& transport) {
    auto usage = [&](const std::string& why) {
        io.err << "cantolux-lyrics: " << why << "\n"
               << "Try 'cantolux-lyrics --help'.\n";
        return 2;
    };
    const std::string command = args.empty() ? "" : args[0];
    Options o;
    for (size_t i = 1; i < args.size(); ++i) {
        // As the last word, --server has no value; it then matches no branch and ends in the usage
        // error, as does a second path.
        if (args[i] == "--server" && i + 1 < args.size())
            o.server = args[++i];
        else if (args[i] == "--all" && command == "fetch")
            o.all = true;
        else if (args[i] == "--yes" && command == "publish")
            o.yes = true;
        else if (o.path.empty() && !args[i].empty() && args[i].rfind("--", 0) != 0)
            o.path = args[i];
        else
            return usage("'" + args[i] + "' makes no sense here");
    }
    if (o.path.empty()) return usage(o.all ? "the folder is missing" : "the MP3 file is missing");
    const OnlineSettings settings = readOnlineSettings();
    if (settings.disabled) {
        io.err << "cantolux-lyrics: the online functions are turned off in Cantolux's settings\n";
        return 2;
    }
    // The command line wins over the settings; an empty --server value counts as not given.
    const std::string server = o.server.empty() ? settings.server : o.server;
    if (!usableServer(server)) return usage("'" + server + "' is no http or https address");
    try {
        LrclibClient client(transport, server, kNeverCancelled);
        if (command == "fetch" && o.all) return fetchAll(client, o.path, io);
        if (command == "fetch") return fetchFile(client, o.path, io);
        return publishFile(client, o, io, in, server);
    } catch (const Failed& e) {
        io.err << "cantolux-lyrics: " << o.path << ": " << e.what() << "\n";
    } catch (const OnlineError& e) {
        io.err << "cantolux-lyrics: " << o.path << ": " << e.what() << "\n";
    } catch (const std::exception& e) {
        io.err << "cantolux-lyrics: " << o.path << ": " << e.what() << "\n";
    }
    // Reached only from the handlers above, after the message has been printed.
    return 1;
}

} // namespace online
