// The record of a rewrite under way, kept in the user's cache folder so that
// a rewrite cut short by a kill or a power loss is put right at the next
// start of the program or of a tool.
//
// A file that must keep its identity (hard links, a folder we cannot write)
// is rewritten in place: its original is copied beside the record first, and
// the record (path, device, inode, size, copy) is on the disk before the
// first byte of the file changes. A file written beside its original under
// a temporary name has a record of that name, so the temporary file of a
// save cut short can be found and removed.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace id3 {

class RewriteJournal {
  public:
    // A record for the in-place rewrite of `path` whose original has been
    // copied to `copy`; on the disk (synced) when this returns. Raises
    // fileio::FileError when it cannot be written.
    static RewriteJournal inPlace(const std::string& path, dev_t device, ino_t inode, uint64_t size,
                                  const std::string& copy);
    // A record for a tag rewritten inside its own space: `copy` holds the
    // file's first `span` bytes as they were (the old tag area), and only
    // those are put back; the file keeps its size. Synced like inPlace.
    static RewriteJournal tagArea(const std::string& path, dev_t device, ino_t inode, uint64_t size,
                                  uint64_t span, const std::string& copy);
    // A record of the temporary file a save writes beside `path`; its name
    // is chosen here. Not synced: a lost record only leaves a stray file.
    static RewriteJournal beside(const std::string& path, std::string& temporaryName);
    // The folder where copies and records live (empty when there is none).
    static std::string folder();
    // A name for the copy of an original, in the journal folder.
    static std::string copyTemplate();

    RewriteJournal(RewriteJournal&& other) noexcept;
    RewriteJournal& operator=(RewriteJournal&&) = delete;
    ~RewriteJournal(); // the record stays unless finished()
    // The new content is on the disk: the record goes (and with it any copy).
    void finished();

  private:
    explicit RewriteJournal(std::string record) : m_record(std::move(record)) {}
    std::string m_record;
};

// What a start found and did.
struct Recovery {
    enum Kind { PutBack, Completed, TemporaryRemoved, Kept };
    Kind kind;
    std::string path;   // the user's file
    std::string detail; // for Kept: why, and where the copy is
};

// Puts right every rewrite that a process no longer running left unfinished:
// a file rewritten in place gets its original back from the copy (or, when
// the record says the new content was complete, the copy is dropped); the
// temporary file of a save beside is removed; stray copies go. Records of
// processes still running are left alone.
std::vector<Recovery> recoverRewrites();

} // namespace id3
