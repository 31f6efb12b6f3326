// The tag component against byte layouts written out field by field: parse,
// render, and require the exact bytes back.
#include "id3/id3v2.h"
#include "platform/textcodec.h"
#include "testutil.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace id3;
using testutil::hex;

namespace {

// Plain big-endian: the shifts 24, 16, 8 and 0 put the highest byte first, so 31 gives 00 00 00
// 1F.
std::string be32(uint32_t v) {
    std::string s;
    for (int i = 3; i >= 0; --i)
        s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// Seven bits go into each byte, which keeps the top bit clear: 200 = 1 * 128 + 72 gives 00 00 01
// 48.
std::string synchsafe(uint32_t v) {
    unsigned char b[4];
    writeSynchsafe(b, v);
    return std::string(reinterpret_cast<char*>(b), 4);
}

// Puts the 10-byte tag header in front of the frames. The size leaves out the header itself but
// counts everything passed in, so an extended header or padding has to be part of `frames`.
std::string tag(uint8_t major, const std::string& frames, uint8_t flags = 0) {
    return "ID3" + std::string(1, char(major)) + std::string(1, '\0') +
           std::string(1, char(flags)) + synchsafe(static_cast<uint32_t>(frames.size())) + frames;
}

// A 2.3 frame has a 10-byte header whose size is a plain integer and counts the body alone. The
// flags go in high byte first, and any extra byte they call for, such as a group byte, must
// already be in the body.
std::string frame23(const std::string& id, const std::string& body, uint16_t flags = 0) {
    return id + be32(static_cast<uint32_t>(body.size())) + char(flags >> 8) + char(flags & 0xFF) +
           body;
}

// Same layout as in 2.3, except that the size is synchsafe. The two forms agree up to 127 and
// differ from 128 on.
std::string frame24(const std::string& id, const std::string& body, uint16_t flags = 0) {
    return id + synchsafe(static_cast<uint32_t>(body.size())) + char(flags >> 8) +
           char(flags & 0xFF) + body;
}

// A 2.2 header is 6 bytes: a three-character identifier, a three-byte size and no flags.
std::string frame22(const std::string& id, const std::string& body) {
    uint32_t n = static_cast<uint32_t>(body.size());
    return id + char(n >> 16) + char((n >> 8) & 0xFF) + char(n & 0xFF) + body;
}

// Parses into an active tag. An error raised while parsing passes through to the caller, which the
// test of a lying header size relies on.
TJvID3v2 read(const std::string& bytes) {
    TJvID3v2 t("ID32");
    t.activateFromBytes(bytes);
    return t;
}

// The tag as saved, without padding.
std::string roundTrip(const std::string& bytes) {
    // A new object for each trip means that the output depends on the given bytes alone and not on
    // state from an earlier save.
    TJvID3v2 t("ID32");
    t.activateFromBytes(bytes);
    return t.renderTag();
}

} // namespace

TEST(Id3v2Bytes, LyricsFrameParsesAndRendersBack) {
    const std::string bytes =
        hex("49 44 33"                                 // "ID3"
            "03 00"                                    // version 2.3.0
            "00"                                       // flags
            "00 00 00 29"                              // size 41 (synchsafe)
            "55 53 4C 54"                              // "USLT"
            "00 00 00 1F"                              // body size 31
            "00 00"                                    // frame flags
            "00"                                       // encoding ISO-8859-1
            "70 6F 72"                                 // language "por"
            "00"                                       // empty descriptor + terminator
            "30 30 3A 30 35 20 3D 20 4F 6C E1 0D 0A"   // "00:05 = Olá" CR LF
            "30 30 3A 30 39 20 3D 20 62 6C 61 6E 6B"); // "00:09 = blank", no terminator
    TJvID3v2 t = read(bytes);
    // The tag size 41 is the 10-byte frame header plus the 31-byte body, and the body is 1 + 3 + 1
    // + 13 + 13.
    ASSERT_EQ(t.FrameCount(), 1u);
    auto* lyrics = dynamic_cast<TJvID3ContentFrame*>(t.FindFrame(fiUnsyncedLyrics));
    ASSERT_NE(lyrics, nullptr);
    EXPECT_EQ(lyrics->Language, "por");
    EXPECT_EQ(lyrics->Description, "");
    // The single byte E1 becomes C3 A1 in UTF-8. CR LF is kept, and the end of the body ends the
    // text because there is no terminator.
    EXPECT_EQ(lyrics->Text, "00:05 = Ol\xC3\xA1\r\n00:09 = blank");
    EXPECT_EQ(roundTrip(bytes), bytes);
}

// The inputs are already in the form that a save produces, so any changed byte is a failure.
// Bodies marked raw must come back uninterpreted. In the grouped frame the flag 0x0020 puts the
// group byte 07 before the encoding byte 00.
TEST(Id3v2Bytes, EveryFrameKindRendersBackExactly) {
    struct Case {
        const char* what;
        std::string frame;
    } cases[] = {
        {"COMM", frame23("COMM", hex("00 65 6E 67") + "desc" + hex("00") + "a comment")},
        {"TIT2 latin1", frame23("TIT2", hex("00") + "Title")},
        {"TIT2 UTF-16", frame23("TIT2", hex("01 FF FE AC 20 75 00"))}, // "€u"
        {"TPE1 two values", frame23("TPE1", hex("00") + "A" + hex("00") + "B")},
        {"TXXX", frame23("TXXX", hex("00") + "KEY" + hex("00") + "value")},
        {"APIC", frame23("APIC", hex("00") + "image/png" + hex("00 03") + "cover" + hex("00") +
                                     hex("89 50 4E 47 FF 00 01"))},
        {"WOAR", frame23("WOAR", "http://example.org/a")},
        {"WXXX", frame23("WXXX", hex("00") + "site" + hex("00") + "http://example.org")},
        {"GEOB", frame23("GEOB", hex("00") + "text/plain" + hex("00") + "f.txt" + hex("00") + "d" +
                                     hex("00") + "DATA")},
        {"PCNT", frame23("PCNT", hex("00 00 01 02"))},
        {"POPM", frame23("POPM", "me@example.org" + hex("00 C4 00 00 00 09"))},
        {"OWNE", frame23("OWNE", hex("00") + "BRL9.90" + hex("00") + "20060417" + "Loja")},
        {"USER", frame23("USER", hex("00") + "eng" + "terms")},
        {"AENC", frame23("AENC", "owner" + hex("00 00 10 00 20 AB CD"))},
        {"PRIV (raw)", frame23("PRIV", "owner" + hex("00 01 02 FF"))},
        {"unknown (raw)", frame23("XYZW", hex("DE AD BE EF"))},
        {"grouped", frame23("TALB", hex("07 00") + "Album", 0x0020)},
    };
    for (const Case& c : cases) {
        std::string bytes = tag(3, c.frame);
        EXPECT_EQ(roundTrip(bytes), bytes) << c.what;
    }
}

TEST(Id3v2Bytes, TextInEveryEncodingReadsAndIsWrittenWithoutLoss) {
    struct Case {
        const char* what;
        std::string body;
        std::string text;
        // The body expected after saving. Text goes out as ISO-8859-1 with encoding byte 0 when
        // every character fits, and otherwise as little-endian UTF-16 with a mark and encoding
        // byte 1, because 2.3 defines neither encoding 2 nor 3. The euro sign read from 80 does
        // not fit and becomes FF FE AC 20.
        std::string written;
    } cases[] = {
        {"ISO-8859-1", hex("00 4F 6C E1"), "Ol\xC3\xA1", hex("00 4F 6C E1")},
        {"0x80-0x9F as Windows-1252", hex("00 80"), "\xE2\x82\xAC", hex("01 FF FE AC 20")},
        {"UTF-16 LE with mark", hex("01 FF FE 4F 00 6C 00 E1 00"), "Ol\xC3\xA1",
         hex("00 4F 6C E1")},
        {"UTF-16 BE with mark", hex("01 FE FF 00 4F 00 6C 00 E1"), "Ol\xC3\xA1",
         hex("00 4F 6C E1")},
        {"UTF-16BE", hex("02 00 4F 00 6C 00 E1"), "Ol\xC3\xA1", hex("00 4F 6C E1")},
        {"UTF-8", hex("03 4F 6C C3 A1"), "Ol\xC3\xA1", hex("00 4F 6C E1")},
        {"UTF-8 beyond Latin-1", hex("03 D0 9C 20 E2 82 AC"), "\xD0\x9C \xE2\x82\xAC",
         hex("01 FF FE 1C 04 20 00 AC 20")},
    };
    for (const Case& c : cases) {
        TJvID3v2 t = read(tag(3, frame23("TIT2", c.body)));
        auto* f = dynamic_cast<TJvID3TextFrame*>(t.FindFrame(fiTitle));
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_EQ(f->Text(), c.text) << c.what;
        EXPECT_EQ(t.renderTag(), tag(3, frame23("TIT2", c.written))) << c.what;
    }
}

TEST(Id3v2Bytes, UnknownEncodingAbortsTheRead) {
    TJvID3v2 t("ID32");
    try {
        // The defined encoding bytes run from 0 to 3, so 4 gives no way to tell how the text is
        // stored or where the descriptor ends.
        t.activateFromBytes(tag(3, frame23("USLT", hex("04 65 6E 67 00") + "x")));
        FAIL() << "no error";
    } catch (const EJvID3Error& e) {
        EXPECT_STREQ(e.what(), "Unknown encoding");
    }
    // FAIL leaves the test at once, so this is reached only after the expected error. The tag must
    // be inactive then, which makes a later SaveTag refuse instead of writing a partly read tag.
    EXPECT_FALSE(t.Active());
}

TEST(Id3v2Bytes, PaddingPolicy) {
    struct {
        // `current` is the space the tag occupies now, `needed` the space its content takes, and
        // `area` the expected new space. In the second row 5000 + 2048 = 7048, and the result is
        // 8192, the next multiple of 4096. Content smaller than the current area keeps that area,
        // so the audio behind it need not move.
        uint64_t current, needed, area;
    } cases[] = {
        {0, 1000, 4096},    // padding 3096
        {4096, 5000, 8192}, // x = 6145, p = 1145 raised to 2048, padding 3192
        {8192, 6000, 8192}, // fits: padding 2192
        {4096, 4096, 8192}, // exactly full still grows
    };
    for (const auto& c : cases)
        EXPECT_EQ(newTagArea(c.current, c.needed), c.area) << c.current << " " << c.needed;
}

TEST(Id3v2Bytes, UnsynchronisationScheme) {
    EXPECT_EQ(applyUnsynchronisation(hex("FF 41")), hex("FF 41"));
    EXPECT_EQ(applyUnsynchronisation(hex("FF E0")), hex("FF 00 E0"));
    // A real zero after FF is escaped too. Otherwise the reader would take it for an inserted one
    // and drop it.
    EXPECT_EQ(applyUnsynchronisation(hex("FF 00")), hex("FF 00 00"));
    // Exactly one zero is removed after an FF: FF 00 E0 becomes FF E0, FF 00 00 becomes FF 00, and
    // FF 41 is left alone.
    EXPECT_EQ(removeUnsynchronisation(hex("FF 00 E0 FF 00 00 FF 41")), hex("FF E0 FF 00 FF 41"));

    // A tag read with the flag is written with the scheme applied.
    std::string frames = frame23("PRIV", hex("61 00 FF E0 FF 00 FF 41"));
    // In 2.3 the scheme covers the frame headers as well as the bodies. The frame header keeps the
    // original body size of 8, while the tag header counts the stored bytes: 18 plus two inserted
    // zeros make 20.
    std::string onDisk = tag(3, applyUnsynchronisation(frames), 0x80);
    TJvID3v2 t = read(onDisk);
    auto* priv = dynamic_cast<TJvID3SkipFrame*>(t.FindFrame(fiPrivate));
    ASSERT_NE(priv, nullptr);
    EXPECT_EQ(priv->Data, hex("61 00 FF E0 FF 00 FF 41"));
    EXPECT_EQ(t.renderTag(), onDisk);

    // A tag whose unsynchronised data ends early.
    std::string cut = onDisk.substr(0, onDisk.size() - 4);
    TJvID3v2 broken("ID32");
    try {
        // The header still promises 20 bytes but 16 are left. The message starts with the name
        // given to the constructor.
        broken.activateFromBytes(cut);
        FAIL() << "no error";
    } catch (const EJvID3Error& e) {
        EXPECT_STREQ(e.what(), "ID32: Could not read data from stream");
    }
}

TEST(Id3v2Bytes, Version22TagIsSavedAs23) {
    std::string frames =
        frame22("TT2", hex("00") + "Title") +
        frame22("ULT", hex("00") + "eng" + hex("00") + "00:01 = x") +
        frame22("COM", hex("00") + "eng" + "d" + hex("00") + "c") +
        frame22("PIC", hex("00") + "JPG" + hex("03") + "cover" + hex("00") + hex("FF D8 FF")) +
        frame22("TYE", hex("00") + "1999") + frame22("XYZ", "raw") + frame22("CRM", "crypt");
    TJvID3v2 t = read(tag(2, frames));
    EXPECT_EQ(t.Version(), ive2_2);
    // XYZ and CRM are counted as frames after reading, although the saved tag below holds neither
    // of them.
    ASSERT_EQ(t.FrameCount(), 7u);
    // Identifiers grow to four characters and the headers to ten bytes. The picture format changes
    // its layout as well: the fixed three characters "JPG" become the MIME type "image/jpeg" with
    // a terminator in front of the picture type 03.
    std::string expected = tag(3, frame23("TIT2", hex("00") + "Title") +
                                      frame23("USLT", hex("00") + "eng" + hex("00") + "00:01 = x") +
                                      frame23("COMM", hex("00") + "eng" + "d" + hex("00") + "c") +
                                      frame23("APIC", hex("00") + "image/jpeg" + hex("00 03") +
                                                          "cover" + hex("00") + hex("FF D8 FF")) +
                                      frame23("TYER", hex("00") + "1999"));
    EXPECT_EQ(t.renderTag(), expected);
}

TEST(Id3v2Bytes, Version24TagIsConvertedOnSave) {
    std::string plainBody = hex("00") + "Compressed title";
    uLongf zsize = compressBound(plainBody.size());
    std::string z(zsize, '\0');
    // On entry zsize is the room that compressBound asked for, and on return it is the length
    // really used. The resize below cuts the string to that length, so no unused bytes get into
    // the frame.
    compress(reinterpret_cast<Bytef*>(z.data()), &zsize,
             reinterpret_cast<const Bytef*>(plainBody.data()), plainBody.size());
    z.resize(zsize);

    // The album's length indicator is 4 although five bytes follow it, because it counts 00 41 FF
    // E0 after the inserted zero is gone. For the compressed title the indicator gives the size
    // after decompression.
    std::string frames =
        frame24("TDRC", hex("00") + "2004-05-06T07:08") + frame24("TDOR", hex("00") + "1999") +
        frame24("TIPL", hex("00") + "producer" + hex("00") + "Ana" + hex("00")) +
        frame24("TMCL", hex("00") + "piano" + hex("00") + "Bia" + hex("00")) + // joins IPLS
        frame24("TPE1", hex("03") + "A" + hex("00") + "B") +
        frame24("TSOP", hex("00") + "sort") + // kept: 2.3 readers take it
        frame24("TMOO", hex("00") + "calm") + // no 2.3 frame: a user text
        frame24("RVA2", hex("01 02 03")) +    // raw: kept
        frame24("USLT", hex("03") + "eng" + hex("00") + "\xE2\x82\xAC 1") +
        // unsynchronised body (0x02) with a data length indicator (0x01)
        frame24("TALB", synchsafe(4) + hex("00 41 FF 00 E0"), 0x0003) +
        // compressed (0x08) with a data length indicator
        frame24("TIT2", synchsafe(static_cast<uint32_t>(plainBody.size())) + z, 0x0009);

    TJvID3v2 t = read(tag(4, frames));
    auto* album24 = dynamic_cast<TJvID3TextFrame*>(t.FindFrame(fiAlbum));
    ASSERT_NE(album24, nullptr);
    EXPECT_EQ(album24->Values.front(), "A\xC3\xBF\xC3\xA0"); // "Aÿà" after reverse unsync
    auto* title = dynamic_cast<TJvID3TextFrame*>(t.FindFrame(fiTitle));
    ASSERT_NE(title, nullptr);
    // The title must come out decompressed, without the four indicator bytes in front of it.
    EXPECT_EQ(title->Text(), "Compressed title");

    // TDRC splits into year, day with month ("0605" for 6 May) and time. The TMCL pair joins the
    // TIPL pair in one IPLS frame at the place of the first. The two artists share one string with
    // a slash. The euro sign forces the whole lyrics frame into UTF-16, so even the empty
    // descriptor has its own mark and a two-byte terminator.
    std::string expected =
        tag(3, frame23("TYER", hex("00") + "2004") + frame23("TDAT", hex("00") + "0605") +
                   frame23("TIME", hex("00") + "0708") + frame23("TORY", hex("00") + "1999") +
                   frame23("IPLS", hex("00") + "producer" + hex("00") + "Ana" + hex("00") +
                                       "piano" + hex("00") + "Bia" + hex("00")) +
                   frame23("TPE1", hex("00") + "A/B") + frame23("TSOP", hex("00") + "sort") +
                   frame23("TXXX", hex("00") + "TMOO" + hex("00") + "calm") +
                   frame23("RVA2", hex("01 02 03")) +
                   frame23("USLT", hex("01") + "eng" + hex("FF FE 00 00") +
                                       hex("FF FE AC 20 20 00 31 00")) +
                   frame23("TALB", hex("00 41 FF E0")) +
                   frame23("TIT2", hex("00") + "Compressed title"));
    EXPECT_EQ(t.renderTag(), expected);
}

TEST(Id3v2Bytes, DatesKeepWhatVersion3CannotHold) {
    // Seconds and a full original release date have no 2.3 frame: they stay
    // as user texts beside the year, date and time.
    TJvID3v2 t = read(tag(4, frame24("TDRC", hex("00") + "2004-05-06T07:08:09") +
                                 frame24("TDOR", hex("00") + "1999-12-31") +
                                 frame24("TDRL", hex("00") + "2005")));
    // A user text named after the 2.4 frame is added when the 2.3 frames would lose something:
    // here the seconds ":09" and the month and day of 1999-12-31. It stands before the frames
    // split from the same date. TDRL has no 2.3 counterpart and becomes a user text alone. The
    // date in the test before this one ends at the minutes and therefore needs no such copy.
    std::string expected =
        tag(3, frame23("TXXX", hex("00") + "TDRC" + hex("00") + "2004-05-06T07:08:09") +
                   frame23("TYER", hex("00") + "2004") + frame23("TDAT", hex("00") + "0605") +
                   frame23("TIME", hex("00") + "0708") +
                   frame23("TXXX", hex("00") + "TDOR" + hex("00") + "1999-12-31") +
                   frame23("TORY", hex("00") + "1999") +
                   frame23("TXXX", hex("00") + "TDRL" + hex("00") + "2005"));
    EXPECT_EQ(t.renderTag(), expected);
}

TEST(Id3v2Bytes, LanguageValidationAndDuplicates) {
    std::string frames = frame23("USLT", hex("00") + "ENG" + hex("00") + "first") +
                         frame23("USLT", hex("00") + "ENG" + hex("00") + "second") + // duplicate
                         frame23("COMM", hex("00") + "12a" + hex("00") + "c") +
                         frame23("COMM", hex("00") + "XXX" + "d" + hex("00") + "e") +
                         frame23("USLT", hex("00") + "XXX" + hex("00")); // empty
    TJvID3v2 t = read(tag(3, frames));
    // Both lyrics frames are still present after reading, and the lookup returns the first of
    // them.
    EXPECT_EQ(
        dynamic_cast<TJvID3ContentFrame&>(t.FindOrAddFrame<TJvID3ContentFrame>(fiUnsyncedLyrics))
            .Text,
        "first");
    // "ENG" is lowered, and "12a" becomes "XXX" because it is no language code. The second lyrics
    // frame is dropped although its text differs, since language and descriptor decide what is a
    // duplicate. The two comments now share "XXX" but stay, because one descriptor is empty and
    // the other is "d".
    std::string expected = tag(3, frame23("USLT", hex("00") + "eng" + hex("00") + "first") +
                                      frame23("COMM", hex("00") + "XXX" + hex("00") + "c") +
                                      frame23("COMM", hex("00") + "XXX" + "d" + hex("00") + "e"));
    EXPECT_EQ(t.renderTag(), expected);
}

TEST(Id3v2Bytes, NewLyricsFrameIsWrittenWithXxxAndEncodingZero) {
    // Bytes without an "ID3" header are no error: the tag becomes active with no frames and a
    // version below 2.2.
    TJvID3v2 t = read("no tag at all, just audio");
    EXPECT_EQ(t.Version(), iveLowerThan2_2);
    auto& lyrics = t.FindOrAddFrame<TJvID3ContentFrame>(fiUnsyncedLyrics);
    // The language stays empty in memory. "XXX" is filled in when the tag is rendered, because the
    // field must be three bytes long.
    EXPECT_EQ(lyrics.Language, "");
    lyrics.Text = "00:01 = hi";
    t.setVersion(ive2_3);
    std::string expected = tag(3, frame23("USLT", hex("00") + "XXX" + hex("00") + "00:01 = hi"));
    EXPECT_EQ(t.renderTag(), expected);
    EXPECT_EQ(t.renderTag(), expected); // and again on a second save
}

TEST(Id3v2Bytes, ComponentErrors) {
    // Constructing gives the component its name but does not activate it, so both saving and
    // adding a frame are refused.
    TJvID3v2 inactive("ID32");
    try {
        inactive.SaveTag();
        FAIL() << "no error";
    } catch (const EJvID3Error& e) {
        EXPECT_STREQ(e.what(), "ID32: Controller is not active");
    }
    EXPECT_THROW(inactive.AddFrame(fiUnsyncedLyrics), EJvID3Error);

    TJvID3v2 t = read(tag(3, frame23("TIT2", hex("00") + "x")));
    try {
        // A tag may hold a single title frame, so a second one is refused at the call and not left
        // to be sorted out on saving.
        t.AddFrame(fiTitle);
        FAIL() << "no error";
    } catch (const EJvID3Error& e) {
        EXPECT_STREQ(e.what(), "ID32: Tag already contains a 'TIT2' frame");
    }
    t.AddFrame(fiComment);
    t.AddFrame(fiComment); // comments and lyrics may repeat

    // A header that claims more than there is: an error, before any allocation.
    std::string lying = "ID3" + hex("03 00 00 7F 7F 7F 7F") + "short";
    EXPECT_THROW(read(lying), EJvID3Error);

    TJvID3ContentFrame bad(fiUnsyncedLyrics);
    bad.Language = "en";
    std::string out;
    try {
        // WriteBody is called directly here and checks the length itself, because a two-letter
        // code would shift the descriptor and the text by one byte.
        bad.WriteBody(out, ive2_3, ienISO_8859_1);
        FAIL() << "no error";
    } catch (const EJvID3Error& e) {
        EXPECT_STREQ(e.what(), "Language is not of length 3");
    }

    TJvID3v2 big = read(tag(3, frame23("TIT2", hex("00") + "x")));
    big.renderTag();
    try {
        // The tag size covers frames and padding together. Padding of the largest synchsafe value
        // uses up the range by itself, so the title frame takes the sum past it.
        big.renderTagWithPadding(kMaxSynchsafe);
        FAIL() << "no error";
    } catch (const EJvID3Error& e) {
        EXPECT_STREQ(e.what(), "ID32: Tag is too big");
    }
}

TEST(Id3v2Bytes, FrameLargerThanWhatIsLeftEndsTheRead) {
    // The album frame announces 1000 bytes but six are left in the tag.
    std::string frames = frame23("TIT2", hex("00") + "ok") + "TALB" + be32(1000) + hex("00 00") +
                         hex("00") + "short";
    TJvID3v2 t = read(tag(3, frames));
    ASSERT_EQ(t.FrameCount(), 2u);
    // The cut frame still counts, but it is empty and is left out when the tag is rendered. The
    // title read before it is kept.
    EXPECT_TRUE(t.Frame(1).IsEmpty());
    EXPECT_EQ(t.renderTag(), tag(3, frame23("TIT2", hex("00") + "ok")));
}

TEST(Id3v2Bytes, PaddingAndBadIdentifiersEndTheFrames) {
    std::string frames =
        frame23("TIT2", hex("00") + "a") + std::string(20, '\0') + frame23("TALB", hex("00") + "b");
    // A zero where an identifier should start means padding, so the album frame behind the 20
    // zeros is not looked for.
    EXPECT_EQ(read(tag(3, frames)).FrameCount(), 1u);
    std::string junk = frame23("TIT2", hex("00") + "a") + "ti!2" + std::string(20, 'x');
    // "ti!2" is no valid identifier, since those consist of capital letters and digits. Reading
    // stops there and keeps the title.
    EXPECT_EQ(read(tag(3, junk)).FrameCount(), 1u);
}

TEST(Id3v2Bytes, ExtendedHeaderIsCarriedWithTrueFields) {
    std::string frames = frame23("TIT2", hex("00") + "a");
    // The extended header size 10 leaves out its own four bytes: two for the flags, four for the
    // padding size and four for the CRC, so 14 bytes in total. The zero CRC does not match the
    // frames, and the read still accepts it.
    std::string ext = be32(10) + hex("80 00") + be32(0) + be32(0);
    TJvID3v2 t = read(tag(3, ext + frames, 0x40));
    EXPECT_TRUE(t.ExtendedHeader().Flags & hefCRCDataPresent);
    t.renderTag();
    std::string saved = t.renderTagWithPadding(100);
    // The CRC covers the frames alone, without the header or the 100 padding bytes.
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(frames.data()), static_cast<uInt>(frames.size())));
    // The extended header starts behind the 10-byte tag header, and its 14 bytes put the frames at
    // offset 24. Padding size and CRC are computed anew on saving, and the zeros that were read
    // are not carried over.
    EXPECT_EQ(saved.substr(10, 14), be32(10) + hex("80 00") + be32(100) + be32(crc));
    EXPECT_EQ(saved.substr(24, frames.size()), frames);
}

