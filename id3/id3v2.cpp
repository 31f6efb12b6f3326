/*
 * Parses ID3v2 tags of versions 2.2 to 2.4 into a list of frame objects and writes that list back
 * as a 2.3 tag. Reading runs from readFromBytes, which checks the tag header, through readTagArea,
 * which settles where the frames start and how their sizes are coded, to readFrames. Saving starts
 * in renderTag: prepareForSave converts and tidies the frames, assemble serialises them and
 * renderTagWithPadding fills in the final size. All steps share m_header, m_extended and m_frames,
 * and errors found here are thrown as EJvID3Error through fail.
 */
#include "id3/id3v2.h"

#include "platform/bytes.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <unordered_set>
#include <zlib.h>

namespace id3 {
namespace {

// Tag header flag bits.
constexpr uint8_t kTagUnsync = 0x80, kTagExtended = 0x40, kTagExperimental = 0x20,
                  kTagFooter = 0x10;
// Frame header flags: which bit of the status byte or of the format byte
// stands for which flag, per version.
struct FlagBit {
    uint8_t status, format;
    uint32_t flag;
};
constexpr FlagBit k23FrameFlags[] = {{0x80, 0, fhfOnTagAlterDiscardFrame},
                                     {0x40, 0, fhfOnFileAlterDiscardFrame},
                                     {0x20, 0, fhfReadOnly},
                                     {0, 0x80, fhfIsCompressed},
                                     {0, 0x40, fhfIsEncrypted},
                                     {0, 0x20, fhfContainsGroupInformation}};
// The same bit changes meaning between versions: status 0x40 is the tag-alter flag here but the
// file-alter flag in 2.3, so the table must match the version being read or written.
constexpr FlagBit k24FrameFlags[] = {{0x40, 0, fhfOnTagAlterDiscardFrame},
                                     {0x20, 0, fhfOnFileAlterDiscardFrame},
                                     {0x10, 0, fhfReadOnly},
                                     {0, 0x40, fhfContainsGroupInformation},
                                     {0, 0x08, fhfIsCompressed},
                                     {0, 0x04, fhfIsEncrypted},
                                     {0, 0x02, fhfUnsynchronisationApplied},
                                     {0, 0x01, fhfDataLengthIndicator}};

// A row holds zero in the byte it does not use, so that half of the test cannot match. With the
// 2.3 table, status 0x20 and format 0x80 give read-only plus compressed.
template <size_t N> uint32_t flagsOf(const FlagBit (&table)[N], uint8_t status, uint8_t format) {
    uint32_t flags = 0;
    for (const FlagBit& b : table)
        if ((status & b.status) || (format & b.format)) flags |= b.flag;
    return flags;
}

template <size_t N>
void flagBytes(const FlagBit (&table)[N], uint32_t flags, uint8_t& status, uint8_t& format) {
    // Flags without a row in the table vanish here: the 2.3 table has none for unsynchronisation
    // or the data length indicator, which exist only in 2.4.
    status = format = 0;
    for (const FlagBit& b : table)
        if (flags & b.flag) status |= b.status, format |= b.format;
}

uint32_t bigEndian(const unsigned char* p, int n) {
    return static_cast<uint32_t>(bytes::bigEndian(p, size_t(n)));
}

void putBigEndian32(std::string& out, uint32_t v) {
    bytes::putBigEndian(out, v, 4);
}

const unsigned char* bytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

bool validIdentifierChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Succeeds only when zlib reports the end of the stream. On failure `out` may hold a partial
// result, so callers must not use it; readFrames then keeps the compressed bytes instead.
bool inflateBody(std::string_view in, std::string& out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    char buf[16384];
    int rc = Z_OK;
    out.clear();
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, sizeof buf - zs.avail_out);
        // Input used up with output room to spare means the stream was cut short, and another call
        // could make no progress.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) break;
        if (out.size() > (64u << 20)) // a frame never legitimately gets this large
            break;
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

// A frame whose body the component cannot read (encrypted, or compressed with
// damaged data) travels as raw bytes with the flags that describe them.
std::unique_ptr<TJvID3Frame> rawFrameLike(const TJvID3Frame& f, std::string_view body) {
    // writeFrame puts the data length, encryption method and group back in front of the body
    // according to the flags, so these must be copied along with the bytes or the saved frame
    // could not be interpreted.
    auto raw = std::make_unique<TJvID3SkipFrame>(f.FrameID());
    raw->setFrameName(f.FrameName());
    raw->Flags = f.Flags;
    raw->GroupID = f.GroupID;
    raw->EncryptionMethod = f.EncryptionMethod;
    raw->DataLength = f.DataLength;
    raw->Data = body;
    return raw;
}

bool isTextKind(FrameKind k) {
    return k == FrameKind::Text || k == FrameKind::Number || k == FrameKind::List ||
           k == FrameKind::Timestamp;
}

std::string digitsOnly(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

} // namespace

uint32_t readSynchsafe(const unsigned char* p) {
    return static_cast<uint32_t>(bytes::synchsafe(p, 4));
}

// Stores seven bits per byte with the top bit clear: 257 becomes 00 00 02 01. Only the low 28 bits
// fit and higher ones are dropped silently, so the caller has to check the range first.
void writeSynchsafe(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>((v >> 21) & 0x7F);
    p[1] = static_cast<unsigned char>((v >> 14) & 0x7F);
    p[2] = static_cast<unsigned char>((v >> 7) & 0x7F);
    p[3] = static_cast<unsigned char>(v & 0x7F);
}

std::string removeUnsynchronisation(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        out += data[i];
        // The zero after 0xFF is skipped without being examined itself, so just one is removed: FF
        // 00 00 gives FF 00.
        if (static_cast<unsigned char>(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == 0)
            ++i;
    }
    return out;
}

std::string applyUnsynchronisation(std::string_view data) {
    std::string out;
    out.reserve(data.size() + data.size() / 64);
    for (size_t i = 0; i < data.size(); ++i) {
        out += data[i];
        if (static_cast<unsigned char>(data[i]) == 0xFF && i + 1 < data.size()) {
            auto next = static_cast<unsigned char>(data[i + 1]);
            // Besides the false syncs (FF E0 and up), a genuine FF 00 needs the extra zero, or
            // removal would eat a real data byte. FF FB becomes FF 00 FB, and FF 00 becomes FF 00
            // 00.
            if (next == 0 || next >= 0xE0) out += '\0';
        }
    }
    // A tag that ends in 0xFF gets a zero so the first padding or audio byte
    // cannot join it into a false sync.
    if (!data.empty() && static_cast<unsigned char>(data.back()) == 0xFF) out += '\0';
    return out;
}

// Chooses the room for a tag of `needed` bytes where `current` are already reserved. For example,
// current 4096 and needed 5000 grow x to 6145; the 1145 bytes left over are raised to the minimum
// padding of 2048, and 7048 is rounded up to 8192.
uint64_t newTagArea(uint64_t current, uint64_t needed) {
    constexpr uint64_t kMinPadding = 2048, kBlock = 2048;
    // The comparison is strict: a tag that would fill the area exactly, with no padding left, gets
    // a larger one.
    if (needed < current) return current;
    uint64_t padding = kMinPadding;
    if (current != 0) {
        // Growing by half each time gives large tags proportionally more padding, so that later
        // edits fit in place more often.
        uint64_t x = current;
        do
            x = x + x / 2 + 1;
        while (x <= needed);
        padding = std::max(x - needed, kMinPadding);
    }
    uint64_t area = needed + padding;
    return (area + kBlock - 1) / kBlock * kBlock;
}

// --- state --------------------------------------------------------------------

std::string TJvID3v2::errorText(const std::string& message) const {
    return m_name.empty() ? message : m_name + ": " + message;
}

void TJvID3v2::fail(const std::string& message) const {
    throw EJvID3Error(errorText(message));
}

// m_active is left as it is; activateFromBytes sets it around the parse.
void TJvID3v2::reset() {
    m_header = TJvID3Header{};
    m_extended = TJvID3ExtendedHeader{};
    m_frames.clear();
    m_plainFrameSizes = false;
}

TJvID3Version TJvID3v2::Version() const {
    switch (m_header.MajorVersion) {
    case 2:
        return ive2_2;
    case 3:
        return ive2_3;
    case 4:
        return ive2_4;
    default:
        // Majors 0 and 1 count as lower than 2.2. For these and for 5 and up, readFromBytes keeps
        // the header fields but reads no frames.
        return m_header.MajorVersion >= 5 ? iveHigherThan2_4 : iveLowerThan2_2;
    }
}

// Gives the first match in tag order. The list keeps ownership, so the pointer dies when the frame
// is deleted or replaced, which a version change can do.
TJvID3Frame* TJvID3v2::FindFrame(TJvID3FrameID id) const {
    for (const auto& f : m_frames)
        if (f->FrameID() == id) return f.get();
    return nullptr;
}

bool TJvID3v2::CanAddFrame(TJvID3FrameID id) const {
    FrameKind kind = frameIdInfo(id).kind;
    if (kind == FrameKind::Content) return true; // lyrics and comments, any number of them
    // These kinds may occur once per tag. fiUnknownFrame is exempt because frames with different
    // unrecognised names share that one ID.
    if (isTextKind(kind) || kind == FrameKind::PlayCounter || kind == FrameKind::Ownership)
        return id == fiUnknownFrame || FindFrame(id) == nullptr;
    return true;
}

TJvID3Frame& TJvID3v2::AddFrame(TJvID3FrameID id) {
    if (!m_active) fail("Controller is not active");
    if (!CanAddFrame(id)) fail("Tag already contains a '" + frameNameIn(id, ive2_3) + "' frame");
    m_frames.push_back(createFrame(id));
    // The list holds pointers, so the reference survives later additions; it ends when the frame
    // is removed or the tag is read again.
    return *m_frames.back();
}

void TJvID3v2::DeleteFrame(size_t i) {
    if (i < m_frames.size()) m_frames.erase(m_frames.begin() + static_cast<std::ptrdiff_t>(i));
}

void TJvID3v2::DeleteFrames(const std::function<bool(const TJvID3Frame&)>& which) {
    // One pass that closes the gaps: deleting one frame at a time would move
    // the rest of the list for each, the square of a large tag's frames.
    m_frames.erase(
        std::remove_if(m_frames.begin(), m_frames.end(), [&](const auto& f) { return which(*f); }),
        m_frames.end());
}

void TJvID3v2::DropEmptyFrames() {
    DeleteFrames([](const TJvID3Frame& f) { return f.IsEmpty(); });
}

// --- reading ------------------------------------------------------------------

void TJvID3v2::readFromBytes(std::string_view start, uint64_t fileSize) {
    reset();
    // A file that is too short or lacks the "ID3" mark is no error: the state stays as reset left
    // it, with no frames.
    if (fileSize < kTagHeaderSize || start.size() < kTagHeaderSize) return;
    const unsigned char* h = bytesOf(start);
    if (start.substr(0, 3) != "ID3") return;
    m_header.HasTag = true;
    m_header.MajorVersion = h[3];
    m_header.RevisionNumber = h[4];
    uint8_t flags = h[5];
    if (flags & kTagUnsync) m_header.Flags |= hfUnsynchronisation;
    // In 2.2 this bit means compression of the whole tag, not an extended header.
    if ((flags & kTagExtended) && Version() != ive2_2) m_header.Flags |= hfExtendedHeader;
    if (flags & kTagExperimental) m_header.Flags |= hfExperimentalIndicator;
    if (flags & kTagFooter) m_header.Flags |= hfFooterPresent;
    m_header.Size = readSynchsafe(h + 6);

    TJvID3Version v = Version();
    if (v != ive2_2 && v != ive2_3 && v != ive2_4) return;
    // The header is checked against the file before anything is read, so a
    // damaged size never makes us allocate or read past the end.
    bool unsynced = (m_header.Flags & hfUnsynchronisation) != 0;
    // `start` may hold only the beginning of the file, so the declared size has to fit both the
    // file and the bytes at hand.
    if (kTagHeaderSize + uint64_t(m_header.Size) > fileSize ||
        kTagHeaderSize + size_t(m_header.Size) > start.size())
        fail(unsynced && v != ive2_4 ? "Could not read data from stream" : "Stream read error");
    std::string_view data = start.substr(kTagHeaderSize, m_header.Size);
    // Up to 2.3 the scheme covers the whole tag area and must be undone before any frame size is
    // read. In 2.4 the sizes count the bytes as stored, so readFrames undoes it frame by frame.
    if (unsynced && v != ive2_4)
        readTagArea(removeUnsynchronisation(data));
    else
        readTagArea(data);
}

void TJvID3v2::activateFromBytes(std::string_view file) {
    // The controller counts as active only after a parse that did not throw; on failure it is left
    // empty and inactive. A file without a tag still activates it, with an empty list to which
    // frames can be added.
    m_active = false;
    try {
        readFromBytes(file, file.size());
    } catch (...) {
        reset();
        throw;
    }
    m_active = true;
}

namespace {

// `pos` must not exceed the data size, or the subtraction wraps; the callers check this before
// they ask.
bool looksLikeFrameId(std::string_view data, size_t pos, size_t idLen) {
    return data.size() - pos >= idLen &&
           std::all_of(data.begin() + static_cast<std::ptrdiff_t>(pos),
                       data.begin() + static_cast<std::ptrdiff_t>(pos + idLen),
                       validIdentifierChar);
}

// Whether the frame headers from `pos` on chain up to the end or to the
// padding when their sizes are read one way (synchsafe, or plain as some
// taggers write them in 2.4 tags).
bool framesChain(std::string_view data, size_t pos, bool synchsafe) {
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    for (;;) {
        if (pos == data.size()) return true;
        // Too few bytes for a header, or a zero where a name should start, is accepted only if
        // everything up to the end is zero.
        if (data.size() - pos < 10 || d[pos] == 0)
            return std::all_of(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end(),
                               [](char c) { return c == 0; });
        if (!looksLikeFrameId(data, pos, 4)) return false;
        const unsigned char* h = d + pos;
        // A synchsafe byte has its top bit clear, so a single set bit rules this reading out: a
        // plain size of 200 is stored as 00 00 00 C8.
        if (synchsafe && ((h[4] | h[5] | h[6] | h[7]) & 0x80)) return false;
        // The bytes 00 00 01 00 mean 128 when synchsafe and 256 when plain. The wrong reading
        // usually lands inside a frame body, where the next name test fails.
        uint64_t size = synchsafe ? readSynchsafe(h + 4) : bytes::bigEndian(h + 4, 4);
        if (size > data.size() - pos - 10) return false;
        pos += 10 + static_cast<size_t>(size);
    }
}

} // namespace

void TJvID3v2::readTagArea(std::string_view data) {
    size_t pos = 0;
    const unsigned char* d = bytesOf(data);
    // An extended-header flag over bytes that are the first frame already
    // (a flag set by mistake) is not followed: the frames are what counts.
    if ((m_header.Flags & hfExtendedHeader) && looksLikeFrameId(data, 0, 4))
        m_header.Flags &= ~hfExtendedHeader;
    if (m_header.Flags & hfExtendedHeader) {
        if (Version() == ive2_3 && data.size() >= 10 &&
            (bigEndian(d, 4) == 6 || bigEndian(d, 4) == 10) && bigEndian(d, 4) + 4 <= data.size()) {
            // The 2.3 size leaves out its own four bytes, so 6 (no CRC) puts the first frame at
            // offset 10 and 10 (with CRC) puts it at 14.
            uint32_t size = bigEndian(d, 4);
            uint16_t flags = static_cast<uint16_t>(bigEndian(d + 4, 2));
            m_extended.SizeOfPadding = bigEndian(d + 6, 4);
            if ((flags & 0x8000) && data.size() >= 14) {
                m_extended.Flags |= hefCRCDataPresent;
                m_extended.TotalFrameCRC = bigEndian(d + 10, 4);
            }
            pos = std::min<uint64_t>(data.size(), uint64_t(size) + 4);
        } else if (Version() == ive2_4 && data.size() >= 6 && readSynchsafe(d) >= 6 &&
                   readSynchsafe(d) <= data.size() && d[4] == 1) {
            // The 2.4 size includes its own four bytes, so it is itself the offset of the first
            // frame, without the 4 added for 2.3. Byte 4 is the count of flag bytes, byte 5 the
            // flags, and their data starts at 6.
            uint32_t size = readSynchsafe(d);
            uint8_t flags = data.size() > 5 ? d[5] : 0;
            size_t p = 6;
            if (flags & 0x40) {
                m_extended.Flags |= hefTagIsAnUpdate;
                p += 1; // its length byte, 0
            }
            if ((flags & 0x20) && p + 6 <= data.size()) {
                m_extended.Flags |= hefCRCDataPresent;
                // Each flag's data begins with a length byte, hence the 1. The CRC takes five
                // synchsafe bytes after it, six in all.
                const unsigned char* c = d + p + 1;
                m_extended.TotalFrameCRC = static_cast<uint32_t>(bytes::synchsafe(c, 5));
                p += 6;
            }
            if ((flags & 0x10) && p + 2 <= data.size()) {
                m_extended.Flags |= hefTagRestrictions;
                m_extended.Restrictions = d[p + 1];
            }
            pos = std::min<uint64_t>(data.size(), size);
        } else {
            // A size no version allows: the frames are read where they
            // start, as if there were no extended header, rather than lost.
            m_header.Flags &= ~hfExtendedHeader;
            m_extended = {};
            // These are the ends of the smallest 2.4 extended header (6) and of the 2.3 one
            // without (10) and with (14) a CRC. If no frame name is found at one of them, pos
            // stays 0.
            for (size_t at : {size_t(6), size_t(10), size_t(14)})
                if (at < data.size() && looksLikeFrameId(data, at, 4)) {
                    pos = at;
                    break;
                }
        }
    }
    // 2.4 frame sizes are synchsafe, but some taggers write them plain;
    // whichever reading chains the frames up is the one this tag uses.
    m_plainFrameSizes =
        Version() == ive2_4 && !framesChain(data, pos, true) && framesChain(data, pos, false);
    readFrames(data, pos);
}

void TJvID3v2::readFrames(std::string_view data, size_t pos) {
    const TJvID3Version v = Version();
    const size_t idLen = v == ive2_2 ? 3 : 4;
    const size_t headerLen = v == ive2_2 ? 6 : 10;
    const bool tagUnsync24 = v == ive2_4 && (m_header.Flags & hfUnsynchronisation);
    // pos never passes the end, because every step forward is checked against what is left;
    // otherwise this subtraction would wrap.
    while (data.size() - pos >= headerLen) {
        std::string_view id = data.substr(pos, idLen);
        if (std::all_of(id.begin(), id.end(), [](char c) { return c == 0; })) break; // padding
        if (!std::all_of(id.begin(), id.end(), validIdentifierChar))
            break; // not a frame: the rest is not read
        TJvID3FrameID frameId = frameIdFromName(id, v);
        auto frame = createFrame(frameId);
        frame->setFrameName(std::string(id));
        const unsigned char* h = bytesOf(data.substr(pos));
        uint32_t size = 0;
        if (v == ive2_2) {
            // A 2.2 frame header is six bytes, a three-letter name and a three-byte size, and has
            // no flags.
            size = bigEndian(h + 3, 3);
        } else if (v == ive2_3) {
            size = bigEndian(h + 4, 4);
            frame->Flags = flagsOf(k23FrameFlags, h[8], h[9]);
        } else {
            size = m_plainFrameSizes ? bigEndian(h + 4, 4) : readSynchsafe(h + 4);
            frame->Flags = flagsOf(k24FrameFlags, h[8], h[9]);
        }
        pos += headerLen;
        if (size > data.size() - pos) {
            // Declared larger than what is left: kept without content, and
            // nothing after it can be trusted.
            frame->Flags = 0;
            m_frames.push_back(std::move(frame));
            break;
        }
        std::string_view body = data.substr(pos, size);
        // pos already points to the next frame here, so each `continue` below gives up only the
        // current one.
        pos += size;

        // The fields in front of the body, in the order of each version.
        bool truncated = false;
        // Cuts n bytes off the front of the body. When it is too short it returns null and sets
        // `truncated`, which is tested once after all the fields.
        auto take = [&](size_t n) -> const unsigned char* {
            if (body.size() < n) {
                truncated = true;
                return nullptr;
            }
            auto p = bytesOf(body);
            body.remove_prefix(n);
            return p;
        };
        // The order differs: 2.3 stores length, encryption method, group; 2.4 stores group,
        // encryption method, length. In 2.4 the length depends on its own flag, not on
        // compression.
        if (v == ive2_3) {
            if (frame->Flags & fhfIsCompressed)
                if (auto p = take(4)) frame->DataLength = bigEndian(p, 4);
            if (frame->Flags & fhfIsEncrypted)
                if (auto p = take(1)) frame->EncryptionMethod = *p;
            if (frame->Flags & fhfContainsGroupInformation)
                if (auto p = take(1)) frame->GroupID = *p;
        } else if (v == ive2_4) {
            if (frame->Flags & fhfContainsGroupInformation)
                if (auto p = take(1)) frame->GroupID = *p;
            if (frame->Flags & fhfIsEncrypted)
                if (auto p = take(1)) frame->EncryptionMethod = *p;
            if (frame->Flags & fhfDataLengthIndicator)
                if (auto p = take(4)) frame->DataLength = readSynchsafe(p);
        }
        if (truncated) {
            // The flags promise fields that the body was too short to hold. Clearing them keeps
            // writeFrame from writing such fields for a frame that is kept without content.
            frame->Flags = 0;
            m_frames.push_back(std::move(frame));
            continue;
        }
        // Owns the bytes once `body` views a converted copy, so it has to live until ReadBody has
        // run.
        std::string decoded;
        if (v == ive2_4 && (tagUnsync24 || (frame->Flags & fhfUnsynchronisationApplied))) {
            decoded = removeUnsynchronisation(body);
            body = decoded;
        }
        // The unsynchronisation is undone and the length field consumed by now, so neither flag
        // describes the body any longer.
        frame->Flags &= ~(fhfUnsynchronisationApplied | fhfDataLengthIndicator);
        // Encryption is tested before compression because encrypted bytes cannot be inflated; a
        // frame with both flags is kept raw.
        if (frame->Flags & fhfIsEncrypted) {
            // The 2.3 form written later has a length field only for compressed frames.
            if (v == ive2_4 && (frame->Flags & fhfIsCompressed) == 0) frame->DataLength = 0;
            m_frames.push_back(rawFrameLike(*frame, body));
            continue;
        }
        if (frame->Flags & fhfIsCompressed) {
            std::string plain;
            if (!inflateBody(body, plain)) {
                m_frames.push_back(rawFrameLike(*frame, body));
                continue;
            }
            frame->Flags &= ~fhfIsCompressed;
            frame->DataLength = 0;
            // `body` may still view the old contents of `decoded`, which inflateBody has finished
            // with; the next line points it at the new ones.
            decoded = std::move(plain);
            body = decoded;
        }
        frame->ReadBody(body, v);
        m_frames.push_back(std::move(frame));
    }
}

// --- version conversion ------------------------------------------------------

void TJvID3v2::convertDateFrames(TJvID3Version from, TJvID3Version to) {
    // A null pointer or a frame of another type gives an empty text, so results of FindFrame can
    // be passed in unchecked.
    auto textOf = [](const TJvID3Frame* f) {
        auto* t = dynamic_cast<const TJvID3TextFrame*>(f);
        return t && !t->Values.empty() ? t->Values.front() : std::string();
    };
    auto newText = [](TJvID3FrameID id, std::string value) {
        auto f = createFrame(id);
        static_cast<TJvID3TextFrame&>(*f).Values = {std::move(value)};
        return f;
    };
    auto indexOf = [&](TJvID3FrameID id) -> size_t {
        for (size_t i = 0; i < m_frames.size(); ++i)
            if (m_frames[i]->FrameID() == id) return i;
        return m_frames.size();
    };
    auto insertAt = [&](size_t at, std::unique_ptr<TJvID3Frame> f) {
        m_frames.insert(m_frames.begin() + static_cast<std::ptrdiff_t>(at), std::move(f));
    };

    // Adds the new version's date frames beside the old ones without removing those; setVersion
    // later deletes what the target version does not support. A target frame that already exists
    // is left alone.
    if (to == ive2_4 && from != ive2_4) {
        size_t yearAt = indexOf(fiYear);
        if (yearAt < m_frames.size() && !FindFrame(fiRecordingTime)) {
            std::string stamp = digitsOnly(textOf(m_frames[yearAt].get())).substr(0, 4);
            std::string date = digitsOnly(textOf(FindFrame(fiDate)));
            std::string time = digitsOnly(textOf(FindFrame(fiTime)));
            // Date is stored as ddMM and time as HHmm: year 2004, date 2512 and time 1830 give
            // 2004-12-25T18:30. Without a four-digit date the time is left out too, since a stamp
            // cannot skip the day.
            if (!stamp.empty() && date.size() == 4) {
                stamp += "-" + date.substr(2, 2) + "-" + date.substr(0, 2);
                if (time.size() == 4) stamp += "T" + time.substr(0, 2) + ":" + time.substr(2, 2);
            }
            if (!stamp.empty()) insertAt(yearAt, newText(fiRecordingTime, stamp));
        }
        size_t origAt = indexOf(fiOrigYear);
        if (origAt < m_frames.size() && !FindFrame(fiOrigReleaseTime))
            insertAt(origAt, newText(fiOrigReleaseTime, textOf(m_frames[origAt].get())));
        if (auto* people = FindFrame(fiInvolvedPeople); people && !FindFrame(fiInvolvedPeople2))
            people->setFrameID(fiInvolvedPeople2);
    } else if (from == ive2_4 && to != ive2_4) {
        size_t recAt = indexOf(fiRecordingTime);
        if (recAt < m_frames.size()) {
            std::string stamp = textOf(m_frames[recAt].get());
            std::string year = stamp.substr(0, 4);
            // Collected first and then inserted right behind the recording time in the order year,
            // date, time. 2004-12-25T18:30 yields 2004, 2512 and 1830, while a bare 2004 yields
            // just the year.
            std::vector<std::unique_ptr<TJvID3Frame>> made;
            if (!FindFrame(fiYear) && year.size() == 4) made.push_back(newText(fiYear, year));
            // yyyy-MM-ddTHH:mm
            if (!FindFrame(fiDate) && stamp.size() >= 10 && stamp[4] == '-' && stamp[7] == '-')
                made.push_back(newText(fiDate, stamp.substr(8, 2) + stamp.substr(5, 2)));
            if (!FindFrame(fiTime) && stamp.size() >= 16 && stamp[10] == 'T' && stamp[13] == ':')
                made.push_back(newText(fiTime, stamp.substr(11, 2) + stamp.substr(14, 2)));
            for (size_t k = 0; k < made.size(); ++k)
                insertAt(recAt + 1 + k, std::move(made[k]));
        }
        size_t origAt = indexOf(fiOrigReleaseTime);
        if (origAt < m_frames.size() && !FindFrame(fiOrigYear)) {
            std::string year = textOf(m_frames[origAt].get()).substr(0, 4);
            if (year.size() == 4) insertAt(origAt + 1, newText(fiOrigYear, year));
        }
        if (auto* people = FindFrame(fiInvolvedPeople2); people && !FindFrame(fiInvolvedPeople))
            people->setFrameID(fiInvolvedPeople);
    }
}

void TJvID3v2::keepFramesOnlyIn24(TJvID3Version to) {
    // What the older version cannot carry as a frame of its own is kept in a
    // form its readers show: credits join the involved-people list, other
    // texts become user texts named after their frame. Nothing disappears.
    auto userText = [](const std::string& name, std::vector<std::string> values) {
        auto f = createFrame(fiUserText);
        auto& u = static_cast<TJvID3UserFrame&>(*f);
        u.Description = name;
        u.Values = std::move(values);
        return f;
    };
    // Credits are appended to this list. If the tag has none, the first credit frame met in the
    // loop is renamed to become it.
    auto* people = dynamic_cast<TJvID3TextFrame*>(FindFrame(fiInvolvedPeople));
    std::unordered_set<const TJvID3Frame*> merged;
    for (size_t i = 0; i < m_frames.size(); ++i) {
        TJvID3Frame& f = *m_frames[i];
        auto* text = dynamic_cast<TJvID3TextFrame*>(&f);
        // Frames that are not texts are passed over; those the older version lacks are removed at
        // the end of setVersion.
        if (!text || f.SupportsVersion(to)) continue;
        const std::string name = f.identifierIn(ive2_4);
        if (f.FrameID() == fiMusicianCreditList || f.FrameID() == fiInvolvedPeople2) {
            if (!people) {
                f.setFrameID(fiInvolvedPeople);
                people = text;
                continue;
            }
            people->Values.insert(people->Values.end(), text->Values.begin(), text->Values.end());
            // The frame stays in the list for now, so that the loop's index remains valid and its
            // address can serve as the key.
            merged.insert(&f); // taken out below, all at once
            continue;
        }
        // The dates went into the year, date and time frames above; only a
        // precision those cannot hold is kept besides.
        const std::string value = text->Values.empty() ? std::string() : text->Values.front();
        // 16 characters are yyyy-MM-ddTHH:mm, all that year, date and time frames hold together.
        // 2004-12-25T18:30:45 has 19 and is therefore also kept as a user text; for the original
        // release time only a four-character year counts as covered.
        if ((f.FrameID() == fiRecordingTime && value.size() <= 16) ||
            (f.FrameID() == fiOrigReleaseTime && value.size() <= 4))
            continue;
        // The assignment destroys the old frame, so `f` and `text` must not be used after it. The
        // values are copied into the new frame before that.
        m_frames[i] = userText(name, text->Values);
    }
    if (!merged.empty())
        DeleteFrames([&merged](const TJvID3Frame& f) { return merged.count(&f) != 0; });
}

void TJvID3v2::setVersion(TJvID3Version version) {
    // The open-ended values are brought to the nearest version that can be written into the
    // header.
    if (version == iveLowerThan2_2) version = ive2_2;
    if (version == iveHigherThan2_4) version = ive2_4;
    TJvID3Version from = Version();
    if (version == from) return;
    // The date conversion has to come first: keepFramesOnlyIn24 skips short stamps on the
    // assumption that their parts are already in the older frames, and the filter further down
    // then deletes them.
    convertDateFrames(from, version);
    if (from == ive2_4 && version != ive2_4) keepFramesOnlyIn24(version);
    for (auto& f : m_frames)
        f->ChangeToVersion(from, version);
    DeleteFrames([version](const TJvID3Frame& f) { return !f.SupportsVersion(version); });
    m_header.MajorVersion = version == ive2_2 ? 2 : version == ive2_3 ? 3 : 4;
    m_header.RevisionNumber = 0;
    if (version == ive2_2) {
        // Of the header flags, 2.2 keeps only unsynchronisation; the extended header goes with its
        // flag.
        m_header.Flags &= hfUnsynchronisation;
        m_extended.Flags = 0;
    } else if (version == ive2_3) {
        m_header.Flags &= ~hfFooterPresent;
        // The update and restriction flags belong to 2.4 alone; the CRC is the one option 2.3
        // shares with it.
        m_extended.Flags &= hefCRCDataPresent;
    }
}

void TJvID3v2::setFileName(const std::string& path) {
    if (path == m_fileName) return;
    bool wasActive = m_active;
    setActive(false);
    m_fileName = path;
    if (wasActive) setActive(true);
}

// --- writing ------------------------------------------------------------------

void TJvID3v2::prepareForSave() {
    if (!m_active) fail("Controller is not active");
    // writeFrame and assemble produce only the 2.3 layout, so the frames must be in that version
    // before anything is rendered.
    setVersion(ive2_3);
    DropEmptyFrames();
    for (auto& f : m_frames)
        f->CheckFrame(true);
    // A frame whose only content was a language that the correction replaced
    // by "XXX" is empty now; it would be dropped by the next save anyway.
    DropEmptyFrames();
    // A frame that duplicates an earlier one goes; the earlier ones are
    // found by their keys, not by comparing every pair.
    std::unordered_set<std::string> seen;
    DeleteFrames([&seen](const TJvID3Frame& f) {
        const auto key = f.duplicateKey();
        // A frame without a key is never treated as a duplicate.
        if (!key) return false;
        // The frame ID in front keeps equal keys of two different kinds of frame apart.
        std::string id = std::to_string(static_cast<int>(f.FrameID())) + ':';
        return !seen.insert(id + *key).second;
    });
}

void TJvID3v2::writeFrame(std::string& out, const TJvID3Frame& frame) const {
    std::string id = frame.identifierIn(ive2_3);
    if (id.size() != 4)
        return; // never written with an empty identifier, which readers take for padding
    // Chosen once and handed to both GetFrameSize and WriteBody, since the size in bytes depends
    // on the encoding.
    TJvID3Encoding enc = frame.writeEncoding();
    std::string extras;
    // The same order in which readFrames takes these fields from a 2.3 frame: length, encryption
    // method, group.
    if (frame.Flags & fhfIsCompressed) putBigEndian32(extras, frame.DataLength);
    if (frame.Flags & fhfIsEncrypted) extras += static_cast<char>(frame.EncryptionMethod);
    if (frame.Flags & fhfContainsGroupInformation) extras += static_cast<char>(frame.GroupID);
    size_t declared = frame.GetFrameSize(ive2_3, enc) + extras.size();

    uint8_t status = 0, format = 0;
    flagBytes(k23FrameFlags, frame.Flags, status, format);

    std::string body = extras;
    frame.WriteBody(body, ive2_3, enc);
    // The size is worked out separately from the writing, so a disagreement shows up here, before
    // any of this frame reaches `out`. A wrong size would make readers lose every frame after it.
    if (body.size() != declared) fail("Frame size differs from actually amount of data written");
    out += id;
    putBigEndian32(out, static_cast<uint32_t>(declared));
    out += static_cast<char>(status);
    out += static_cast<char>(format);
    out += body;
}

std::string TJvID3v2::assemble(uint32_t paddingForExtendedHeader) const {
    // The frames are serialised first because the CRC in the extended header, which stands before
    // them, is computed over their bytes.
    std::string frames;
    for (const auto& f : m_frames)
        writeFrame(frames, *f);

    std::string rest;
    if (m_header.Flags & hfExtendedHeader) {
        bool crc = m_extended.Flags & hefCRCDataPresent;
        // The size does not count its own four bytes: two of flags and four of padding size make
        // 6, and the CRC brings it to 10.
        putBigEndian32(rest, crc ? 10 : 6);
        rest += static_cast<char>(crc ? 0x80 : 0);
        rest += '\0';
        putBigEndian32(rest, paddingForExtendedHeader);
        if (crc)
            putBigEndian32(
                rest, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(frames.data()),
                                                  static_cast<uInt>(frames.size()))));
    }
    rest += frames;
    // This comes after the CRC, which covers the frames as they were before the extra zeros. The
    // ten-byte tag header is added later and stays outside the scheme.
    if (m_header.Flags & hfUnsynchronisation) rest = applyUnsynchronisation(rest);

