// Integers as files store them, read and written by the one byte reader.
#include "platform/bytes.h"

#include <gtest/gtest.h>

TEST(Bytes, ReadsEachOrderAndTheSynchsafeForm) {
    const unsigned char b[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xFF};
    EXPECT_EQ(bytes::bigEndian32(b), 0x12345678u);
    EXPECT_EQ(bytes::bigEndian(b, 3), 0x123456u);
    EXPECT_EQ(bytes::bigEndian(b, 8), 0x123456789ABCDEF0ull);
    EXPECT_EQ(bytes::bigEndian(b, 0), 0u);
    EXPECT_EQ(bytes::littleEndian32(b), 0x78563412u);
    // Reads F0 FF, the last two bytes of the array; the later one is the high byte.
    EXPECT_EQ(bytes::littleEndian16(b + 7), 0xFFF0u);
    EXPECT_EQ(bytes::littleEndian(b, 8), 0xF0DEBC9A78563412ull);
    // Seven bits a byte: the largest tag size, and the top bits ignored.
    const unsigned char safe[] = {0x7F, 0x7F, 0x7F, 0x7F};
    EXPECT_EQ(bytes::synchsafe(safe), 0x0FFFFFFFu);
    const unsigned char size[] = {0x00, 0x00, 0x02, 0x01};
    // Each place is worth 128, not 256: 2 * 128 + 1 = 257, where a plain big-endian read gives
    // 513.
    EXPECT_EQ(bytes::synchsafe(size), 257u);
    const unsigned char high[] = {0x80, 0x80, 0x81, 0x80};
    EXPECT_EQ(bytes::synchsafe(high), 128u);
}

TEST(Bytes, WritesWhatItReadsBack) {
    for (uint64_t v : {0ull, 1ull, 0x7Full, 0x80ull, 0xFFFFFFFFull, 0x0102030405060708ull}) {
        for (size_t n : {1u, 2u, 4u, 8u}) {
            // Only the low n bytes survive: 0x0102030405060708 in two bytes comes back as 0x0708.
            // Eight bytes need their own case, since shifting a 64-bit value by 64 is undefined.
            const uint64_t kept = n == 8 ? v : v & ((1ull << (8 * n)) - 1);
            std::string big, little;
            bytes::putBigEndian(big, v, n);
            bytes::putLittleEndian(little, v, n);
            // Ends the test on a wrong length, because the read below gets just a pointer and n.
            ASSERT_EQ(big.size(), n);
            EXPECT_EQ(bytes::bigEndian(big.data(), n), kept) << v << " in " << n;
            EXPECT_EQ(bytes::littleEndian(little.data(), n), kept) << v << " in " << n;
            // Catches a little-endian writer and reader that share the same wrong order, which the
            // round trip would pass.
            EXPECT_EQ(std::string(big.rbegin(), big.rend()), little);
        }
    }
}
