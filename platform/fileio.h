// Small file helpers shared by the readers and writers of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace fileio {

// A failure of the file system: what was done to which file, and why (a
// system error number; none when the file was refused for what it is). The
// message is English, for the command line and the logs; windows say it in
// the user's language from the parts.
class FileError : public std::runtime_error {
  public:
    enum class Action { Open, Create, Write };
    // The reason when a copy's destination is its own source.
    static constexpr int kSameFile = -1;

    FileError(Action action, std::string path, int error, std::string keptCopy = {});
    Action action() const { return m_action; }
    const std::string& path() const { return m_path; }
    int error() const { return m_error; }
    // Where the original of a failed rewrite is kept, when it could not be put back.
    const std::string& keptCopy() const { return m_keptCopy; }

  private:
    Action m_action;
    std::string m_path;
    int m_error;
    std::string m_keptCopy;
};

// The whole file, or nothing when it cannot be read, is not a regular file
// (a pipe or a device is never waited on) or holds more than `maxBytes`.
std::optional<std::string> readFile(const std::string& path, uint64_t maxBytes = UINT64_MAX);

// An open file descriptor, closed when it goes.
class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Hands the descriptor over: it is no longer closed here.
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int m_fd;
};

// The file a path names: a symbolic link is followed to its target (the
// path itself when it cannot be resolved), so a writer replaces the target
// and the link stays a link.
std::string linkTarget(const std::string& path);

// The last steps of writing a new file `temporary` beside `target` (open as
// `fd`): syncs and closes it, renames it over `target` and syncs the folder,
// so that after a crash either the old or the whole new file is there.
// Returns 0, or the error number of the step that failed (the temporary
// file is then the caller's to remove).
int syncAndRename(Fd& fd, const std::string& temporary, const std::string& target);

// Writes a new file beside `path` through `write` (given the open
// descriptor; false on a failed write), syncs it and renames it over `path`,
// so a reader never sees a half-written file and a failure leaves what was
// there. A symbolic link is followed: the link stays, its target is
// replaced. An existing file's permissions carry over. Raises FileError.
void replaceFile(const std::string& path, const std::function<bool(int fd)>& write);
void writeFileReplacing(const std::string& path, const std::string& data);

// Copies a whole file under a new name (written beside it and renamed into
// place). Refuses a destination that is the source itself, under any name.
void copyFile(const std::string& source, const std::string& destination);

// Writes all `n` bytes, going on after short writes; false on an error.
bool writeAll(int fd, const char* data, size_t n);
// The folder part of a path ("." for a bare name, "/" for the root).
std::string folderOf(const std::string& path);

// Reads up to `n` bytes at `offset`, going on after short reads; returns how
// many there were (fewer only at the end of the file or on an error).
size_t readAt(int fd, uint64_t offset, void* out, size_t n);

// The owner asked for the file to stay as it is: no write bit is set. A file
// whose attributes cannot be read counts as read-only too.
bool isReadOnly(const std::string& path);
bool isReadOnlyMode(unsigned mode);

bool exists(const std::string& path); // file or folder
// The long form of a path: the path when it exists, else empty.
std::string longForm(const std::string& path);
bool isRegularFile(const std::string& path);
// Why `path` is no file to read, in words ("no such file", "a folder, not
// a file", "a named pipe, not a file", "a device, not a file"); empty for a
// regular file (a link is followed).
std::string notAFile(const std::string& path);
void removeIfExists(const std::string& path);

// "a/b/c.mp3" -> "c.mp3"; "c.mp3" -> "c.mp3".
std::string fileNameOf(const std::string& path);
// Without the extension: the text from the last "." that comes after the last
// "/" (and after the last ":"), so "a.b.mp3" -> "a.b" and "name" -> "name".
std::string withoutExtension(const std::string& name);
// ".mp3" for "x.mp3"; empty when there is none.
std::string extensionOf(const std::string& path);

} // namespace fileio
