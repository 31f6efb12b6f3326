/*
 * Turns the raw bodies of ID3v2 frames into frame objects with UTF-8 strings, and back. Reading
 * goes through a BodyReader, which hands out fields in body order and moves past each;
 * decodeString converts the strings. For writing, writeEncoding looks at the strings from
 * collectTexts and picks one encoding for the frame, and WriteBody appends the fields to a buffer
 * in the order in which ReadBody takes them, so the two must change together. createFrame chooses
 * the class for an identifier, and duplicateKey decides which frames of one identifier count as
 * the same.
 */
#include "id3/id3v2frames.h"

#include "platform/bytes.h"
#include "platform/textcodec.h"

#include <algorithm>

namespace id3 {
namespace {

// Decides the width of a terminator: two zero bytes for these encodings, one for the others.
bool isWide(TJvID3Encoding enc) {
    return enc == ienUTF_16 || enc == ienUTF_16BE;
}

// Empty values still get their separator: "a", "", "b" joined with "/" gives "a//b". An empty list
// gives an empty string.
std::string join(const std::vector<std::string>& values, std::string_view sep) {
    std::string r;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) r += sep;
        r += values[i];
    }
    return r;
}

void appendLatin1(std::string& out, std::string_view utf8, bool terminate) {
    out += text::utf8ToLatin1(utf8);
    if (terminate) out += '\0';
}

// Several fields as one key: each behind its length, so no two sets of
// fields give the same key.
std::string keyOf(std::initializer_list<std::string_view> fields) {
    // For example "ab" and "c" give "2:ab1:c", while "a" and "bc" give "1:a2:bc"; plain
    // concatenation would give "abc" for both.
    std::string key;
    for (std::string_view f : fields) {
        key += std::to_string(f.size());
        key += ':';
        key += f;
    }
    return key;
}

// Big-endian, high byte first: 0x012C is written as 01 2C.
void appendUint16(std::string& out, uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}

// The image format of an ID3v2.2 picture and the MIME type of later versions.
std::string mimeFromImageFormat(std::string format) {
    // The format is three bytes; a short one is padded with zeros or blanks.
    format = text::trim(format.substr(0, format.find('\0')), " ");
    // JPG needs its own case because the MIME subtype is "jpeg"; other formats map directly, so
    // "PNG" becomes "image/png". "-->" marks a link in place of picture data and stays as it is.
    std::string upper = text::toUpperAscii(format);
    if (upper == "JPG") return "image/jpeg";
    if (upper == "-->") return "-->";
    return "image/" + text::toLowerAscii(format);
}

// The reverse of mimeFromImageFormat. "image/png" gives "PNG", and a type without a slash is used
// whole, so "png" gives the same. Only the first three letters fit: "image/tiff" is stored as
// "TIF".
std::string imageFormatFromMime(const std::string& mime) {
    std::string lower = text::toLowerAscii(mime);
    if (lower == "image/jpeg" || lower == "image/jpg") return "JPG";
    if (lower == "-->") return "-->";
    std::string sub = lower.substr(lower.find('/') == std::string::npos ? 0 : lower.find('/') + 1);
    sub = text::toUpperAscii(sub.substr(0, 3));
    // The field has a fixed width and no terminator, so a shorter name must be filled up or the
    // fields after it would shift. mimeFromImageFormat trims these blanks again.
    while (sub.size() < 3)
        sub += ' ';
    return sub;
}

} // namespace

// --- strings inside bodies ---------------------------------------------------

namespace {
bool looksBigEndian(std::string_view utf16) {
    // A unit that is zero in both bytes counts for neither side. The text "A" is 00 41 in
    // big-endian order and raises zeroHigh; as 41 00 it raises zeroLow. A tie, empty input
    // included, returns false, meaning little-endian.
    size_t zeroHigh = 0, zeroLow = 0; // zero as the first or as the second byte of a unit
    for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
        zeroHigh += utf16[i] == 0 && utf16[i + 1] != 0;
        zeroLow += utf16[i] != 0 && utf16[i + 1] == 0;
    }
    return zeroHigh > zeroLow;
}
} // namespace

