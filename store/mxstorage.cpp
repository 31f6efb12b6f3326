/*
 * Keeps named files in memory, each compressed or plain, and converts the whole collection to and
 * from one byte string. Content enters an item through LoadFromStream, which may deflate it, and
 * leaves through SaveToStream, which undoes that. LoadFromBytes and SaveToBytes carry the kept
 * data as it stands, without inflating it. While LoadFromBytes runs, a loading flag changes what
 * the item setters do: they record stored values instead of converting or ignoring them.
 */
#include "store/mxstorage.h"

#include "platform/bytes.h"
#include "platform/fileio.h"
#include "platform/textcodec.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <set>
#include <zlib.h>

namespace store {
namespace {

constexpr char kMagic[4] = {'M', 'X', 'S', 'T'};
constexpr size_t kLengthPrefix = 4;

// These numbers are written into the stored form, so changing one makes existing data unreadable.
enum PropertyType : uint8_t { kInt = 1, kString = 2, kIdent = 3, kBinary = 4 };

// clNone would fall to the default level here, so LoadFromStream tests for it before it
// compresses.
int zlibLevel(TCompressionLevel level) {
    switch (level) {
    case TCompressionLevel::clFastest:
        return 1;
    case TCompressionLevel::clMax:
        return 9;
    default:
        return Z_DEFAULT_COMPRESSION;
    }
}

const char* levelName(TCompressionLevel level) {
    switch (level) {
    case TCompressionLevel::clNone:
        return "clNone";
    case TCompressionLevel::clFastest:
        return "clFastest";
    case TCompressionLevel::clMax:
        return "clMax";
    default:
        return "clDefault";
    }
}

// The inverse of levelName, matched with letter case. The two must change together, since these
// names are what the stored form holds.
TCompressionLevel levelFromName(const std::string& name) {
    if (name == "clNone") return TCompressionLevel::clNone;
    if (name == "clFastest") return TCompressionLevel::clFastest;
    if (name == "clMax") return TCompressionLevel::clMax;
    if (name == "clDefault") return TCompressionLevel::clDefault;
    throw EStoreError("Invalid property value: " + name);
}

void putInt32(std::string& out, int32_t v) {
    // Going through uint32_t keeps the bit pattern of a negative number: -1 is stored as four FF
    // bytes and getInt32 turns it back into -1.
    bytes::putLittleEndian(out, static_cast<uint32_t>(v), 4);
}

int32_t getInt32(const char* p) {
    return static_cast<int32_t>(bytes::littleEndian32(p));
}

std::string deflateAll(const std::string& in, int level) {
    z_stream zs{};
    if (deflateInit(&zs, level) != Z_OK) throw EStoreError("Compression error");
    std::string out;
    // deflate is called just once, so the output must have room for the worst case; deflateBound
    // gives that size.
    out.resize(deflateBound(&zs, static_cast<uLong>(in.size())) + 16);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    size_t produced = out.size() - zs.avail_out;
    deflateEnd(&zs);
    // With Z_FINISH, any result but Z_STREAM_END means the stream is incomplete, so it is not
    // returned.
    if (rc != Z_STREAM_END) throw EStoreError("Compression error");
    out.resize(produced);
    return out;
}

// Inflates the kept data up to the end of the file it holds: the length
// prefix, then that many bytes. Nothing past them is produced, so damaged data
// cannot make us inflate without end.
std::string inflateFile(const std::string& in) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw EDecompressionError("Decompression error");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    std::string out;
    char buf[16384];
    int rc = Z_OK;
    // The target size is unknown until the four prefix bytes are out. A prefix of 20000 then sets
    // it to 20004.
    uint64_t wanted = UINT64_MAX;
    while (out.size() < wanted) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        // Once the target is known, a pass asks for no more than is still missing: after a first
        // full buffer of 16384 out of 20004 bytes, the next offers 3620.
        zs.avail_out = static_cast<uInt>(std::min<uint64_t>(sizeof buf, wanted - out.size()));
        const uInt offered = zs.avail_out;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw EDecompressionError(std::string("Decompression error: ") +
                                      (zs.msg ? zs.msg : "damaged data"));
        }
        out.append(buf, offered - zs.avail_out);
        if (wanted == UINT64_MAX && out.size() >= kLengthPrefix) {
            int32_t length = getInt32(out.data());
            if (length < 0) {
                inflateEnd(&zs);
                throw EDecompressionError("Decompression error: invalid length");
            }
            wanted = kLengthPrefix + static_cast<uint64_t>(length);
        }
        // Input used up with output space left over means inflate has nothing more to give;
        // without this exit the loop could not end on cut-off data.
        if (rc == Z_STREAM_END || (zs.avail_in == 0 && zs.avail_out != 0)) break;
    }
    inflateEnd(&zs);
    // If the prefix never arrived, wanted is still the maximum and the first test compares with 4.
    // If it did arrive, the second test catches content shorter than it promised.
    if (out.size() < std::min<uint64_t>(wanted, kLengthPrefix) ||
        (wanted != UINT64_MAX && out.size() < wanted))
        throw EDecompressionError("Decompression error: data ends early");
    return out;
}

