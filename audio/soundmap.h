// What a track sounds like, step by step: the loudness envelope that the
// editor's waveform strip draws, and the energy of the voice band (300 Hz to
// 6 kHz: above the kick drum, up to the hiss of an "s") from which a stamp
// finds where a sung line starts.
#pragma once

#include "audio/audiodecoder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace audio {

struct SoundMap {
    static constexpr int64_t kStepMs = 10;
    // Per step of 10 ms: the loudest sample of the mono mix (0-32767) ...
    std::vector<uint16_t> peak;
    // ... the voice band's mean energy, in dB ...
    std::vector<float> voiceDb;
    // ... and the hiss band's (mostly above 4 kHz): where "f" and "th", too
    // soft for the voice band, begin a line.
    std::vector<float> hissDb;
    // ... and the energy of what repeats at a voice's pitch (70-400 Hz)
    // below about 1 kHz: a sung vowel adds to it, a snare or a hat (noise)
    // does not, however loud.
    std::vector<float> pitchedDb;
    size_t steps() const { return peak.size(); }
    int64_t lengthMs() const { return static_cast<int64_t>(steps()) * kStepMs; }
};

// Builds a map from audio handed in pieces, as a decoder gives it.
class SoundMapBuilder {
  public:
    explicit SoundMapBuilder(Format format);
    // `frames` interleaved 16-bit frames of the builder's format.
    void add(const int16_t* samples, size_t frames);
    const SoundMap& map() const { return m_map; }

  private:
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double run(double x);
    };
    void endStep();

    Format m_format;
    // Steps end on whole frames nearest each 10 ms, so that at rates of
    // 22050 or 11025 Hz the steps do not drift from the track's time.
    int64_t stepEndAfter(size_t steps) const;
    int64_t m_rate;
    int64_t m_framesDone = 0;
    int64_t m_stepEnd;
    // Two high-passes at 300 Hz keep the kick drum out, two low-passes at
    // 6 kHz the cymbals.
    Biquad m_band[4];
    // The hiss band: the last samples of the mix (the newest first), for
    // their second difference, `m_hissLag` samples apart.
    int m_last[4] = {0, 0, 0, 0};
    int m_hissLag = 1;
    bool m_hasHiss = false;
    int64_t m_inStep = 0;
    int m_stepPeak = 0;
    double m_stepEnergy = 0;
    double m_stepHiss = 0;
    // The pitched energy: the voice band averaged `m_decimate` samples at a
    // time (about 2.8 kHz) and smoothed below about 1 kHz, the last
    // samples kept for their correlation with themselves a pitch period
    // later.
    void addSlow(double x);
    double pitchedDb();
    int m_decimate = 1;
    double m_smoothing = 1, m_smooth1 = 0, m_smooth2 = 0, m_sum = 0;
    int m_inSum = 0;
    std::vector<float> m_slow; // a ring
    size_t m_slowNext = 0, m_slowSeen = 0;
    int m_minLag = 1, m_maxLag = 1, m_window = 1;
    SoundMap m_map;
};

// Reads a whole track into a map. `cancelled` is asked between pieces (the
// work stops there, keeping what it has); `partial` hears of the map so far
// about every second of audio.
SoundMap buildSoundMap(Decoder& decoder, const std::function<bool()>& cancelled = nullptr,
                       const std::function<void(const SoundMap&)>& partial = nullptr);

// How sharply the voice band rises at a step: its energy against the mean
// of the 150 ms before, in dB.
float voiceRise(const SoundMap& map, size_t step);

// How much the pitched energy rises in the 30 ms after a step, against the
// 150 ms before, in dB.
float pitchedRise(const SoundMap& map, size_t step);

// Whether the voice starts at this step: a rise that stands out, holds and
// carries a pitch, where the step before had none. Needs the 60 ms after the step.
bool voiceStartsAt(const SoundMap& map, size_t step);

// Where the voice starts before a key press: the strongest rise of the voice
// band in the `windowMs` before `pressMs` that stands out (6 dB) and holds
// for tens of milliseconds (a drum's click does not), taken back to the
// step where that rise began (10 % of it, at most 150 ms back), and further
// back to where a hiss began that runs unbroken into it (a line that starts
// with "f"). Nothing when no such rise is there.
std::optional<int64_t> voiceStartBefore(const SoundMap& map, int64_t pressMs,
                                        int64_t windowMs = 250);

} // namespace audio
