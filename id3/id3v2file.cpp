// The file side of the tag component: reading the tag area, writing it in
// place, and rewriting a file whose tag area changes size.
#include "id3/id3v2.h"

#include "id3/rewritejournal.h"
#include "platform/fileio.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace id3 {
namespace {

[[noreturn]] void fileError(fileio::FileError::Action what, const std::string& path, int err) {
    throw fileio::FileError(what, path, err);
}

using fileio::Fd;

bool readAt(int fd, uint64_t offset, char* out, size_t n) {
    return fileio::readAt(fd, offset, out, n) == n;
}

using fileio::folderOf;
using fileio::writeAll;

bool writeAllAt(int fd, uint64_t offset, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::pwrite(fd, data, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        offset += static_cast<uint64_t>(w);
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The tag area of an open file: 0 without "ID3", else 10 + size (+ 10 for an
// ID3v2.4 footer, which belongs to the tag too).
uint64_t tagAreaOfFd(int fd) {
    unsigned char h[kTagHeaderSize];
    if (!readAt(fd, 0, reinterpret_cast<char*>(h), sizeof h) || std::memcmp(h, "ID3", 3) != 0)
        return 0;
    uint64_t area = kTagHeaderSize + readSynchsafe(h + 6);
    // A footer belongs to the tag only where it stands: a flag without its
    // "3DI" must not take ten bytes of audio with it.
    char footer[3];
    if (h[3] == 4 && (h[5] & 0x10) && readAt(fd, area, footer, 3) &&
        std::memcmp(footer, "3DI", 3) == 0)
        area += kTagHeaderSize;
    return area;
}

// A read-only file keeps its attribute: we refuse to write it, as the owner
// asked, even where the system would let us (root, or a rename over it).
void refuseReadOnly(const std::string& path, const struct stat& st) {
    if (fileio::isReadOnlyMode(st.st_mode))
        fileError(fileio::FileError::Action::Open, path, EACCES);
}

bool copyRange(int from, uint64_t offset, int to, uint64_t count) {
    auto in = static_cast<off_t>(offset);
    while (count > 0) {
        ssize_t n = ::copy_file_range(from, &in, to, nullptr, count, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break; // fall back to plain reads and writes below
        if (n <= 0) return n == 0 && count == 0;
        count -= static_cast<uint64_t>(n);
    }
    if (count == 0) return true;
    // Only where the kernel could not copy: most saves never need it.
    std::string buf(static_cast<size_t>(std::min<uint64_t>(count, 1 << 20)), '\0');
    while (count > 0) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(count, buf.size()));
        ssize_t r = ::pread(from, buf.data(), want, in);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        if (!writeAll(to, buf.data(), static_cast<size_t>(r))) return false;
        in += r;
        count -= static_cast<uint64_t>(r);
    }
    return true;
}

} // namespace

uint64_t tagAreaOf(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) fileError(fileio::FileError::Action::Open, path, errno);
    return tagAreaOfFd(fd.get());
}

namespace {

std::string sizeInWords(uint64_t bytes) {
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < (1u << 20))
        std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(bytes >> 10));
    else
        std::snprintf(text, sizeof text, bytes < (10u << 20) ? "%.1f MB" : "%.0f MB",
                      double(bytes) / (1 << 20));
    return text;
}

} // namespace

std::string tagSizeFault(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    unsigned char h[kTagHeaderSize];
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !readAt(fd.get(), 0, reinterpret_cast<char*>(h), sizeof h) || std::memcmp(h, "ID3", 3) != 0)
        return {};
    const uint64_t area = kTagHeaderSize + readSynchsafe(h + 6);
    const auto fileSize = static_cast<uint64_t>(st.st_size);
    if (area <= fileSize) return {};
    std::string fault = "the tag of " + path + " says it is " + sizeInWords(area) +
                        ", larger than the file (" + sizeInWords(fileSize) + ")";
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80)
        fault += "; its size field is damaged (a byte of it has its top bit set)";
    return fault;
}

namespace {

// Writes the head and the zeros of a tag area of `area` bytes at offset 0.
bool writeTagArea(int fd, uint64_t area, std::string_view head) {
    if (!writeAllAt(fd, 0, head.data(), head.size())) return false;
    std::string zeros(static_cast<size_t>(std::min<uint64_t>(area - head.size(), 1 << 20)), '\0');
    for (uint64_t at = head.size(); at < area;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(area - at, zeros.size()));
        if (!writeAllAt(fd, at, zeros.data(), n)) return false;
        at += n;
    }
    return true;
}

