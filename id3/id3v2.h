// The ID3v2 tag component: reads the tag at the start of an MP3 file (ID3v2.2
// to 2.4) into memory, finds or adds frames, and writes the tag back as
// ID3v2.3, moving the audio only when the tag area has to grow or go.
#pragma once

#include "id3/id3v2frames.h"
#include "id3/id3v2types.h"
#include "id3/rewritejournal.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace id3 {

struct TJvID3Header {
    bool HasTag = false;
    uint8_t MajorVersion = 0;
    uint8_t RevisionNumber = 0;
    uint32_t Flags = 0; // TJvID3HeaderFlag bits
    uint32_t Size = 0;  // tag bytes after the 10-byte header
};

struct TJvID3ExtendedHeader {
    uint32_t Flags = 0; // TJvID3HeaderExtendedFlag bits
    uint32_t SizeOfPadding = 0;
    uint32_t TotalFrameCRC = 0;
    uint8_t Restrictions = 0;
};

constexpr size_t kTagHeaderSize = 10;
constexpr uint32_t kMaxSynchsafe = (1u << 28) - 1;

uint32_t readSynchsafe(const unsigned char* p);
void writeSynchsafe(unsigned char* p, uint32_t value);
// Bytes 0xFF 0x00 back to 0xFF.
std::string removeUnsynchronisation(std::string_view data);
// After each 0xFF followed by 0x00 or by 0xE0 and above, a 0x00 goes in.
std::string applyUnsynchronisation(std::string_view data);
// The padding a save needs: `current` is the file's tag area, `needed` the
// size of the tag as assembled. Returns the new tag area.
uint64_t newTagArea(uint64_t current, uint64_t needed);

class TJvID3v2 {
  public:
    TJvID3v2() = default;
    explicit TJvID3v2(std::string name) : m_name(std::move(name)) {}

    const std::string& FileName() const { return m_fileName; }
    // An active component is closed and opened again on the new file.
    void setFileName(const std::string& path);

    bool Active() const { return m_active; }
    // true reads the tag into memory; false discards it, writing nothing.
    void setActive(bool active);

    TJvID3Version Version() const;
    // Converts the tag in memory to another version.
    void setVersion(TJvID3Version version);

    const TJvID3Header& Header() const { return m_header; }
    TJvID3Header& Header() { return m_header; }
    const TJvID3ExtendedHeader& ExtendedHeader() const { return m_extended; }

    // Frames in file order.
    size_t FrameCount() const { return m_frames.size(); }
    TJvID3Frame& Frame(size_t i) const { return *m_frames[i]; }
    TJvID3Frame* FindFrame(TJvID3FrameID id) const;
    // Appends a new frame; refused while inactive, and for a second frame of
    // a kind the tag may hold only once.
    TJvID3Frame& AddFrame(TJvID3FrameID id);
    bool CanAddFrame(TJvID3FrameID id) const;
    void DeleteFrame(size_t i);
    // Deletes every frame `which` picks, in one pass.
    void DeleteFrames(const std::function<bool(const TJvID3Frame&)>& which);

    // The first frame with that identifier, or a new one appended. A frame we
    // keep only as raw bytes (an encrypted one) is passed over: it stays in
    // the tag as it was.
    template <class T> T& FindOrAddFrame(TJvID3FrameID id) {
        for (const auto& frame : m_frames)
            if (frame->FrameID() == id)
                if (auto* typed = dynamic_cast<T*>(frame.get())) return *typed;
        auto* typed = dynamic_cast<T*>(&AddFrame(id));
        if (!typed) throw EJvID3Error(errorText("Frame class does not match its identifier"));
        return *typed;
    }

    // Deletes every frame that counts as empty, from the last to the first.
    void DropEmptyFrames();
    // Writes the tag in memory into the file as ID3v2.3.
    void SaveTag();
    // Removes the whole tag area from the file.
    void RemoveTag();

    // Reads a tag from the first bytes of a file; `fileSize` is the whole
    // file's length (a header claiming more is an error).
    void readFromBytes(std::string_view start, uint64_t fileSize);
    // Makes the component active on a whole file held in memory.
    void activateFromBytes(std::string_view file);
    // The tag as SaveTag would write it, without padding. Runs the same
    // clean-up and conversion first.
    std::string renderTag();
    // The tag with `padding` zero bytes (the header's size includes them).
    std::string renderTagWithPadding(uint64_t padding);

  private:
    void reset();
    void readTagArea(std::string_view data);
    void readFrames(std::string_view data, size_t pos);
    void prepareForSave();
    std::string assemble(uint32_t paddingForExtendedHeader) const;
    void writeFrame(std::string& out, const TJvID3Frame& frame) const;
    void convertDateFrames(TJvID3Version from, TJvID3Version to);
    void keepFramesOnlyIn24(TJvID3Version to);
    std::string errorText(const std::string& message) const;
    [[noreturn]] void fail(const std::string& message) const;

    std::string m_name;
    std::string m_fileName;
    bool m_active = false;
    TJvID3Header m_header;
    TJvID3ExtendedHeader m_extended;
    std::vector<std::unique_ptr<TJvID3Frame>> m_frames;
    bool m_plainFrameSizes = false; // a 2.4 tag whose frame sizes are not synchsafe
};

// The bytes of the tag area at the start of a file: 0 without "ID3", else 10
// plus the header's size.
uint64_t tagAreaOf(const std::string& path);

// What is wrong with the size a file's tag header states, in words that
// name the file ("the tag of X says it is 256 MB, larger than the file
// (4 KB)"); empty when the size fits the file or there is no tag. The
// reader's own message for it says only that a read failed.
std::string tagSizeFault(const std::string& path);

// Rewrites `path` so that its tag area is `newArea` bytes: `head` (at most
// newArea bytes) then zeros, then the audio that followed the old tag area.
// The new file is written beside the old one and renamed over it; on any
// failure the old file stays as it was.
void rewriteWithTagArea(const std::string& path, uint64_t newArea, std::string_view head);
// The tag area resized to `n` bytes of zeros.
void ResizeTagArea(const std::string& path, uint64_t n);

// Many saves with one sync for them all. While a batch is open on this
// thread, every SaveTag writes its new file beside the old one without
// syncing it (also a tag that would fit in place), and the batch holds it.
// commit() syncs the file systems once, then renames every new file over its
// old one and syncs the folders: a crash before the renames leaves every old
// file as it was, and one during them leaves each file old or new, whole.
// Files that must be rewritten in place (hard links, a folder we cannot
// write) are saved on their own, with their own sync, as outside a batch.
// A batch dropped without commit() removes what it wrote.
class SaveBatch {
  public:
    SaveBatch();
    ~SaveBatch();
    SaveBatch(const SaveBatch&) = delete;
    SaveBatch& operator=(const SaveBatch&) = delete;

    struct Failure {
        std::string path;
        std::string message;
    };
    // Files whose rename failed are named; their old content stays.
    std::vector<Failure> commit();
    size_t pending() const { return m_pending.size(); }

    // For the writer: the batch open on this thread, if any.
    static SaveBatch* current();
    void add(std::string tmp, std::string path, unsigned long device, RewriteJournal journal);

  private:
    struct Pending {
        std::string tmp, path;
        unsigned long device;
        RewriteJournal journal;
    };
    std::vector<Pending> m_pending;
    SaveBatch* m_outer;
};

} // namespace id3