// Returns UTF-8 for the bytes of one string, which must come without their terminator.
std::string decodeString(std::string_view bytes, TJvID3Encoding enc) {
    switch (enc) {
    case ienISO_8859_1:
        return text::latin1ToUtf8(bytes);
    case ienUTF_16:
        // A byte-order mark settles the order and is cut off, so it does not end up in the text.
        if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
            return text::utf16ToUtf8(bytes.substr(2), false);
        if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
            return text::utf16ToUtf8(bytes.substr(2), true);
        // Without a byte-order mark the text itself tells the order: text in
        // the Latin ranges has its zero bytes high in each unit. Little-endian
        // when nothing tells, as most taggers that leave the mark out write it.
        return text::utf16ToUtf8(bytes, looksBigEndian(bytes));
    case ienUTF_16BE:
        // The order is already fixed here, so a mark is redundant; it is removed because it would
        // otherwise be decoded as a character.
        if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") bytes.remove_prefix(2);
        return text::utf16ToUtf8(bytes, true);
    case ienUTF_8:
        return text::decode8bit(bytes);
    }
    return {};
}

// Handles the two encodings that writeEncoding chooses between. In UTF-16 each string gets its own
// byte-order mark, even an empty one: "A" with a terminator becomes FF FE 41 00 00 00, and an
// empty string FF FE 00 00.
void appendString(std::string& out, std::string_view utf8, TJvID3Encoding enc, bool terminate) {
    if (enc == ienUTF_16) {
        out += "\xFF\xFE";
        out += text::utf8ToUtf16(utf8, false);
        if (terminate) out.append(2, '\0');
    } else {
        appendLatin1(out, utf8, terminate);
    }
}

// Past the end this returns 0 instead of failing, so a truncated body gives zero for its missing
// numeric fields.
uint8_t BodyReader::byte() {
    if (atEnd()) return 0;
    return static_cast<uint8_t>(m_body[m_pos++]);
}

std::string BodyReader::raw(size_t n) {
    // Clamped to what is left, so the result can be shorter than asked for; callers that need an
    // exact length must check left() first, as readLanguage does.
    n = std::min(n, left());
    std::string r(m_body.substr(m_pos, n));
    m_pos += n;
    return r;
}

std::string BodyReader::rest() {
    return raw(left());
}

// Takes one string up to its terminator, or up to the end of the body when there is none, and
// leaves the position behind the terminator. At the end of the body it gives an empty string.
std::string BodyReader::string(TJvID3Encoding enc) {
    if (atEnd()) return {};
    std::string_view rem = m_body.substr(m_pos);
    size_t end = std::string_view::npos;
    size_t termLen = isWide(enc) ? 2 : 1;
    if (termLen == 1) {
        end = rem.find('\0');
    } else {
        // Steps by whole units from the start of the field, so two zero bytes that belong to
        // different units do not end the string: 41 00 00 01 is "A" followed by U+0100 in
        // little-endian order, with zeros side by side in the middle.
        for (size_t i = 0; i + 1 < rem.size(); i += 2)
            if (rem[i] == '\0' && rem[i + 1] == '\0') {
                end = i;
                break;
            }
    }
    std::string_view bytes = end == std::string_view::npos ? rem : rem.substr(0, end);
    // The terminator is consumed but not returned; the next read starts at the following field.
    m_pos += end == std::string_view::npos ? rem.size() : end + termLen;
    return decodeString(bytes, enc);
}

// For fields that are one byte per character whatever encoding the frame declares, such as URLs
// and MIME types. It looks for a single zero byte even in a UTF-16 frame.
std::string BodyReader::latin1() {
    if (atEnd()) return {};
    std::string_view rem = m_body.substr(m_pos);
    size_t end = rem.find('\0');
    std::string_view bytes = end == std::string_view::npos ? rem : rem.substr(0, end);
    m_pos += end == std::string_view::npos ? rem.size() : end + 1;
    return text::strictLatin1ToUtf8(bytes);
}

std::string BodyReader::latin1Raw(size_t n) {
    return text::strictLatin1ToUtf8(raw(n));
}

std::vector<std::string> BodyReader::strings(TJvID3Encoding enc) {
    std::vector<std::string> r;
    // Ends because string() moves forward by at least one byte while any are left. A terminator
    // after the last value adds no extra value: in a one-byte encoding "a" 00 gives one value,
    // while "a" 00 00 gives "a" and an empty one.
    while (!atEnd())
        r.push_back(string(enc));
    return r;
}

