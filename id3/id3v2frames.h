// Frame classes of the ID3v2 tag component. Each parses its body into fields
// and writes it back from them; frames the program does not interpret keep
// their body as raw bytes.
#pragma once

#include "id3/id3v2types.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace id3 {

// Decoding and encoding of the strings inside frame bodies.
class BodyReader {
  public:
    BodyReader(std::string_view body) : m_body(body) {}
    bool atEnd() const { return m_pos >= m_body.size(); }
    size_t left() const { return m_body.size() - m_pos; }
    uint8_t byte();
    std::string raw(size_t n);
    std::string rest();
    // A string in `enc` up to its terminator (or the end of the body).
    std::string string(TJvID3Encoding enc);
    // The rest of the body as one string in `enc`, stopping at a terminator.
    std::string stringToEnd(TJvID3Encoding enc) { return string(enc); }
    // Every string up to the end, split at terminators.
    std::vector<std::string> strings(TJvID3Encoding enc);
    // An ISO-8859-1 field up to its zero byte, kept byte for byte.
    std::string latin1();
    // `n` bytes of an ISO-8859-1 field (a language, a date), kept byte for byte.
    std::string latin1Raw(size_t n);
    // The encoding byte; raises "Unknown encoding" above 3.
    TJvID3Encoding encoding();

  private:
    std::string_view m_body;
    size_t m_pos = 0;
};

std::string decodeString(std::string_view bytes, TJvID3Encoding enc);
// `enc` is 0 or 1: ISO-8859-1, or UTF-16 little-endian with its mark.
void appendString(std::string& out, std::string_view utf8, TJvID3Encoding enc, bool terminate);

class TJvID3Frame {
  public:
    explicit TJvID3Frame(TJvID3FrameID id) : m_frameID(id) {}
    virtual ~TJvID3Frame() = default;

    TJvID3FrameID FrameID() const { return m_frameID; }
    void setFrameID(TJvID3FrameID id) { m_frameID = id; }
    // The identifier as read; kept for frames the table does not know.
    const std::string& FrameName() const { return m_frameName; }
    void setFrameName(std::string name) { m_frameName = std::move(name); }
    // The identifier to write in a version, empty when there is none.
    std::string identifierIn(TJvID3Version version) const;

    uint32_t Flags = 0; // TJvID3FrameHeaderFlag bits
    TJvID3Encoding Encoding = ienISO_8859_1;
    uint8_t GroupID = 0;
    uint8_t EncryptionMethod = 0;
    uint32_t DataLength = 0;

    virtual void ReadBody(std::string_view body, TJvID3Version version) = 0;
    // Writes the body in `enc` (0 or 1; frames without text ignore it).
    virtual void WriteBody(std::string& out, TJvID3Version version, TJvID3Encoding enc) const = 0;
    virtual void ChangeToVersion(TJvID3Version /*from*/, TJvID3Version /*to*/) {}
    virtual bool SupportsVersion(TJvID3Version version) const;
    virtual bool IsEmpty() const = 0;
    // Whether this frame duplicates `other`: both have the same FrameID and
    // the same duplicateKey. The base answers no for a frame without a key.
    bool SameUniqueIDAs(const TJvID3Frame& other) const;
    // What makes two frames of one FrameID the same frame (the fields a tag
    // may hold only once per value); none for a kind that may repeat freely.
    // A save finds duplicates through it in one pass over the tag.
    virtual std::optional<std::string> duplicateKey() const { return std::nullopt; }
    // Body size for an encoding.
    size_t GetFrameSize(TJvID3Version version, TJvID3Encoding enc) const;
    // Checks the fields; with autoCorrect it mends them. False when invalid
    // (and not mended).
    virtual bool CheckFrame(bool /*autoCorrect*/) { return true; }
    virtual void Clear() = 0;
    // The texts a save has to encode; decides between encodings 0 and 1.
    virtual void collectTexts(std::vector<std::string_view>& /*out*/) const {}
    virtual bool hasEncodingByte() const { return false; }
    // The encoding this frame is written with: ISO-8859-1 when every text
    // fits it, else UTF-16 with a byte-order mark.
    TJvID3Encoding writeEncoding() const;

  private:
    TJvID3FrameID m_frameID;
    std::string m_frameName;
};

// Raw body bytes, written back unchanged.
class TJvID3SkipFrame : public TJvID3Frame {
  public:
    using TJvID3Frame::TJvID3Frame;
    std::string Data;
    void ReadBody(std::string_view body, TJvID3Version) override { Data = body; }
    void WriteBody(std::string& out, TJvID3Version, TJvID3Encoding) const override { out += Data; }
    bool SupportsVersion(TJvID3Version version) const override;
    bool IsEmpty() const override { return Data.empty(); }
    void Clear() override { Data.clear(); }
};