TEST(Id3v2Bytes, FrameEmptiedByLanguageCorrectionIsNotWritten) {
    // Found by fuzzing: a lyrics frame with an unknown language and no text
    // was written as an empty "XXX" frame, so a second save differed.
    std::string bytes = tag(3, frame23("TIT2", hex("00") + "Title") +
                                   frame23("USLT", hex("00") + "q!z" + hex("00")));
    std::string saved = roundTrip(bytes);
    // "q!z" is corrected to "XXX". That alone must not make the frame count as filled, because it
    // still has neither descriptor nor text.
    EXPECT_EQ(saved, tag(3, frame23("TIT2", hex("00") + "Title")));
    EXPECT_EQ(roundTrip(saved), saved);

    // Also found by fuzzing: empty values after the last one ("A", "", "")
    // were written and then lost on the next read.
    bytes = tag(3, frame23("TPE1", hex("00 41 00 00")) + frame23("TXXX", hex("00 6B 00 76 00")));
    saved = roundTrip(bytes);
    // Trailing empty values and the final terminator are gone, while the zero between the key "k"
    // and its value "v" stays because it separates them.
    EXPECT_EQ(saved, tag(3, frame23("TPE1", hex("00 41")) + frame23("TXXX", hex("00 6B 00 76"))));
    EXPECT_EQ(roundTrip(saved), saved);
}

