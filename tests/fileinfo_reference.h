// The header search done the slow, obvious way: one byte per step over the
// whole file. The reader's skipping search must give the same answers.
#pragma once

#include "mpeg/fileinfo.h"

#include <cstring>
#include <string>

inline TMPEGAudioInfo referenceInfo(const std::string& bytes) {
    TFileInfo r("");
    TMPEGAudioInfo out{};
    const int64_t size = static_cast<int64_t>(bytes.size());
    if (size <= 5) {
        out.Status = TFileInfo::kStatusDone;
        return out;
    }
    auto at = [&](int64_t i) { return static_cast<uint8_t>(bytes[static_cast<size_t>(i)]); };
    // A reader that holds this FileSize (Duration is computed from it): it
    // read a file of zeros of the same length.
    const std::string zeros(static_cast<size_t>(size), '\0');
    int64_t pos = 0;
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
        int64_t remaining = size - p - i.FrameLength + 2 * (i.ProtectionBit ? 1 : 0);
        if (valid && remaining > 0) {
            i.Status = TFileInfo::kStatusDone;
            i.FileSize = static_cast<int32_t>(size);
            if (p + 36 + 12 <= size && std::memcmp(bytes.data() + p + 36, "Xing", 4) == 0 &&
                at(p + 36 + 7) == 15) {
                uint32_t frames = (uint32_t(at(p + 44)) << 24) | (uint32_t(at(p + 45)) << 16) |
                                  (uint32_t(at(p + 46)) << 8) | at(p + 47);
                if (frames > 0) {
                    auto average = static_cast<uint16_t>(size / frames);
                    int32_t bitRate =
                        static_cast<int32_t>(int64_t(average) * i.SampleRate / 144000) -
                        (i.Padding ? 1 : 0);
                    if (bitRate > 0) {
                        i.FrameLength = average;
                        i.BitRate = bitRate;
                        i.Duration =
                            static_cast<uint16_t>(int64_t(size) * 8 / (int64_t(bitRate) * 1000));
                    }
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
