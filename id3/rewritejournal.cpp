/*
 * Writes short text records of rewrites under way and, at a later start, reads them to undo or
 * clear up what was left. inPlace, tagArea and beside compose the text, writeRecord creates the
 * file, and the object they return holds just that file's path until finished() removes it.
 * recoverRewrites goes the other way: it lists the folder, parses the records and acts on their
 * kind. The copy must be complete before inPlace or tagArea is called, since putBack has no other
 * source for the old bytes.
 */
#include "id3/rewritejournal.h"

#include "platform/fileio.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace id3 {
namespace {

// The first line of a record, compared exactly by parse. If it changes, records written before
// count as unreadable, and recoverRewrites deletes those of ended processes without using them.
constexpr const char* kMagic = "cantolux-rewrite 1";
constexpr const char* kRecordPrefix = "journal-";
constexpr const char* kCopyPrefix = "rewrite-";
constexpr const char* kTemporaryPrefix = "ChangeTagSize";

[[noreturn]] void fail(fileio::FileError::Action what, const std::string& path, int err) {
    throw fileio::FileError(what, path, err);
}

std::string randomSuffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string s;
    // The array ends in a null byte; the "- 1" keeps it out of the draw, leaving 62 characters.
    for (int i = 0; i < 10; ++i)
        s += letters[rng() % (sizeof letters - 1)];
    return s;
}

// Records and copies carry the number of the process that made them, so a
// start never takes for abandoned what a running program is still writing.
std::string ownName(const char* prefix) {
    return std::string(prefix) + std::to_string(::getpid()) + "-" + randomSuffix();
}

// The number is read up to the dash: "journal-1234-aB3" leaves "1234-aB3", which gives 1234. A
// name without a number gives 0 and counts as not running. Signal 0 is not delivered, it only asks
// whether the process exists; EPERM means that it does, under another user.
bool processRunning(const std::string& name, const char* prefix) {
    const std::string rest = name.substr(std::strlen(prefix));
    const pid_t pid = static_cast<pid_t>(std::atol(rest.c_str()));
    if (pid <= 0) return false;
    if (pid == ::getpid()) return true;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Syncing a file does not secure its name in the folder; without this a power loss could take away
// a record whose bytes were already on the disk. It is a best effort: a failure here is not
// reported.
void syncFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Writes a new record exclusively; synced when asked.
std::string writeRecord(const std::string& text, bool sync) {
    const std::string folder = RewriteJournal::folder();
    if (folder.empty()) fail(fileio::FileError::Action::Create, "~/.cache/cantolux", ENOENT);
    const std::string record = folder + ownName(kRecordPrefix);
    // O_EXCL makes a name already taken an error, so another record is never overwritten.
    const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail(fileio::FileError::Action::Create, record, errno);
    const bool ok = fileio::writeAll(fd, text.data(), text.size()) && (!sync || ::fsync(fd) == 0);
    // Kept before close and unlink, which may change errno.
    const int err = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(record.c_str());
        fail(fileio::FileError::Action::Write, record, err ? err : EIO);
    }
    if (sync) syncFolder(folder);
    return record;
}

struct Record {
    std::string kind, path, copy, temporary;
    unsigned long long device = 0, inode = 0, size = 0;
    // Bytes the copy holds from the start of the file; 0: the whole file.
    unsigned long long span = 0;
    bool done = false;
};

// Keys that are not known are passed over, so a "done" line cut short to "don" does not mark the
// record. A key that is absent keeps its default: without "span" the copy stands for the whole
// file.
bool parse(const std::string& text, Record& r) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return false;
    while (std::getline(in, line)) {
        // Just the first space divides key and value, so "path /music/a b.mp3" keeps the space in
        // its name. "done" has no space: the whole line is the key.
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "kind")
            r.kind = value;
        else if (key == "path")
            r.path = value;
        else if (key == "copy")
            r.copy = value;
        else if (key == "temp")
            r.temporary = value;
        else if (key == "device")
            r.device = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "inode")
            r.inode = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "size")
            r.size = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "span")
            r.span = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "done")
            r.done = true;
    }
    return !r.kind.empty() && !r.path.empty();
}