// Reads the persisted form.
class Reader {
  public:
    // The reader keeps a reference, so the string given must outlive it. Each read checks the
    // remaining length before it moves the position, and cut-off input raises EStoreError.
    explicit Reader(const std::string& b) : m_b(b) {}
    void need(size_t n) const {
        if (m_pos + n > m_b.size()) throw EStoreError("Stored data ends early");
    }
    uint8_t byte() {
        need(1);
        return static_cast<uint8_t>(m_b[m_pos++]);
    }
    int32_t int32() {
        need(4);
        int32_t v = getInt32(m_b.data() + m_pos);
        m_pos += 4;
        return v;
    }
    std::string bytes(size_t n) {
        need(n);
        std::string s = m_b.substr(m_pos, n);
        m_pos += n;
        return s;
    }
    std::string sized() {
        int32_t n = int32();
        // A negative length must be stopped before the cast, which would turn it into a huge size.
        if (n < 0) throw EStoreError("Invalid stored length");
        return bytes(static_cast<size_t>(n));
    }
    bool atEnd() const { return m_pos == m_b.size(); }

  private:
    const std::string& m_b;
    size_t m_pos = 0;
};

void putName(std::string& out, const std::string& name, PropertyType type) {
    // The length takes one byte, so a name may have at most 255 characters. It must not be empty
    // either, because a zero length marks the end of an item's properties.
    out += static_cast<char>(name.size());
    out += name;
    out += static_cast<char>(type);
}

void putSized(std::string& out, const std::string& s) {
    putInt32(out, static_cast<int32_t>(s.size()));
    out += s;
}

} // namespace

std::string ratioText(int64_t part, int64_t whole) {
    const char* point = std::localeconv()->decimal_point;
    return ratioText(part, whole, point && *point ? point : ".");
}

std::string ratioText(int64_t part, int64_t whole, const std::string& sep) {
    // Avoids dividing by zero; an empty whole counts as 100%.
    if (whole == 0) return "100%";
    double v = static_cast<double>(part) / static_cast<double>(whole) * 100.0;
    char buf[64];
    // to_chars writes "." whatever the locale, so there is one known character to replace. 25 of
    // 200 with "," as separator gives "12,50%".
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string s(buf, res.ptr);
    size_t dot = s.find('.');
    if (dot != std::string::npos) s.replace(dot, 1, sep);
    return s + "%";
}

// --- item ---------------------------------------------------------------

TmxStoredItem::~TmxStoredItem() {
    // Runs before the members are destroyed, so the callback can still read the item's name and
    // data.
    if (OnDestroy) OnDestroy(*this);
}

