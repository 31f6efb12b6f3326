#include "audio/mediaplayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace audio {
namespace {

// Blocks decoded ahead before a seek returns, so the device's next request
// finds them there: a sound server asks for its whole buffer (200 ms) at
// once after a flush.
constexpr size_t kPrimedBlocks = 10;

} // namespace

TMediaPlayer::TMediaPlayer(DecoderFactory decoders, OutputFactory outputs)
    : m_decoders(std::move(decoders)), m_outputs(std::move(outputs)) {
    m_decodeThread = std::thread([this] { decodeLoop(); });
}

TMediaPlayer::~TMediaPlayer() {
    Close();
    {
        std::lock_guard lock(m_decodeMutex);
        m_quit = true;
    }
    wakeDecoder();
    m_decodeThread.join();
    m_spare.reset();
}

void TMediaPlayer::requireDevice() const {
    if (!m_open) throw ENoDeviceOpen();
}

void TMediaPlayer::withAudioHeld(const std::function<void()>& f) {
    // The output first, then the decoder: the decode thread never waits for
    // the output, so a callback waiting for decoded audio cannot hold up
    // the one waiting for it.
    auto held = [&] {
        std::lock_guard lock(m_decodeMutex);
        f();
        m_ring.setProducerBusy(); // until it has looked at what changed
    };
    if (m_output)
        m_output->locked(held);
    else
        held();
    wakeDecoder();
}

void TMediaPlayer::Open() {
    Close();
    std::unique_ptr<Decoder> decoder;
    try {
        decoder = m_decoders(m_fileName);
    } catch (const std::exception& e) {
        m_spare.reset();
        throw EMCIDeviceError(e.what());
    }
    const Format format = decoder->format();
    auto start = [&] {
        m_format = format;
        m_nextName.clear();
        m_chain.start(std::move(decoder));
        m_open = true;
        startListening(0);
    };
    if (m_spare && m_spareFormat == format && !m_spare->lost()) {
        // The next track of the same kind plays on the device already open:
        // no time goes into closing and opening one between two tracks.
        m_output = std::move(m_spare);
        withAudioHeld(start);
    } else {
        m_spare.reset();
        withAudioHeld(start);
        try {
            openOutput();
        } catch (...) {
            Close();
            m_spare.reset();
            throw;
        }
    }
    m_mode = Mode::Stopped;
    m_pendingFrom.reset();
    if (!m_chain.lengthExact()) scanLength();
}

void TMediaPlayer::openOutput() {
    auto output = m_outputs();
    output->open(m_format, [this](int16_t* out, size_t frames) { fill(out, frames); });
    m_exact = !output->realTime();
    m_output = std::move(output);
    m_output->setPaused(true);
}

void TMediaPlayer::scanLength() {
    auto found = std::make_shared<std::atomic<int64_t>>(-1);
    m_lengthScan = found;
    // Not joined: a Close or another Open must not wait for the scan of a
    // huge file; what it finds for a track no longer open is dropped.
    std::thread([path = m_fileName, found] {
        int64_t frames = 0;
        try {
            frames = openMp3(path)->lengthFrames();
        } catch (const std::exception&) {
        }
        found->store(frames);
    }).detach();
}

void TMediaPlayer::takeScannedLength() {
    if (!m_lengthScan) return;
    const int64_t frames = m_lengthScan->load();
    if (frames < 0) return;
    m_lengthScan.reset();
    if (frames == 0 || !m_open || m_chain.switched()) return;
    withAudioHeld([&] { m_chain.setExactLength(frames); });
}

void TMediaPlayer::checkOutput() {
    takeScannedLength();
    if (!m_output || !m_output->lost()) return;
    letGoOfOutput();
    m_mode = Mode::Stopped;
    throw EDeviceLost();
}

void TMediaPlayer::releaseOutput() {
    if (m_mode == Mode::Playing) return;
    m_spare.reset();
    if (m_output) letGoOfOutput();
}

void TMediaPlayer::letGoOfOutput() {
    // What the listener heard last is where playing goes on, on a new output.
    const int64_t heard = positionFrames();
    m_output->close();
    m_output.reset();
    withAudioHeld([&] { restartAt(heard); });
    if (m_mode == Mode::Playing) m_mode = Mode::Stopped; // nothing plays without an output
}

void TMediaPlayer::Close() {
    if (m_output) m_output->setPaused(true);
    // What the decoders hold is freed here, outside the locks.
    std::vector<std::unique_ptr<Decoder>> decoders;
    m_lengthScan.reset(); // what it finds belongs to the track that goes
    withAudioHeld([&] {
        decoders = m_chain.release();
        m_open = false;
        m_ring.clear();
        m_clock.forget();
    });
    if (m_output) {
        // Kept, silent, for the Open that usually follows; given up by any
        // other Open and by the player's end.
        m_spare = std::move(m_output);
        m_spareFormat = m_format;
    }
    m_nextName.clear();
    m_mode = Mode::Closed;
}

// ---- The decode thread --------------------------------------------------

