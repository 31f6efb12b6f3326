// Lyrics placed on the voice: the sung lines of a sheet searched, word by
// word and in their order, in a track's audio. The result is a proposal; the
// editor and the tool decide what to do with it.
#pragma once

#include "align/speechsearch.h"
#include "align/trackaudio.h"
#include "lyrics/timeline.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace align {

struct WordTime {
    std::string word;
    int64_t startMs = 0, endMs = 0;
    int32_t score = 0; // how well the model's voice fits it (log scale, lower is worse)
};

struct LineTiming {
    int64_t startMs = -1, endMs = -1; // -1: not placed
    int confidence = 0;               // 0 to 100
    std::vector<WordTime> words;
    bool placed() const { return startMs >= 0; }
};

// Below this a placed line is for the user to check.
constexpr int kSureConfidence = 60;

// The words of a line as the search takes them: lower case, apostrophes
// inside a word kept, other punctuation dropped.
std::vector<std::string> searchWords(std::string_view line);

// A line's words stamped where the search placed them, each word of the
// line (as the sheet counts words, between blanks) at the time of the first
// word the search found in it.
lyrics::SheetLine placedLine(std::string_view words, const LineTiming& timing);

// The first pass searches a track longer than `wholeMs` a piece of
// `pieceMs` at a time, each piece for the lines that come next, so its
// memory and work stay those of a song. A shorter track is searched whole
// first; when no way through every line fits it (a search under a band
// loses its way and takes every later line with it), it is searched by
// pieces too: pieces of three quarters of a minute placed two to three
// times as many lines of real songs within a second.
struct Pieces {
    int64_t wholeMs = 10 * 60'000;
    int64_t pieceMs = 45'000;
};

// Answers the share done (0 to 1); false stops the work.
using Progress = std::function<bool(double)>;

// One timing per line of `lines` (their texts, without stamps). Lines are
// placed in two passes: the whole song (or a piece at a time, each line
// kept near where its words alone expect it, laid over the stretches where
// a voice is heard by their syllables, and the lines passed over then
// searched in the gaps); then each line again alone in a window around
// where it landed. A
// line is sure (`kSureConfidence`) only when both passes agree and what the
// search did not use agrees too: a place near the expected one, a voice
// there, a singer's pace, its neighbours in order around it.
// With `timedMs` (one per line, -1 for none) holding some times, the lines
// timed keep them and the others are searched only between the timed lines
// around them.
// A word that no pronunciation can be had for is left to the fillers. Empty
// when stopped.
// `language` is the lyrics' (a code such as "en", "pt", "es"): English
// words come from the model's dictionary and the words it lacks from
// espeak-ng; in other languages every word comes from espeak-ng.
std::vector<LineTiming> alignLines(SpeechSearch& search, const TrackAudio& audio16k,
                                   const std::vector<std::string>& lines,
                                   const Progress& progress = {}, std::string_view language = "en",
                                   const Pieces& pieces = {},
                                   const std::vector<int64_t>& timedMs = {});

// Lines timed roughly already (taps late by up to a second and a half, an
// LRC of another edit): each line is searched only near its time (-1:
// none, then between its neighbours). A tap moves only where the voice
// says plainly where the line is: found by two searches from different
// starts at the same place, at a singer's pace, over a voice. Otherwise it
// keeps its time with confidence 0, for the user to check.
std::vector<LineTiming> refineLines(SpeechSearch& search, const TrackAudio& audio16k,
                                    const std::vector<std::string>& lines,
                                    const std::vector<int64_t>& roughMs,
                                    const Progress& progress = {},
                                    std::string_view language = "en");

} // namespace align
