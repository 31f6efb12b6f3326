// Integers stored in files: big-endian (ID3v2, MPEG headers, SYLT times),
// little-endian (the store, cursor files, LAME tags), and ID3v2's synchsafe
// form of seven bits a byte. Every reader of the program takes them from
// here, so an off-by-one in a shift lives in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bytes {

namespace detail {
inline uint8_t at(const void* p, size_t i) {
    return static_cast<const uint8_t*>(p)[i];
}
} // namespace detail

// The first `n` bytes (at most 8) at `p`, most significant first.
inline uint64_t bigEndian(const void* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | detail::at(p, i);
    return v;
}
inline uint32_t bigEndian32(const void* p) {
    return static_cast<uint32_t>(bigEndian(p, 4));
}

// The first `n` bytes (at most 8) at `p`, least significant first.
inline uint64_t littleEndian(const void* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i > 0; --i)
        v = (v << 8) | detail::at(p, i - 1);
    return v;
}
inline uint32_t littleEndian32(const void* p) {
    return static_cast<uint32_t>(littleEndian(p, 4));
}
inline uint16_t littleEndian16(const void* p) {
    return static_cast<uint16_t>(littleEndian(p, 2));
}

// `n` bytes of seven bits each, most significant first; the top bit of each
// byte is not part of the value.
inline uint64_t synchsafe(const void* p, size_t n = 4) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 7) | (detail::at(p, i) & 0x7F);
    return v;
}

inline void putBigEndian(std::string& out, uint64_t v, size_t n) {
    for (size_t i = n; i > 0; --i)
        out += static_cast<char>((v >> (8 * (i - 1))) & 0xFF);
}
inline void putLittleEndian(std::string& out, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace bytes