TEST(Id3v2Bytes, ShortPictureFormatOfVersion22DoesNotLeakAZeroIntoTheMimeType) {
    // Found by fuzzing: the format "J9\0" became the MIME type "image/j9\0",
    // whose zero ended the string early on the next read.
    std::string v22 = tag(2, frame22("PIC", hex("00") + "J9" + hex("00 03") + "d" + hex("00 AB")));
    std::string saved = roundTrip(v22);
    // The bytes 00 03 look alike on both sides but differ in meaning. In 2.2 the zero is the third
    // format character, and in 2.3 it terminates the MIME type. 03 is the picture type in both.
    EXPECT_EQ(saved,
              tag(3, frame23("APIC", hex("00") + "image/j9" + hex("00 03") + "d" + hex("00 AB"))));
    EXPECT_EQ(roundTrip(saved), saved);
}

TEST(Id3v2Bytes, UrlBytesAreWrittenBackExactly) {
    // Found by fuzzing: URL bytes 0x80-0x9F were read as Windows-1252
    // characters and could not be written back, so two different URLs became
    // the same and one was dropped as a duplicate on the next save.
    std::string frames = frame23("WCOM", "http://a/" + hex("80")) +
                         frame23("WCOM", "http://a/" + hex("81")) +
                         frame23("WXXX", hex("00") + "d" + hex("00") + "http://" + hex("9F E9"));
    // The first two URLs differ in their last byte alone, so both survive only if 80 and 81 stay
    // distinct. The encoding byte of WXXX applies to its descriptor and not to the URL, so 9F E9
    // has to stay as well.
    EXPECT_EQ(roundTrip(tag(3, frames)), tag(3, frames));
}