void TmxStoredItem::setName(const std::string& name) {
    TmxStoredItem* other = m_owner.findByName(name);
    // Finding the item itself is allowed. The search ignores letter case, so without this an item
    // could not change just the case of its own name.
    if (other && other != this) throw EStoreError("Duplicated stored item name");
    m_name = name;
}

void TmxStoredItem::setFileName(const std::string& name) {
    // Outside loading the call is silently ignored, and setFileSize follows the same rule.
    if (m_owner.Owner().loading()) m_fileName = name;
}

void TmxStoredItem::setFileSize(int32_t size) {
    if (m_owner.Owner().loading()) m_fileSize = size;
}

void TmxStoredItem::setCompression(TCompressionLevel level) {
    // During loading the kept data arrives already in its stored form, so the level is just noted.
    // Converting here would compress it a second time.
    if (m_owner.Owner().loading()) {
        m_compression = level;
        return;
    }
    if (level == m_compression) return;
    std::string content;
    // The content has to be taken out before the level changes, because SaveToStream looks at the
    // current level to decide whether to inflate. If that throws, the item keeps its old level and
    // data. The save and load callbacks run for this conversion too.
    SaveToStream(content);
    m_compression = level;
    LoadFromStream(content);
}

std::string TmxStoredItem::Ratio() const {
    return ratioText(Size(), m_fileSize);
}

// Appends to out and does not clear it, so whatever OnBeforeSave or the caller put there stays in
// front of the content.
void TmxStoredItem::SaveToStream(std::string& out) {
    if (OnBeforeSave) OnBeforeSave(*this, out);
    if (m_compression != TCompressionLevel::clNone && !m_kept.empty()) {
        std::string plain = inflateFile(m_kept);
        if (plain.size() < kLengthPrefix)
            throw EDecompressionError("Decompression error: no length");
        int32_t length = getInt32(plain.data());
        if (length < 0 || plain.size() - kLengthPrefix < static_cast<size_t>(length))
            throw EDecompressionError("Decompression error: data ends early");
        // Skips the prefix: for a kept "hello" the plain data is 9 bytes, and the 5 from offset 4
        // are appended.
        out.append(plain, kLengthPrefix, static_cast<size_t>(length));
    } else {
        out += m_kept;
    }
    if (OnAfterSave) OnAfterSave(*this);
}

void TmxStoredItem::SaveToFile(const std::string& path) {
    std::string content;
    // The content is complete in memory before the file is touched, so damaged data throws without
    // replacing an existing file.
    SaveToStream(content);
    fileio::writeFileReplacing(path, content);
}

void TmxStoredItem::LoadFromStream(const std::string& in) {
    m_kept.clear();
    // Empty input leaves the item empty and runs neither load callback.
    if (in.empty()) return;
    // OnBeforeLoad works on this copy, and the length prefix and file size below are taken after
    // it has run.
    std::string stream = in;
    if (OnBeforeLoad) OnBeforeLoad(*this, stream);
    if (m_compression != TCompressionLevel::clNone) {
        std::string plain;
        // The length goes inside the compressed data, where inflateFile reads it to know how much
        // to unpack.
        putInt32(plain, static_cast<int32_t>(stream.size()));
        plain += stream;
        m_kept = deflateAll(plain, zlibLevel(m_compression));
        m_fileSize = static_cast<int32_t>(stream.size());
    } else {
        m_kept = stream;
    }
    if (OnAfterLoad) OnAfterLoad(*this);
}

const std::string& TmxStoredItem::UncompressedStream() {
    // This converts the item for good: it stays uncompressed afterwards. The reference returned is
    // to the kept data itself, so a later load or level change alters what it shows.
    setCompression(TCompressionLevel::clNone);
    return m_kept;
}

// --- collection ---------------------------------------------------------

