// Real recordings with every line and word start annotated by hand, and
// the figures the timing aids are judged by on them: where the aligner
// puts lines and words, how often a line it calls sure is wrong, and what
// refining and snapping do to a user's late taps.
#pragma once

#include "align/aligner.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace realsongs {

struct Song {
    std::string name, mp3, language;
    std::vector<std::string> lines;           // the sung lines, in order
    std::vector<int64_t> lineStartMs;         // their true starts
    std::vector<std::vector<int64_t>> wordMs; // each line's true word starts
};

// The songs' folder: $CANTOLUX_SONGS, else the one the build was told of.
// Empty when it is not there (a user's fresh clone).
std::string folder();
// Every song of the folder that has its mp3, text and truth files.
std::vector<Song> load(const std::string& folder);

// A user's key press on each line `tapped` (true) 150-`lateMs` after its
// start, repeatable: the same song always gets the same taps.
std::vector<int64_t> lateTaps(const Song& song, const std::vector<bool>& tapped,
                              int64_t lateMs = 350);

// Sums over songs; each figure is a share of the lines or words it names.
struct Tally {
    int lines = 0, within1s = 0, within300 = 0;
    int words = 0, wordsWithin300 = 0;
    double wordErrorSum = 0; // seconds
    int ok = 0, okButOff = 0;
    // The aligned lines of `song` (those with `skip` true are not counted:
    // lines the user timed).
    void addAligned(const Song& song, const std::vector<align::LineTiming>& timings,
                    const std::vector<bool>& skip = {});
    double percent(int part, int whole) const { return whole ? 100.0 * part / whole : 0; }
};

// A tap moved by a timing aid, against the truth.
struct TapTally {
    int taps = 0, within300 = 0, within40 = 0, worse = 0;
    void add(int64_t truthMs, int64_t tapMs, int64_t movedMs, int64_t worseByMs);
};

// Every figure, pooled over the songs.
struct Figures {
    Tally plain;    // the aligner on the words alone
    Tally anchored; // every fourth line tapped late, the others placed
    TapTally refined, snapped;
    double cpuPerMinute = 0; // decoding and the plain aligner, s per minute of audio
};
// `detail` hears a line per song and per line of the plain aligner's work.
Figures measure(const std::vector<Song>& songs, align::SpeechSearch& search,
                std::FILE* detail = nullptr);

} // namespace realsongs
