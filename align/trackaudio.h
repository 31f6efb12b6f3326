// A track's audio as the speech model hears it: one channel at 16 kHz. A
// long track is kept in a file of the user's cache rather than in memory,
// so a two-hour recording costs no more memory than a song.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace align {

constexpr int kModelRate = 16000;

class TrackAudio {
  public:
    TrackAudio() = default;
    // Samples held in memory (for short tracks and tests).
    TrackAudio(std::vector<int16_t> samples); // NOLINT: a vector is audio as it is
    TrackAudio(TrackAudio&&) noexcept;
    TrackAudio& operator=(TrackAudio&&) noexcept;
    ~TrackAudio();

    size_t size() const { return m_size; }
    int64_t lengthMs() const { return int64_t(m_size) * 1000 / kModelRate; }
    // Up to `count` samples from `first` on (fewer at the end).
    std::vector<int16_t> read(size_t first, size_t count) const;
    // Whether the samples are in a file rather than in memory.
    bool spilled() const { return m_file != nullptr; }

  private:
    friend class TrackAudioWriter;
    std::vector<int16_t> m_memory;
    std::FILE* m_file = nullptr; // unlinked: it goes when closed
    size_t m_size = 0;
};

// 16-bit mono audio at `rate` brought to 16 kHz, a piece at a time: the
// output of each piece is handed on as soon as the input around it is known.
class Resampler {
  public:
    Resampler(int rate, std::function<void(const int16_t*, size_t)> out);
    ~Resampler();
    void push(const int16_t* in, size_t count);
    void finish();

  private:
    struct State;
    std::unique_ptr<State> m;
};

// The same for a whole buffer.
std::vector<int16_t> resampleTo16k(const int16_t* mono, size_t count, int rate);

// A track's audio decoded as mono 16 kHz. Tracks longer than
// `inMemoryMs` go to an unlinked file in the cache folder. `progress`
// hears the share decoded and stops the work (an empty result) by
// answering false. Raises std::runtime_error when the track cannot be
// decoded or the file cannot be written (a full disk).
TrackAudio trackAt16k(const std::string& mp3, const std::function<bool(double)>& progress = {},
                      int64_t inMemoryMs = 20 * 60'000);

} // namespace align
