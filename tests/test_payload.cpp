/*
 * Checks the footer format that carries a text payload at the end of a file, from building it to
 * reading it back. makeFooter's bytes are appended to small temporary files, TPayload finds and
 * extracts the payload from them, and payloadLines splits such text into UTF-8 lines. The last
 * test runs the external append tool on a real program and reads its result through TPayload, so
 * writer and reader must agree on the format.
 */
#include "i18n/payload.h"
#include "platform/fileio.h"
#include "testutil.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace i18n;

TEST(Payload, FooterSignatureBytes) {
    // Sixteen signature bytes come first, then offset and size as little-endian 32-bit values:
    // 0x01020304 is stored as 04 03 02 01.
    std::string f = makeFooter(0x01020304, 5);
    EXPECT_EQ(f, testutil::hex("05 A1 AB 9F A8 ED C3 45 89 F4 36 93 15 A9 47 EB"
                               "04 03 02 01 05 00 00 00"));
}

TEST(Payload, FooterNeedsMoreThan24Bytes) {
    testutil::TempDir dir;
    // Exactly 24 bytes holding a valid footer: no payload.
    testutil::writeAll(dir.file("24"), makeFooter(0, 10));
    EXPECT_EQ(TPayload(dir.file("24")).PayloadSize(), 0);
    EXPECT_FALSE(TPayload(dir.file("24")).HasPayload());
    // 25 bytes: one byte of payload at offset 0.
    testutil::writeAll(dir.file("25"), "X" + makeFooter(0, 1));
    TPayload p(dir.file("25"));
    EXPECT_EQ(p.PayloadSize(), 1);
    std::string buf;
    p.ReadPayload(buf);
    EXPECT_EQ(buf, "X");
}

TEST(Payload, SizeZeroOrOtherSignatureIsNoPayload) {
    testutil::TempDir dir;
    testutil::writeAll(dir.file("zero"), std::string(100, 'p') + makeFooter(0, 0));
    EXPECT_FALSE(TPayload(dir.file("zero")).HasPayload());
    std::string other = std::string(100, 'p') + makeFooter(0, 50);
    // The footer's first byte, 24 from the end, is the start of the signature. One flipped bit
    // there must be enough to reject a footer whose offset and size are valid.
    other[other.size() - 24] ^= 1;
    testutil::writeAll(dir.file("other"), other);
    EXPECT_FALSE(TPayload(dir.file("other")).HasPayload());
    // A file that cannot be read is an error, not merely a file without payload.
    EXPECT_THROW(TPayload(dir.file("missing")).HasPayload(), EPayloadError);
}

TEST(Payload, FooterPointingOutsideTheFileIsAnError) {
    testutil::TempDir dir;
    testutil::writeAll(dir.file("bad"), std::string(100, 'p') + makeFooter(90, 1000));
    TPayload p(dir.file("bad"));
    // HasPayload accepts this footer although 90 + 1000 runs past the 124-byte file; the range is
    // checked only on reading.
    EXPECT_TRUE(p.HasPayload());
    std::string buf;
    EXPECT_THROW(p.ReadPayload(buf), EPayloadError);
    testutil::writeAll(dir.file("neg"), std::string(100, 'p') + makeFooter(-5, 10));
    EXPECT_THROW(TPayload(dir.file("neg")).ReadPayload(buf), EPayloadError);
}

TEST(Payload, PayloadIsReadFromItsOffset) {
    testutil::TempDir dir;
    std::string file = "HEAD" + std::string("texts") + "TAIL";
    // Offset 4 skips HEAD and size 5 stops before TAIL, so a payload need not touch the footer.
    file += makeFooter(4, 5);
    testutil::writeAll(dir.file("p"), file);
    std::string buf;
    TPayload(dir.file("p")).ReadPayload(buf);
    EXPECT_EQ(buf, "texts");
}

TEST(Payload, LinesLfOrCrLfAndEightyLines) {
    std::string lf, crlf;
    for (int i = 1; i <= 80; ++i) {
        lf += "text " + std::to_string(i) + "\n";
        crlf += "text " + std::to_string(i) + "\r\n";
    }
    auto a = payloadLines(lf), b = payloadLines(crlf);
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), 80u);
    EXPECT_EQ(a[75], "text 76");
    // The explicit length 7 keeps the NUL inside the string. Text ends at that NUL: "b" is still a
    // line, "c" and "d" are dropped.
    EXPECT_EQ(payloadLines(std::string("a\nb\0c\nd", 7)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(payloadLines("one\n\nthree"), (std::vector<std::string>{"one", "", "three"}));
    // Single bytes E7 and F5 come out as two-byte UTF-8. The literal is split because "e" would
    // otherwise be read as part of the hex escape.
    EXPECT_EQ(payloadLines("Op\xE7\xF5"
                           "es"),
              (std::vector<std::string>{"Op\xC3\xA7\xC3\xB5"
                                        "es"}));
}

TEST(Payload, AppendToolMakesAnEditionThatStillRunsAndRefusesBadInput) {
    testutil::TempDir dir;
    std::string texts = dir.file("pt.txt"), shortTexts = dir.file("short.txt");
    std::string all;
    for (int n = 1; n <= 76; ++n)
        all += "text " + std::to_string(n) + "\n";
    testutil::writeAll(texts, all);
    testutil::writeAll(shortTexts, "Abrir\nSair\n");
    auto append = [&](const std::string& program, const std::string& payload,
                      const std::string& out) {
        // The shell splits this unquoted command at spaces, so the paths must contain none.
        const std::string cmd = std::string(CANTOLUX_APPEND_PAYLOAD) + " " + program + " " +
                                payload + " " + out + " 2>/dev/null";
        return std::system(cmd.c_str());
    };
    const std::string edition = dir.file("edition");
    ASSERT_EQ(append("/bin/true", texts, edition), 0);
    TPayload p(edition);
    EXPECT_EQ(p.PayloadSize(), int32_t(all.size()));
    std::string buf;
    p.ReadPayload(buf);
    EXPECT_EQ(buf, all);
    EXPECT_EQ(std::system(edition.c_str()), 0); // an ELF file with a payload still runs

    EXPECT_NE(append("/bin/true", shortTexts, dir.file("short")), 0); // fewer than 76 lines
    // A refusal must also leave no output file behind.
    EXPECT_FALSE(fileio::exists(dir.file("short")));
    EXPECT_NE(append(edition, texts, dir.file("twice")), 0); // already an edition
    EXPECT_FALSE(fileio::exists(dir.file("twice")));
}
