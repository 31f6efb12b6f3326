// Decoded audio on its way to the device: blocks filled by the decode thread
// and emptied by the audio callback, with no lock between the two. Each
// block is stamped with the track frames it plays, so the callback can tell
// the clock what it hands over.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace audio {

class BlockRing {
  public:
    static constexpr size_t kBlockFrames = 1024;
    static constexpr size_t kBlocks = 16; // about 370 ms at 44.1 kHz

    struct Block {
        std::vector<int16_t> pcm;
        size_t frames = 0;
        int64_t trackStart = 0;  // the track frame its first frame plays
        int64_t trackFrames = 0; // the track frames it plays (fewer when slowed down)
        uint32_t serial = 0;     // which track: moved on at a change without a gap

        // The track frame that the block's frame `at` plays.
        int64_t trackAt(size_t at) const {
            return trackStart + trackFrames * int64_t(at) / int64_t(frames);
        }
    };

    BlockRing() {
        for (Block& block : m_blocks)
            block.pcm.assign(kBlockFrames * 2, 0);
    }

    // The producer's side.
    size_t filled() const { return size_t(m_head - m_tail); }
    bool full() const { return filled() >= kBlocks; }
    Block& writing() { return m_blocks[m_head % kBlocks]; }
    void written() { m_head.fetch_add(1, std::memory_order_release); }
    // Whether the producer has nothing to do with room in the ring: no more
    // is coming until something changes, which a waiting reader needs to know.
    void setProducerIdle(bool idle) {
        {
            std::lock_guard lock(m_mutex);
            m_producerIdle = idle;
        }
        m_filled.notify_all();
    }
    // Until the producer has looked at what changed.
    void setProducerBusy() { m_producerIdle = false; }

    // The reader's side (the audio callback).
    bool empty() const { return m_head.load(std::memory_order_acquire) == m_tail; }
    const Block& reading() const { return m_blocks[m_tail % kBlocks]; }
    // Frames of the block being read that were copied out already.
    size_t readOffset() const { return m_readOffset; }
    // Moves on by `frames` of the block being read; true when that emptied
    // it and the ring is at most half full since: the producer's turn.
    bool consume(size_t frames) {
        m_readOffset += frames;
        if (m_readOffset < reading().frames) return false;
        m_readOffset = 0;
        const uint64_t tail = m_tail.fetch_add(1, std::memory_order_release) + 1;
        // Woken once half the ring has played, the producer decodes the half
        // in one go: a few wake-ups a second instead of one per block.
        return m_head.load(std::memory_order_acquire) - tail <= kBlocks / 2;
    }
    // Waits up to `limit` for a block, or for the producer to go idle, or
    // for `gone` to turn true; true when a block is there.
    template <class Gone> bool await(std::chrono::milliseconds limit, Gone gone) {
        std::unique_lock lock(m_mutex);
        const bool came =
            m_filled.wait_for(lock, limit, [&] { return !empty() || m_producerIdle || gone(); });
        return came && !empty();
    }

    // Forgets everything in it (with both sides kept out).
    void clear() {
        m_head = 0;
        m_tail = 0;
        m_readOffset = 0;
    }

  private:
    std::array<Block, kBlocks> m_blocks;
    std::atomic<uint64_t> m_head{0}; // blocks filled
    std::atomic<uint64_t> m_tail{0}; // blocks emptied
    size_t m_readOffset = 0;
    std::mutex m_mutex; // only for waiting on m_filled
    std::atomic<bool> m_producerIdle{false};
    std::condition_variable m_filled;
};

} // namespace audio