TEST(Id3v2Bytes, InputsTheFuzzerFoundSaveTheSameTwice) {
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CANTOLUX_FUZZ_REGRESSIONS)) {
        std::string bytes = testutil::readAll(entry.path().string());
        TJvID3v2 t("ID32");
        t.activateFromBytes(bytes);
        std::string saved = t.renderTag();
        // The second save is compared with the first and not with the input, because a damaged
        // input may rightly change when it is first written. From then on the bytes must be
        // stable.
        EXPECT_EQ(roundTrip(saved), saved) << entry.path();
        ++seen;
    }
    // Without this check an empty folder would let the test pass with nothing examined.
    EXPECT_GE(seen, 3);
}

TEST(Id3v2Bytes, EncryptedLyricsFrameIsKeptAndPassedOver) {
    // Encrypted (0x0040) with method byte 0x80: kept as it was read.
    std::string secret = frame23("USLT", hex("80") + hex("DE AD BE EF"), 0x0040);
    TJvID3v2 t = read(tag(3, secret));
    // The encrypted frame carries the USLT identifier, but its text cannot be read. The lookup
    // must pass over it and add a second frame, or the new text would overwrite the encrypted
    // data.
    auto& lyrics = t.FindOrAddFrame<TJvID3ContentFrame>(fiUnsyncedLyrics);
    EXPECT_EQ(t.FrameCount(), 2u);
    lyrics.Text = "00:01 = x";
    // The encrypted frame comes back with its flag and method byte unchanged and is not merged
    // with the new lyrics as a duplicate.
    EXPECT_EQ(t.renderTag(),
              tag(3, secret + frame23("USLT", hex("00") + "XXX" + hex("00") + "00:01 = x")));
}

