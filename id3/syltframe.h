// The bytes of a SYLT frame (synchronised lyrics): encoding, language, time
// stamp format, content type, descriptor, then pairs of a terminated text
// and a 32-bit big-endian time. What the entries mean as lines of a lyric
// sheet is the lyrics core's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace id3 {

struct SyltEntry {
    int64_t ms;
    std::string text; // UTF-8
};

struct SyltBody {
    std::string descriptor; // UTF-8
    std::vector<SyltEntry> entries;
};

// The descriptor and the entries as stored (not sorted), their times in
// milliseconds; `msPerMpegFrame` converts MPEG-frame stamps (0: unknown, and
// such a frame is unreadable). Nothing when the frame is unreadable: an
// unknown encoding or stamp format, no terminated descriptor, or more than
// `maxEntries` entries. A cut entry ends the list.
std::optional<SyltBody> readSyltBody(std::string_view body, double msPerMpegFrame,
                                     size_t maxEntries);

// A body in milliseconds, content type lyrics: ISO-8859-1 when every text
// fits it, UTF-16 with a byte-order mark otherwise; times below 0 or beyond
// 32 bits are clamped. A language shorter than three letters is written "XXX".
std::string renderSyltBody(std::string_view language, const SyltBody& sylt);

} // namespace id3
