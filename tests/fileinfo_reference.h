// The header search done the slow, obvious way: one byte per step over the
// file from the start of its audio. The reader's skipping search must give
// the same answers. (Where the audio starts and ends is the reader's own
// rule, tested on its own.)
#pragma once

#include "mpeg/fileinfo.h"

#include <cstring>
#include <string>

inline TMPEGAudioInfo referenceInfo(const std::string& bytes) {
    TMPEGAudioInfo out{};
    const int64_t size = static_cast<int64_t>(bytes.size());
    if (size <= 5) {
        out.Status = TFileInfo::kStatusDone;
        return out;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const TFileInfo::AudioRange audio = TFileInfo::audioRangeOf(data, bytes.size());
    const int64_t audioBytes = audio.end - audio.start;
    auto at = [&](int64_t i) { return data[i]; };
    auto be32 = [&](int64_t i) {
        return (uint32_t(at(i)) << 24) | (uint32_t(at(i + 1)) << 16) | (uint32_t(at(i + 2)) << 8) |
               at(i + 3);
    };
    // A reader that counts this many audio bytes (Duration is computed from
    // them): it read a file of zeros of that length.
    const std::string zeros(static_cast<size_t>(audioBytes), '\0');
    int64_t pos = audio.start;
    for (;;) {
        TMPEGAudioInfo fresh{};
        fresh.FileSize = static_cast<int32_t>(size);
        if (pos + 4 > size) {
            fresh.Status = TFileInfo::kStatusNoHeader;
            return fresh;
        }
        uint32_t h = 0;
        for (int k = 0; k < 4; ++k)
            h = (h << 8) | at(pos++);
        TFileInfo probe("");
        probe.ReadInfoFromBytes(reinterpret_cast<const uint8_t*>(zeros.data()), zeros.size(), out);
        bool valid = probe.DecodeHeader(h);
        while (!valid && pos < size) {
            h = (h << 8) | at(pos++);
            valid = probe.DecodeHeader(h);
        }
        TMPEGAudioInfo i = probe.info();
        int64_t p = pos - 4;
        int64_t remaining = audio.end - p - i.FrameLength + 2 * (i.ProtectionBit ? 1 : 0);
        if (valid && remaining > 0) {
            i.Status = TFileInfo::kStatusDone;
            i.FileSize = static_cast<int32_t>(size);
            const bool mono = i.ChannelMode == 3;
            const int64_t xing = p + (i.MpegVersion == 1 ? (mono ? 21 : 36) : (mono ? 13 : 21));
            uint32_t frames = 0;
            bool constant = false;
            if (xing + 12 <= size &&
                (std::memcmp(data + xing, "Xing", 4) == 0 ||
                 std::memcmp(data + xing, "Info", 4) == 0) &&
                (be32(xing + 4) & 1)) {
                frames = be32(xing + 8);
                constant = std::memcmp(data + xing, "Info", 4) == 0;
            } else if (p + 36 + 18 <= size && std::memcmp(data + p + 36, "VBRI", 4) == 0)
                frames = be32(p + 36 + 14);
            if (frames > 0) {
                const int spf = i.Layer == 1                           ? 384
                                : (i.Layer == 3 && i.MpegVersion != 1) ? 576
                                                                       : 1152;
                const double seconds = double(frames) * spf / i.SampleRate;
                const double kbps = audioBytes * 8.0 / seconds / 1000.0;
                if (kbps >= 1 && kbps <= 640 && seconds <= 65535) {
                    i.Duration = static_cast<uint16_t>(seconds);
                    if (!constant) i.BitRate = static_cast<int32_t>(kbps + 0.5);
                    if (!constant)
                        i.FrameLength =
                            static_cast<uint16_t>(std::min<int64_t>(audioBytes / frames, 65535));
                }
            }
            return i;
        }
        if (pos >= size) {
            fresh.Status = TFileInfo::kStatusNoHeader;
            return fresh;
        }
    }
}
