// The file side of the tag component: reading the tag area, writing it in
// place, and rewriting a file whose tag area changes size.
#include "id3/id3v2.h"

#include "platform/fileio.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace id3 {
namespace {

[[noreturn]] void fileError(const std::string& what, const std::string& path, int err) {
    throw fileio::FileError(what + " \"" + path + "\". " + std::strerror(err));
}

class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

  private:
    int m_fd;
};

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
    if (fileio::isReadOnlyMode(st.st_mode)) fileError("Cannot open file", path, EACCES);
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
    std::string buf(1 << 20, '\0');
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
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fileError("Cannot open file", path, errno);
    return tagAreaOfFd(fd.get());
}

void rewriteWithTagArea(const std::string& path, uint64_t newArea, std::string_view head) {
    Fd src(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (src.get() < 0) fileError("Cannot open file", path, errno);
    struct stat st {};
    if (fstat(src.get(), &st) != 0) fileError("Cannot open file", path, errno);
    refuseReadOnly(path, st);
    uint64_t oldArea = tagAreaOfFd(src.get());
    auto fileSize = static_cast<uint64_t>(st.st_size);
    if (oldArea > fileSize)
        throw EJvID3Error("Stream read error"); // the header claims more than the file holds
    if (head.size() > newArea) throw EJvID3Error("Tag is too big");

    std::string tmp = folderOf(path) + "/ChangeTagSizeXXXXXX";
    // mkostemp creates the name exclusively, so nothing else can be there.
    Fd out(::mkostemp(tmp.data(), O_CLOEXEC));
    if (out.get() < 0) fileError("Cannot create file", tmp, errno);
    auto abandon = [&](const std::string& what, int err) {
        ::unlink(tmp.c_str());
        fileError(what, path, err);
    };
    std::string zeros(static_cast<size_t>(std::min<uint64_t>(newArea - head.size(), 1 << 20)),
                      '\0');
    if (!writeAll(out.get(), head.data(), head.size())) abandon("Cannot write file", errno);
    for (uint64_t left = newArea - head.size(); left > 0;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
        if (!writeAll(out.get(), zeros.data(), n)) abandon("Cannot write file", errno);
        left -= n;
    }
    if (!copyRange(src.get(), oldArea, out.get(), fileSize - oldArea))
        abandon("Cannot write file", errno ? errno : EIO);
    if (fchmod(out.get(), st.st_mode & 07777) != 0) abandon("Cannot write file", errno);
    if (fchown(out.get(), st.st_uid, st.st_gid) != 0) {
        // Only root may give a file away; the owner keeps the file as before.
    }
    if (fsync(out.get()) != 0) abandon("Cannot write file", errno);
    if (::close(out.release()) != 0) abandon("Cannot write file", errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) abandon("Cannot replace file", errno);
    Fd dir(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) fsync(dir.get());
    // Our descriptor is the last reference to the replaced file: closing it
    // frees all its blocks, which takes as long as writing a tenth of them.
    // Nobody needs to wait for that.
    std::thread([old = src.release()] { ::close(old); }).detach();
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
    Fd fd(::open(m_fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fileError("Cannot open file", m_fileName, errno);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) fileError("Cannot open file", m_fileName, errno);
    if (S_ISDIR(st.st_mode)) fileError("Cannot open file", m_fileName, EISDIR);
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
    if (::stat(m_fileName.c_str(), &st) != 0) fileError("Cannot open file", m_fileName, errno);
    refuseReadOnly(m_fileName, st);
    Fd fd(::open(m_fileName.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) fileError("Cannot open file", m_fileName, errno);
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) fileError("Cannot open file", m_fileName, errno);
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

    if (area == current) {
        // It fits: only the tag area is written, the audio stays in place.
        if (!writeAllAt(fd.get(), 0, tag.data(), tag.size()) || fdatasync(fd.get()) != 0)
            fileError("Cannot write file", m_fileName, errno);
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