TJvID3Encoding BodyReader::encoding() {
    uint8_t e = byte();
    // The check must come before the cast, as decodeString only knows these encodings. An empty
    // body reads as 0 and passes.
    if (e > ienUTF_8) throw EJvID3Error("Unknown encoding");
    return static_cast<TJvID3Encoding>(e);
}

// --- base ---------------------------------------------------------------------

std::string TJvID3Frame::identifierIn(TJvID3Version version) const {
    // An unknown frame has only the name it was given, and that fits only versions with the same
    // identifier length: three characters in ID3v2.2, four later. An empty result means the frame
    // has no identifier in that version.
    if (m_frameID == fiUnknownFrame) {
        size_t wanted = version == ive2_2 ? 3 : 4;
        return m_frameName.size() == wanted ? m_frameName : std::string();
    }
    return frameNameIn(m_frameID, version);
}

bool TJvID3Frame::SupportsVersion(TJvID3Version version) const {
    return !identifierIn(version).empty();
}

// Frames with different identifiers never match. A key of nullopt means the frame may repeat, so
// it matches nothing, whereas an empty string is a real key and equals another empty one.
bool TJvID3Frame::SameUniqueIDAs(const TJvID3Frame& other) const {
    if (other.FrameID() != FrameID()) return false;
    const auto key = duplicateKey();
    return key && key == other.duplicateKey();
}

// Measures by writing the body into a scratch string, so it costs a full write and throws where
// WriteBody throws, for example on a bad language field. The result depends on enc, so pass the
// encoding that will be used for writing.
size_t TJvID3Frame::GetFrameSize(TJvID3Version version, TJvID3Encoding enc) const {
    std::string scratch;
    WriteBody(scratch, version, enc);
    return scratch.size();
}

// One encoding byte governs all encoded strings of a frame, so a single string that does not fit
// Latin-1 switches the whole frame to UTF-16. The Encoding a frame was read with plays no part in
// the choice.
TJvID3Encoding TJvID3Frame::writeEncoding() const {
    if (!hasEncodingByte()) return ienISO_8859_1;
    std::vector<std::string_view> texts;
    collectTexts(texts);
    for (std::string_view t : texts)
        if (!text::fitsLatin1(t)) return ienUTF_16;
    return ienISO_8859_1;
}

bool TJvID3SkipFrame::SupportsVersion(TJvID3Version version) const {
    // Raw frames go into every version that has an identifier for them.
    return !identifierIn(version).empty();
}

// --- text ---------------------------------------------------------------------

std::string TJvID3TextFrame::Text() const {
    return join(Values, "/");
}

namespace {
// Empty values at the end (a terminator written after the last value, or
// several) carry nothing and would not survive a save.
void dropTrailingEmpty(std::vector<std::string>& values) {
    while (!values.empty() && values.back().empty())
        values.pop_back();
}
} // namespace

void TJvID3TextFrame::ReadBody(std::string_view body, TJvID3Version) {
    BodyReader r(body);
    Encoding = r.encoding();
    Values = r.strings(Encoding);
    // Types whose empty values at the end carry meaning opt out through keepsTrailingEmptyValues.
    if (!keepsTrailingEmptyValues()) dropTrailingEmpty(Values);
}

void TJvID3TextFrame::WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const {
    out += static_cast<char>(enc);
    // Terminators stand between values only: "a" and "b" in Latin-1 become the encoding byte, then
    // 61 00 62. BodyReader::strings splits them again.
    for (size_t i = 0; i < Values.size(); ++i)
        appendString(out, Values[i], enc, i + 1 < Values.size());
}

// Works in one direction: "Rock" and "Pop" become "Rock/Pop" on leaving ID3v2.4, and a later
// change back to it does not split them.
void TJvID3TextFrame::ChangeToVersion(TJvID3Version from, TJvID3Version to) {
    // ID3v2.4 keeps several values apart with zero bytes; earlier versions
    // hold one string, where "/" is the usual separator.
    if (from == ive2_4 && to != ive2_4 && Values.size() > 1) Values = {join(Values, "/")};
}

bool TJvID3TextFrame::SupportsVersion(TJvID3Version version) const {
    if (FrameID() == fiUnknownFrame) return TJvID3Frame::SupportsVersion(version);
    return frameDefinedIn(FrameID(), version);
}