void TMediaPlayer::wakeDecoder() {
    m_wakes.fetch_add(1, std::memory_order_release);
    m_wakes.notify_one();
}

void TMediaPlayer::decodeLoop() {
    std::unique_lock lock(m_decodeMutex);
    while (!m_quit) {
        // Read before looking for work: a wake that comes after the look
        // moves it on, and the wait below returns at once.
        const uint32_t seen = m_wakes.load(std::memory_order_acquire);
        const DecodeChain::Work work = m_chain.produce(m_ring);
        m_ring.setProducerIdle(work == DecodeChain::Work::None);
        if (work == DecodeChain::Work::Done) continue;
        // Sleeps until the callback empties a block or something changes:
        // stopped or paused, this thread does not wake at all.
        lock.unlock();
        m_wakes.wait(seen, std::memory_order_acquire);
        lock.lock();
    }
}

void TMediaPlayer::prime() {
    for (int i = 0; i < 64 && m_ring.filled() < kPrimedBlocks && !m_chain.decodedToEnd(); ++i)
        m_chain.produce(m_ring);
}

void TMediaPlayer::restartAt(int64_t frame) {
    if (!m_chain.hasTrack()) return;
    // Nothing given to the device since it started there: what was decoded
    // ahead is already right (and a seek would only rebuild the decoder).
    if (frame == m_clock.base() && m_clock.handedOver() == 0 && !m_chain.switched()) return;
    m_chain.goBackFromNext();
    frame = std::clamp<int64_t>(frame, 0, m_chain.dataEnd());
    m_chain.restartAt(frame);
    startListening(frame);
}

void TMediaPlayer::startListening(int64_t frame) {
    if (m_output) m_output->discard();
    m_ring.clear();
    m_clock.startAt(frame);
    prime();
}

void TMediaPlayer::redecodeFromNextDelivered() {
    if (!m_chain.hasTrack()) return;
    // The frame the device gets next: in the ring, or after what it was
    // given last.
    int64_t frame = m_clock.base();
    uint32_t serial = m_chain.takenSerial();
    if (!m_ring.empty()) {
        const BlockRing::Block& block = m_ring.reading();
        frame = block.trackAt(m_ring.readOffset());
        serial = block.serial;
    } else {
        m_clock.lastHandedOver(frame, serial);
    }
    if (serial != m_chain.serial()) m_chain.goBackFromNext(); // still in the track that was ending
    m_chain.restartAt(std::clamp<int64_t>(frame, 0, m_chain.dataEnd()));
    m_ring.clear();
    prime();
}

// ---- The audio callback -------------------------------------------------

void TMediaPlayer::fill(int16_t* out, size_t frames) {
    const size_t channels = static_cast<size_t>(std::max(m_format.channels, 1));
    const bool exact = m_exact;
    const int volume = m_volume;
    const int64_t outStart = m_clock.handedOver();
    size_t done = 0;
    while (done < frames && m_open) {
        if (m_ring.empty()) {
            if (!exact) break; // late: silence now, the rest follows
            if (!m_ring.await(std::chrono::seconds(2), [&] { return !m_open; })) break;
            continue;
        }
        const BlockRing::Block& block = m_ring.reading();
        const size_t used = m_ring.readOffset();
        const size_t n = std::min(block.frames - used, frames - done);
        const int16_t* from = block.pcm.data() + used * channels;
        int16_t* to = out + done * channels;
        if (volume < 100) {
            for (size_t i = 0; i < n * channels; ++i)
                to[i] = static_cast<int16_t>(from[i] * volume / 100);
        } else {
            std::memcpy(to, from, n * channels * sizeof(int16_t));
        }
        const int64_t trackStart = block.trackAt(used);
        m_clock.note(outStart + int64_t(done), int64_t(n), trackStart,
                     block.trackAt(used + n) - trackStart, block.serial);
        done += n;
        if (m_ring.consume(n)) wakeDecoder();
    }
    if (done < frames)
        std::memset(out + done * channels, 0, (frames - done) * channels * sizeof(int16_t));
    m_clock.handedOverTo(outStart + int64_t(frames));
}

// ---- What the listener hears --------------------------------------------

HeardClock::Heard TMediaPlayer::heard() const {
    return m_clock.heard(m_output.get(), m_chain.takenSerial());
}

int64_t TMediaPlayer::positionFrames() const {
    const HeardClock::Heard h = heard();
    return std::clamp<int64_t>(h.frame, 0, m_chain.endFor(h.serial));
}

// ---- Commands -------------------------------------------------------------

void TMediaPlayer::setNext(std::unique_ptr<Decoder> next, const std::string& name) {
    // Once playing went on into the prepared track, its name is what the
    // change is taken with: nothing is prepared or dropped before that.
    if (m_chain.switched()) return;
    if (next && (!m_open || next->format() != m_format)) next.reset();
    std::unique_ptr<Decoder> dropped; // freed here, outside the locks
    bool changed = false, kept = false;
    withAudioHeld([&] {
        if (m_chain.switched()) { // it went on meanwhile
            dropped = std::move(next);
            return;
        }
        kept = next != nullptr;
        dropped = m_chain.swapNext(std::move(next));
        changed = true;
    });
    if (changed) m_nextName = kept ? name : std::string();
}