// Writes the copy back over the file (same identity), cut to the original
// size, synced. A copy of the tag area only goes back over the first bytes.
bool putBack(const Record& r) {
    const int file = ::open(r.path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    const int copy = ::open(r.copy.c_str(), O_RDONLY | O_CLOEXEC);
    // With size 5000000 and span 4096, 4096 bytes are written back and the rest of the file is
    // left alone; with span 0 all 5000000 are.
    const uint64_t length = r.span ? r.span : r.size;
    bool ok = file >= 0 && copy >= 0 && length <= r.size;
    struct stat st {};
    // The copy is measured before the file is touched: one of the wrong length leaves the file as
    // it is. ftruncate then cuts what the rewrite added, or lengthens a file it had shortened, to
    // the recorded size.
    ok = ok && ::fstat(copy, &st) == 0 && static_cast<uint64_t>(st.st_size) == length &&
         ::ftruncate(file, static_cast<off_t>(r.size)) == 0;
    std::string buf(1 << 20, '\0');
    // Goes in steps of at most 1 MiB: a length of 2.5 MiB takes two full steps and one of half a
    // MiB. A short read or write ends the loop as a failure.
    for (uint64_t at = 0; ok && at < length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length - at, buf.size()));
        ok = fileio::readAt(copy, at, buf.data(), n) == n &&
             ::pwrite(file, buf.data(), n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
        at += n;
    }
    // The caller deletes the copy once this returns true, so the restored bytes have to be on the
    // disk by then.
    ok = ok && ::fsync(file) == 0;
    if (file >= 0) ::close(file);
    if (copy >= 0) ::close(copy);
    return ok;
}

bool isCopyOf(const std::vector<Record>& records, const std::string& path) {
    return std::any_of(records.begin(), records.end(),
                       [&](const Record& r) { return r.copy == path; });
}

} // namespace

std::string RewriteJournal::folder() {
    return paths::cacheFolder();
}

std::string RewriteJournal::copyTemplate() {
    const std::string f = folder();
    // The process number stands where processRunning looks for it, so a start can tell a copy
    // still being made from a stray one. The six X are the part that mkstemp and its like fill in.
    return f.empty() ? std::string() : f + kCopyPrefix + std::to_string(::getpid()) + "-XXXXXX";
}

RewriteJournal RewriteJournal::inPlace(const std::string& path, dev_t device, ino_t inode,
                                       uint64_t size, const std::string& copy) {
    std::ostringstream text;
    text << kMagic << "\nkind inplace\npath " << path << "\ndevice " << device << "\ninode "
         << inode << "\nsize " << size << "\ncopy " << copy << "\n";
    return RewriteJournal(writeRecord(text.str(), true));
}

RewriteJournal RewriteJournal::tagArea(const std::string& path, dev_t device, ino_t inode,
                                       uint64_t size, uint64_t span, const std::string& copy) {
    std::ostringstream text;
    text << kMagic << "\nkind inplace\npath " << path << "\ndevice " << device << "\ninode "
         << inode << "\nsize " << size << "\nspan " << span << "\ncopy " << copy << "\n";
    return RewriteJournal(writeRecord(text.str(), true));
}

RewriteJournal RewriteJournal::beside(const std::string& path, std::string& temporaryName) {
    // The name is set before the record is attempted, so the caller has it even when no record can
    // be written. It lies in the folder of the target because a rename cannot cross file systems.
    temporaryName = fileio::folderOf(path) + "/" + kTemporaryPrefix + randomSuffix();
    std::ostringstream text;
    text << kMagic << "\nkind beside\npath " << path << "\ntemp " << temporaryName << "\n";
    try {
        return RewriteJournal(writeRecord(text.str(), false));
    } catch (const fileio::FileError&) {
        // Without a cache folder the save still goes: the rename keeps the
        // file whole, only a stray temporary file could not be found later.
        return RewriteJournal(std::string());
    }
}

RewriteJournal::RewriteJournal(RewriteJournal&& other) noexcept
    : m_record(std::move(other.m_record)) {
    // A moved-from string may still hold its text; cleared, it makes finished() on the old object
    // do nothing.
    other.m_record.clear();
}