// --- faults found on real and damaged files ---------------------------------------

TEST(Id3v2Bytes, SpuriousExtendedHeaderFlagKeepsTheFrames) {
    const std::string frames = frame23("TIT2", hex("00") + "Title") +
                               frame23("USLT", hex("00") + "eng" + hex("00") + "00:01 = words");
    // In the first case the bytes of "TIT2" stand where the size would be and give far more than
    // the tag holds. In the second, 65535 is neither 6 nor 10, the sizes 2.3 allows. In the second
    // and third the frames begin 10 and 6 bytes further on and must still be found.
    struct Case {
        std::string tagBytes;
        const char* why;
    } cases[] = {
        {tag(3, frames, 0x40), "the flag over the first frame"},
        {tag(3, be32(0x0000FFFF) + hex("00 00 00 00 00 00") + frames, 0x40), "a size 2.3 has not"},
        {tag(4,
             synchsafe(100000) + hex("01 00") + frame24("TIT2", hex("00") + "Title") +
                 frame24("USLT", hex("00") + "eng" + hex("00") + "00:01 = words"),
             0x40),
         "a 2.4 size larger than the tag"},
    };
    for (const auto& c : cases) {
        TJvID3v2 t = read(c.tagBytes);
        ASSERT_EQ(t.FrameCount(), 2u) << c.why;
        auto* lyrics = dynamic_cast<TJvID3ContentFrame*>(t.FindFrame(fiUnsyncedLyrics));
        ASSERT_NE(lyrics, nullptr) << c.why;
        EXPECT_EQ(lyrics->Text, "00:01 = words") << c.why;
    }
    // A real extended header is still passed over.
    TJvID3v2 real = read(tag(3, be32(6) + hex("00 00 00 00 00 00") + frames, 0x40));
    // Size 6 leaves out its own four bytes, so the frames start after 10 bytes.
    EXPECT_EQ(real.FrameCount(), 2u);
}

