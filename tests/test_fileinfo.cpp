#include "fileinfo_reference.h"
#include "id3/id3v2.h"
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

TEST(FileInfo, TheId3v2TagIsSkippedAndNotCounted) {
    // A sync pattern inside the tag is not the first frame, and the tag's
    // bytes are no part of the duration.
    std::string tag = "ID3" + testutil::hex("03 00 00 00 00 01 00") + std::string(20, 'p') +
                      kHeader32 + std::string(128 - 24, 'p');
    const std::string audio = kHeader128 + std::string(16000 - 4, '\0');
    auto info = infoOf(tag + audio);
    EXPECT_EQ(+info.BitRate, 128);
    EXPECT_EQ(+info.SampleRate, 44100);
    EXPECT_EQ(+info.Duration, 16000 * 8 / 128000);
    EXPECT_EQ(+info.FileSize, int(tag.size() + audio.size()));
    // A 2.4 footer counts only where its "3DI" stands.
    std::string v24 = "ID3" + testutil::hex("04 00 10 00 00 00 10") + std::string(16, '\0');
    auto withFooter = TFileInfo::audioRangeOf(
        reinterpret_cast<const uint8_t*>((v24 + "3DI" + std::string(7, 'f') + audio).data()),
        v24.size() + 10 + audio.size());
    EXPECT_EQ(withFooter.start, int64_t(v24.size() + 10));
    const std::string noFooter = v24 + audio;
    EXPECT_EQ(
        TFileInfo::audioRangeOf(reinterpret_cast<const uint8_t*>(noFooter.data()), noFooter.size())
            .start,
        int64_t(v24.size()));
}

