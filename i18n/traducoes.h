// The 76 translatable texts, keys "b1" to "b76".
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace fileio {
class FileError;
}

namespace i18n {

constexpr int kTextCount = 76;

// Texts of our own after the 76 keys: key "b77" and on. A language file or a
// payload that lacks them leaves the built-in Portuguese text in place.
enum class Extra {
    ImportLrc = 77,
    ExportLrc,
    ShiftEarlier,
    ShiftLater,
    StampAndAdvance,
    LrcFilter,
    LrcClamped,
    NoTrackOpen,
    NoAudioOutput,
    DamagedPayload,
    OptionsHint,
    SeekBack,
    SeekForward,
    VolumeHint,
    DeviceLost,
    NudgeEarlier,
    NudgeLater,
    ShiftEarlierTenth,
    ShiftLaterTenth,
    LrcTooLarge,
    CalibrateTapDelay,
    TapDelayTitle,
    TapDelayInstructions,
    TapDelayQuestion,
    TapDelayTooFew,
    EraseTagQuestion,
    RewritePutBack,
    RewriteKept,
    LineBreakInName,
    FileOpenFailed,
    FileCreateFailed,
    FileWriteFailed,
    ReasonMissing,
    ReasonDenied,
    ReasonDiskFull,
    ReasonReadOnlyDisk,
    ReasonNotAFile,
    ReasonSameFile,
    OriginalKeptAt,
    SettingsNotKept,
    HelpWithoutBrowser,
    SnapToVoice,
    LoopLine,
    ChangeSpeed,
    SpeedNormal,
    Speed75,
    Speed50,
    DraftFound,
    LyricsTooLarge,
    TimeAutomatically,
    AlignFailed,
    LyricsLanguage,
    RefineTimes,
    NudgeEarlierFine,
    NudgeLaterFine,
    NotShownLine,
    TapDelayEarly,
    TapDelayEffectLate,
    TapDelayEffectEarly,
    TapDelayChoice,
    ForgetTapDelay,
    TimesMenu,
    PlayMenu,
    StampingMenu,
    AutomaticMenu,
    LyricsView,
    TimingWords,
    WordEarlier,
    WordLater,
    TrackSingular, // b36 for a count of one
    LrcValuesRefused,
    // The online lyrics' commands and windows.
    FindLyrics,
    PublishLyrics,
    OnlineSettings,
    OnlineOff,
    TrackTitle,
    TrackArtist,
    TrackAlbum,
    TrackLength,
    SearchLyrics,
    LengthDifference,
    LyricsKind,
    KindSynced,
    KindPlain,
    KindInstrumental,
    UseLyrics,
    CancelOnline,
    CloseWindow,
    Searching,
    NothingFound,
    FoundCount,
    ReplaceLyricsQuestion,
    PublishIntro,
    PublishButton,
    ProofOfWork,
    Published,
    PublishNeedsFields,
    SyncedLyricsLabel,
    PlainLyricsLabel,
    OnlineDisable,
    ServerAddress,
    BadServerAddress,
    ErrUnavailable,
    ErrUnreachable,
    ErrTimedOut,
    ErrTooLarge,
    ErrBusy,
    ErrRefused,
    ErrBadAnswer,
    OnlineCancelled,
    Last = OnlineCancelled
};
constexpr int kLastKey = static_cast<int>(Extra::Last);

// Key bn is entry n; entry 0 is unused.
using Translations = std::array<std::string, kLastKey + 1>;

// The Portuguese texts: ours for every key, the window designs' own where the
// design has one. They stand until a language is applied.
const Translations& portugueseTexts();
const std::string& extraText(const Translations& texts, Extra key);

// The texts of a language file: keys b1 to b76 of section
// "traducao_mp3player" (a missing key or file gives an empty text), then our
// own keys, which keep the Portuguese text when missing.
Translations readLanguage(const std::string& path);
// The texts of a payload: line n is key bn for n = 1 to 76; missing lines are
// empty and later lines are ignored.
Translations textsOfLines(const std::vector<std::string>& lines);
// Keys whose "|" stands for a line break (b29, b46, b57, b76).
bool breaksLines(int key);

// Cuts at every separator and joins the pieces again, each followed by CR LF;
// empty pieces between two separators stay, an empty last piece is dropped.
std::string quebrar_linhas(std::string_view text, std::string_view separator = "|");

// Every "%1" replaced by `value`.
std::string withFileName(std::string_view text, std::string_view value);

// A file system failure said in the texts' language: what could not be done
// to which file, and why where the reason is a common one (else the system's
// own words).
std::string fileErrorText(const Translations& texts, const fileio::FileError& error);

} // namespace i18n
