#include "fileinfo_reference.h"
#include "mpeg/fileinfo.h"
#include "testutil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// MPEG-1 Layer III, no CRC, 128 kbit/s, 44.1 kHz, stereo: frame length 417.
const std::string kHeader128 = testutil::hex("FF FB 90 00");
// MPEG-1 Layer III, no CRC, 32 kbit/s, 48 kHz: frame length 96.
const std::string kHeader32 = testutil::hex("FF FB 14 00");

TMPEGAudioInfo infoOf(const std::string& bytes) {
    TMPEGAudioInfo info{};
    TFileInfo("").ReadInfoFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    info);
    return info;
}

TMPEGAudioInfo infoOfFile(const std::string& path) {
    TMPEGAudioInfo info{};
    TFileInfo(path).ReadInfo(info);
    return info;
}

uint32_t bigEndianAt(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
}

} // namespace

TEST(FileInfo, StatusCodes) {
    testutil::TempDir dir;
    EXPECT_EQ(+infoOfFile(dir.file("missing.mp3")).Status, TFileInfo::kStatusNoFile);
    EXPECT_EQ(+infoOfFile(dir.path()).Status, TFileInfo::kStatusOpenFailed); // a folder

    testutil::writeAll(dir.file("five.mp3"), kHeader128 + "x");
    auto five = infoOfFile(dir.file("five.mp3"));
    EXPECT_EQ(+five.Status, TFileInfo::kStatusDone);
    EXPECT_EQ(+five.FileSize, 0);
    EXPECT_EQ(+five.BitRate, 0);

    testutil::writeAll(dir.file("text.mp3"), std::string(5000, 'a'));
    auto text = infoOfFile(dir.file("text.mp3"));
    EXPECT_EQ(+text.Status, TFileInfo::kStatusNoHeader);
    EXPECT_EQ(+text.FileSize, 5000);
    EXPECT_EQ(+text.Duration, 0);
    EXPECT_EQ(+text.BitRate, 0);

    auto frame = infoOf(kHeader128 + std::string(159996, '\0'));
    EXPECT_EQ(+frame.Status, TFileInfo::kStatusDone);
    EXPECT_EQ(+frame.MpegVersion, 1);
    EXPECT_EQ(+frame.Layer, 3);
    EXPECT_EQ(+frame.SampleRate, 44100);
    EXPECT_EQ(+frame.BitRate, 128);
    EXPECT_EQ(+frame.FrameLength, 417);
    EXPECT_TRUE(frame.ProtectionBit);
    EXPECT_EQ(+frame.Duration, 10); // 160000 bytes x 8 / 128000
}

TEST(FileInfo, DecodeHeaderRejects) {
    struct {
        const char* word;
        const char* why;
    } rejects[] = {
        {"FF FB 9C 00", "sample-rate index 3"}, {"FF FB 00 00", "bit-rate index 0 (free format)"},
        {"FF FB F0 00", "bit-rate index 15"},   {"FF EB 90 00", "version bits 01"},
        {"FF F9 90 00", "layer bits 00"},       {"FF 1B 90 00", "broken sync"},
    };
    for (const auto& r : rejects) {
        std::string b = testutil::hex(r.word);
        TFileInfo reader("");
        EXPECT_FALSE(reader.DecodeHeader(bigEndianAt(b, 0))) << r.why;
    }
    TFileInfo reader("");
    EXPECT_TRUE(reader.DecodeHeader(0xFFF39000)); // MPEG-2 Layer III accepted
    EXPECT_EQ(+reader.info().MpegVersion, 2);
    EXPECT_EQ(+reader.info().SampleRate, 22050);
    EXPECT_EQ(+reader.info().BitRate, 80);
}

TEST(FileInfo, RejectedWordMovesTheScanOnByOneByte) {
    // FF FF FB 90 has bit-rate index 15; the header starts one byte later.
    auto info = infoOf(testutil::hex("FF") + kHeader128 + std::string(2000, '\0'));
    EXPECT_EQ(+info.BitRate, 128);
}

TEST(FileInfo, SyncPatternInsideAnId3v2TagIsTakenAsTheFirstFrame) {
    std::string tag = "ID3" + testutil::hex("03 00 00 00 00 01 00") + std::string(20, 'p') +
                      kHeader32 + std::string(128 - 24, 'p');
    auto info = infoOf(tag + kHeader128 + std::string(4000, '\0'));
    EXPECT_EQ(+info.BitRate, 32);
    EXPECT_EQ(+info.SampleRate, 48000);
}

TEST(FileInfo, FirstFrameRunningPastTheEndIsNotTaken) {
    // 300 bytes: the 128 kbit/s frame (417 bytes) cannot fit, the 32 kbit/s
    // frame at offset 100 (96 bytes) can.
    std::string bytes = kHeader128 + std::string(96, '\0') + kHeader32;
    bytes.resize(300, '\0');
    auto info = infoOf(bytes);
    EXPECT_EQ(+info.Status, TFileInfo::kStatusDone);
    EXPECT_EQ(+info.BitRate, 32);
    auto none = infoOf(kHeader128 + std::string(296, '\0'));
    EXPECT_EQ(+none.Status, TFileInfo::kStatusNoHeader);
    EXPECT_EQ(+none.FileSize, 300);
}