// Moves `count` bytes from `from` to `to` inside one file; overlapping
// ranges are copied in the order that never overwrites what is still to move.
bool moveWithin(int fd, uint64_t from, uint64_t to, uint64_t count) {
    std::string buf(1 << 20, '\0');
    for (uint64_t done = 0; done < count;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, buf.size()));
        uint64_t offset = to > from ? count - done - n : done; // forward moves go from the end
        if (fileio::readAt(fd, from + offset, buf.data(), n) != n) return false;
        if (!writeAllAt(fd, to + offset, buf.data(), n)) return false;
        done += n;
    }
    return true;
}

// The rewrite for a file that must stay the same file: one with several
// hard links, one in a folder we cannot write, one we could not give back to
// its owner. A copy of the original waits in the user's cache folder until
// the new content is on the disk, and puts the original back if the rewrite
// fails half way.
void rewriteInPlace(const std::string& path, int fd, const struct stat& st, uint64_t oldArea,
                    uint64_t newArea, std::string_view head) {
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    std::string backup = RewriteJournal::copyTemplate();
    if (backup.empty()) fileError(fileio::FileError::Action::Create, "~/.cache/cantolux", ENOENT);
    Fd copy(::mkostemp(backup.data(), O_CLOEXEC));
    if (copy.get() < 0) fileError(fileio::FileError::Action::Create, backup, errno);
    if (!copyRange(fd, 0, copy.get(), fileSize) || fsync(copy.get()) != 0) {
        int err = errno ? errno : EIO;
        ::unlink(backup.c_str());
        fileError(fileio::FileError::Action::Write, backup, err);
    }
    // From here on a kill is put right at the next start: the record of
    // the copy is on the disk before the first byte of the file changes.
    std::optional<RewriteJournal> journal;
    try {
        journal.emplace(RewriteJournal::inPlace(path, st.st_dev, st.st_ino, fileSize, backup));
    } catch (...) {
        ::unlink(backup.c_str());
        throw;
    }
    const uint64_t audio = fileSize - oldArea;
    const uint64_t newSize = newArea + audio;
    errno = 0;
    bool ok = (newSize <= fileSize || ftruncate(fd, static_cast<off_t>(newSize)) == 0) &&
              moveWithin(fd, oldArea, newArea, audio) &&
              (newSize >= fileSize || ftruncate(fd, static_cast<off_t>(newSize)) == 0) &&
              writeTagArea(fd, newArea, head) && fsync(fd) == 0;
    if (ok) {
        journal->finished();
        return;
    }
    const int err = errno ? errno : EIO;
    // Put the original back from the copy; only if that fails too does the
    // copy stay, and the message says where.
    std::string original(1 << 20, '\0');
    bool restored = ftruncate(fd, static_cast<off_t>(fileSize)) == 0;
    for (uint64_t at = 0; restored && at < fileSize;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(fileSize - at, original.size()));
        restored = fileio::readAt(copy.get(), at, original.data(), n) == n &&
                   writeAllAt(fd, at, original.data(), n);
        at += n;
    }
    if (restored && fsync(fd) == 0) {
        journal->finished();
        fileError(fileio::FileError::Action::Write, path, err);
    }
    throw fileio::FileError(fileio::FileError::Action::Write, path, err, backup);
}

// A tag that fits its own space is written over the old one, and a kill in
// the middle would leave half of each: the old tag area is copied to the
// cache folder and put on record first, so the next start puts it back.
void writeTagAreaInPlace(const std::string& path, int fd, const struct stat& st, uint64_t area,
                         std::string_view tag) {
    std::string backup = RewriteJournal::copyTemplate();
    if (backup.empty()) fileError(fileio::FileError::Action::Create, "~/.cache/cantolux", ENOENT);
    Fd copy(::mkostemp(backup.data(), O_CLOEXEC));
    if (copy.get() < 0) fileError(fileio::FileError::Action::Create, backup, errno);
    if (!copyRange(fd, 0, copy.get(), area) || fsync(copy.get()) != 0) {
        const int err = errno ? errno : EIO;
        ::unlink(backup.c_str());
        fileError(fileio::FileError::Action::Write, backup, err);
    }
    std::optional<RewriteJournal> journal;
    try {
        journal.emplace(RewriteJournal::tagArea(path, st.st_dev, st.st_ino,
                                                static_cast<uint64_t>(st.st_size), area, backup));
    } catch (...) {
        ::unlink(backup.c_str());
        throw;
    }
    errno = 0;
    if (writeAllAt(fd, 0, tag.data(), tag.size()) && fdatasync(fd) == 0) {
        journal->finished();
        return;
    }
    const int err = errno ? errno : EIO;
    std::string old(static_cast<size_t>(area), '\0');
    if (fileio::readAt(copy.get(), 0, old.data(), old.size()) == old.size() &&
        writeAllAt(fd, 0, old.data(), old.size()) && fdatasync(fd) == 0) {
        journal->finished();
        fileError(fileio::FileError::Action::Write, path, err);
    }
    throw fileio::FileError(fileio::FileError::Action::Write, path, err, backup);
}

} // namespace