TEST(Id3v2Bytes, Version24TagsWithPlainFrameSizes) {
    // Some taggers write 2.4 frame sizes as plain integers: a 200-byte body
    // has the size bytes 00 00 00 C8, which as synchsafe reads as 72.
    auto plain24 = [](const std::string& id, const std::string& body) {
        // Writes the size as a plain integer under a 2.4 identifier and header, which the
        // synchsafe helper cannot produce for bodies of 128 bytes or more.
        return id + be32(static_cast<uint32_t>(body.size())) + hex("00 00") + body;
    };
    // The body is 1 + 3 + 1 + 194 = 199 bytes, so its plain size byte is C7, with the top bit set.
    // The title and album bodies are below 128 bytes and look the same in both forms, so the
    // lyrics frame alone reveals which one is in use.
    const std::string lyrics = hex("00") + "eng" + hex("00") + std::string(199 - 5, 'w');
    TJvID3v2 t = read(tag(4, plain24("TIT2", hex("00") + "Title") + plain24("USLT", lyrics) +
                                 plain24("TALB", hex("00") + "Album") + std::string(50, '\0')));
    ASSERT_EQ(t.FrameCount(), 3u);
    // All 194 characters must arrive. A size taken as synchsafe would be 71 and end inside the
    // text, and the album frame would then be missed.
    EXPECT_EQ(dynamic_cast<TJvID3ContentFrame*>(t.FindFrame(fiUnsyncedLyrics))->Text.size(), 194u);
    EXPECT_EQ(dynamic_cast<TJvID3TextFrame*>(t.FindFrame(fiAlbum))->Text(), "Album");
    // Proper synchsafe sizes of the same frames still read as such.
    TJvID3v2 s = read(tag(4, frame24("TIT2", hex("00") + "Title") + frame24("USLT", lyrics) +
                                 frame24("TALB", hex("00") + "Album")));
    // Here 199 is stored as 00 00 01 47, which as a plain integer would be 327 and run past the
    // end of the tag.
    EXPECT_EQ(s.FrameCount(), 3u);
}

