// SHA-256 (FIPS 180-4), for the proof of work the lyrics server asks of a
// publisher: small, allocation-free, and fast on short messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace online {

using Digest = std::array<uint8_t, 32>;

class Sha256 {
  public:
    Sha256();
    void update(const void* data, size_t size);
    void update(std::string_view text) { update(text.data(), text.size()); }
    // The digest of everything given; the object is spent afterwards.
    Digest finish();

  private:
    void compress(const uint8_t* block);
    uint32_t m_state[8];
    uint8_t m_block[64];
    size_t m_used = 0;   // bytes waiting in m_block
    uint64_t m_bits = 0; // message length so far
};

Digest sha256(std::string_view text);
// Lower-case hexadecimal.
std::string_view hexDigits();
std::array<char, 64> toHex(const Digest& digest);

} // namespace online
