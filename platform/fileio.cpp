/*
 * Wraps POSIX file calls for reading, replacing and copying files and for taking paths apart. Both
 * writeFileReplacing() and copyFile() go through replaceFile(), which fills a temporary file
 * beside the target and lets syncAndRename() put it in place. Descriptors are held in Fd, so early
 * returns and exceptions close them. Reads and writes interrupted by a signal are tried again.
 * Replacing and copying report failure by FileError, while the other helpers use return values.
 */
#include "platform/fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

namespace {
std::string englishMessage(FileError::Action action, const std::string& path, int error,
                           const std::string& keptCopy) {
    static const char* const verbs[] = {"open", "create", "write"};
    std::string m =
        std::string("Cannot ") + verbs[static_cast<int>(action)] + " file \"" + path + "\".";
    if (error == EWOULDBLOCK) // only from the lock a writer holds on its file
        return "\"" + path + "\" is being written by another Cantolux; try again.";
    // kSameFile is negative and 0 means no system error, so only positive values may go to
    // strerror().
    if (error == FileError::kSameFile)
        m += " It is the file being copied.";
    else if (error > 0)
        m += std::string(" ") + std::strerror(error);
    else
        m += " It is not a regular file, or too large.";
    if (!keptCopy.empty()) m += " The original is kept in \"" + keptCopy + "\".";
    return m;
}
} // namespace

// Uses stat() alone and never opens the path, so a named pipe cannot make it wait.
std::string notAFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder, not a file";
    if (S_ISFIFO(st.st_mode)) return "a named pipe, not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a file";
    if (S_ISSOCK(st.st_mode)) return "a socket, not a file";
    return "not a regular file";
}

// The base class is initialised first, so the message is built from `path` and `keptCopy` before
// they are moved into the members.
FileError::FileError(Action action, std::string path, int error, std::string keptCopy)
    : std::runtime_error(englishMessage(action, path, error, keptCopy)), m_action(action),
      m_path(std::move(path)), m_error(error), m_keptCopy(std::move(keptCopy)) {}

// Closes the descriptor held so far and takes over `fd`; without an argument the object is left
// empty at -1.
void Fd::reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

std::string linkTarget(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string target = real;
        // realpath() with a null buffer allocates the result with malloc, so it is released with
        // free().
        std::free(real);
        return target;
    }
    return path;
}

int syncAndRename(Fd& fd, const std::string& temporary, const std::string& target) {
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on an incomplete file.
    if (fsync(fd.get()) != 0) return errno ? errno : EIO;
    // release() comes first, so the Fd does not close the same number again, even when close()
    // reports an error.
    if (::close(fd.release()) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0)
        return errno ? errno : EIO;
    // Makes the rename itself durable. Its failure is not reported, because the new file is
    // already in place.
    Fd folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) fsync(folder.get());
    return 0;
}

std::optional<std::string> readFile(const std::string& path, uint64_t maxBytes) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer forever.
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    const int fd = file.get();
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // The type is checked on the open descriptor, not the path, so the answer holds for the very
    // file that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes)
        return std::nullopt;
    std::string data;
    data.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
        if (data.size() > maxBytes) return std::nullopt; // it grew while we read
    }
    return data;
}

// "a/b.mp3" gives "a", "/b.mp3" gives "/", and "b.mp3" gives ".".
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A write of 0 bytes counts as a failure too; otherwise the loop could go round without progress.
bool writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

void replaceFile(const std::string& path, const std::function<bool(int fd)>& write) {
    const std::string target = linkTarget(path);
    // The temporary name lies in the target's own folder, because rename() cannot move a file
    // between file systems.
    std::string tmpl = target + ".XXXXXX";
    Fd fd(mkostemp(tmpl.data(), O_CLOEXEC));
    if (fd.get() < 0) throw FileError(FileError::Action::Create, path, errno);
    // Callers pass errno by value, so closing and unlinking cannot change the reason that is
    // thrown. An error of 0 becomes EIO.
    auto fail = [&](int err) {
        fd.reset();
        ::unlink(tmpl.c_str());
        throw FileError(FileError::Action::Write, path, err ? err : EIO);
    };
    struct stat st {};
    mode_t mode = 0644;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // umask() can only be read by setting it, so it is put straight back. The mask is shared
        // by the whole process: a file another thread creates in between gets the wider mode. With
        // a mask of 022 the new file gets 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Cleared so that a `write` that returns false without setting errno is reported as EIO, not
    // with a stale error.
    errno = 0;
    // mkostemp() creates the file for its owner alone, so the mode chosen above has to be set
    // explicitly.
    if (fchmod(fd.get(), mode) != 0 || !write(fd.get())) fail(errno);
    if (const int err = syncAndRename(fd, tmpl, target)) fail(err);
}

void writeFileReplacing(const std::string& path, const std::string& data) {
    replaceFile(path, [&](int fd) { return writeAll(fd, data.data(), data.size()); });
}

void copyFile(const std::string& source, const std::string& destination) {
    Fd input(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    const int in = input.get();
    if (in < 0) throw FileError(FileError::Action::Open, source, errno);
    struct stat from {
    }, to{};
    // A folder is reported as EISDIR, another special file as 0, which FileError words as not
    // being a regular file.
    if (fstat(in, &from) != 0 || !S_ISREG(from.st_mode))
        throw FileError(FileError::Action::Open, source,
                        S_ISDIR(from.st_mode)   ? EISDIR
                        : S_ISREG(from.st_mode) ? errno
                                                : 0);
    // Creating the destination must never empty the source.
    if (::stat(destination.c_str(), &to) == 0 && to.st_dev == from.st_dev &&
        to.st_ino == from.st_ino)
        throw FileError(FileError::Action::Create, destination, FileError::kSameFile);
    // Returning false makes replaceFile() remove the temporary file and throw, so a failed read
    // leaves the old destination as it was.
    replaceFile(destination, [&](int out) {
        char buf[1 << 16];
        for (;;) {
            ssize_t n = ::read(in, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            if (!writeAll(out, buf, static_cast<size_t>(n))) return false;
        }
    });
}

// pread() leaves the descriptor's own position alone. After a short read of 3 out of 10 bytes, the
// next call asks for 7 bytes at offset + 3.
size_t readAt(int fd, uint64_t offset, void* out, size_t n) {
    auto* bytes = static_cast<char*>(out);
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, bytes + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

// One write bit for owner, group or others is enough to count as writable: 0444 is read-only, 0464
// is not. It does not tell whether this process may write.
bool isReadOnlyMode(unsigned mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool isReadOnly(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 || isReadOnlyMode(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string longForm(const std::string& path) {
    return exists(path) ? path : std::string();
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The result of unlink() is ignored, so a failed removal goes unnoticed; a folder is not removed.
void removeIfExists(const std::string& path) {
    if (!path.empty()) ::unlink(path.c_str());
}

std::string fileNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withoutExtension(const std::string& name) {
    size_t dot = name.find_last_of('.');
    size_t sep = name.find_last_of("/:");
    // A dot before the last separator belongs to a folder: "a.d/name" stays whole. A leading dot
    // counts as an extension, so ".x" becomes empty.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return name;
    return name.substr(0, dot);
}

// Takes what withoutExtension() cut off, so stem and extension joined always give the path again.
std::string extensionOf(const std::string& path) {
    std::string stem = withoutExtension(path);
    return path.substr(stem.size());
}

} // namespace fileio