std::optional<std::string> TJvID3TextFrame::duplicateKey() const {
    // A text frame is held once per identifier; unknown ones may repeat.
    if (FrameID() == fiUnknownFrame) return std::nullopt;
    // An empty key, unlike nullopt, makes two frames with the same identifier equal in
    // SameUniqueIDAs whatever their values are.
    return std::string();
}

bool TJvID3TextFrame::IsEmpty() const {
    // True for no values at all as well as for values that are all empty.
    return std::all_of(Values.begin(), Values.end(), [](const auto& v) { return v.empty(); });
}

// The views point into Values, so they are valid only until the frame's strings change.
void TJvID3TextFrame::collectTexts(std::vector<std::string_view>& out) const {
    for (const auto& v : Values)
        out.push_back(v);
}

// Terminates the last value too, unlike the plain text frame, so an empty last value survives: "a"
// and "" are written as 61 00 00 in Latin-1 and read back as two values.
void TJvID3ListFrame::WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const {
    out += static_cast<char>(enc);
    for (const auto& v : Values)
        appendString(out, v, enc, true);
}

// --- URL ----------------------------------------------------------------------

void TJvID3URLFrame::ReadBody(std::string_view body, TJvID3Version) {
    BodyReader r(body);
    URL = r.latin1();
}

// Has no encoding byte, and no terminator either, as the URL runs to the end of the body.
void TJvID3URLFrame::WriteBody(std::string& out, TJvID3Version, TJvID3Encoding) const {
    appendLatin1(out, URL, false);
}

// Frames with the same identifier may stand side by side as long as their URLs differ.
std::optional<std::string> TJvID3URLFrame::duplicateKey() const {
    return URL;
}

// --- TXXX ---------------------------------------------------------------------

std::string TJvID3UserFrame::Value() const {
    return join(Values, "/");
}

void TJvID3UserFrame::ReadBody(std::string_view body, TJvID3Version) {
    BodyReader r(body);
    Encoding = r.encoding();
    Description = r.string(Encoding);
    // The first string is the description and whatever follows belongs to the values, so the
    // description has to be read first.
    Values = r.strings(Encoding);
    dropTrailingEmpty(Values);
}

void TJvID3UserFrame::WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const {
    out += static_cast<char>(enc);
    // The description is terminated even when empty; without that the first value would be read as
    // the description.
    appendString(out, Description, enc, true);
    for (size_t i = 0; i < Values.size(); ++i)
        appendString(out, Values[i], enc, i + 1 < Values.size());
}

void TJvID3UserFrame::ChangeToVersion(TJvID3Version from, TJvID3Version to) {
    // Only the values are joined, by the same rule as in TJvID3TextFrame; the description stays as
    // it is.
    if (from == ive2_4 && to != ive2_4 && Values.size() > 1) Values = {join(Values, "/")};
}

bool TJvID3UserFrame::IsEmpty() const {
    return Description.empty() &&
           std::all_of(Values.begin(), Values.end(), [](const auto& v) { return v.empty(); });
}

std::optional<std::string> TJvID3UserFrame::duplicateKey() const {
    return Description;
}

void TJvID3UserFrame::collectTexts(std::vector<std::string_view>& out) const {
    out.push_back(Description);
    for (const auto& v : Values)
        out.push_back(v);
}

// --- WXXX ---------------------------------------------------------------------

void TJvID3URLUserFrame::ReadBody(std::string_view body, TJvID3Version) {
    BodyReader r(body);
    Encoding = r.encoding();
    Description = r.string(Encoding);
    // The URL does not follow the frame's encoding: after a UTF-16 description it is still one
    // byte per character.
    URL = r.latin1();
}

void TJvID3URLUserFrame::WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const {
    out += static_cast<char>(enc);
    appendString(out, Description, enc, true);
    appendLatin1(out, URL, false);
}

std::optional<std::string> TJvID3URLUserFrame::duplicateKey() const {
    return Description;
}

void TJvID3URLUserFrame::collectTexts(std::vector<std::string_view>& out) const {
    // The URL is left out because it is written as Latin-1 in any case and must not push the
    // description into UTF-16.
    out.push_back(Description);
}

// --- COMM, USLT ---------------------------------------------------------------

