#include "audio/decodechain.h"

#include <SoundTouch.h>
#include <algorithm>
#include <cmath>

namespace audio {

DecodeChain::DecodeChain() = default;
DecodeChain::~DecodeChain() = default;

void DecodeChain::start(std::unique_ptr<Decoder> decoder) {
    const Format format = decoder->format();
    m_format = format;
    m_dataEnd = decoder->lengthFrames();
    m_loopStart = 0;
    m_loopEnd = 0;
    m_speed = 100;
    m_next.reset();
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
    m_pcm.assign(BlockRing::kBlockFrames * size_t(std::max(format.channels, 1)), 0);
    m_floats.assign(m_pcm.size(), 0.0f);
    m_decoder = std::move(decoder);
    // A fresh decoder starts at the start; a seek there would only rebuild
    // its state.
    startCounts(0);
}

std::vector<std::unique_ptr<Decoder>> DecodeChain::release() {
    std::vector<std::unique_ptr<Decoder>> held;
    held.push_back(std::move(m_decoder));
    held.push_back(std::move(m_next));
    held.push_back(std::move(m_finished));
    m_switched = false;
    return held;
}

void DecodeChain::setExactLength(int64_t frames) {
    m_decoder->setLengthFrames(frames);
    m_dataEnd = frames;
}

DecodeChain::Work DecodeChain::produce(BlockRing& ring) {
    try {
        return produceBlock(ring);
    } catch (const std::exception&) {
        dataRanOut();
        m_decodedToEnd = true;
        return Work::Done;
    }
}

DecodeChain::Work DecodeChain::produceBlock(BlockRing& ring) {
    if (!m_decoder) return Work::None;
    if (ring.full()) return Work::Full;
    if (m_decodedToEnd) {
        // A next track prepared after the end was decoded still follows.
        return goOnIntoNext() ? Work::Done : Work::None;
    }
    BlockRing::Block& block = ring.writing();
    block.serial = m_serial;
    const size_t made = m_speed == 100 ? decodePlain(block) : decodeStretched(block);
    if (made > 0) {
        block.frames = made;
        ring.written();
    }
    return Work::Done;
}

size_t DecodeChain::toLoopEnd(size_t want) const {
    const int64_t end = m_loopEnd;
    if (end == 0) return want;
    const int64_t at = m_decodeBase + m_fed;
    return at >= end ? 0 : static_cast<size_t>(std::min<int64_t>(int64_t(want), end - at));
}

void DecodeChain::dataRanOut() {
    // A damaged or cut file ends where its data does, which may be long
    // before the length its header promised.
    const int64_t end = m_decodeBase + m_fed;
    if (end < m_dataEnd) m_dataEnd = end;
}

size_t DecodeChain::decodePlain(BlockRing::Block& block) {
    const size_t want = toLoopEnd(BlockRing::kBlockFrames);
    if (want == 0) {
        // A loop plays up to its end, then from its start again; the blocks
        // say which is which, so the clock turns when the listener does.
        restartAt(m_loopStart);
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

size_t DecodeChain::decodeStretched(BlockRing::Block& block) {
    constexpr size_t kBlockFrames = BlockRing::kBlockFrames;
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
                restartAt(m_loopStart);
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

void DecodeChain::restartAt(int64_t frame) {
    m_decoder->seek(frame);
    startCounts(frame);
}

void DecodeChain::startCounts(int64_t frame) {
    m_decodeBase = frame;
    m_fed = 0;
    m_produced = 0;
    m_decodedToEnd = frame >= m_dataEnd;
    m_stretch->clear();
    m_stretchFlushed = false;
}

bool DecodeChain::goOnIntoNext() {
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
    restartAt(0);
    return true;
}

void DecodeChain::goBackFromNext() {
    if (!m_switched) return;
    m_next = std::move(m_decoder);
    m_decoder = std::move(m_finished);
    m_dataEnd = m_endBeforeNext.load();
    m_serial = m_takenSerial;
    m_switched = false;
    setStretchSpeed(m_speedBeforeNext);
}

std::unique_ptr<Decoder> DecodeChain::swapNext(std::unique_ptr<Decoder> next) {
    std::swap(next, m_next);
    return next;
}

std::unique_ptr<Decoder> DecodeChain::takeNext() {
    m_takenSerial = m_serial;
    m_switched = false;
    return std::move(m_finished);
}

void DecodeChain::setStretchSpeed(int percent) {
    m_speed = percent;
    m_stretch->setTempo(percent / 100.0);
}

void DecodeChain::setSpeed(int percent) {
    m_speedBeforeNext = percent;
    setStretchSpeed(percent);
}

void DecodeChain::setLoop(int64_t start, int64_t end) {
    m_loopStart = start;
    m_loopEnd = end;
}

} // namespace audio
