#include "mpeg/fileinfo.h"

#include "platform/bytes.h"
#include "platform/fileio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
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

constexpr int64_t kHeaderSearchBytes = 16 << 20;
constexpr size_t kVbriOffset = 36; // 32 bytes after the 4-byte header
constexpr uint32_t kXingFramesField = 1;
constexpr size_t kId3v1Size = 128;
constexpr size_t kApeFooterSize = 32;
constexpr size_t kLyrics3EndSize = 15; // six size digits and "LYRICS200"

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
    // The header scan reads no further than `end`.
    void setScanEnd(int64_t end) { m_scanEnd = end; }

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
        if (m_pos >= std::min(size(), m_scanEnd)) return false;
        if (m_pos < m_bufStart || m_pos >= m_bufStart + static_cast<int64_t>(m_bufLen)) {
            m_bufStart = m_pos;
            m_bufLen = readAt(m_pos, m_buf.data(), m_buf.size());
            if (m_bufLen == 0) return false;
        }
        return true;
    }

    std::vector<uint8_t> m_buf = std::vector<uint8_t>(64 * 1024);
    int64_t m_bufStart = 0;
    int64_t m_scanEnd = INT64_MAX;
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

// Where the "Xing"/"Info" header sits after the frame header: behind the
// side information, whose size follows the version and the channel mode.
int64_t xingOffset(uint8_t mpegVersion, uint8_t channelMode) {
    const bool mono = channelMode == 3;
    if (mpegVersion == 1) return mono ? 4 + 17 : 4 + 32;
    return mono ? 4 + 9 : 4 + 17;
}

int32_t samplesPerFrame(uint8_t mpegVersion, uint8_t layer) {
    if (layer == 1) return 384;
    if (layer == 3 && mpegVersion != 1) return 576;
    return 1152;
}

} // namespace

// The bytes that hold audio: after an ID3v2 tag (and its footer), before an
// ID3v1 trailer, an APE tag and a Lyrics3 block at the end.
TFileInfo::AudioRange TFileInfo::audioRange(Source& src) {
    AudioRange r{0, src.size()};
    uint8_t h[10];
    if (src.readAt(0, h, 10) == 10 && std::memcmp(h, "ID3", 3) == 0 &&
        !((h[6] | h[7] | h[8] | h[9]) & 0x80)) {
        int64_t area = 10 + int64_t(bytes::synchsafe(h + 6, 4));
        uint8_t footer[3];
        if (h[3] == 4 && (h[5] & 0x10) && src.readAt(area, footer, 3) == 3 &&
            std::memcmp(footer, "3DI", 3) == 0)
            area += 10;
        if (area <= r.end) r.start = area;
    }
    // The blocks at the end come in any order; each one found uncovers the next.
    for (bool found = true; found;) {
        found = false;
        uint8_t t[kId3v1Size];
        if (r.end - r.start >= int64_t(kId3v1Size) && src.readAt(r.end - kId3v1Size, t, 3) == 3 &&
            std::memcmp(t, "TAG", 3) == 0) {
            r.end -= kId3v1Size;
            found = true;
        }
        if (r.end - r.start >= int64_t(kApeFooterSize) &&
            src.readAt(r.end - kApeFooterSize, t, kApeFooterSize) == kApeFooterSize &&
            std::memcmp(t, "APETAGEX", 8) == 0) {
            int64_t size = bytes::littleEndian32(t + 12);
            if (bytes::littleEndian32(t + 20) & 0x80000000u) size += kApeFooterSize; // a header too
            if (size >= int64_t(kApeFooterSize) && size <= r.end - r.start) {
                r.end -= size;
                found = true;
            }
        }
        if (r.end - r.start >= int64_t(kLyrics3EndSize) &&
            src.readAt(r.end - kLyrics3EndSize, t, kLyrics3EndSize) == kLyrics3EndSize &&
            std::memcmp(t + 6, "LYRICS200", 9) == 0) {
            int64_t size = 0;
            bool digits = true;
            for (int i = 0; i < 6; ++i) {
                digits = digits && t[i] >= '0' && t[i] <= '9';
                size = size * 10 + (t[i] - '0');
            }
            if (digits && size + int64_t(kLyrics3EndSize) <= r.end - r.start) {
                r.end -= size + kLyrics3EndSize;
                found = true;
            }
        }
    }
    return r;
}

namespace {} // namespace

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
    m_info.Duration = durationOf(m_audioBytes, m_info.BitRate);
    m_info.FrameLength = CalcFrameLength();
    return IsValid();
}

void TFileInfo::search(Source& src) {
    const int64_t fileSize = src.size();
    const AudioRange audio = audioRange(src);
    m_info.FileSize = static_cast<int32_t>(fileSize);
    // The duration counts the audio bytes only; FileSize stays the whole file.
    m_audioBytes = static_cast<int32_t>(std::min<int64_t>(audio.end - audio.start, INT32_MAX));
    src.seek(audio.start);
    // The first frame stands near the start of the audio in any real file;
    // a file of gigabytes without one (zeros named .mp3) is given up on
    // after this much instead of being read to its end.
    src.setScanEnd(audio.start + kHeaderSearchBytes);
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
        int64_t remaining = audio.end - p - m_info.FrameLength + 2 * (m_info.ProtectionBit ? 1 : 0);
        if (valid && remaining > 0) {
            readVbrHeader(src, p);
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

// A VBR file's first frame carries the frame count in a "Xing" or "Info"
// header (behind the side information) or a "VBRI" header (32 bytes after
// the frame header): the duration and the average bit rate follow from it.
void TFileInfo::readVbrHeader(Source& src, int64_t p) {
    uint32_t frames = 0;
    bool constant = false; // "Info" marks a constant bit rate: the frame's own stands
    uint8_t x[18] = {};
    if (src.readAt(p + xingOffset(m_info.MpegVersion, m_info.ChannelMode), x, 12) == 12 &&
        (std::memcmp(x, "Xing", 4) == 0 || std::memcmp(x, "Info", 4) == 0) &&
        (bytes::bigEndian32(x + 4) & kXingFramesField)) {
        frames = bytes::bigEndian32(x + 8);
        constant = std::memcmp(x, "Info", 4) == 0;
    } else if (src.readAt(p + kVbriOffset, x, 18) == 18 && std::memcmp(x, "VBRI", 4) == 0)
        frames = bytes::bigEndian32(x + 14);
    if (frames == 0) return;
    const double seconds =
        double(frames) * samplesPerFrame(m_info.MpegVersion, m_info.Layer) / m_info.SampleRate;
    const double kbps = m_audioBytes * 8.0 / seconds / 1000.0;
    // A damaged count can make the average meaningless; then the first
    // frame's values stand.
    if (!(kbps >= 1 && kbps <= 640) || seconds > 65535) return;
    m_info.Duration = static_cast<uint16_t>(seconds);
    if (constant) return;
    m_info.BitRate = static_cast<int32_t>(kbps + 0.5);
    m_info.FrameLength = static_cast<uint16_t>(std::min<int64_t>(m_audioBytes / frames, 65535));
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
    int fd = ::open(m_fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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

TFileInfo::AudioRange TFileInfo::audioRangeOf(const uint8_t* data, size_t size) {
    MemorySource src(data, size);
    return audioRange(src);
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