TEST(FileInfo, XingHeaderGivesAverageBitRateOnlyWhenComplete) {
    auto make = [](uint8_t flags, uint32_t frames) {
        std::string b = kHeader128 + std::string(32, '\0') + "Xing" + testutil::hex("00 00 00") +
                        std::string(1, char(flags));
        for (int i = 3; i >= 0; --i)
            b += char((frames >> (8 * i)) & 0xFF);
        b.resize(1000000, '\0');
        return b;
    };
    auto full = infoOf(make(15, 5000));
    // FrameLength = 1000000 div 5000 = 200; BitRate = trunc(200 x 44100 / 144000) - 0 = 61.
    EXPECT_EQ(+full.FrameLength, 200);
    EXPECT_EQ(+full.BitRate, 61);
    EXPECT_EQ(+full.Duration, 1000000 * 8 / 61000);
    auto partial = infoOf(make(7, 5000));
    EXPECT_EQ(+partial.BitRate, 128);
    EXPECT_EQ(+partial.FrameLength, 417);
    auto zeroFrames = infoOf(make(15, 0)); // must not fail
    EXPECT_EQ(+zeroFrames.BitRate, 128);
}

TEST(FileInfo, DurationKeepsSixteenBits) {
    testutil::TempDir dir;
    std::string path = dir.file("long.mp3");
    // MPEG-2 Layer III at 8 kbit/s; a sparse 70 MB file lasts 70000 s.
    testutil::writeAll(path, testutil::hex("FF F3 14 00"));
    ASSERT_EQ(truncate(path.c_str(), 70000000), 0);
    auto info = infoOfFile(path);
    EXPECT_EQ(+info.BitRate, 8);
    EXPECT_EQ(+info.Duration, 70000 - 65536);
}

TEST(FileInfo, EncodedFilesMatchTheFormulas) {
    struct {
        const char* name;
        int version, bitRate, sampleRate, channelMode;
    } cbr[] = {
        {"cbr.mp3", 1, 128, 44100, 1},
        {"mpeg2.mp3", 2, 64, 22050, 1},
        {"mono.mp3", 1, 96, 44100, 3},
    };
    for (const auto& c : cbr) {
        std::string path = testutil::fixture(c.name);
        auto info = infoOfFile(path);
        int64_t size = static_cast<int64_t>(testutil::readAll(path).size());
        EXPECT_EQ(+info.MpegVersion, c.version) << c.name;
        EXPECT_EQ(+info.BitRate, c.bitRate) << c.name;
        EXPECT_EQ(+info.SampleRate, c.sampleRate) << c.name;
        EXPECT_EQ(+info.ChannelMode, c.channelMode) << c.name;
        EXPECT_EQ(+info.Duration, size * 8 / (c.bitRate * 1000)) << c.name;
    }
    // VBR with a complete Xing header: the average bit rate.
    std::string vbr = testutil::readAll(testutil::fixture("vbr.mp3"));
    ASSERT_EQ(vbr.substr(36, 4), "Xing");
    ASSERT_EQ(uint8_t(vbr[36 + 7]), 15);
    uint32_t frames = bigEndianAt(vbr, 36 + 8);
    auto info = infoOfFile(testutil::fixture("vbr.mp3"));
    uint16_t frameLength = static_cast<uint16_t>(vbr.size() / frames);
    int bitRate = int(frameLength * 44100 / 144000) - (info.Padding ? 1 : 0);
    EXPECT_EQ(+info.FrameLength, frameLength);
    EXPECT_EQ(+info.BitRate, bitRate);
    EXPECT_EQ(+info.Duration, int64_t(vbr.size()) * 8 / (bitRate * 1000));
    EXPECT_GE(+info.Duration, 5); // six seconds of audio, estimated
    EXPECT_LE(+info.Duration, 7);
}

TEST(FileInfo, SkippingSearchAgreesWithTheByteByByteSearch) {
    // Sync-like bytes at buffer edges, near the end, inside long runs.
    std::string big(200000, '\0');
    big[65535] = '\xFF'; // a lone 0xFF at the end of the first read
    big.replace(65536, 3, testutil::hex("E2 90 00"));
    std::string tail(5000, 'a');
    tail += testutil::hex("FF FB 90");
    const std::string cases[] = {
        big,
        tail,
        std::string(3000, '\xFF') + kHeader128 + std::string(3000, '\0'),
        std::string(100, '\0') + testutil::hex("FF E0 FF E0 FF FB 90 00") + std::string(500, '\0'),
        testutil::hex("FF FF FB 90 00 00"),
        std::string(1000, '\0') + kHeader32 + std::string(92, '\0') + kHeader128 +
            std::string(60, '\0'),
    };
    for (const std::string& c : cases) {
        TMPEGAudioInfo fast = infoOf(c), slow = referenceInfo(c);
        EXPECT_EQ(+fast.Status, +slow.Status);
        EXPECT_EQ(+fast.BitRate, +slow.BitRate);
        EXPECT_EQ(+fast.FrameLength, +slow.FrameLength);
        EXPECT_EQ(+fast.Duration, +slow.Duration);
        EXPECT_EQ(+fast.FileSize, +slow.FileSize);
    }
}