class TJvID3BinaryFrame : public TJvID3SkipFrame {
  public:
    using TJvID3SkipFrame::TJvID3SkipFrame;
};

// T*** frames: one or more strings. ID3v2.4 separates several values with
// zero bytes; converting to an earlier version joins them with "/".
class TJvID3TextFrame : public TJvID3Frame {
  public:
    using TJvID3Frame::TJvID3Frame;
    std::vector<std::string> Values;
    std::string Text() const;
    void setText(const std::string& t) { Values = {t}; }

    void ReadBody(std::string_view body, TJvID3Version version) override;
    void WriteBody(std::string& out, TJvID3Version version, TJvID3Encoding enc) const override;
    void ChangeToVersion(TJvID3Version from, TJvID3Version to) override;
    bool SupportsVersion(TJvID3Version version) const override;
    bool IsEmpty() const override;
    std::optional<std::string> duplicateKey() const override;
    void Clear() override { Values.clear(); }
    void collectTexts(std::vector<std::string_view>& out) const override;
    bool hasEncodingByte() const override { return true; }

  protected:
    virtual bool keepsTrailingEmptyValues() const { return false; }
};

class TJvID3NumberFrame : public TJvID3TextFrame {
  public:
    using TJvID3TextFrame::TJvID3TextFrame;
};

class TJvID3TimestampFrame : public TJvID3TextFrame {
  public:
    using TJvID3TextFrame::TJvID3TextFrame;
};

// IPLS, TIPL, TMCL: a list of strings (function, name pairs), each ended by
// its terminator.
class TJvID3ListFrame : public TJvID3TextFrame {
  public:
    using TJvID3TextFrame::TJvID3TextFrame;
    void WriteBody(std::string& out, TJvID3Version version, TJvID3Encoding enc) const override;
    void ChangeToVersion(TJvID3Version, TJvID3Version) override {}

  protected:
    // Function and name come in pairs, so an empty name keeps its place.
    bool keepsTrailingEmptyValues() const override { return true; }
};

// W*** frames: a URL in ISO-8859-1.
class TJvID3URLFrame : public TJvID3Frame {
  public:
    using TJvID3Frame::TJvID3Frame;
    std::string URL;
    void ReadBody(std::string_view body, TJvID3Version version) override;
    void WriteBody(std::string& out, TJvID3Version, TJvID3Encoding) const override;
    bool IsEmpty() const override { return URL.empty(); }
    std::optional<std::string> duplicateKey() const override;
    void Clear() override { URL.clear(); }
};

// TXXX: description and value.
class TJvID3UserFrame : public TJvID3Frame {
  public:
    using TJvID3Frame::TJvID3Frame;
    std::string Description;
    std::vector<std::string> Values;
    std::string Value() const;
    void ReadBody(std::string_view body, TJvID3Version version) override;
    void WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const override;
    void ChangeToVersion(TJvID3Version from, TJvID3Version to) override;
    bool IsEmpty() const override;
    std::optional<std::string> duplicateKey() const override;
    void Clear() override { Description.clear(), Values.clear(); }
    void collectTexts(std::vector<std::string_view>& out) const override;
    bool hasEncodingByte() const override { return true; }
};

// WXXX: description and URL.
class TJvID3URLUserFrame : public TJvID3Frame {
  public:
    using TJvID3Frame::TJvID3Frame;
    std::string Description;
    std::string URL;
    void ReadBody(std::string_view body, TJvID3Version version) override;
    void WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const override;
    bool IsEmpty() const override { return Description.empty() && URL.empty(); }
    std::optional<std::string> duplicateKey() const override;
    void Clear() override { Description.clear(), URL.clear(); }
    void collectTexts(std::vector<std::string_view>& out) const override;
    bool hasEncodingByte() const override { return true; }
};

// COMM and USLT: language, content descriptor and text.
class TJvID3ContentFrame : public TJvID3Frame {
  public:
    using TJvID3Frame::TJvID3Frame;
    std::string Language;
    std::string Description;
    std::string Text;
    void ReadBody(std::string_view body, TJvID3Version version) override;
    void WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const override;
    bool IsEmpty() const override;
    std::optional<std::string> duplicateKey() const override;
    bool CheckFrame(bool autoCorrect) override;
    void Clear() override { Language.clear(), Description.clear(), Text.clear(); }
    void collectTexts(std::vector<std::string_view>& out) const override;
    bool hasEncodingByte() const override { return true; }
};

// APIC (PIC in ID3v2.2, with a three-letter image format instead of a MIME type).
class TJvID3PictureFrame : public TJvID3Frame {
  public:
    using TJvID3Frame::TJvID3Frame;
    std::string MIMEType;
    uint8_t PictureType = 0;
    std::string Description;
    std::string Data;
    void ReadBody(std::string_view body, TJvID3Version version) override;
    void WriteBody(std::string& out, TJvID3Version version, TJvID3Encoding enc) const override;
    bool IsEmpty() const override { return Data.empty() && Description.empty(); }
    std::optional<std::string> duplicateKey() const override;
    void Clear() override { MIMEType.clear(), Description.clear(), Data.clear(), PictureType = 0; }
    void collectTexts(std::vector<std::string_view>& out) const override;
    bool hasEncodingByte() const override { return true; }
};

