// Types shared by the ID3v2 tag component and its frame classes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace id3 {

// Every error of the tag component.
class EJvID3Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum TJvID3Version {
    iveLowerThan2_2 = 0,
    ive2_2 = 1,
    ive2_3 = 2,
    ive2_4 = 3,
    iveHigherThan2_4 = 4
};

enum TJvID3Encoding : uint8_t { ienISO_8859_1 = 0, ienUTF_16 = 1, ienUTF_16BE = 2, ienUTF_8 = 3 };

// Frame header flags, as a bit set.
enum TJvID3FrameHeaderFlag : uint32_t {
    fhfOnTagAlterDiscardFrame = 1u << 0,
    fhfOnFileAlterDiscardFrame = 1u << 1,
    fhfReadOnly = 1u << 2,
    fhfIsCompressed = 1u << 3,
    fhfIsEncrypted = 1u << 4,
    fhfContainsGroupInformation = 1u << 5,
    fhfUnsynchronisationApplied = 1u << 6,
    fhfDataLengthIndicator = 1u << 7,
};

enum TJvID3HeaderFlag : uint32_t {
    hfUnsynchronisation = 1u << 0,
    hfExtendedHeader = 1u << 1,
    hfExperimentalIndicator = 1u << 2,
    hfFooterPresent = 1u << 3,
};

enum TJvID3HeaderExtendedFlag : uint32_t {
    hefTagIsAnUpdate = 1u << 0,
    hefCRCDataPresent = 1u << 1,
    hefTagRestrictions = 1u << 2,
};

