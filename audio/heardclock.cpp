#include "audio/heardclock.h"

#include "audio/output.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace audio {

void HeardClock::note(int64_t outStart, int64_t frames, int64_t trackStart, int64_t trackFrames,
                      uint32_t serial) {
    const uint64_t count = m_count;
    if (count > 0) {
        // Runs that follow on without a break are one piece.
        Piece& last = m_pieces[(count - 1) % kPieces];
        if (trackFrames == frames && last.trackFrames == last.frames && last.serial == serial &&
            last.outStart + last.frames == outStart &&
            last.trackStart + last.trackFrames == trackStart) {
            last.frames += frames;
            last.trackFrames += trackFrames;
            return;
        }
    }
    Piece& piece = m_pieces[count % kPieces];
    piece.outStart = outStart;
    piece.frames = frames;
    piece.trackStart = trackStart;
    piece.trackFrames = trackFrames;
    piece.serial = serial;
    m_count = count + 1;
}

bool HeardClock::lastHandedOver(int64_t& frame, uint32_t& serial) const {
    const uint64_t count = m_count;
    if (count == 0) return false;
    const Piece& last = m_pieces[(count - 1) % kPieces];
    frame = last.trackStart + last.trackFrames;
    serial = last.serial;
    return true;
}

HeardClock::Heard HeardClock::heardOnce(const Output* output, uint32_t serial) const {
    // What was handed to the device, less what it still holds unplayed,
    // found in the pieces it was given.
    const int64_t latency = output ? output->bufferedFrames() : 0;
    const int64_t at = m_handedOver - latency;
    const uint64_t count = m_count;
    if (count == 0) return {m_base, serial};
    const uint64_t kept = std::min<uint64_t>(count, kPieces);
    for (uint64_t i = 1; i <= kept; ++i) {
        const Piece& piece = m_pieces[(count - i) % kPieces];
        if (piece.outStart <= at) {
            const int64_t frames = piece.frames;
            const int64_t into = std::min<int64_t>(at - piece.outStart, frames);
            return {piece.trackStart + piece.trackFrames * into / std::max<int64_t>(frames, 1),
                    piece.serial};
        }
    }
    // Before everything the device was given since the seek: its target.
    const Piece& oldest = m_pieces[(count - kept) % kPieces];
    return {oldest.trackStart, oldest.serial};
}

HeardClock::Heard HeardClock::heard(const Output* output, uint32_t serial) const {
    if (!output) return heardOnce(output, serial);
    // The callback changes the counts and pieces together: read again when
    // one ran meanwhile. It only copies, well under a millisecond: wait it out.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    do {
        const uint64_t before = output->fillSequence();
        if (before & 1) {
            std::this_thread::yield();
            continue;
        }
        const Heard h = heardOnce(output, serial);
        if (output->fillSequence() == before) return h;
    } while (std::chrono::steady_clock::now() < giveUp);
    return heardOnce(output, serial);
}

} // namespace audio