// GEOB: MIME type, file name, description and the object.
class TJvID3GeneralObjFrame : public TJvID3Frame {
  public:
    using TJvID3Frame::TJvID3Frame;
    std::string MIMEType, FileName, Description, Data;
    void ReadBody(std::string_view body, TJvID3Version version) override;
    void WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const override;
    bool IsEmpty() const override {
        return Data.empty() && Description.empty() && FileName.empty();
    }
    std::optional<std::string> duplicateKey() const override;
    void Clear() override { MIMEType.clear(), FileName.clear(), Description.clear(), Data.clear(); }
    void collectTexts(std::vector<std::string_view>& out) const override;
    bool hasEncodingByte() const override { return true; }
};

// PCNT: a big-endian counter of at least four bytes, kept as its bytes.
class TJvID3PlayCounterFrame : public TJvID3Frame {
  public:
    using TJvID3Frame::TJvID3Frame;
    std::string CounterBytes;
    uint64_t Counter() const;
    void setCounter(uint64_t value);
    void ReadBody(std::string_view body, TJvID3Version) override { CounterBytes = body; }
    void WriteBody(std::string& out, TJvID3Version, TJvID3Encoding) const override;
    bool IsEmpty() const override { return CounterBytes.empty(); }
    std::optional<std::string> duplicateKey() const override { return std::string(); }
    void Clear() override { CounterBytes.clear(); }
};

// POPM: e-mail, rating and an optional counter.
class TJvID3PopularimeterFrame : public TJvID3Frame {
  public:
    using TJvID3Frame::TJvID3Frame;
    std::string EMailAddress;
    uint8_t Rating = 0;
    std::string CounterBytes;
    void ReadBody(std::string_view body, TJvID3Version) override;
    void WriteBody(std::string& out, TJvID3Version, TJvID3Encoding) const override;
    bool IsEmpty() const override {
        return EMailAddress.empty() && Rating == 0 && CounterBytes.empty();
    }
    std::optional<std::string> duplicateKey() const override;
    void Clear() override { EMailAddress.clear(), Rating = 0, CounterBytes.clear(); }
};

// OWNE: price paid, date of purchase (YYYYMMDD) and seller.
class TJvID3OwnershipFrame : public TJvID3Frame {
  public:
    using TJvID3Frame::TJvID3Frame;
    std::string PricePayed, DateOfPurch, Seller;
    void ReadBody(std::string_view body, TJvID3Version) override;
    void WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const override;
    bool IsEmpty() const override {
        return PricePayed.empty() && DateOfPurch.empty() && Seller.empty();
    }
    std::optional<std::string> duplicateKey() const override { return std::string(); }
    void Clear() override { PricePayed.clear(), DateOfPurch.clear(), Seller.clear(); }
    void collectTexts(std::vector<std::string_view>& out) const override;
    bool hasEncodingByte() const override { return true; }
};

// USER: language and the terms of use.
class TJvID3TermsOfUseFrame : public TJvID3Frame {
  public:
    using TJvID3Frame::TJvID3Frame;
    std::string Language, Text;
    void ReadBody(std::string_view body, TJvID3Version) override;
    void WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const override;
    bool IsEmpty() const override { return Text.empty(); }
    std::optional<std::string> duplicateKey() const override;
    bool CheckFrame(bool autoCorrect) override;
    void Clear() override { Language.clear(), Text.clear(); }
    void collectTexts(std::vector<std::string_view>& out) const override;
    bool hasEncodingByte() const override { return true; }
};

// AENC: owner, preview start and length, encryption information.
class TJvID3AudioEncryptionFrame : public TJvID3Frame {
  public:
    using TJvID3Frame::TJvID3Frame;
    std::string OwnerID;
    uint16_t PreviewStart = 0, PreviewLength = 0;
    std::string EncryptionInfo;
    void ReadBody(std::string_view body, TJvID3Version) override;
    void WriteBody(std::string& out, TJvID3Version, TJvID3Encoding) const override;
    bool IsEmpty() const override { return OwnerID.empty() && EncryptionInfo.empty(); }
    std::optional<std::string> duplicateKey() const override;
    void Clear() override {
        OwnerID.clear(), EncryptionInfo.clear(), PreviewStart = PreviewLength = 0;
    }
};

// A new frame of the class that serves `id`.
std::unique_ptr<TJvID3Frame> createFrame(TJvID3FrameID id);

// A valid language as written: a known code in lower case, "XXX" otherwise.
std::string correctedLanguage(const std::string& language);

} // namespace id3