RewriteJournal::~RewriteJournal() = default;

void RewriteJournal::finished() {
    if (m_record.empty()) return;
    // "done" first: were we stopped before the copy goes, the next start
    // drops the copy instead of putting back an original the user saved over.
    Record r;
    // A beside record names no copy, so it skips this block and is simply removed. For the others
    // the copy goes before the record: a kill in between leaves a record with its "done" line,
    // which the next start clears away.
    if (auto text = fileio::readFile(m_record); text && parse(*text, r) && !r.copy.empty()) {
        const int fd = ::open(m_record.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            fileio::writeAll(fd, "done\n", 5);
            ::close(fd);
        }
        ::unlink(r.copy.c_str());
    }
    ::unlink(m_record.c_str());
    m_record.clear();
}

std::vector<Recovery> recoverRewrites() {
    std::vector<Recovery> out;
    const std::string folder = RewriteJournal::folder();
    if (folder.empty()) return out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return out;
    // The names are gathered first, so the files deleted below do not disturb the reading of the
    // folder. The second loop goes over the same list.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        names.push_back(e->d_name);
    ::closedir(dir);

    std::vector<Record> live; // records of running processes: their copies stay
    for (const std::string& name : names) {
        if (name.rfind(kRecordPrefix, 0) != 0) continue;
        const std::string record = folder + name;
        Record r;
        const auto text = fileio::readFile(record, 1 << 16);
        const bool readable = text && parse(*text, r);
        // Asked before anything is deleted: a record that cannot be read may be one that a running
        // process is writing at this moment.
        if (processRunning(name, kRecordPrefix)) {
            if (readable) live.push_back(r);
            continue;
        }
        if (!readable) {
            ::unlink(record.c_str()); // cut short before it said anything
            continue;
        }
        if (r.kind == "beside") {
            // The save never reached its rename: the file is as it was.
            struct stat st {};
            // After a completed rename the temporary name is gone, lstat fails and just the record
            // is removed, with nothing reported. lstat does not follow links, so a link under that
            // name is left alone, as is a file without our prefix.
            if (!r.temporary.empty() && ::lstat(r.temporary.c_str(), &st) == 0 &&
                S_ISREG(st.st_mode) &&
                fileio::fileNameOf(r.temporary).rfind(kTemporaryPrefix, 0) == 0) {
                ::unlink(r.temporary.c_str());
                out.push_back({Recovery::TemporaryRemoved, r.path, {}});
            }
            ::unlink(record.c_str());
            continue;
        }
        if (r.done) {
            ::unlink(r.copy.c_str());
            ::unlink(record.c_str());
            out.push_back({Recovery::Completed, r.path, {}});
            continue;
        }
        struct stat st {};
        // Device and inode together identify a file. If another one now has this path, putting the
        // old bytes back would destroy it.
        const bool same = ::stat(r.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                          st.st_dev == r.device && st.st_ino == r.inode;
        if (same && putBack(r)) {
            ::unlink(r.copy.c_str());
            ::unlink(record.c_str());
            out.push_back({Recovery::PutBack, r.path, {}});
        } else {
            // The file is not the one we were writing any more (or cannot be
            // written): its original stays where the user can take it.
            out.push_back({Recovery::Kept, r.path, r.copy});
        }
    }
    // Copies whose record was never written (stopped while copying).
    for (const std::string& name : names) {
        // Runs after the records, because it needs to know which copies are still wanted: those of
        // live records and those reported as Kept. Copies already deleted above are still in the
        // list; a second unlink of them fails and changes nothing.
        if (name.rfind(kCopyPrefix, 0) != 0 || processRunning(name, kCopyPrefix)) continue;
        const std::string copy = folder + name;
        if (isCopyOf(live, copy)) continue;
        bool referenced = false;
        for (const Recovery& r : out)
            referenced = referenced || (r.kind == Recovery::Kept && r.detail == copy);
        if (!referenced) ::unlink(copy.c_str());
    }
    return out;
}

} // namespace id3