TmxStoredItem& TmxStoredItems::Add() {
    // The smallest number that no "mxStoredItem<n>" name uses, in one pass
    // over the names rather than one pass per number tried.
    static const std::string kPrefix = "mxstoreditem";
    std::set<long> used;
    for (const auto& other : m_items) {
        // Names are compared in lower case because findByName ignores case as well;
        // "MXSTOREDITEM2" takes number 2.
        const std::string lower = text::toLowerAscii(other->Name());
        if (lower.size() <= kPrefix.size() || lower.compare(0, kPrefix.size(), kPrefix) != 0)
            continue;
        const std::string digits = lower.substr(kPrefix.size());
        // Nine digits at most fit a long of any size. A leading zero is passed over, since
        // "mxStoredItem01" cannot clash with a generated name.
        if (digits.size() < 10 && digits[0] != '0' &&
            digits.find_first_not_of("0123456789") == std::string::npos)
            used.insert(std::stol(digits));
    }
    long n = 1;
    // With 1, 2 and 4 in use, this stops at 3.
    while (used.count(n))
        ++n;
    m_items.push_back(std::unique_ptr<TmxStoredItem>(new TmxStoredItem(*this)));
    TmxStoredItem& item = *m_items.back();
    item.m_name = "mxStoredItem" + std::to_string(n);
    if (item.OnCreate) item.OnCreate(item);
    return item;
}

