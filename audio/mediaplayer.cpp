#include "audio/mediaplayer.h"

#include <SoundTouch.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace audio {
namespace {

// Blocks decoded ahead before a seek returns, so the device's next request
// finds them there: a sound server asks for its whole buffer (200 ms) at
// once after a flush.
constexpr uint64_t kPrimedBlocks = 10;

} // namespace

TMediaPlayer::TMediaPlayer(DecoderFactory decoders, OutputFactory outputs)
    : m_decoders(std::move(decoders)), m_outputs(std::move(outputs)) {
    for (Block& block : m_blocks)
        block.pcm.assign(kBlockFrames * 2, 0);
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
        m_decoderIdle = false; // until it has looked at what changed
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
        m_dataEnd = decoder->lengthFrames();
        m_loopStart = 0;
        m_loopEnd = 0;
        m_speed = 100;
        m_next.reset();
        m_nextName.clear();
        m_finished.reset();
        m_switched = false;
        m_takenSerial = m_serial;
        if (!m_stretch) m_stretch = std::make_unique<soundtouch::SoundTouch>();
        m_stretch->setSampleRate(static_cast<unsigned>(std::max(format.rate, 1)));
        m_stretch->setChannels(static_cast<unsigned>(std::clamp(format.channels, 1, 2)));
        m_stretch->setTempo(1.0);
        // Short pieces, as for speech: what is heard stays within about a
        // hundredth of the track time the clock shows (the longer automatic
        // pieces at half speed were up to 4 hundredths off).
        m_stretch->setSetting(SETTING_SEQUENCE_MS, 40);
        m_stretch->setSetting(SETTING_SEEKWINDOW_MS, 15);
        m_stretch->setSetting(SETTING_OVERLAP_MS, 8);
        m_pcm.assign(kBlockFrames * size_t(std::max(format.channels, 1)), 0);
        m_floats.assign(m_pcm.size(), 0.0f);
        m_decoder = std::move(decoder);
        m_open = true;
        // A fresh decoder starts at the start; a seek there would only
        // rebuild its state.
        startCounts(0);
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
    if (!m_decoder->lengthExact()) scanLength();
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
    if (frames == 0 || !m_open || m_switched) return;
    withAudioHeld([&] {
        m_decoder->setLengthFrames(frames);
        m_dataEnd = frames;
    });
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
    std::unique_ptr<Decoder> decoder, next, finished;
    m_lengthScan.reset(); // what it finds belongs to the track that goes
    withAudioHeld([&] {
        decoder = std::move(m_decoder);
        next = std::move(m_next);
        finished = std::move(m_finished);
        m_open = false;
        m_switched = false;
        clearRing();
        m_pieceCount = 0;
        m_outIndex = 0;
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
        const Work work = produceSafely();
        {
            std::lock_guard ring(m_ringMutex);
            // Nothing to do with room in the ring: no more is coming until
            // something changes, which a waiting callback needs to know.
            m_decoderIdle = work == Work::None;
        }
        m_ringFilled.notify_all();
        if (work == Work::Done) continue;
        // Sleeps until the callback empties a block or something changes:
        // stopped or paused, this thread does not wake at all.
        lock.unlock();
        m_wakes.wait(seen, std::memory_order_acquire);
        lock.lock();
    }
}

TMediaPlayer::Work TMediaPlayer::produceSafely() {
    try {
        return produceBlock();
    } catch (const std::exception&) {
        // A decoder that fails ends its track where it failed.
        dataRanOut();
        m_decodedToEnd = true;
        return Work::Done;
    }
}

TMediaPlayer::Work TMediaPlayer::produceBlock() {
    if (!m_decoder) return Work::None;
    if (m_head - m_tail >= kBlocks) return Work::Full;
    if (m_decodedToEnd) {
        // A next track prepared after the end was decoded still follows.
        return goOnIntoNext() ? Work::Done : Work::None;
    }
    Block& block = m_blocks[m_head % kBlocks];
    block.serial = m_serial;
    const size_t made = m_speed == 100 ? decodePlain(block) : decodeStretched(block);
    if (made > 0) {
        block.frames = made;
        m_head.fetch_add(1, std::memory_order_release);
    }
    return Work::Done;
}

size_t TMediaPlayer::toLoopEnd(size_t want) const {
    const int64_t end = m_loopEnd;
    if (end == 0) return want;
    const int64_t at = m_decodeBase + m_fed;
    return at >= end ? 0 : static_cast<size_t>(std::min<int64_t>(int64_t(want), end - at));
}

void TMediaPlayer::dataRanOut() {
    // A damaged or cut file ends where its data does, which may be long
    // before the length its header promised.
    const int64_t end = m_decodeBase + m_fed;
    if (end < m_dataEnd) m_dataEnd = end;
}

size_t TMediaPlayer::decodePlain(Block& block) {
    const size_t want = toLoopEnd(kBlockFrames);
    if (want == 0) {
        // A loop plays up to its end, then from its start again; the blocks
        // say which is which, so the clock turns when the listener does.
        restartDecode(m_loopStart);
        return 0;
    }
    block.trackStart = m_decodeBase + m_fed;
    const size_t got = m_decoder->read(block.pcm.data(), want);
    block.trackFrames = static_cast<int64_t>(got);
    m_fed += static_cast<int64_t>(got);
    m_produced += static_cast<int64_t>(got);
    if (got < want) {
        dataRanOut();
        // Straight on into the next track, if one is prepared.
        if (!goOnIntoNext()) m_decodedToEnd = true;
    }
    return got;
}

size_t TMediaPlayer::decodeStretched(Block& block) {
    const size_t channels = static_cast<size_t>(m_format.channels);
    soundtouch::SoundTouch& stretch = *m_stretch;
    // Each frame out stands for speed/100 frames in, and never more than
    // were put in.
    const int speed = m_speed;
    auto trackAt = [&] {
        return m_decodeBase + std::min<int64_t>(m_produced * speed / 100, m_fed);
    };
    block.trackStart = trackAt();
    size_t made = 0;
    // The stretcher hands out small pieces: a block is filled from several,
    // so the ring holds as much time as at normal speed.
    while (made < kBlockFrames) {
        if (const unsigned ready =
                stretch.receiveSamples(m_floats.data(), unsigned(kBlockFrames - made))) {
            int16_t* to = block.pcm.data() + made * channels;
            for (size_t i = 0; i < ready * channels; ++i)
                to[i] = static_cast<int16_t>(
                    std::lround(std::clamp(m_floats[i] * 32768.0f, -32768.0f, 32767.0f)));
            made += ready;
            m_produced += ready;
            continue;
        }
        if (m_stretchFlushed) {
            if (made > 0) break; // the end or the turn comes with the next block
            // Everything of this stretch has been handed out: at the data's
            // end playing ends, at a loop's end it starts again.
            if (m_decodeBase + m_fed >= m_dataEnd)
                m_decodedToEnd = true;
            else
                restartDecode(m_loopStart);
            return 0;
        }
        const size_t want = toLoopEnd(kBlockFrames);
        const size_t more = want ? m_decoder->read(m_pcm.data(), want) : 0;
        m_fed += static_cast<int64_t>(more);
        for (size_t i = 0; i < more * channels; ++i)
            m_floats[i] = m_pcm[i] / 32768.0f;
        if (more) stretch.putSamples(m_floats.data(), unsigned(more));
        if (more < want) dataRanOut();
        if (more < want || want == 0) {
            // The stretcher holds back some input until more comes: the
            // last of it is pushed out before the end or the turn.
            stretch.flush();
            m_stretchFlushed = true;
        }
    }
    // The last block of a stretch ends where its data does: the stretcher
    // hands out about, not exactly, speed/100 frames a frame, and a clock a
    // frame short of the end would never see the track end.
    const int64_t end =
        m_stretchFlushed && stretch.numSamples() == 0 ? m_decodeBase + m_fed : trackAt();
    block.trackFrames = std::max<int64_t>(0, end - block.trackStart);
    return made;
}

void TMediaPlayer::restartDecode(int64_t frame) {
    m_decoder->seek(frame);
    startCounts(frame);
}

void TMediaPlayer::startCounts(int64_t frame) {
    m_decodeBase = frame;
    m_fed = 0;
    m_produced = 0;
    m_decodedToEnd = frame >= m_dataEnd;
    m_stretch->clear();
    m_stretchFlushed = false;
}

bool TMediaPlayer::goOnIntoNext() {
    // Only at the true end, once the last change has been taken.
    if (!m_next || m_loopEnd != 0 || m_switched || m_decodeBase + m_fed < m_dataEnd) return false;
    m_endBeforeNext = m_dataEnd.load();
    m_finished = std::move(m_decoder);
    m_decoder = std::move(m_next);
    m_dataEnd = m_decoder->lengthFrames();
    ++m_serial;
    m_switched = true;
    // A new track plays at normal speed, also one that follows a slowed
    // track without a gap.
    m_speedBeforeNext = m_speed.load();
    setStretchSpeed(100);
    restartDecode(0);
    return true;
}

void TMediaPlayer::goBackFromNext() {
    // A seek before the listener reached the next track: the track is the
    // one that was ending after all, and the next one waits its turn again.
    if (!m_switched) return;
    m_next = std::move(m_decoder);
    m_decoder = std::move(m_finished);
    m_dataEnd = m_endBeforeNext.load();
    m_serial = m_takenSerial;
    m_switched = false;
    setStretchSpeed(m_speedBeforeNext);
}

void TMediaPlayer::setStretchSpeed(int percent) {
    m_speed = percent;
    m_stretch->setTempo(percent / 100.0);
}

void TMediaPlayer::clearRing() {
    m_head = 0;
    m_tail = 0;
    m_tailUsed = 0;
}

void TMediaPlayer::prime() {
    for (int i = 0; i < 64 && m_head - m_tail < kPrimedBlocks && !m_decodedToEnd; ++i)
        produceSafely();
}

void TMediaPlayer::restartAt(int64_t frame) {
    if (!m_decoder) return;
    // Nothing given to the device since it started there: what was decoded
    // ahead is already right (and a seek would only rebuild the decoder).
    if (frame == m_heardBase && m_outIndex == 0 && !m_switched) return;
    goBackFromNext();
    frame = std::clamp<int64_t>(frame, 0, m_dataEnd);
    restartDecode(frame);
    startListening(frame);
}

void TMediaPlayer::startListening(int64_t frame) {
    if (m_output) m_output->discard();
    clearRing();
    m_pieceCount = 0;
    m_outIndex = 0;
    m_heardBase = frame;
    prime();
}

void TMediaPlayer::redecodeFromNextDelivered() {
    if (!m_decoder) return;
    // The frame the device gets next: in the ring, or after what it was
    // given last.
    int64_t frame = m_heardBase;
    uint32_t serial = m_takenSerial;
    if (m_head != m_tail) {
        const Block& block = m_blocks[m_tail % kBlocks];
        frame = block.trackStart + block.trackFrames * int64_t(m_tailUsed) / int64_t(block.frames);
        serial = block.serial;
    } else if (const uint64_t count = m_pieceCount) {
        const Piece& last = m_pieces[(count - 1) % kPieces];
        frame = last.trackStart + last.trackFrames;
        serial = last.serial;
    }
    if (serial != m_serial) goBackFromNext(); // still in the track that was ending
    restartDecode(std::clamp<int64_t>(frame, 0, m_dataEnd));
    clearRing();
    prime();
}

// ---- The audio callback -------------------------------------------------

void TMediaPlayer::fill(int16_t* out, size_t frames) {
    const size_t channels = static_cast<size_t>(std::max(m_format.channels, 1));
    const bool exact = m_exact;
    const int volume = m_volume;
    const int64_t outStart = m_outIndex;
    size_t done = 0;
    while (done < frames && m_open) {
        if (m_head.load(std::memory_order_acquire) == m_tail) {
            if (!exact) break; // late: silence now, the rest follows
            std::unique_lock lock(m_ringMutex);
            const bool came = m_ringFilled.wait_for(lock, std::chrono::seconds(2), [&] {
                return m_head.load(std::memory_order_acquire) != m_tail || m_decoderIdle || !m_open;
            });
            if (!came || m_head.load(std::memory_order_acquire) == m_tail) break;
            continue;
        }
        Block& block = m_blocks[m_tail % kBlocks];
        const size_t n = std::min(block.frames - m_tailUsed, frames - done);
        const int16_t* from = block.pcm.data() + m_tailUsed * channels;
        int16_t* to = out + done * channels;
        if (volume < 100) {
            for (size_t i = 0; i < n * channels; ++i)
                to[i] = static_cast<int16_t>(from[i] * volume / 100);
        } else {
            std::memcpy(to, from, n * channels * sizeof(int16_t));
        }
        notePiece(outStart + int64_t(done), block, m_tailUsed, n);
        m_tailUsed += n;
        done += n;
        if (m_tailUsed == block.frames) {
            m_tailUsed = 0;
            const uint64_t tail = m_tail.fetch_add(1, std::memory_order_release) + 1;
            // Woken once half the ring has played, it decodes the half in
            // one go: a few wake-ups a second instead of one per block.
            if (m_head.load(std::memory_order_acquire) - tail <= kBlocks / 2) wakeDecoder();
        }
    }
    if (done < frames)
        std::memset(out + done * channels, 0, (frames - done) * channels * sizeof(int16_t));
    m_outIndex = outStart + int64_t(frames);
}

void TMediaPlayer::notePiece(int64_t outStart, const Block& block, size_t from, size_t frames) {
    const auto share = [&](size_t at) {
        return block.trackStart + block.trackFrames * int64_t(at) / int64_t(block.frames);
    };
    const int64_t trackStart = share(from), trackFrames = share(from + frames) - trackStart;
    const uint64_t count = m_pieceCount;
    if (count > 0) {
        // Runs that follow on without a break are one piece.
        Piece& last = m_pieces[(count - 1) % kPieces];
        if (trackFrames == int64_t(frames) && last.trackFrames == last.frames &&
            last.serial == block.serial && last.outStart + last.frames == outStart &&
            last.trackStart + last.trackFrames == trackStart) {
            last.frames += int64_t(frames);
            last.trackFrames += trackFrames;
            return;
        }
    }
    Piece& piece = m_pieces[count % kPieces];
    piece.outStart = outStart;
    piece.frames = int64_t(frames);
    piece.trackStart = trackStart;
    piece.trackFrames = trackFrames;
    piece.serial = block.serial;
    m_pieceCount = count + 1;
}

// ---- What the listener hears --------------------------------------------

TMediaPlayer::Heard TMediaPlayer::heardOnce() const {
    // What was handed to the device, less what it still holds unplayed,
    // found in the pieces it was given.
    const int64_t latency = m_output ? m_output->bufferedFrames() : 0;
    const int64_t at = m_outIndex - latency;
    const uint64_t count = m_pieceCount;
    if (count == 0) return {m_heardBase, m_takenSerial};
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

TMediaPlayer::Heard TMediaPlayer::heard() const {
    if (!m_output) return heardOnce();
    // The callback changes the counts and pieces together: read again when
    // one ran meanwhile. It only copies, well under a millisecond: wait it out.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    do {
        const uint64_t before = m_output->fillSequence();
        if (before & 1) {
            std::this_thread::yield();
            continue;
        }
        const Heard h = heardOnce();
        if (m_output->fillSequence() == before) return h;
    } while (std::chrono::steady_clock::now() < giveUp);
    return heardOnce();
}

int64_t TMediaPlayer::positionFrames() const {
    return framesOf(heard());
}

int64_t TMediaPlayer::framesOf(const Heard& h) const {
    // Until the next track is heard, the ending one's length bounds it.
    const int64_t end =
        m_switched && h.serial == m_takenSerial ? m_endBeforeNext.load() : m_dataEnd.load();
    return std::clamp<int64_t>(h.frame, 0, end);
}

// ---- Commands -------------------------------------------------------------

void TMediaPlayer::setNext(std::unique_ptr<Decoder> next, const std::string& name) {
    // Once playing went on into the prepared track, its name is what the
    // change is taken with: nothing is prepared or dropped before that.
    if (m_switched) return;
    if (next && (!m_open || next->format() != m_format)) next.reset();
    std::unique_ptr<Decoder> dropped; // freed here, outside the locks
    bool changed = false, kept = false;
    withAudioHeld([&] {
        if (m_switched) { // it went on meanwhile
            dropped = std::move(next);
            return;
        }
        dropped = std::move(m_next);
        m_next = std::move(next);
        changed = true;
        kept = m_next != nullptr;
    });
    if (changed) m_nextName = kept ? name : std::string();
}

void TMediaPlayer::clearNext() {
    if (m_nextName.empty()) return; // nothing prepared: the audio thread is left alone
    setNext(nullptr, {});
}

bool TMediaPlayer::takeContinued() {
    // Once the listener hears the next track, not when it was decoded.
    if (!m_switched || heard().serial == m_takenSerial) return false;
    std::unique_ptr<Decoder> finished;
    withAudioHeld([&] {
        finished = std::move(m_finished);
        m_takenSerial = m_serial;
        m_switched = false;
    });
    m_fileName = m_nextName;
    m_nextName.clear();
    return true; // the old decoder goes here, off the audio threads
}

void TMediaPlayer::setSpeed(int percent) {
    percent = std::clamp(percent, 25, 100);
    if (!m_open || percent == m_speed) return;
    withAudioHeld([&] {
        // Goes on from the audio the device gets next, at the new speed
        // (also in the track that was ending, when the listener is still in
        // it and decoding goes back there).
        m_speedBeforeNext = percent;
        setStretchSpeed(percent);
        redecodeFromNextDelivered();
    });
}

void TMediaPlayer::setLoop(std::optional<std::pair<int32_t, int32_t>> loop) {
    int64_t start = 0, end = 0;
    if (loop && m_open && m_format.rate > 0) {
        start = std::clamp<int64_t>(int64_t(loop->first) * m_format.rate / 1000, 0, m_dataEnd);
        end = std::clamp<int64_t>(int64_t(loop->second) * m_format.rate / 1000, 0, m_dataEnd);
        if (end <= start) start = end = 0; // nothing to repeat
    }
    if (start == m_loopStart && end == m_loopEnd) return;
    withAudioHeld([&] {
        m_loopStart = start;
        m_loopEnd = end;
        // What was decoded ahead under the old loop is decoded again, so the
        // turn comes where the new one ends (and none after it is cleared).
        redecodeFromNextDelivered();
    });
}

std::optional<std::pair<int32_t, int32_t>> TMediaPlayer::loop() const {
    const int64_t end = m_loopEnd;
    if (end == 0 || m_format.rate == 0) return std::nullopt;
    return std::pair{int32_t(m_loopStart * 1000 / m_format.rate),
                     int32_t(end * 1000 / m_format.rate)};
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
        seekFrames(int64_t(*m_pendingFrom) * m_format.rate / 1000);
        m_pendingFrom.reset();
    } else if (positionFrames() >= m_dataEnd && !m_switched) {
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

int32_t TMediaPlayer::Position() const {
    if (!m_open || m_format.rate == 0) return 0;
    const Heard h = heard();
    if (m_switched && h.serial != m_takenSerial)
        return static_cast<int32_t>(m_endBeforeNext * 1000 / m_format.rate);
    return static_cast<int32_t>(framesOf(h) * 1000 / m_format.rate);
}

int32_t TMediaPlayer::Length() const {
    requireDevice();
    if (m_switched) return static_cast<int32_t>(m_endBeforeNext * 1000 / m_format.rate);
    return static_cast<int32_t>(m_dataEnd * 1000 / m_format.rate);
}

} // namespace audio