    uint8_t flags = 0;
    if (m_header.Flags & hfUnsynchronisation) flags |= kTagUnsync;
    if (m_header.Flags & hfExtendedHeader) flags |= kTagExtended;
    if (m_header.Flags & hfExperimentalIndicator) flags |= kTagExperimental;
    std::string out = "ID3";
    out += static_cast<char>(3);
    out += '\0';
    out += static_cast<char>(flags);
    out.append(4, '\0'); // size, set once the padding is known
    out += rest;
    return out;
}

std::string TJvID3v2::renderTagWithPadding(uint64_t padding) {
    std::string tag = assemble(static_cast<uint32_t>(padding));
    // The size counts everything after the header, padding included. A 1000-byte tag with 2048
    // bytes of padding gives 3038, stored as 00 00 17 5E.
    uint64_t size = tag.size() - kTagHeaderSize + padding;
    // Must precede writeSynchsafe, which would cut a larger number down to a wrong size.
    if (size > kMaxSynchsafe) fail("Tag is too big");
    tag.append(padding, '\0');
    writeSynchsafe(reinterpret_cast<unsigned char*>(tag.data()) + 6, static_cast<uint32_t>(size));
    return tag;
}

std::string TJvID3v2::renderTag() {
    // Rendering changes the frames in memory too: the tag is 2.3 afterwards, and empty or
    // duplicate frames are gone. renderTagWithPadding does not prepare by itself, so this has to
    // run before it.
    prepareForSave();
    return renderTagWithPadding(0);
}

} // namespace id3