// The 97 frame identifiers. Values 0-2 are the component's own; 3-96 follow
// the table of ID3v2.3/2.4 identifiers with their ID3v2.2 counterparts.
enum TJvID3FrameID : int {
    fiErrorFrame = 0,
    fiPaddingFrame,
    fiUnknownFrame,
    fiAudioCrypto,        // AENC / CRA
    fiPicture,            // APIC / PIC
    fiAudioSeekPoint,     // ASPI
    fiComment,            // COMM / COM
    fiCommercial,         // COMR
    fiCryptoReg,          // ENCR
    fiEqualization2,      // EQU2
    fiEqualization,       // EQUA / EQU
    fiEventTiming,        // ETCO / ETC
    fiGeneralObject,      // GEOB / GEO
    fiGroupingReg,        // GRID
    fiInvolvedPeople,     // IPLS / IPL
    fiLinkedInfo,         // LINK / LNK
    fiCDID,               // MCDI / MCI
    fiMPEGLookup,         // MLLT / MLL
    fiOwnership,          // OWNE
    fiPrivate,            // PRIV
    fiPlayCounter,        // PCNT / CNT
    fiPopularimeter,      // POPM / POP
    fiPositionsync,       // POSS
    fiBufferSize,         // RBUF / BUF
    fiVolumeAdj2,         // RVA2
    fiVolumeAdj,          // RVAD / RVA
    fiReverb,             // RVRB / REV
    fiSeekFrame,          // SEEK
    fiSignature,          // SIGN
    fiSyncedLyrics,       // SYLT / SLT
    fiSyncedTempo,        // SYTC / STC
    fiAlbum,              // TALB / TAL
    fiBPM,                // TBPM / TBP
    fiComposer,           // TCOM / TCM
    fiContentType,        // TCON / TCO
    fiCopyright,          // TCOP / TCR
    fiDate,               // TDAT / TDA
    fiEncodingTime,       // TDEN
    fiPlaylistDelay,      // TDLY / TDY
    fiOrigReleaseTime,    // TDOR
    fiRecordingTime,      // TDRC
    fiReleaseTime,        // TDRL
    fiTaggingTime,        // TDTG
    fiInvolvedPeople2,    // TIPL
    fiEncodedBy,          // TENC / TEN
    fiLyricist,           // TEXT / TXT
    fiFileType,           // TFLT / TFT
    fiTime,               // TIME / TIM
    fiContentGroup,       // TIT1 / TT1
    fiTitle,              // TIT2 / TT2
    fiSubTitle,           // TIT3 / TT3
    fiInitialKey,         // TKEY / TKE
    fiLanguage,           // TLAN / TLA
    fiSongLen,            // TLEN / TLE
    fiMusicianCreditList, // TMCL
    fiMediaType,          // TMED / TMT
    fiMood,               // TMOO
    fiOrigAlbum,          // TOAL / TOT
    fiOrigFileName,       // TOFN / TOF
    fiOrigLyricist,       // TOLY / TOL
    fiOrigArtist,         // TOPE / TOA
    fiOrigYear,           // TORY / TOR
    fiFileOwner,          // TOWN
    fiLeadArtist,         // TPE1 / TP1
    fiBand,               // TPE2 / TP2
    fiConductor,          // TPE3 / TP3
    fiMixArtist,          // TPE4 / TP4
    fiPartInSet,          // TPOS / TPA
    fiProducedNotice,     // TPRO
    fiPublisher,          // TPUB / TPB
    fiTrackNum,           // TRCK / TRK
    fiRecordingDates,     // TRDA / TRD
    fiNetRadioStation,    // TRSN / TRN
    fiNetRadioOwner,      // TRSO / TRO
    fiSize,               // TSIZ / TSI
    fiAlbumSortOrder,     // TSOA
    fiPerformerSortOrder, // TSOP
    fiTitleSortOrder,     // TSOT
    fiISRC,               // TSRC / TRC
    fiEncoderSettings,    // TSSE
    fiSetSubTitle,        // TSST / TSS
    fiUserText,           // TXXX / TXX
    fiYear,               // TYER / TYE
    fiUniqueFileID,       // UFID / UFI
    fiTermsOfUse,         // USER
    fiUnsyncedLyrics,     // USLT / ULT
    fiWWWCommercialInfo,  // WCOM / WCM
    fiWWWCopyright,       // WCOP / WCP
    fiWWWAudioFile,       // WOAF / WAF
    fiWWWArtist,          // WOAR / WAR
    fiWWWAudioSource,     // WOAS / WAS
    fiWWWRadioPage,       // WORS / WRA
    fiWWWPayment,         // WPAY / WPY
    fiWWWPublisher,       // WPUB / WPB
    fiWWWUser,            // WXXX / WXX
    fiMetaCrypto,         // CRM (ID3v2.2 only)
    fiMetaCompression,    // CDM (ID3v2.2 only)
    kFrameIdCount
};

// Which frame class serves an identifier.
enum class FrameKind {
    Skip,
    Binary,
    Text,
    Number,
    List,
    Timestamp,
    URL,
    UserText,
    UserURL,
    Content,
    Picture,
    GeneralObject,
    PlayCounter,
    Popularimeter,
    Ownership,
    TermsOfUse,
    AudioEncryption
};

struct FrameIdInfo {
    TJvID3FrameID id;
    const char* v22; // "" when ID3v2.2 has none
    const char* v23; // ID3v2.3/2.4 identifier, "" when none
    FrameKind kind;
    bool in23; // defined by ID3v2.3
    bool in24; // defined by ID3v2.4
};

const FrameIdInfo& frameIdInfo(TJvID3FrameID id);
// fiUnknownFrame when the identifier is not in the table for that version.
TJvID3FrameID frameIdFromName(std::string_view name, TJvID3Version version);
// The identifier of a row in a version, empty when it has none there.
std::string frameNameIn(TJvID3FrameID id, TJvID3Version version);
bool frameDefinedIn(TJvID3FrameID id, TJvID3Version version);

// ISO 639-2 codes (bibliographic and terminology forms, and the local-use
// range qaa-qtz), compared without regard to case.
bool isLanguageCode(std::string_view code);

} // namespace id3