namespace {
// The three letters of a language field (what is there when fewer are left).
std::string readLanguage(BodyReader& r) {
    // With fewer than three bytes left, the remainder is consumed and dropped, so the fields read
    // after it come out empty instead of starting inside a broken language field.
    return r.left() >= 3 ? r.latin1Raw(3) : (r.rest(), std::string());
}

// The bytes of a language field to write; raises when they are not three.
std::string languageBytes(const std::string& field) {
    // The length is checked after conversion, since a character outside ASCII takes more than one
    // byte in UTF-8 but one in Latin-1.
    std::string language = text::utf8ToLatin1(field);
    if (language.size() != 3) throw EJvID3Error("Language is not of length 3");
    return language;
}
} // namespace

void TJvID3ContentFrame::ReadBody(std::string_view body, TJvID3Version) {
    BodyReader r(body);
    Encoding = r.encoding();
    Language = readLanguage(r);
    Description = r.string(Encoding);
    Text = r.string(Encoding);
}

void TJvID3ContentFrame::WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const {
    // Done before anything is appended, so that a bad language throws with out still unchanged.
    const std::string language = languageBytes(Language);
    out += static_cast<char>(enc);
    out += language;
    appendString(out, Description, enc, true);
    appendString(out, Text, enc, false);
}

bool TJvID3ContentFrame::IsEmpty() const {
    // "XXX" counts as no language, being what correctedLanguage puts in for a missing or unknown
    // code.
    return (Language.empty() || Language == "XXX") && Description.empty() && Text.empty();
}

std::optional<std::string> TJvID3ContentFrame::duplicateKey() const {
    // The text is not part of the key: two frames with the same language and description are
    // duplicates even when their texts differ.
    return keyOf({Language, Description});
}

// Gives "XXX" in upper case and accepted codes in lower case: "xxx" becomes "XXX", and so does an
// empty string or one that isLanguageCode rejects.
std::string correctedLanguage(const std::string& language) {
    if (text::toUpperAscii(language) == "XXX") return "XXX";
    if (isLanguageCode(language)) return text::toLowerAscii(language);
    return "XXX";
}

namespace {
// A language field is valid as a known code (any case) or "XXX"; correcting
// writes the code in lower case and anything else as "XXX".
bool checkLanguage(std::string& language, bool autoCorrect) {
    std::string corrected = correctedLanguage(language);
    // Compared without regard to case, so "xxx" is valid although correcting rewrites it as "XXX".
    // An empty field is invalid, since its corrected form is "XXX". Without autoCorrect the field
    // is left untouched; with it the result is always true.
    bool valid = text::toLowerAscii(corrected) == text::toLowerAscii(language);
    if (autoCorrect) language = corrected;
    return valid || autoCorrect;
}
} // namespace

bool TJvID3ContentFrame::CheckFrame(bool autoCorrect) {
    return checkLanguage(Language, autoCorrect);
}

void TJvID3ContentFrame::collectTexts(std::vector<std::string_view>& out) const {
    out.push_back(Description);
    out.push_back(Text);
}

// --- APIC ---------------------------------------------------------------------

void TJvID3PictureFrame::ReadBody(std::string_view body, TJvID3Version version) {
    BodyReader r(body);
    Encoding = r.encoding();
    // ID3v2.2 stores a fixed three-byte format without a terminator, later versions a terminated
    // MIME type. Reading with the wrong version would shift all the fields that follow.
    if (version == ive2_2)
        MIMEType = mimeFromImageFormat(r.latin1Raw(3));
    else
        MIMEType = r.latin1();
    PictureType = r.byte();
    Description = r.string(Encoding);
    // The picture has no length field and may contain zero bytes, so it takes everything that is
    // left and has to come last.
    Data = r.rest();
}

void TJvID3PictureFrame::WriteBody(std::string& out, TJvID3Version version,
                                   TJvID3Encoding enc) const {
    out += static_cast<char>(enc);
    if (version == ive2_2)
        out += imageFormatFromMime(MIMEType);
    else
        appendLatin1(out, MIMEType, true);
    out += static_cast<char>(PictureType);
    appendString(out, Description, enc, true);
    out += Data;
}

std::optional<std::string> TJvID3PictureFrame::duplicateKey() const {
    // Two pictures clash only when both type and description match; type 3 with "Cover" gives
    // "1:", the byte 3, then "5:Cover". The temporary string lives until keyOf returns, so the
    // view of it stays valid.
    return keyOf({std::string(1, static_cast<char>(PictureType)), Description});
}