TEST(FileInfo, TagsAtTheEndAreNotCounted) {
    const std::string audio = kHeader128 + std::string(20000 - 4, '\0');
    std::string id3v1 = "TAG" + std::string(125, 'x');
    std::string ape = "APETAGEX" +
                      testutil::hex("D0 07 00 00 40 00 00 00 00 00 00 00 00 00 00 80") +
                      std::string(8, '\0'); // 64 bytes of items, header present
    std::string apeWhole = "APETAGEX" + std::string(24, '\0') + std::string(32, 'i') + ape;
    std::string lyrics3 = "LYRICSBEGIN" + std::string(20, 'l') + "000031LYRICS200";
    struct Case {
        std::string tail;
        int64_t tailBytes;
    } cases[] = {{"", 0},
                 {id3v1, 128},
                 {apeWhole, 96},
                 {apeWhole + id3v1, 224},
                 {lyrics3 + id3v1, int64_t(lyrics3.size()) + 128},
                 {lyrics3 + apeWhole + id3v1, int64_t(lyrics3.size()) + 224}};
    for (const auto& c : cases) {
        const std::string file = audio + c.tail;
        auto r =
            TFileInfo::audioRangeOf(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        EXPECT_EQ(r.start, 0);
        EXPECT_EQ(r.end, int64_t(file.size()) - c.tailBytes) << c.tail.size();
        EXPECT_EQ(+infoOf(file).Duration, 20000 * 8 / 128000);
    }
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

TEST(FileInfo, VbrHeadersGiveTheFrameCount) {
    // The "Xing"/"Info" header behind the side information: 32 bytes for
    // MPEG-1 stereo, 17 for MPEG-1 mono and MPEG-2 stereo, 9 for MPEG-2 mono.
    auto make = [](const std::string& header, size_t sideInfo, const char* id, uint8_t flags,
                   uint32_t frames) {
        std::string b = header + std::string(sideInfo, '\0') + id + testutil::hex("00 00 00") +
                        std::string(1, char(flags));
        for (int i = 3; i >= 0; --i)
            b += char((frames >> (8 * i)) & 0xFF);
        b.resize(1000000, '\0');
        return b;
    };
    const std::string mono128 = testutil::hex("FF FB 90 C0"), mpeg2 = testutil::hex("FF F3 90 00"),
                      mpeg2mono = testutil::hex("FF F3 90 C0");
    struct Case {
        std::string bytes;
        int duration, bitRate;
    } cases[] = {
        // 5000 MPEG-1 frames of 1152 samples at 44.1 kHz: 130.6 s; 1 MB in it: 61 kbit/s.
        {make(kHeader128, 32, "Xing", 15, 5000), 130, 61},
        {make(kHeader128, 32, "Xing", 1, 5000), 130, 61},  // the frame count alone serves
        {make(kHeader128, 32, "Info", 1, 5000), 130, 128}, // constant: the frame's rate
        {make(mono128, 17, "Xing", 1, 5000), 130, 61},
        // MPEG-2: 576 samples a frame at 22.05 kHz.
        {make(mpeg2, 17, "Xing", 1, 5000), 130, 61},
        {make(mpeg2mono, 9, "Xing", 1, 5000), 130, 61},
        {make(kHeader128, 32, "Xing", 6, 5000), 1000000 * 8 / 128000, 128}, // no frame count
        {make(kHeader128, 32, "Xing", 15, 0), 1000000 * 8 / 128000, 128},   // must not fail
        {make(mono128, 32, "Xing", 15, 5000), 1000000 * 8 / 128000, 128},   // not where it sits
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto info = infoOf(cases[i].bytes);
        EXPECT_EQ(+info.Duration, cases[i].duration) << i;
        EXPECT_EQ(+info.BitRate, cases[i].bitRate) << i;
    }
    // "VBRI" 32 bytes after the frame header, the frame count at its byte 14.
    std::string vbri = kHeader128 + std::string(32, '\0') + "VBRI" +
                       testutil::hex("00 01 00 00 00 50 00 0F 42 40 00 00 13 88");
    vbri.resize(1000000, '\0');
    auto info = infoOf(vbri);
    EXPECT_EQ(+info.Duration, 130);
    EXPECT_EQ(+info.BitRate, 61);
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
        EXPECT_NEAR(+info.Duration, size * 8 / (c.bitRate * 1000), 1) << c.name;
    }
}

namespace {
// A 300 KB picture frame in an ID3v2.3 tag in front of the audio.
std::string withCover(const std::string& mp3) {
    id3::TJvID3v2 t;
    t.activateFromBytes(mp3);
    auto& pic = dynamic_cast<id3::TJvID3PictureFrame&>(t.AddFrame(id3::fiPicture));
    pic.MIMEType = "image/jpeg";
    pic.Data = std::string(300 * 1024, '\xAB');
    t.setVersion(id3::ive2_3);
    return t.renderTagWithPadding(1000) + mp3;
}
} // namespace

TEST(FileInfo, RealFilesShowTheirLengthAndAverageBitRate) {
    struct {
        const char* name;
        double seconds;
    } files[] = {{"cbr.mp3", 12},     {"vbr.mp3", 6},   {"mono.mp3", 4},   {"mpeg2.mp3", 4},
                 {"vbrmono.mp3", 10}, {"vbr2.mp3", 10}, {"mpeg25.mp3", 10}};
    for (const auto& f : files) {
        const std::string plain = testutil::readAll(testutil::fixture(f.name));
        const double average = plain.size() * 8.0 / f.seconds / 1000.0;
        for (const std::string& bytes :
             {plain, withCover(plain), withCover(plain) + "TAG" + std::string(125, ' ')}) {
            auto info = infoOf(bytes);
            EXPECT_NEAR(+info.Duration, f.seconds, 1.0) << f.name << " " << bytes.size();
            EXPECT_NEAR(+info.BitRate, average, average * 0.15) << f.name << " " << bytes.size();
        }
    }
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

// A huge file with no frame near its start (8 GB of zeros named .mp3) has no
// header: the scan gives up after 16 MiB instead of reading it all. A frame
// a little way in is still found.
TEST(FileInfo, AHugeFileWithoutAFrameIsNotReadToItsEnd) {
    testutil::TempDir dir;
    const std::string huge = dir.file("huge.mp3");
    testutil::writeAll(huge, "");
    ASSERT_EQ(truncate(huge.c_str(), int64_t(8) << 30), 0); // sparse: no disk space
    // A header past the scan's end does not count.
    {
        const int fd = ::open(huge.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, kHeader128.data(), 4, int64_t(32) << 20), 4);
        ::close(fd);
    }
    const auto info = infoOfFile(huge);
    EXPECT_EQ(+info.Status, TFileInfo::kStatusNoHeader);
    EXPECT_EQ(+infoOf(std::string(1 << 20, '\0') + kHeader128 + std::string(160000, '\0')).Status,
              TFileInfo::kStatusDone);
}
