#include "mpeg/fileinfo.h"

#include "platform/fileio.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ISO/IEC 11172-3 (MPEG-1) and 13818-3 (MPEG-2, lower sampling frequencies).
constexpr int32_t kSampleRates[4][4] = {
    {0, 0, 0, 0},             // index 0 unused
    {44100, 48000, 32000, 0}, // MPEG-1
    {22050, 24000, 16000, 0}, // MPEG-2
    {11025, 12000, 8000, 0},  // MPEG 2.5
};

constexpr int32_t kBitRatesV1[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // Layer III
};

constexpr int32_t kBitRatesV2[2][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}, // Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},      // Layers II, III
};

constexpr size_t kXingOffset = 36;
constexpr size_t kXingLookAhead = 256;
constexpr uint8_t kXingAllFields = 15;

} // namespace

// Where the bytes come from: a file read through a buffer, or memory.
class TFileInfo::Source {
  public:
    virtual ~Source() = default;
    virtual int64_t size() const = 0;
    // Copies up to `n` bytes at `offset`; returns how many there were.
    virtual size_t readAt(int64_t offset, uint8_t* out, size_t n) = 0;

    // Sequential byte access for the header scan.
    bool next(uint8_t& b) {
        if (!buffered()) return false;
        b = m_buf[static_cast<size_t>(m_pos - m_bufStart)];
        ++m_pos;
        return true;
    }
    int64_t position() const { return m_pos; }
    void seek(int64_t pos) { m_pos = pos; }

    // Moves to the next byte 0xFF that is followed by a byte of 0xE0 or more
    // (the only place a frame header can start), or to the end. Returns false
    // at the end.
    bool skipToSync() {
        for (;;) {
            if (!buffered()) return false;
            const uint8_t* begin = m_buf.data() + (m_pos - m_bufStart);
            const uint8_t* end = m_buf.data() + m_bufLen;
            const void* ff = std::memchr(begin, 0xFF, static_cast<size_t>(end - begin));
            if (!ff) {
                m_pos = m_bufStart + static_cast<int64_t>(m_bufLen);
                continue;
            }
            m_pos = m_bufStart + (static_cast<const uint8_t*>(ff) - m_buf.data());
            uint8_t next = 0;
            if (m_pos + 1 >= size())
                return true; // too close to the end for a header; the caller finds out
            if (static_cast<const uint8_t*>(ff) + 1 < end)
                next = *(static_cast<const uint8_t*>(ff) + 1);
            else if (readAt(m_pos + 1, &next, 1) != 1)
                return true;
            if (next >= 0xE0) return true;
            ++m_pos;
        }
    }

  private:
    // Makes the byte at the current position available in the buffer.
    bool buffered() {
        if (m_pos >= size()) return false;
        if (m_pos < m_bufStart || m_pos >= m_bufStart + static_cast<int64_t>(m_bufLen)) {
            m_bufStart = m_pos;
            m_bufLen = readAt(m_pos, m_buf.data(), m_buf.size());
            if (m_bufLen == 0) return false;
        }
        return true;
    }

    std::vector<uint8_t> m_buf = std::vector<uint8_t>(64 * 1024);
    int64_t m_bufStart = 0;
    size_t m_bufLen = 0;
    int64_t m_pos = 0;
};

namespace {

class FileSource : public TFileInfo::Source {
  public:
    FileSource(int fd, int64_t size) : m_fd(fd), m_size(size) {}
    int64_t size() const override { return m_size; }
    size_t readAt(int64_t offset, uint8_t* out, size_t n) override {
        return offset < 0 ? 0 : fileio::readAt(m_fd, static_cast<uint64_t>(offset), out, n);
    }

