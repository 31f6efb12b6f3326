// The decode thread's work: the decoder, time-stretch and the loop, and the
// hand-over into the track that follows without a gap. It fills a block
// ring, each block stamped with the track frames it plays.
//
// Owned by the decode thread; others change it only with the decode mutex
// held and the audio callback kept out. What the window's thread reads
// without them is atomic.
#pragma once

#include "audio/audiodecoder.h"
#include "audio/blockring.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

namespace audio {

class DecodeChain {
  public:
    DecodeChain();
    ~DecodeChain();
    DecodeChain(const DecodeChain&) = delete;
    DecodeChain& operator=(const DecodeChain&) = delete;

    // A new track from its start, at normal speed, with no loop and no
    // track to follow.
    void start(std::unique_ptr<Decoder> decoder);
    // Gives up the decoders it holds, to be freed outside the locks.
    std::vector<std::unique_ptr<Decoder>> release();
    bool hasTrack() const { return m_decoder != nullptr; }
    bool lengthExact() const { return m_decoder->lengthExact(); }
    // The exact length of a track opened with an estimate.
    void setExactLength(int64_t frames);

    enum class Work { Done, Full, None };
    // Decodes the next block into `ring`; a decoder that fails ends its
    // track where it failed.
    Work produce(BlockRing& ring);
    // Decodes anew from `frame` (within the data).
    void restartAt(int64_t frame);
    bool decodedToEnd() const { return m_decodedToEnd; }

    // Where the decodable data ends: the length, or less once a damaged
    // file ran out early.
    int64_t dataEnd() const { return m_dataEnd; }
    // The end that bounds a place heard in track `serial`: until the next
    // track is heard, the ending one's length.
    int64_t endFor(uint32_t serial) const {
        return m_switched && serial == m_takenSerial ? m_endBeforeNext.load() : m_dataEnd.load();
    }
    // The length of the track the player names.
    int64_t namedEnd() const { return m_switched ? m_endBeforeNext.load() : m_dataEnd.load(); }

    void setLoop(int64_t start, int64_t end);
    int64_t loopStart() const { return m_loopStart; }
    int64_t loopEnd() const { return m_loopEnd; }
    void setSpeed(int percent);
    int speed() const { return m_speed; }

    // The track that follows: swaps in `next` and gives back the one it held.
    std::unique_ptr<Decoder> swapNext(std::unique_ptr<Decoder> next);
    // True while decoding went on into the next track before the player
    // took the change.
    bool switched() const { return m_switched; }
    // The track being decoded, and the track the player names.
    uint32_t serial() const { return m_serial; }
    uint32_t takenSerial() const { return m_takenSerial; }
    // The player takes the change: the track that ended is given back.
    std::unique_ptr<Decoder> takeNext();
    // A seek before the listener reached the next track: the track is the
    // one that was ending after all, and the next one waits its turn again.
    void goBackFromNext();

  private:
    Work produceBlock(BlockRing& ring);
    size_t decodePlain(BlockRing::Block& block);
    size_t decodeStretched(BlockRing::Block& block);
    size_t toLoopEnd(size_t want) const;
    void startCounts(int64_t frame);
    void dataRanOut();
    bool goOnIntoNext();
    void setStretchSpeed(int percent);

    Format m_format;
    std::unique_ptr<Decoder> m_decoder;
    std::atomic<int64_t> m_dataEnd{0};
    // The loop in frames, [start, end); end 0: none.
    std::atomic<int64_t> m_loopStart{0};
    std::atomic<int64_t> m_loopEnd{0};
    std::atomic<int> m_speed{100};
    int m_speedBeforeNext = 100; // the ending track's, while the next one waits to be heard

    int64_t m_decodeBase = 0; // the frame the decoder last started from
    int64_t m_fed = 0;        // track frames decoded since then
    int64_t m_produced = 0;   // output frames made of them
    std::atomic<bool> m_decodedToEnd{false};
    std::unique_ptr<soundtouch::SoundTouch> m_stretch;
    bool m_stretchFlushed = false; // all of this stretch's input is in
    std::vector<int16_t> m_pcm;
    std::vector<float> m_floats;

    // The track that follows: swapped in here, and what it swapped out is
    // given back when the player takes the change.
    std::unique_ptr<Decoder> m_next;
    std::unique_ptr<Decoder> m_finished;
    std::atomic<bool> m_switched{false};
    std::atomic<uint32_t> m_serial{0};       // the track being decoded
    uint32_t m_takenSerial = 0;              // the track the player names
    std::atomic<int64_t> m_endBeforeNext{0}; // the ended track's length, in its frames
};

} // namespace audio