TmxStoredItem* TmxStoredItems::Items(int index) const {
    // An index out of range gives nullptr, which callers must check unless they stay below
    // Count().
    if (index < 0 || index >= Count()) return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

TmxStoredItem* TmxStoredItems::findByName(const std::string& name) const {
    for (const auto& item : m_items)
        if (text::equalsNoCase(item->Name(), name)) return item.get();
    return nullptr;
}

void TmxStoredItems::Delete(int index) {
    // Erasing destroys the item, so OnDestroy runs and pointers to it become invalid. Later items
    // move down by one index.
    if (index >= 0 && index < Count()) m_items.erase(m_items.begin() + index);
}

void TmxStoredItems::Clear() {
    m_items.clear();
}

std::string TmxStoredItems::AttributeValue(int itemIndex, int attr) const {
    TmxStoredItem* item = Items(itemIndex);
    // Attribute 0 is the name; other attributes and a bad item index give an empty string.
    return item && attr == 0 ? item->Name() : std::string();
}

// --- store --------------------------------------------------------------

TmxStorage::TmxStorage() : m_items(*this) {}

int32_t TmxStorage::OriginalSize() const {
    int64_t sum = 0;
    for (int i = 0; i < m_items.Count(); ++i)
        sum += m_items.Items(i)->FileSize();
    return static_cast<int32_t>(sum);
}

int32_t TmxStorage::Size() const {
    int64_t sum = 0;
    for (int i = 0; i < m_items.Count(); ++i)
        sum += m_items.Items(i)->Size();
    return static_cast<int32_t>(sum);
}

std::string TmxStorage::Ratio() const {
    return ratioText(Size(), OriginalSize());
}

std::string TmxStorage::Version() const {
    // The low byte is the minor number and the bits above it the major one: 0x010A would read
    // "1.10".
    return std::to_string(kVersionNumber >> 8) + "." + std::to_string(kVersionNumber & 0xFF);
}

bool TmxStorage::ExtractAll(const std::string& folder) {
    bool result = true;
    for (int i = 0; i < m_items.Count(); ++i) {
        TmxStoredItem& item = *m_items.Items(i);
        // Path, name and flag are built anew for each item, so what OnBeforeExtract does to them
        // ends with that item.
        std::string path = folder;
        if (path.empty() || path.back() != '/') path += '/';
        std::string name = item.FileName();
        bool extract = true;
        if (OnBeforeExtract) OnBeforeExtract(*this, path, name, extract);
        if (!extract) continue;
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        if (ec) continue;
        // A failure is caught per item, so the loop goes on with the next one. OnAfterExtract is
        // inside the try, and an exception from it counts as a failed extraction.
        try {
            item.SaveToFile(path + name);
            if (OnAfterExtract) OnAfterExtract(*this, path, name);
        } catch (const std::exception&) {
            if (OnExtractError) OnExtractError(*this, folder, item.FileName());
            result = false;
        }
    }
    return result;
}

std::string TmxStorage::SaveToBytes() const {
    std::string out(kMagic, sizeof kMagic);
    putInt32(out, m_items.Count());
    for (int i = 0; i < m_items.Count(); ++i) {
        const TmxStoredItem& item = *m_items.Items(i);
        // Each property is a length byte, the name, a type byte and the value. "Tag" takes 9
        // bytes: 03, three letters, 01 and a four-byte number.
        putName(out, "Compression", kIdent);
        putSized(out, levelName(item.Compression()));
        putName(out, "Tag", kInt);
        putInt32(out, item.Tag);
        putName(out, "Name", kString);
        putSized(out, item.Name());
        putName(out, "FileName", kString);
        putSized(out, item.FileName());
        putName(out, "FileSize", kInt);
        putInt32(out, item.FileSize());
        putName(out, "Size", kInt);
        putInt32(out, item.Size());
        putName(out, "Ratio", kString);
        putSized(out, item.Ratio());
        // An empty item gets no StoredItem property, and on loading its kept data simply stays
        // empty.
        if (!item.keptData().empty()) {
            // The binary property carries its own length: N + 4.
            std::string binary;
            putSized(binary, item.keptData());
            putName(out, "StoredItem", kBinary);
            putSized(out, binary);
        }
        out += '\0'; // end of this item's properties
    }
    return out;
}

void TmxStorage::LoadFromBytes(const std::string& bytes) {
    Reader r(bytes);
    if (r.bytes(sizeof kMagic) != std::string(kMagic, sizeof kMagic))
        throw EStoreError("Not a stored file collection");
    int32_t count = r.int32();
    // Every item takes at least one byte of the form.
    if (count < 0 || static_cast<size_t>(count) > bytes.size())
        throw EStoreError("Invalid item count");
    // The old items go once the header and count have passed; a failure up to here leaves the
    // collection as it was. A failure further on leaves the items read so far.
    m_items.Clear();
    // The flag has to be up before the first property is read, or setFileName and setFileSize
    // would drop the stored values.
    m_loading = true;
    try {
        for (int32_t i = 0; i < count; ++i) {
            TmxStoredItem& item = m_items.Add();
            for (;;) {
                uint8_t nameLen = r.byte();
                if (nameLen == 0) break;
                std::string name = r.bytes(nameLen);
                // A name not known here, or known with another type, is skipped by its type alone.
                // An unknown type gives no way to tell how long the value is, so it raises an
                // error.
                auto type = static_cast<PropertyType>(r.byte());
                if (name == "Compression" && type == kIdent)
                    item.setCompression(levelFromName(r.sized()));
                else if (name == "Tag" && type == kInt)
                    item.Tag = r.int32();
                else if (name == "Name" && type == kString)
                    item.setName(r.sized());
                else if (name == "FileName" && type == kString)
                    item.setFileName(r.sized());
                else if (name == "FileSize" && type == kInt)
                    item.setFileSize(r.int32());
                else if (name == "StoredItem" && type == kBinary) {
                    std::string binary = r.sized();
                    Reader inner(binary);
                    std::string kept = inner.sized();
                    // The outer length must be exactly the inner one plus 4; kept data of 100
                    // bytes comes in a binary of 104.
                    if (!inner.atEnd()) throw EStoreError("Invalid stored item length");
                    item.setKeptData(std::move(kept));
                } else if (type == kInt)
                    r.int32(); // read-only values are written and ignored
                else if (type == kString || type == kIdent || type == kBinary)
                    r.sized();
                else
                    throw EStoreError("Invalid property type");
            }
        }
        if (!r.atEnd()) throw EStoreError("Stored data has trailing bytes");
    } catch (...) {
        // Lowered on failure too; otherwise a later setCompression would change the level without
        // converting the data.
        m_loading = false;
        throw;
    }
    m_loading = false;
}

} // namespace store