void TJvID3PictureFrame::collectTexts(std::vector<std::string_view>& out) const {
    out.push_back(Description);
}

// --- GEOB ---------------------------------------------------------------------

void TJvID3GeneralObjFrame::ReadBody(std::string_view body, TJvID3Version) {
    BodyReader r(body);
    Encoding = r.encoding();
    // The MIME type is one byte per character in every frame, while the file name and description
    // follow the declared encoding.
    MIMEType = r.latin1();
    FileName = r.string(Encoding);
    Description = r.string(Encoding);
    Data = r.rest();
}

void TJvID3GeneralObjFrame::WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const {
    out += static_cast<char>(enc);
    appendLatin1(out, MIMEType, true);
    appendString(out, FileName, enc, true);
    appendString(out, Description, enc, true);
    out += Data;
}

std::optional<std::string> TJvID3GeneralObjFrame::duplicateKey() const {
    // Neither the file name nor the data counts, so two objects with the same description are
    // duplicates.
    return Description;
}

void TJvID3GeneralObjFrame::collectTexts(std::vector<std::string_view>& out) const {
    out.push_back(FileName);
    out.push_back(Description);
}

// --- PCNT, POPM ---------------------------------------------------------------

uint64_t TJvID3PlayCounterFrame::Counter() const {
    // Longer counters than 8 bytes keep their low 8 bytes.
    const size_t n = std::min<size_t>(CounterBytes.size(), 8);
    // Starts at the low end of the big-endian bytes: with ten bytes held, the first two are
    // skipped. The bytes 00 00 01 02 give 258.
    return bytes::bigEndian(CounterBytes.data() + CounterBytes.size() - n, n);
}

// Writes all eight bytes, high byte first, then strips leading zeros down to a minimum of four: 5
// becomes 00 00 00 05, and 0x100000000 keeps five bytes, 01 00 00 00 00.
void TJvID3PlayCounterFrame::setCounter(uint64_t value) {
    CounterBytes.clear();
    for (int i = 7; i >= 0; --i)
        CounterBytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    while (CounterBytes.size() > 4 && CounterBytes[0] == '\0')
        CounterBytes.erase(0, 1);
}

void TJvID3PlayCounterFrame::WriteBody(std::string& out, TJvID3Version, TJvID3Encoding) const {
    // The counter is at least four bytes long.
    if (CounterBytes.size() < 4) out.append(4 - CounterBytes.size(), '\0');
    out += CounterBytes;
}

void TJvID3PopularimeterFrame::ReadBody(std::string_view body, TJvID3Version) {
    BodyReader r(body);
    EMailAddress = r.latin1();
    Rating = r.byte();
    // Everything after the rating is the counter, at whatever length it has; it is empty when the
    // body stops there.
    CounterBytes = r.rest();
}

void TJvID3PopularimeterFrame::WriteBody(std::string& out, TJvID3Version, TJvID3Encoding) const {
    appendLatin1(out, EMailAddress, true);
    out += static_cast<char>(Rating);
    // Written as held and without padding, so a frame read without a counter is saved without one.
    out += CounterBytes;
}

std::optional<std::string> TJvID3PopularimeterFrame::duplicateKey() const {
    return EMailAddress;
}

// --- OWNE, USER, AENC ---------------------------------------------------------

void TJvID3OwnershipFrame::ReadBody(std::string_view body, TJvID3Version) {
    BodyReader r(body);
    Encoding = r.encoding();
    PricePayed = r.latin1();
    // The date is a fixed field of eight characters without a terminator, so it is taken by length
    // and not with latin1().
    DateOfPurch = r.latin1Raw(8);
    Seller = r.string(Encoding);
}

void TJvID3OwnershipFrame::WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const {
    out += static_cast<char>(enc);
    appendLatin1(out, PricePayed, true);
    // No terminator follows, and ReadBody takes eight bytes here, so DateOfPurch must be eight
    // characters long for the seller to start at the right place.
    appendLatin1(out, DateOfPurch, false);
    appendString(out, Seller, enc, false);
}

void TJvID3OwnershipFrame::collectTexts(std::vector<std::string_view>& out) const {
    // Price and date are written as Latin-1 in any case, so only the seller has a say in the
    // encoding.
    out.push_back(Seller);
}

