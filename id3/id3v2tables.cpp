/*
 * Answers questions about ID3v2 frame identifiers and language codes from two constant tables. The
 * frame table has one row per TJvID3FrameID, in enum order, so going from an id to its row is a
 * plain index, while going from a name to an id is a linear scan. Name and version queries by id
 * both fetch their row through the same bounds-checked lookup, so an id outside the enum behaves
 * like the unknown frame. The language table is separate and is searched by bisection, which makes
 * its sort order part of the contract. The tables are constant, and no call depends on an earlier
 * one.
 */
#include "id3/id3v2types.h"

#include "platform/textcodec.h"

#include <algorithm>
#include <array>

namespace id3 {
namespace {

using K = FrameKind;

// value, ID3v2.2, ID3v2.3/2.4, class, in 2.3, in 2.4
constexpr FrameIdInfo kFrames[kFrameIdCount] = {
    {fiErrorFrame, "", "", K::Skip, false, false},
    {fiPaddingFrame, "", "", K::Skip, false, false},
    {fiUnknownFrame, "", "", K::Skip, true, true},
    {fiAudioCrypto, "CRA", "AENC", K::AudioEncryption, true, true},
    {fiPicture, "PIC", "APIC", K::Picture, true, true},
    {fiAudioSeekPoint, "", "ASPI", K::Skip, false, true},
    {fiComment, "COM", "COMM", K::Content, true, true},
    {fiCommercial, "", "COMR", K::Skip, true, true},
    {fiCryptoReg, "", "ENCR", K::Skip, true, true},
    {fiEqualization2, "", "EQU2", K::Skip, false, true},
    {fiEqualization, "EQU", "EQUA", K::Skip, true, false},
    {fiEventTiming, "ETC", "ETCO", K::Skip, true, true},
    {fiGeneralObject, "GEO", "GEOB", K::GeneralObject, true, true},
    {fiGroupingReg, "", "GRID", K::Skip, true, true},
    {fiInvolvedPeople, "IPL", "IPLS", K::List, true, false},
    {fiLinkedInfo, "LNK", "LINK", K::Skip, true, true},
    {fiCDID, "MCI", "MCDI", K::Binary, true, true},
    {fiMPEGLookup, "MLL", "MLLT", K::Skip, true, true},
    {fiOwnership, "", "OWNE", K::Ownership, true, true},
    {fiPrivate, "", "PRIV", K::Skip, true, true},
    {fiPlayCounter, "CNT", "PCNT", K::PlayCounter, true, true},
    {fiPopularimeter, "POP", "POPM", K::Popularimeter, true, true},
    {fiPositionsync, "", "POSS", K::Skip, true, true},
    {fiBufferSize, "BUF", "RBUF", K::Skip, true, true},
    {fiVolumeAdj2, "", "RVA2", K::Skip, false, true},
    {fiVolumeAdj, "RVA", "RVAD", K::Skip, true, false},
    {fiReverb, "REV", "RVRB", K::Skip, true, true},
    {fiSeekFrame, "", "SEEK", K::Skip, false, true},
    {fiSignature, "", "SIGN", K::Skip, false, true},
    {fiSyncedLyrics, "SLT", "SYLT", K::Skip, true, true},
    {fiSyncedTempo, "STC", "SYTC", K::Skip, true, true},
    {fiAlbum, "TAL", "TALB", K::Text, true, true},
    {fiBPM, "TBP", "TBPM", K::Number, true, true},
    {fiComposer, "TCM", "TCOM", K::Text, true, true},
    {fiContentType, "TCO", "TCON", K::Text, true, true},
    {fiCopyright, "TCR", "TCOP", K::Text, true, true},
    {fiDate, "TDA", "TDAT", K::Number, true, false},
    {fiEncodingTime, "", "TDEN", K::Timestamp, false, true},
    {fiPlaylistDelay, "TDY", "TDLY", K::Number, true, true},
    {fiOrigReleaseTime, "", "TDOR", K::Timestamp, false, true},
    {fiRecordingTime, "", "TDRC", K::Timestamp, false, true},
    {fiReleaseTime, "", "TDRL", K::Timestamp, false, true},
    {fiTaggingTime, "", "TDTG", K::Timestamp, false, true},
    {fiInvolvedPeople2, "", "TIPL", K::List, false, true},
    {fiEncodedBy, "TEN", "TENC", K::Text, true, true},
    {fiLyricist, "TXT", "TEXT", K::Text, true, true},
    {fiFileType, "TFT", "TFLT", K::Text, true, true},
    {fiTime, "TIM", "TIME", K::Number, true, false},
    {fiContentGroup, "TT1", "TIT1", K::Text, true, true},
    {fiTitle, "TT2", "TIT2", K::Text, true, true},
    {fiSubTitle, "TT3", "TIT3", K::Text, true, true},
    {fiInitialKey, "TKE", "TKEY", K::Text, true, true},
    {fiLanguage, "TLA", "TLAN", K::Text, true, true},
    {fiSongLen, "TLE", "TLEN", K::Number, true, true},
    {fiMusicianCreditList, "", "TMCL", K::List, false, true},
    {fiMediaType, "TMT", "TMED", K::Text, true, true},
    {fiMood, "", "TMOO", K::Text, false, true},
    {fiOrigAlbum, "TOT", "TOAL", K::Text, true, true},
    {fiOrigFileName, "TOF", "TOFN", K::Text, true, true},
    {fiOrigLyricist, "TOL", "TOLY", K::Text, true, true},
    {fiOrigArtist, "TOA", "TOPE", K::Text, true, true},
    {fiOrigYear, "TOR", "TORY", K::Number, true, false},
    {fiFileOwner, "", "TOWN", K::Text, true, true},
    {fiLeadArtist, "TP1", "TPE1", K::Text, true, true},
    {fiBand, "TP2", "TPE2", K::Text, true, true},
    {fiConductor, "TP3", "TPE3", K::Text, true, true},
    {fiMixArtist, "TP4", "TPE4", K::Text, true, true},
    {fiPartInSet, "TPA", "TPOS", K::Text, true, true},
    {fiProducedNotice, "", "TPRO", K::Text, false, true},
    {fiPublisher, "TPB", "TPUB", K::Text, true, true},
    {fiTrackNum, "TRK", "TRCK", K::Text, true, true},
    {fiRecordingDates, "TRD", "TRDA", K::Text, true, false},
    {fiNetRadioStation, "TRN", "TRSN", K::Text, true, true},
    {fiNetRadioOwner, "TRO", "TRSO", K::Text, true, true},
    {fiSize, "TSI", "TSIZ", K::Number, true, false},
    // The sort orders are 2.4 frames that 2.3 readers widely accept.
    {fiAlbumSortOrder, "", "TSOA", K::Text, true, true},
    {fiPerformerSortOrder, "", "TSOP", K::Text, true, true},
    {fiTitleSortOrder, "", "TSOT", K::Text, true, true},
    {fiISRC, "TRC", "TSRC", K::Text, true, true},
    {fiEncoderSettings, "", "TSSE", K::Text, true, true},
    {fiSetSubTitle, "TSS", "TSST", K::Text, false, true},
    {fiUserText, "TXX", "TXXX", K::UserText, true, true},
    {fiYear, "TYE", "TYER", K::Number, true, false},
    {fiUniqueFileID, "UFI", "UFID", K::Skip, true, true},
    {fiTermsOfUse, "", "USER", K::TermsOfUse, true, true},
    {fiUnsyncedLyrics, "ULT", "USLT", K::Content, true, true},
    {fiWWWCommercialInfo, "WCM", "WCOM", K::URL, true, true},
    {fiWWWCopyright, "WCP", "WCOP", K::URL, true, true},
    {fiWWWAudioFile, "WAF", "WOAF", K::URL, true, true},
    {fiWWWArtist, "WAR", "WOAR", K::URL, true, true},
    {fiWWWAudioSource, "WAS", "WOAS", K::URL, true, true},
    {fiWWWRadioPage, "WRA", "WORS", K::URL, true, true},
    {fiWWWPayment, "WPY", "WPAY", K::URL, true, true},
    {fiWWWPublisher, "WPB", "WPUB", K::URL, true, true},
    {fiWWWUser, "WXX", "WXXX", K::UserURL, true, true},
    {fiMetaCrypto, "CRM", "", K::Skip, false, false},
    {fiMetaCompression, "CDM", "", K::Skip, false, false},
};

// Lower-case codes in strictly ascending order. The lookup bisects this array, so a code inserted
// out of place can be missed, or can hide its neighbours. Where a language has both a
// bibliographic and a terminology code, each is an entry of its own, as with "ger" and "deu" or
// "chi" and "zho". The local-use range and the withdrawn codes are not listed here because
// isLanguageCode tests them separately.
constexpr const char* kLanguages[] = {
    "aar", "abk", "ace", "ach", "ada", "ady", "afa", "afh", "afr", "ain", "aka", "akk", "alb",
    "ale", "alg", "alt", "amh", "ang", "anp", "apa", "ara", "arc", "arg", "arm", "arn", "arp",
    "art", "arw", "asm", "ast", "ath", "aus", "ava", "ave", "awa", "aym", "aze", "bad", "bai",
    "bak", "bal", "bam", "ban", "baq", "bas", "bat", "bej", "bel", "bem", "ben", "ber", "bho",
    "bih", "bik", "bin", "bis", "bla", "bnt", "bod", "bos", "bra", "bre", "btk", "bua", "bug",
    "bul", "bur", "byn", "cad", "cai", "car", "cat", "cau", "ceb", "cel", "ces", "cha", "chb",
    "che", "chg", "chi", "chk", "chm", "chn", "cho", "chp", "chr", "chu", "chv", "chy", "cmc",
    "cnr", "cop", "cor", "cos", "cpe", "cpf", "cpp", "cre", "crh", "crp", "csb", "cus", "cym",
    "cze", "dak", "dan", "dar", "day", "del", "den", "deu", "dgr", "din", "div", "doi", "dra",
    "dsb", "dua", "dum", "dut", "dyu", "dzo", "efi", "egy", "eka", "ell", "elx", "eng", "enm",
    "epo", "est", "eus", "ewe", "ewo", "fan", "fao", "fas", "fat", "fij", "fil", "fin", "fiu",
    "fon", "fra", "fre", "frm", "fro", "frr", "frs", "fry", "ful", "fur", "gaa", "gay", "gba",
    "gem", "geo", "ger", "gez", "gil", "gla", "gle", "glg", "glv", "gmh", "goh", "gon", "gor",
    "got", "grb", "grc", "gre", "grn", "gsw", "guj", "gwi", "hai", "hat", "hau", "haw", "heb",
    "her", "hil", "him", "hin", "hit", "hmn", "hmo", "hrv", "hsb", "hun", "hup", "hye", "iba",
    "ibo", "ice", "ido", "iii", "ijo", "iku", "ile", "ilo", "ina", "inc", "ind", "ine", "inh",
    "ipk", "ira", "iro", "isl", "ita", "jav", "jbo", "jpn", "jpr", "jrb", "kaa", "kab", "kac",
    "kal", "kam", "kan", "kar", "kas", "kat", "kau", "kaw", "kaz", "kbd", "kha", "khi", "khm",
    "kho", "kik", "kin", "kir", "kmb", "kok", "kom", "kon", "kor", "kos", "kpe", "krc", "krl",
    "kro", "kru", "kua", "kum", "kur", "kut", "lad", "lah", "lam", "lao", "lat", "lav", "lez",
    "lim", "lin", "lit", "lol", "loz", "ltz", "lua", "lub", "lug", "lui", "lun", "luo", "lus",
    "mac", "mad", "mag", "mah", "mai", "mak", "mal", "man", "mao", "map", "mar", "mas", "may",
    "mdf", "mdr", "men", "mga", "mic", "min", "mis", "mkd", "mkh", "mlg", "mlt", "mnc", "mni",
    "mno", "moh", "mon", "mos", "mri", "msa", "mul", "mun", "mus", "mwl", "mwr", "mya", "myn",
    "myv", "nah", "nai", "nap", "nau", "nav", "nbl", "nde", "ndo", "nds", "nep", "new", "nia",
    "nic", "niu", "nld", "nno", "nob", "nog", "non", "nor", "nqo", "nso", "nub", "nwc", "nya",
    "nym", "nyn", "nyo", "nzi", "oci", "oji", "ori", "orm", "osa", "oss", "ota", "oto", "paa",
    "pag", "pal", "pam", "pan", "pap", "pau", "peo", "per", "phi", "phn", "pli", "pol", "pon",
    "por", "pra", "pro", "pus", "que", "raj", "rap", "rar", "roa", "roh", "rom", "ron", "rum",
    "run", "rup", "rus", "sad", "sag", "sah", "sai", "sal", "sam", "san", "sas", "sat", "scn",
    "sco", "sel", "sem", "sga", "sgn", "shn", "sid", "sin", "sio", "sit", "sla", "slk", "slo",
    "slv", "sma", "sme", "smi", "smj", "smn", "smo", "sms", "sna", "snd", "snk", "sog", "som",
    "son", "sot", "spa", "sqi", "srd", "srn", "srp", "srr", "ssa", "ssw", "suk", "sun", "sus",
    "sux", "swa", "swe", "syc", "syr", "tah", "tai", "tam", "tat", "tel", "tem", "ter", "tet",
    "tgk", "tgl", "tha", "tib", "tig", "tir", "tiv", "tkl", "tlh", "tli", "tmh", "tog", "ton",
    "tpi", "tsi", "tsn", "tso", "tuk", "tum", "tup", "tur", "tut", "tvl", "twi", "tyv", "udm",
    "uga", "uig", "ukr", "umb", "und", "urd", "uzb", "vai", "ven", "vie", "vol", "vot", "wak",
    "wal", "war", "was", "wel", "wen", "wln", "wol", "xal", "xho", "yao", "yap", "yid", "yor",
    "ypk", "zap", "zbl", "zen", "zgh", "zha", "zho", "znd", "zul", "zun", "zxx", "zza",
};

// True when each row's id equals its index, the property that indexing kFrames by id relies on.
// Inserting an enum value without its row at the same position shifts the later rows: with a row
// missing at index 5, the row for id 6 would sit at 5 and the comparison would fail there.
bool tableInOrder() {
    for (int i = 0; i < kFrameIdCount; ++i)
        if (kFrames[i].id != i) return false;
    return true;
}

} // namespace

// The returned reference points into the constant table, so it stays valid for the whole run and
// callers need not copy the row.
const FrameIdInfo& frameIdInfo(TJvID3FrameID id) {
    static const bool ordered = tableInOrder();
    (void)ordered;
    // The enum has int as its underlying type, so a cast can produce a negative value or one past
    // the end. Those ids, including kFrameIdCount itself, get the unknown row, whose names are
    // both empty, instead of reading outside the array.
    if (id < 0 || id >= kFrameIdCount) return kFrames[fiUnknownFrame];
    return kFrames[id];
}

// The match is exact in case and length, so "COM" is found for ID3v2.2 but not for ID3v2.3, where
// the name is "COMM". Every version other than 2.2 searches the shared four-letter column, and the
// in23 and in24 flags are not consulted: "TDRC" read from a 2.3 tag still gives fiRecordingTime.
// Use frameDefinedIn to learn whether the version defines the frame.
TJvID3FrameID frameIdFromName(std::string_view name, TJvID3Version version) {
    bool v22 = version == ive2_2;
    // Starts at 3 because the component's own ids before it have no name in either column.
    for (int i = fiAudioCrypto; i < kFrameIdCount; ++i) {
        const char* id = v22 ? kFrames[i].v22 : kFrames[i].v23;
        // Blank cells must be skipped, or an empty name would match the first row lacking an
        // identifier, which for ID3v2.2 is fiAudioSeekPoint.
        if (*id && name == id) return static_cast<TJvID3FrameID>(i);
    }
    return fiUnknownFrame;
}

// Picks the column only and ignores the version flags, so fiYear gives "TYER" for ID3v2.4 too,
// although frameDefinedIn says no there. An empty result means the column is blank, as for
// fiMetaCrypto outside 2.2.
std::string frameNameIn(TJvID3FrameID id, TJvID3Version version) {
    const FrameIdInfo& info = frameIdInfo(id);
    return version == ive2_2 ? info.v22 : info.v23;
}

// ID3v2.2 has no flag of its own: having a three-letter name is what defines a frame there. The
// later versions share one name column, so each needs its flag as well.
bool frameDefinedIn(TJvID3FrameID id, TJvID3Version version) {
    const FrameIdInfo& info = frameIdInfo(id);
    switch (version) {
    case ive2_2:
        return *info.v22 != '\0';
    case ive2_3:
        // The name test matters for fiUnknownFrame, whose flags are both true but which has no
        // identifier and so counts as undefined.
        return info.in23 && *info.v23 != '\0';
    // Takes ID3v2.4 and also the two out-of-range version values, which are judged by the 2.4
    // flag.
    default:
        return info.in24 && *info.v23 != '\0';
    }
}

// Anything but three bytes is refused at once, so an empty field or "en" is not a code. "XXX" is
// refused as well, since "xxx" is in none of the sets tested below.
bool isLanguageCode(std::string_view code) {
    if (code.size() != 3) return false;
    std::string lower = text::toLowerAscii(code);
    // With the length fixed at three, plain string order serves as the range test: "QAB" becomes
    // "qab" and is accepted here, whereas "que" sorts after "qtz" and has to be found in the
    // table.
    if (lower >= "qaa" && lower <= "qtz") return true;
    // Codes since withdrawn from ISO 639-2 that stored files still carry:
    // Moldavian, Serbian and Croatian in their former forms.
    for (const char* former : {"mol", "scc", "scr"})
        if (lower == former) return true;
    // The comparison goes through string_view so that array entries and the lowered code are
    // ordered by their characters, the same order the table is written in.
    return std::binary_search(std::begin(kLanguages), std::end(kLanguages), lower,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

} // namespace id3