void rewriteWithTagArea(const std::string& name, uint64_t newArea, std::string_view head) {
    // A symbolic link is followed (once, here), so the link stays a link and
    // its target gets the new tag.
    const std::string path = fileio::linkTarget(name);
    Fd src(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (src.get() < 0) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) refuseReadOnly(path, st);
        fileError(fileio::FileError::Action::Open, path, errno);
    }
    struct stat st {};
    if (fstat(src.get(), &st) != 0) fileError(fileio::FileError::Action::Open, path, errno);
    refuseReadOnly(path, st);
    uint64_t oldArea = tagAreaOfFd(src.get());
    auto fileSize = static_cast<uint64_t>(st.st_size);
    if (oldArea > fileSize)
        throw EJvID3Error("Stream read error"); // the header claims more than the file holds
    if (head.size() > newArea) throw EJvID3Error("Tag is too big");

    // Hard links must go on sharing the file; a folder we cannot write has no
    // room for a new one beside it.
    if (st.st_nlink > 1 || ::access(folderOf(path).c_str(), W_OK) != 0) {
        rewriteInPlace(path, src.get(), st, oldArea, newArea, head);
        return;
    }
    // The temporary file's name is on record before it exists, so a kill
    // before the rename leaves nothing the next start cannot find.
    std::string tmp;
    RewriteJournal journal = RewriteJournal::beside(path, tmp);
    Fd out(::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        const int err = errno;
        journal.finished();
        fileError(fileio::FileError::Action::Create, tmp, err);
    }
    auto abandon = [&](fileio::FileError::Action what, int err) {
        ::unlink(tmp.c_str());
        journal.finished();
        fileError(what, path, err);
    };
    if (!writeTagArea(out.get(), newArea, head)) abandon(fileio::FileError::Action::Write, errno);
    if (lseek(out.get(), static_cast<off_t>(newArea), SEEK_SET) < 0 ||
        !copyRange(src.get(), oldArea, out.get(), fileSize - oldArea))
        abandon(fileio::FileError::Action::Write, errno ? errno : EIO);
    if (fchmod(out.get(), st.st_mode & 07777) != 0)
        abandon(fileio::FileError::Action::Write, errno);
    struct stat made {};
    if ((fchown(out.get(), st.st_uid, st.st_gid) != 0 || fstat(out.get(), &made) != 0 ||
         made.st_uid != st.st_uid || made.st_gid != st.st_gid)) {
        // The new file would change hands: keep the original file instead.
        out.reset();
        ::unlink(tmp.c_str());
        journal.finished();
        rewriteInPlace(path, src.get(), st, oldArea, newArea, head);
        return;
    }
    if (SaveBatch* batch = SaveBatch::current()) {
        // Synced and renamed with the rest of the batch.
        if (::close(out.release()) != 0) abandon(fileio::FileError::Action::Write, errno);
        batch->add(tmp, path, st.st_dev, std::move(journal));
        return;
    }
    if (const int err = fileio::syncAndRename(out, tmp, path))
        abandon(fileio::FileError::Action::Write, err);
    journal.finished();
    // Our descriptor is the last reference to the replaced file: closing it
    // frees all its blocks, which takes as long as writing a tenth of them.
    // Nobody needs to wait for that.
    std::thread([old = src.release()] { ::close(old); }).detach();
}

namespace {
thread_local SaveBatch* t_batch = nullptr;
}

SaveBatch::SaveBatch() : m_outer(t_batch) {
    t_batch = this;
}

SaveBatch::~SaveBatch() {
    t_batch = m_outer;
    for (Pending& p : m_pending) {
        ::unlink(p.tmp.c_str());
        p.journal.finished();
    }
}

SaveBatch* SaveBatch::current() {
    return t_batch;
}

void SaveBatch::add(std::string tmp, std::string path, unsigned long device,
                    RewriteJournal journal) {
    m_pending.push_back({std::move(tmp), std::move(path), device, std::move(journal)});
}

