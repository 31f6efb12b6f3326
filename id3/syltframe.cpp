/*
 * Turns the body of a SYLT frame into descriptor and timed entries, and back. readSyltBody checks
 * the fixed header, then lets readString move one shared position through the texts, taking four
 * bytes of time after each. renderSyltBody writes the same layout but chooses one encoding for the
 * whole body and stores milliseconds whatever the frame held before.
 */
#include "id3/syltframe.h"

#include "id3/id3v2frames.h"
#include "platform/bytes.h"
#include "platform/textcodec.h"

#include <algorithm>

namespace id3 {
namespace {

enum Encoding : uint8_t { Latin1 = 0, Utf16 = 1, Utf16BE = 2, Utf8 = 3 };
enum StampFormat : uint8_t { MpegFrames = 1, Milliseconds = 2 };
constexpr uint8_t kContentLyrics = 1;
// Encoding, language (3), stamp format, content type.
constexpr size_t kEncodingAt = 0, kLanguageAt = 1, kStampFormatAt = 4, kHeaderSize = 6;

// Reads a terminated string at `pos`; false when no terminator is left.
bool readString(std::string_view body, size_t& pos, uint8_t encoding, std::string& out) {
    const bool wide = encoding == Utf16 || encoding == Utf16BE;
    size_t end = pos;
    if (wide) {
        // Steps by two so that just whole code units are tested. In the bytes 41 00 00 01 there
        // are two zeros side by side, but they belong to different characters and do not end the
        // text.
        while (end + 1 < body.size() && !(body[end] == 0 && body[end + 1] == 0))
            end += 2;
        // Also reached when a single odd byte is left, which cannot be a terminator.
        if (end + 1 >= body.size()) return false;
    } else {
        end = body.find('\0', pos);
        if (end == std::string_view::npos) return false;
    }
    std::string_view raw = body.substr(pos, end - pos);
    pos = end + (wide ? 2 : 1);
    switch (encoding) {
    case Latin1:
        out = text::latin1ToUtf8(raw);
        break;
    case Utf8:
        // Text that is not UTF-8 after all is read as Latin-1, so every
        // text we hold is valid and writes back as it reads.
        out = text::isValidUtf8(raw) ? std::string(raw) : text::latin1ToUtf8(raw);
        break;
    case Utf16BE:
        out = text::utf16ToUtf8(raw, true);
        break;
    // Just Utf16 arrives here, as the caller has turned away higher values. The mark is looked for
    // in each string anew, since one text may carry it and the next not.
    default: {
        bool bigEndian = false; // without a mark, as most writers wrote it
        if (raw.size() >= 2 && uint8_t(raw[0]) == 0xFE && uint8_t(raw[1]) == 0xFF) {
            bigEndian = true;
            raw.remove_prefix(2);
        } else if (raw.size() >= 2 && uint8_t(raw[0]) == 0xFF && uint8_t(raw[1]) == 0xFE) {
            raw.remove_prefix(2);
        }
        out = text::utf16ToUtf8(raw, bigEndian);
    }
    }
    return true;
}

} // namespace

std::optional<SyltBody> readSyltBody(std::string_view body, double msPerMpegFrame,
                                     size_t maxEntries) {
    if (body.size() < kHeaderSize) return std::nullopt;
    const auto encoding = static_cast<uint8_t>(body[kEncodingAt]);
    const auto format = static_cast<uint8_t>(body[kStampFormatAt]);
    if (encoding > Utf8) return std::nullopt;
    // MPEG-frame stamps need a known frame length; with 0 every entry would fall on time 0.
    if (format != Milliseconds && !(format == MpegFrames && msPerMpegFrame > 0))
        return std::nullopt;
    size_t pos = kHeaderSize;
    SyltBody sylt;
    if (!readString(body, pos, encoding, sylt.descriptor)) return std::nullopt;
    std::string text;
    while (pos < body.size() && readString(body, pos, encoding, text)) {
        if (pos + 4 > body.size()) break; // a cut entry ends the list
        const uint32_t t = bytes::bigEndian32(body.data() + pos);
        pos += 4;
        // With 26.122 ms per frame, stamp 100 gives 2612.2 and is stored as 2612.
        const int64_t ms = format == Milliseconds ? int64_t(t) : int64_t(t * msPerMpegFrame);
        // Tested before adding: exactly maxEntries entries are accepted, and one more rejects the
        // whole body instead of shortening it.
        if (sylt.entries.size() == maxEntries) return std::nullopt;
        sylt.entries.push_back({ms, text});
    }
    return sylt;
}

std::string renderSyltBody(std::string_view language, const SyltBody& sylt) {
    // The encoding byte covers the descriptor and all entries, so one character outside Latin-1
    // makes every text UTF-16.
    bool wide = !text::fitsLatin1(sylt.descriptor);
    for (const SyltEntry& e : sylt.entries)
        wide = wide || !text::fitsLatin1(e.text);
    const TJvID3Encoding encoding = wide ? ienUTF_16 : ienISO_8859_1;
    std::string out;
    out += static_cast<char>(wide ? Utf16 : Latin1);
    // The field is three bytes wide; any other length would shift the stamp format away from byte
    // 4. "engl" becomes "eng", "en" becomes "XXX".
    std::string lang(language.substr(0, 3));
    if (lang.size() < 3) lang = "XXX";
    out += lang;
    out += static_cast<char>(Milliseconds);
    out += static_cast<char>(kContentLyrics);
    appendString(out, sylt.descriptor, encoding, true);
    for (const SyltEntry& e : sylt.entries) {
        appendString(out, e.text, encoding, true);
        // Clamped because four bytes are written: -5 becomes 0 and 5000000000 becomes 4294967295
        // instead of wrapping round.
        bytes::putBigEndian(out, uint64_t(std::clamp<int64_t>(e.ms, 0, UINT32_MAX)), 4);
    }
    return out;
}

} // namespace id3