TEST(Id3v2Bytes, Utf16WithoutAByteOrderMarkInEitherOrder) {
    // Without a mark, the position of the zero bytes tells the order: 00 4F is big-endian and 4F
    // 00 little-endian. The last body has no zeros, so 30 42 is taken as U+4230. A mark, as in the
    // third body, decides by itself and does not appear in the text.
    struct Case {
        std::string body;
        const char* text;
    } cases[] = {
        {hex("01") + hex("00 4F 00 6C 00 E1"), "Olá"}, // big-endian
        {hex("01") + hex("4F 00 6C 00 E1 00"), "Olá"}, // little-endian
        {hex("01") + hex("FE FF 00 4F 00 6B"), "Ok"},
        {hex("01") + hex("30 42 30 44"), "\xE4\x88\xB0\xE4\x90\xB0"}, // nothing tells: little
    };
    for (const auto& c : cases) {
        TJvID3v2 t = read(tag(3, frame23("TIT2", c.body)));
        EXPECT_EQ(dynamic_cast<TJvID3TextFrame*>(t.FindFrame(fiTitle))->Text(), c.text);
    }
}

TEST(Id3v2Bytes, FormerLanguageCodesAreKept) {
    // These codes were withdrawn from the ISO 639-2 list but still occur in older tags, so they
    // must not be replaced by "XXX". The one in capitals also checks the change to lower case.
    for (const char* code : {"mol", "scc", "SCR"}) {
        TJvID3v2 t = read(tag(3, frame23("USLT", hex("00") + code + hex("00") + "x")));
        std::string written = t.renderTag();
        // The code must stand directly before the descriptor's terminator and the text, so a
        // replaced language would not match.
        EXPECT_NE(written.find(text::toLowerAscii(code) + std::string(1, '\0') + "x"),
                  std::string::npos)
            << code;
    }
}