void TJvID3TermsOfUseFrame::ReadBody(std::string_view body, TJvID3Version) {
    BodyReader r(body);
    Encoding = r.encoding();
    Language = readLanguage(r);
    Text = r.string(Encoding);
}

void TJvID3TermsOfUseFrame::WriteBody(std::string& out, TJvID3Version, TJvID3Encoding enc) const {
    // Checked first, as in TJvID3ContentFrame, so that a throw leaves out unchanged.
    const std::string language = languageBytes(Language);
    out += static_cast<char>(enc);
    out += language;
    appendString(out, Text, enc, false);
}

std::optional<std::string> TJvID3TermsOfUseFrame::duplicateKey() const {
    // One frame per language: the same language with another text is still a duplicate.
    return Language;
}

bool TJvID3TermsOfUseFrame::CheckFrame(bool autoCorrect) {
    return checkLanguage(Language, autoCorrect);
}

void TJvID3TermsOfUseFrame::collectTexts(std::vector<std::string_view>& out) const {
    out.push_back(Text);
}

void TJvID3AudioEncryptionFrame::ReadBody(std::string_view body, TJvID3Version) {
    BodyReader r(body);
    OwnerID = r.latin1();
    // Big-endian, read in two statements because the order of two byte() calls within one
    // expression would not be fixed. The bytes 01 2C give 300; bytes missing at the end count as
    // zero.
    PreviewStart = static_cast<uint16_t>(r.byte() << 8);
    PreviewStart |= r.byte();
    PreviewLength = static_cast<uint16_t>(r.byte() << 8);
    PreviewLength |= r.byte();
    EncryptionInfo = r.rest();
}

void TJvID3AudioEncryptionFrame::WriteBody(std::string& out, TJvID3Version, TJvID3Encoding) const {
    // The owner must be terminated, since the two numbers follow it directly and ReadBody finds
    // them by that zero byte.
    appendLatin1(out, OwnerID, true);
    appendUint16(out, PreviewStart);
    appendUint16(out, PreviewLength);
    out += EncryptionInfo;
}

std::optional<std::string> TJvID3AudioEncryptionFrame::duplicateKey() const {
    return OwnerID;
}

// --- factory ------------------------------------------------------------------

std::unique_ptr<TJvID3Frame> createFrame(TJvID3FrameID id) {
    // The kind from the identifier table selects the class, so a new kind needs a case here;
    // without one its frames would become skip frames.
    switch (frameIdInfo(id).kind) {
    case FrameKind::Binary:
        return std::make_unique<TJvID3BinaryFrame>(id);
    case FrameKind::Text:
        return std::make_unique<TJvID3TextFrame>(id);
    case FrameKind::Number:
        return std::make_unique<TJvID3NumberFrame>(id);
    case FrameKind::List:
        return std::make_unique<TJvID3ListFrame>(id);
    case FrameKind::Timestamp:
        return std::make_unique<TJvID3TimestampFrame>(id);
    case FrameKind::URL:
        return std::make_unique<TJvID3URLFrame>(id);
    case FrameKind::UserText:
        return std::make_unique<TJvID3UserFrame>(id);
    case FrameKind::UserURL:
        return std::make_unique<TJvID3URLUserFrame>(id);
    case FrameKind::Content:
        return std::make_unique<TJvID3ContentFrame>(id);
    case FrameKind::Picture:
        return std::make_unique<TJvID3PictureFrame>(id);
    case FrameKind::GeneralObject:
        return std::make_unique<TJvID3GeneralObjFrame>(id);
    case FrameKind::PlayCounter:
        return std::make_unique<TJvID3PlayCounterFrame>(id);
    case FrameKind::Popularimeter:
        return std::make_unique<TJvID3PopularimeterFrame>(id);
    case FrameKind::Ownership:
        return std::make_unique<TJvID3OwnershipFrame>(id);
    case FrameKind::TermsOfUse:
        return std::make_unique<TJvID3TermsOfUseFrame>(id);
    case FrameKind::AudioEncryption:
        return std::make_unique<TJvID3AudioEncryptionFrame>(id);
    case FrameKind::Skip:
        break;
    }
    // Reached for FrameKind::Skip and for any kind without a case above, so the caller always gets
    // a frame and never a null pointer.
    return std::make_unique<TJvID3SkipFrame>(id);
}

} // namespace id3
