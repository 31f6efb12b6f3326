// Where the listener is: the track frame being heard, told from what the
// device was given and how much of it the device still holds unplayed.
// Written by the audio callback, read by the window's thread under the
// output's fill sequence.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace audio {

class Output;

class HeardClock {
  public:
    struct Heard {
        int64_t frame = 0;
        uint32_t serial = 0; // the track it is in
    };

    // Starts over with the listener at `frame`: nothing handed over yet.
    void startAt(int64_t frame) {
        forget();
        m_base = frame;
    }
    // Forgets what was handed over; the place to start from stays.
    void forget() {
        m_count = 0;
        m_handedOver = 0;
    }
    int64_t base() const { return m_base; }
    // Output frames handed to the device since the start.
    int64_t handedOver() const { return m_handedOver; }

    // The callback's notes: `frames` output frames from `outStart` on play
    // `trackFrames` track frames from `trackStart` on, of track `serial` ...
    void note(int64_t outStart, int64_t frames, int64_t trackStart, int64_t trackFrames,
              uint32_t serial);
    // ... and all it handed over ends at `outEnd`.
    void handedOverTo(int64_t outEnd) { m_handedOver = outEnd; }

    // Where the audio handed over last ends, in the track; false before any.
    bool lastHandedOver(int64_t& frame, uint32_t& serial) const;

    // The frame being heard on `output` (none: what was handed over), in
    // track `serial` before anything was handed over.
    Heard heard(const Output* output, uint32_t serial) const;

  private:
    Heard heardOnce(const Output* output, uint32_t serial) const;

    // A run of output frames and the track frames it plays.
    static constexpr size_t kPieces = 64;
    struct Piece {
        std::atomic<int64_t> outStart{0};
        std::atomic<int64_t> frames{0};
        std::atomic<int64_t> trackStart{0};
        std::atomic<int64_t> trackFrames{0};
        std::atomic<uint32_t> serial{0};
    };
    std::atomic<int64_t> m_handedOver{0};
    std::atomic<uint64_t> m_count{0};
    std::array<Piece, kPieces> m_pieces;
    int64_t m_base = 0; // where the last seek put the listener
};

} // namespace audio