std::vector<SaveBatch::Failure> SaveBatch::commit() {
    std::vector<Failure> failed;
    // One sync per file system the new files are on.
    std::vector<unsigned long> synced, unsynced;
    for (const Pending& p : m_pending) {
        if (std::find(synced.begin(), synced.end(), p.device) != synced.end() ||
            std::find(unsynced.begin(), unsynced.end(), p.device) != unsynced.end())
            continue;
        Fd fd(::open(p.tmp.c_str(), O_RDONLY | O_CLOEXEC));
        (fd.get() >= 0 && ::syncfs(fd.get()) == 0 ? synced : unsynced).push_back(p.device);
    }
    std::vector<std::string> folders;
    for (Pending& p : m_pending) {
        if (std::find(unsynced.begin(), unsynced.end(), p.device) != unsynced.end()) {
            // Not known to be on the disk: the old file stays.
            failed.push_back({p.path, "Cannot write file \"" + p.path + "\"."});
            ::unlink(p.tmp.c_str());
            p.journal.finished();
            continue;
        }
        if (::rename(p.tmp.c_str(), p.path.c_str()) != 0) {
            failed.push_back(
                {p.path, "Cannot replace file \"" + p.path + "\". " + std::strerror(errno)});
            ::unlink(p.tmp.c_str());
            p.journal.finished();
            continue;
        }
        p.journal.finished();
        folders.push_back(folderOf(p.path));
    }
    m_pending.clear();
    // The renames themselves, once per file system again.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::vector<dev_t> done;
    for (const std::string& folder : folders) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 ||
            std::find(done.begin(), done.end(), st.st_dev) != done.end())
            continue;
        done.push_back(st.st_dev);
        Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0) ::syncfs(dir.get());
    }
    return failed;
}

void ResizeTagArea(const std::string& path, uint64_t n) {
    if (tagAreaOf(path) == n) return;
    rewriteWithTagArea(path, n, {});
}

void TJvID3v2::setActive(bool active) {
    if (active == m_active) return;
    reset();
    m_active = false;
    if (!active) return;
    // A named pipe must not hold us up: it is opened without waiting, and
    // refused with everything else that is not a regular file.
    Fd fd(::open(m_fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) fileError(fileio::FileError::Action::Open, m_fileName, errno);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) fileError(fileio::FileError::Action::Open, m_fileName, errno);
    if (S_ISDIR(st.st_mode)) fileError(fileio::FileError::Action::Open, m_fileName, EISDIR);
    if (!S_ISREG(st.st_mode)) fileError(fileio::FileError::Action::Open, m_fileName, 0);
    auto fileSize = static_cast<uint64_t>(st.st_size);
    char header[kTagHeaderSize];
    std::string start;
    if (fileSize >= kTagHeaderSize && readAt(fd.get(), 0, header, sizeof header)) {
        start.assign(header, sizeof header);
        if (start.compare(0, 3, "ID3") == 0) {
            uint64_t area =
                kTagHeaderSize + readSynchsafe(reinterpret_cast<const unsigned char*>(header) + 6);
            if (area <= fileSize) {
                start.resize(static_cast<size_t>(area));
                if (!readAt(fd.get(), kTagHeaderSize, start.data() + kTagHeaderSize,
                            start.size() - kTagHeaderSize))
                    fail("Stream read error");
            }
        }
    }
    try {
        readFromBytes(start, fileSize);
    } catch (...) {
        reset();
        throw;
    }
    m_active = true;
}

void TJvID3v2::SaveTag() {
    prepareForSave();
    struct stat st {};
    if (::stat(m_fileName.c_str(), &st) != 0)
        fileError(fileio::FileError::Action::Open, m_fileName, errno);
    if (!S_ISREG(st.st_mode)) fileError(fileio::FileError::Action::Open, m_fileName, 0);
    refuseReadOnly(m_fileName, st);
    Fd fd(::open(m_fileName.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) fileError(fileio::FileError::Action::Open, m_fileName, errno);
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        fileError(fileio::FileError::Action::Open, m_fileName, errno);
    uint64_t current = tagAreaOfFd(fd.get());
    if (current > static_cast<uint64_t>(st.st_size)) fail("Stream read error");

    // The extended header states the padding, which can change the size of
    // an unsynchronised tag; settle on a size that holds still.
    std::string tag = assemble(0);
    uint64_t area = newTagArea(current, tag.size());
    for (int round = 0; round < 4; ++round) {
        std::string again = assemble(static_cast<uint32_t>(area - tag.size()));
        if (again.size() == tag.size()) break;
        tag = std::move(again);
        area = newTagArea(current, tag.size());
    }
    tag = renderTagWithPadding(area - tag.size());

    if (area == current && !SaveBatch::current()) {
        // It fits: only the tag area is written, the audio stays in place.
        // (In a batch the file is written beside, so no sync is needed to
        // keep it whole.)
        writeTagAreaInPlace(m_fileName, fd.get(), st, current, tag);
        return;
    }
    rewriteWithTagArea(m_fileName, area, tag);
}

void TJvID3v2::RemoveTag() {
    bool wasActive = m_active;
    setActive(false);
    ResizeTagArea(m_fileName, 0);
    if (wasActive) setActive(true);
}

} // namespace id3