  private:
    int m_fd;
    int64_t m_size;
};

class MemorySource : public TFileInfo::Source {
  public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int64_t size() const override { return static_cast<int64_t>(m_size); }
    size_t readAt(int64_t offset, uint8_t* out, size_t n) override {
        if (offset < 0 || static_cast<size_t>(offset) >= m_size) return 0;
        size_t avail = std::min(n, m_size - static_cast<size_t>(offset));
        std::memcpy(out, m_data + offset, avail);
        return avail;
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
};

uint32_t bigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

TFileInfo::TFileInfo(std::string fileName) : m_fileName(std::move(fileName)) {}

void TFileInfo::ClearInfo() {
    int32_t status = m_info.Status;
    m_info = TMPEGAudioInfo{};
    m_info.Status = status;
}

bool TFileInfo::IsValid() const {
    return m_info.MpegVersion > 0 && m_info.Layer > 0 && m_info.BitRate > 0 &&
           m_info.SampleRate > 0;
}

uint16_t TFileInfo::CalcFrameLength() const {
    if (m_info.SampleRate < 1) return 0;
    double len = m_info.BitRate * 144000.0 / m_info.SampleRate + (m_info.Padding ? 1 : 0);
    return static_cast<uint16_t>(static_cast<int64_t>(len));
}

namespace {
// FileSize x 8 leaves 32 bits for files of 256 MiB and more, so the product is
// taken in 64 bits; the result is kept to 16 bits as the record holds it.
uint16_t durationOf(int32_t fileSize, int32_t bitRate) {
    if (bitRate <= 0) return 0;
    return static_cast<uint16_t>(int64_t(fileSize) * 8 / (int64_t(bitRate) * 1000));
}
} // namespace

bool TFileInfo::DecodeHeader(uint32_t h) {
    m_info.MpegVersion = 0;
    m_info.Layer = 0;
    m_info.SampleRate = 0;
    m_info.ChannelMode = 0;
    m_info.Copyright = false;
    m_info.Original = false;
    m_info.ProtectionBit = false;
    m_info.Padding = false;
    m_info.BitRate = 0;
    m_info.FrameLength = 0;

    if ((h & 0xFFE00000u) != 0xFFE00000u) return false;
    static constexpr uint8_t kVersionByBits[4] = {3, 0, 2, 1};
    m_info.MpegVersion = kVersionByBits[(h >> 19) & 3];
    if (m_info.MpegVersion == 0) return false;
    uint32_t layerBits = (h >> 17) & 3;
    m_info.Layer = layerBits == 0 ? 0 : static_cast<uint8_t>(4 - layerBits);
    m_info.SampleRate = kSampleRates[m_info.MpegVersion][(h >> 10) & 3];
    m_info.ProtectionBit = (h >> 16) & 1;
    m_info.Copyright = (h >> 3) & 1;
    m_info.Original = (h >> 2) & 1;
    m_info.ChannelMode = static_cast<uint8_t>((h >> 6) & 3);
    m_info.Padding = (h >> 9) & 1;
    if (m_info.Layer >= 1 && m_info.Layer <= 3) {
        uint32_t index = (h >> 12) & 15;
        if (m_info.MpegVersion == 1)
            m_info.BitRate = kBitRatesV1[m_info.Layer - 1][index];
        else
            m_info.BitRate = kBitRatesV2[m_info.Layer == 1 ? 0 : 1][index];
    }
    m_info.Duration = durationOf(m_info.FileSize, m_info.BitRate);
    m_info.FrameLength = CalcFrameLength();
    return IsValid();
}

void TFileInfo::search(Source& src) {
    const int64_t fileSize = src.size();
    m_info.FileSize = static_cast<int32_t>(fileSize);
    src.seek(0);
    for (;;) {
        // A new window: the four bytes from the current position.
        uint32_t h = 0;
        int filled = 0;
        uint8_t b = 0;
        while (filled < 4 && src.next(b)) {
            h = (h << 8) | b;
            ++filled;
        }
        if (filled < 4) {
            ClearInfo();
            m_info.FileSize = static_cast<int32_t>(fileSize);
            m_info.Status = kStatusNoHeader;
            return;
        }
        bool valid = DecodeHeader(h);
        while (!valid) {
            // Windows without the frame-sync bits are rejected whatever else
            // they hold, so the scan may jump over them: one step per byte
            // through a long tag would cost far too much.
            if ((h & 0xFFE00000u) != 0xFFE00000u) {
                int64_t windowStart = src.position() - 4;
                src.seek(windowStart + 1);
                if (!src.skipToSync()) {
                    DecodeHeader(0); // the last windows were rejected as well
                    src.seek(fileSize);
                    break;
                }
                int64_t candidate = src.position();
                if (candidate + 4 > fileSize) {
                    DecodeHeader(0);
                    src.seek(fileSize);
                    break;
                }
                h = 0;
                for (int k = 0; k < 4 && src.next(b); ++k)
                    h = (h << 8) | b;
                valid = DecodeHeader(h);
                continue;
            }
            if (!src.next(b)) break;
            h = (h << 8) | b;
            valid = DecodeHeader(h);
        }
        int64_t p = src.position() - 4;
        int64_t remaining = fileSize - p - m_info.FrameLength + 2 * (m_info.ProtectionBit ? 1 : 0);
        if (valid && remaining > 0) {
            // VBR: a complete "Xing" header where an MPEG-1 stereo Layer III
            // frame carries it gives the average bit rate.
            uint8_t xing[kXingLookAhead] = {};
            size_t got = src.readAt(p + kXingOffset, xing, sizeof xing);
            if (got >= 12 && std::memcmp(xing, "Xing", 4) == 0 && xing[7] == kXingAllFields) {
                uint32_t frames = bigEndian32(xing + 8);
                if (frames > 0) {
                    auto average = static_cast<uint16_t>(fileSize / frames);
                    int32_t bitRate =
                        static_cast<int32_t>(int64_t(average) * m_info.SampleRate / 144000) -
                        (m_info.Padding ? 1 : 0);
                    // A damaged count can make the average meaningless; then
                    // the first frame's values stand.
                    if (bitRate > 0) {
                        m_info.FrameLength = average;
                        m_info.BitRate = bitRate;
                        m_info.Duration = durationOf(m_info.FileSize, bitRate);
                    }
                }
            }
            m_info.Status = kStatusDone;
            return;
        }
        ClearInfo();
        m_info.FileSize = static_cast<int32_t>(fileSize);
        if (src.position() >= fileSize) {
            m_info.Status = kStatusNoHeader;
            return;
        }
    }
}

void TFileInfo::ReadInfo(TMPEGAudioInfo& out) {
    m_info.Status = kStatusDone;
    ClearInfo();
    struct stat st {};
    if (::stat(m_fileName.c_str(), &st) != 0) {
        m_info.Status = kStatusNoFile;
        out = m_info;
        return;
    }
    int fd = ::open(m_fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        m_info.Status = kStatusOpenFailed;
        out = m_info;
        return;
    }
    if (st.st_size > 5) {
        FileSource src(fd, st.st_size);
        search(src);
    }
    ::close(fd);
    out = m_info;
}

void TFileInfo::ReadInfoFromBytes(const uint8_t* data, size_t size, TMPEGAudioInfo& out) {
    m_info.Status = kStatusDone;
    ClearInfo();
    if (size > 5) {
        MemorySource src(data, size);
        search(src);
    }
    out = m_info;
}
