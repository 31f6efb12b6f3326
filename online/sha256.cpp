/*
 * Hashes a message given in pieces of arbitrary size. Input gathers in a 64-byte block, each full
 * block is mixed into the eight state words, and finishing pads the rest and writes the state out
 * as bytes. Between calls the block is never full, which both update and finish rely on. The
 * object holds no pointers, so a copy taken midway continues independently; the proof of work uses
 * this to hash its prefix once.
 */
#include "online/sha256.h"

#include <algorithm>
#include <cstring>

namespace online {
namespace {

// The first 32 bits of the fractional parts of the cube roots of the first
// 64 primes (FIPS 180-4, 4.2.2).
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The first 32 bits of the fractional parts of the square roots of the
// first 8 primes (5.3.3).
constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Needs n from 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr uint32_t rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

} // namespace

Sha256::Sha256() {
    std::memcpy(m_state, kInitial, sizeof m_state);
}

// Mixes exactly 64 bytes into the state. Words are assembled big-endian by shifts, so the
// machine's byte order does not matter: bytes 61 62 63 80 give 0x61626380.
void Sha256::compress(const uint8_t* block) {
    uint32_t w[64];
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 |
               uint32_t(block[4 * t + 2]) << 8 | uint32_t(block[4 * t + 3]);
    // Stretches the 16 message words to one per round. The unsigned sums wrap at 2^32, as the
    // algorithm requires.
    for (int t = 16; t < 64; ++t) {
        const uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4],
             f = m_state[5], g = m_state[6], h = m_state[7];
    for (int t = 0; t < 64; ++t) {
        const uint32_t t1 =
            h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[t] + w[t];
        const uint32_t t2 =
            (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The working words shift down one place, from h back to a; in another order a value would
        // be overwritten before it is copied.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state instead of replacing it chains the blocks and keeps the rounds from
    // simply being run backwards.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
}

// Fills the waiting block first. With 60 bytes waiting, 70 more are taken as 4, 64 and 2: two
// blocks are compressed and 2 bytes wait. A size of zero changes nothing.
void Sha256::update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_bits += uint64_t(size) * 8;
    while (size > 0) {
        const size_t take = std::min(size, sizeof m_block - m_used);
        std::memcpy(m_block + m_used, p, take);
        m_used += take;
        p += take;
        size -= take;
        if (m_used == sizeof m_block) {
            compress(m_block);
            m_used = 0;
        }
    }
}

Digest Sha256::finish() {
    // Padding (5.1.1): a one bit, zeros, and the length in bits, big-endian.
    const uint64_t bits = m_bits;
    // There is room for this byte because update empties a full block at once.
    m_block[m_used++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte message reaches 56 here and fits one block; a
    // 56-byte one reaches 57, so this block is zero-filled and the length goes into another.
    if (m_used > 56) {
        std::memset(m_block + m_used, 0, sizeof m_block - m_used);
        compress(m_block);
        m_used = 0;
    }
    std::memset(m_block + m_used, 0, 56 - m_used);
    for (int i = 0; i < 8; ++i)
        m_block[56 + i] = uint8_t(bits >> (56 - 8 * i));
    compress(m_block);
    Digest out;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            out[size_t(4 * i + j)] = uint8_t(m_state[i] >> (24 - 8 * j));
    return out;
}

Digest sha256(std::string_view text) {
    Sha256 h;
    h.update(text);
    return h.finish();
}

std::string_view hexDigits() {
    return "0123456789abcdef";
}

// High half first, so 0xaf becomes "af". The 64 characters have no terminating null, so pass the
// size along with the data.
std::array<char, 64> toHex(const Digest& digest) {
    std::array<char, 64> out;
    for (size_t i = 0; i < digest.size(); ++i) {
        out[2 * i] = hexDigits()[digest[i] >> 4];
        out[2 * i + 1] = hexDigits()[digest[i] & 15];
    }
    return out;
}

} // namespace online