void TMediaPlayer::clearNext() {
    if (m_nextName.empty()) return; // nothing prepared: the audio thread is left alone
    setNext(nullptr, {});
}

bool TMediaPlayer::takeContinued() {
    // Once the listener hears the next track, not when it was decoded.
    if (!m_chain.switched() || heard().serial == m_chain.takenSerial()) return false;
    std::unique_ptr<Decoder> finished;
    withAudioHeld([&] { finished = m_chain.takeNext(); });
    m_fileName = m_nextName;
    m_nextName.clear();
    return true; // the old decoder goes here, off the audio threads
}

void TMediaPlayer::setSpeed(int percent) {
    percent = std::clamp(percent, 25, 100);
    if (!m_open || percent == m_chain.speed()) return;
    withAudioHeld([&] {
        // Goes on from the audio the device gets next, at the new speed
        // (also in the track that was ending, when the listener is still in
        // it and decoding goes back there).
        m_chain.setSpeed(percent);
        redecodeFromNextDelivered();
    });
}

void TMediaPlayer::setLoop(std::optional<std::pair<int64_t, int64_t>> loop) {
    int64_t start = 0, end = 0;
    if (loop && m_open && m_format.rate > 0) {
        const int64_t dataEnd = m_chain.dataEnd();
        start = std::clamp<int64_t>(framesAt(loop->first), 0, dataEnd);
        end = std::clamp<int64_t>(framesAt(loop->second), 0, dataEnd);
        if (end <= start) start = end = 0; // nothing to repeat
    }
    if (start == m_chain.loopStart() && end == m_chain.loopEnd()) return;
    withAudioHeld([&] {
        m_chain.setLoop(start, end);
        // What was decoded ahead under the old loop is decoded again, so the
        // turn comes where the new one ends (and none after it is cleared).
        redecodeFromNextDelivered();
    });
}

std::optional<std::pair<int64_t, int64_t>> TMediaPlayer::loop() const {
    const int64_t end = m_chain.loopEnd();
    if (end == 0 || m_format.rate == 0) return std::nullopt;
    return std::pair{m_chain.loopStart() * 1000 / m_format.rate, end * 1000 / m_format.rate};
}

void TMediaPlayer::setVolume(int percent) {
    m_volume = std::clamp(percent, 0, 100);
}

void TMediaPlayer::seekFrames(int64_t frame) {
    withAudioHeld([&] { restartAt(frame); });
}

void TMediaPlayer::Play() {
    requireDevice();
    // Lost while nothing played: nobody needs telling, just a new output.
    if (m_output && m_output->lost()) letGoOfOutput();
    const bool fresh = !m_output;
    if (fresh) openOutput();
    if (m_pendingFrom) {
        seekFrames(framesAt(*m_pendingFrom));
        m_pendingFrom.reset();
    } else if (positionFrames() >= m_chain.dataEnd() && !m_chain.switched()) {
        seekFrames(0);
    } else if (m_mode == Mode::Stopped || fresh) {
        // Continue exactly where the listener stopped hearing it.
        seekFrames(positionFrames());
    }
    m_output->setPaused(false);
    m_mode = Mode::Playing;
}

void TMediaPlayer::Pause() {
    requireDevice();
    if (m_mode == Mode::Playing) {
        m_output->setPaused(true);
        m_mode = Mode::Paused;
    } else if (m_mode == Mode::Paused) {
        if (m_output && m_output->lost()) letGoOfOutput();
        if (!m_output) {
            // Given up while paused: a new one, where the listener was.
            openOutput();
            seekFrames(positionFrames());
        }
        m_output->setPaused(false);
        m_mode = Mode::Playing;
    }
}

void TMediaPlayer::Stop() {
    requireDevice();
    if (m_output) m_output->setPaused(true);
    m_mode = Mode::Stopped;
}

int64_t TMediaPlayer::Position() const {
    if (!m_open || m_format.rate == 0) return 0;
    const HeardClock::Heard h = heard();
    if (m_chain.switched() && h.serial != m_chain.takenSerial())
        return m_chain.namedEnd() * 1000 / m_format.rate;
    return std::clamp<int64_t>(h.frame, 0, m_chain.endFor(h.serial)) * 1000 / m_format.rate;
}

int64_t TMediaPlayer::Length() const {
    requireDevice();
    return m_chain.namedEnd() * 1000 / m_format.rate;
}

int64_t TMediaPlayer::framesAt(int64_t ms) const {
    // No track is a year long: a time beyond that cannot overflow the product.
    constexpr int64_t kLongestMs = int64_t(366) * 24 * 3600 * 1000;
    return std::clamp<int64_t>(ms, 0, kLongestMs) * m_format.rate / 1000;
}

} // namespace audio
