#include "platform/mediaplayer.h"

#include <SDL.h>
#include <SoundTouch.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace audio {
namespace {

// Frames decoded at a time for the stretcher.
constexpr size_t kStretchChunk = 1024;

// About 45 ms of audio per buffer (2048 frames at 44.1 kHz): the audio
// thread wakes half as often as with 1024, while pause, stop and the change
// to the next track stay quick through a sound server (which holds about
// one buffer more). Never under 1024 frames: smaller buffers make SDL's
// silent driver run fast.
Uint16 bufferFramesFor(int rate) {
    Uint16 frames = 1024;
    while (frames < 2048 && frames * 1000 / std::max(rate, 1) < 45)
        frames = static_cast<Uint16>(frames * 2);
    return frames;
}

class SdlOutput : public Output {
  public:
    ~SdlOutput() override { close(); }

    void open(const Format& format, Fill fill) override {
        static std::once_flag once;
        std::call_once(once, [] {
            // Without this SDL takes over SIGINT and SIGTERM.
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        });
        m_fill = std::move(fill);
        SDL_AudioSpec want{};
        want.freq = format.rate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = bufferFramesFor(format.rate);
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        if (SDL_WasInit(SDL_INIT_AUDIO))
            m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) {
            // A sound server that went away and came back needs SDL's audio
            // started anew: its connection to the old one is dead.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
                m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
        if (m_device == 0)
            throw ENoAudioOutput(std::string("No audio output could be opened: ") + SDL_GetError());
        m_bufferFrames = have.samples;
        m_rate = have.freq > 0 ? have.freq : format.rate;
        m_lastFillNs = 0;
        m_frozenPlayed = 0;
        m_frameBytes = 2 * format.channels;
    }

    void close() override {
        if (m_device) {
            SDL_CloseAudioDevice(m_device);
            m_device = 0;
        }
    }

    void setPaused(bool paused) override {
        // A paused position stands still: what was played of the last buffer
        // is kept until the next callback after the resume.
        // SDL's pause waits for a running callback, so none comes after it.
        if (m_device) SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
        if (paused) {
            m_frozenPlayed = playedOfLastBuffer();
            m_lastFillNs = 0;
        }
    }

    int64_t bufferedFrames() const override {
        // The buffer handed over last is being played, and less of it is
        // left as time goes on until the next callback: the position moves
        // smoothly between callbacks instead of in steps of a buffer, so a
        // lyric line can change within a few milliseconds of its time. The
        // count is taken afresh at every callback, so it never drifts.
        return m_bufferFrames - playedOfLastBuffer();
    }

    void locked(const std::function<void()>& f) override {
        if (m_device) SDL_LockAudioDevice(m_device);
        f();
        if (m_device) SDL_UnlockAudioDevice(m_device);
    }

    uint64_t fillSequence() const override { return m_sequence.load(); }

    bool lost() const override {
        // SDL reports a device it found disconnected as stopped; ours are
        // only ever paused or playing otherwise.
        return m_device && SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED;
    }

  private:
    static void SDLCALL callback(void* self, Uint8* stream, int len) {
        auto* out = static_cast<SdlOutput*>(self);
        out->m_sequence.fetch_add(1); // odd: the counts are changing
        out->m_fill(reinterpret_cast<int16_t*>(stream),
                    static_cast<size_t>(len) / out->m_frameBytes);
        out->m_frozenPlayed = 0;
        out->m_lastFillNs = nowNs();
        out->m_sequence.fetch_add(1);
    }

    int64_t playedOfLastBuffer() const {
        const int64_t since = m_lastFillNs.load();
        if (since == 0) return m_frozenPlayed;
        const int64_t played = (nowNs() - since) * m_rate / 1'000'000'000;
        return std::clamp<int64_t>(played, 0, m_bufferFrames);
    }

    static int64_t nowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    SDL_AudioDeviceID m_device = 0;
    Fill m_fill;
    int64_t m_bufferFrames = 0;
    int64_t m_rate = 44100;
    size_t m_frameBytes = 4;
    std::atomic<int64_t> m_lastFillNs{0};   // steady clock at the last callback; 0: paused since
    std::atomic<int64_t> m_frozenPlayed{0}; // what was played of it when paused
    std::atomic<uint64_t> m_sequence{0};
};

} // namespace

std::unique_ptr<Output> makeSdlOutput() {
    return std::make_unique<SdlOutput>();
}

TMediaPlayer::TMediaPlayer(DecoderFactory decoders, OutputFactory outputs)
    : m_decoders(std::move(decoders)), m_outputs(std::move(outputs)) {}

TMediaPlayer::~TMediaPlayer() {
    Close();
    m_spare.reset();
}

void TMediaPlayer::requireDevice() const {
    if (!m_decoder) throw ENoDeviceOpen();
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
        m_lengthFrames = decoder->lengthFrames();
        m_seekBase = 0;
        m_delivered = 0;
        m_fed = 0;
        m_silenceAfterEnd = 0;
        m_ended = false;
        m_dataEnd = m_lengthFrames;
        m_loopStart = 0;
        m_loopEnd = 0;
        m_speed = 100;
        m_next.reset();
        m_nextName.clear();
        m_finished.reset();
        m_continued = false;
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
        m_stretch->clear();
        m_stretchFlushed = false;
        m_pcm.assign(kStretchChunk * size_t(std::max(format.channels, 1)), 0);
        m_floats.assign(m_pcm.size(), 0.0f);
        m_decoder = std::move(decoder);
    };
    if (m_spare && m_spareFormat == format && !m_spare->lost()) {
        // The next track of the same kind plays on the device already open:
        // no time goes into closing and opening one between two tracks.
        m_output = std::move(m_spare);
        m_output->locked(start);
    } else {
        m_spare.reset();
        start();
        try {
            openOutput();
        } catch (...) {
            m_decoder.reset();
            throw;
        }
    }
    m_mode = Mode::Stopped;
    m_pendingFrom.reset();
}

void TMediaPlayer::openOutput() {
    auto output = m_outputs();
    output->open(m_format, [this](int16_t* out, size_t frames) { fill(out, frames); });
    m_output = std::move(output);
    m_output->setPaused(true);
}

void TMediaPlayer::checkOutput() {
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
    m_seekBase = heard;
    m_delivered = 0;
    m_fed = 0;
    m_silenceAfterEnd = 0;
    if (m_mode == Mode::Playing) m_mode = Mode::Stopped; // nothing plays without an output
}

void TMediaPlayer::Close() {
    if (m_output) {
        // Kept, silent, for the Open that usually follows; given up by any
        // other Open and by the player's end.
        m_output->setPaused(true);
        m_output->locked([&] {
            m_decoder.reset();
            m_next.reset();
            m_finished.reset();
        });
        m_spare = std::move(m_output);
        m_spareFormat = m_format;
    }
    m_decoder.reset();
    m_next.reset();
    m_nextName.clear();
    m_finished.reset();
    m_continued = false;
    m_mode = Mode::Closed;
}

void TMediaPlayer::fill(int16_t* out, size_t frames) {
    const size_t channels = static_cast<size_t>(m_format.channels);
    if (!m_decoder) { // closed, the output kept for the next track
        std::memset(out, 0, frames * sizeof(int16_t) * channels);
        return;
    }
    const size_t got = m_speed == 100 ? fillPlain(out, frames) : fillStretched(out, frames);
    if (const int volume = m_volume; volume < 100)
        for (size_t i = 0; i < got * channels; ++i)
            out[i] = static_cast<int16_t>(out[i] * volume / 100);
    if (got < frames) {
        std::memset(out + got * channels, 0, (frames - got) * sizeof(int16_t) * channels);
        m_silenceAfterEnd += static_cast<int64_t>(frames - got);
    }
}

size_t TMediaPlayer::toLoopEnd(size_t want) const {
    const int64_t end = m_loopEnd;
    if (end == 0) return want;
    const int64_t at = m_seekBase + m_fed;
    return at >= end ? 0 : static_cast<size_t>(std::min<int64_t>(int64_t(want), end - at));
}

void TMediaPlayer::dataRanOut() {
    // A damaged or cut file ends where its data does, which may be long
    // before the length its header promised.
    const int64_t end = m_seekBase + m_fed;
    if (end < m_dataEnd) m_dataEnd = end;
}

size_t TMediaPlayer::fillPlain(int16_t* out, size_t frames) {
    const size_t channels = static_cast<size_t>(m_format.channels);
    size_t got = 0;
    while (got < frames && !m_ended) {
        const size_t want = toLoopEnd(frames - got);
        if (want == 0) {
            // A loop plays up to its end, then from its start again. The
            // count starts again at once, so the end heard just before the
            // turn shows as the start (for at most a buffer).
            restartAt(m_loopStart);
            continue;
        }
        const size_t more = m_decoder->read(out + got * channels, want);
        got += more;
        m_delivered += static_cast<int64_t>(more);
        m_fed += static_cast<int64_t>(more);
        if (more < want) {
            dataRanOut();
            if (!goOnIntoNext()) m_ended = true;
        }
    }
    return got;
}

bool TMediaPlayer::goOnIntoNext() {
    // Only at the true end, once the last change has been taken.
    if (!m_next || m_loopEnd != 0 || m_continued || m_seekBase + m_fed < m_dataEnd) return false;
    m_endBeforeNext = m_dataEnd.load();
    m_finished = std::move(m_decoder);
    m_decoder = std::move(m_next);
    m_decoder->seek(0);
    // The count starts with the new track's first frame: what the device
    // still holds of the old one shows as its start.
    m_seekBase = 0;
    m_delivered = 0;
    m_fed = 0;
    m_silenceAfterEnd = 0;
    m_dataEnd = m_decoder->lengthFrames();
    m_ended = false;
    m_continued = true;
    return true;
}

void TMediaPlayer::setNext(std::unique_ptr<Decoder> next, const std::string& name) {
    // Once playing went on into the prepared track, its name is what the
    // change is taken with: nothing is prepared or dropped before that.
    if (m_continued) return;
    if (next && (!m_decoder || next->format() != m_format)) next.reset();
    auto set = [&] { m_next = std::move(next); };
    if (m_output)
        m_output->locked(set);
    else
        set();
    m_nextName = m_next ? name : std::string();
}

void TMediaPlayer::clearNext() {
    if (m_nextName.empty()) return; // nothing prepared: the audio thread is left alone
    setNext(nullptr, {});
}

bool TMediaPlayer::takeContinued() {
    if (!m_continued) return false;
    std::unique_ptr<Decoder> finished;
    auto take = [&] {
        finished = std::move(m_finished);
        m_continued = false;
    };
    if (m_output)
        m_output->locked(take);
    else
        take();
    m_fileName = m_nextName;
    m_nextName.clear();
    m_lengthFrames = m_dataEnd;
    return true; // the old decoder goes here, off the audio thread
}

size_t TMediaPlayer::fillStretched(int16_t* out, size_t frames) {
    const size_t channels = static_cast<size_t>(m_format.channels);
    soundtouch::SoundTouch& stretch = *m_stretch;
    size_t got = 0;
    while (got < frames && !m_ended) {
        const size_t room = std::min(frames - got, kStretchChunk);
        if (const unsigned ready = stretch.receiveSamples(m_floats.data(), unsigned(room))) {
            for (size_t i = 0; i < ready * channels; ++i)
                out[got * channels + i] = static_cast<int16_t>(
                    std::lround(std::clamp(m_floats[i] * 32768.0f, -32768.0f, 32767.0f)));
            got += ready;
            m_delivered += ready;
            continue;
        }
        if (m_stretchFlushed) {
            // Everything of this stretch has been handed out: at the data's
            // end playing ends, at a loop's end it starts again.
            if (m_seekBase + m_fed >= m_dataEnd)
                m_ended = true;
            else
                restartAt(m_loopStart);
            continue;
        }
        const size_t want = toLoopEnd(kStretchChunk);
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
    return got;
}

void TMediaPlayer::restartAt(int64_t frame) {
    // Called with the audio callback kept out (or from it).
    m_decoder->seek(frame);
    m_seekBase = frame;
    m_delivered = 0;
    m_fed = 0;
    m_silenceAfterEnd = 0;
    m_ended = frame >= m_dataEnd;
    m_stretch->clear();
    m_stretchFlushed = false;
}

void TMediaPlayer::setSpeed(int percent) {
    percent = std::clamp(percent, 25, 100);
    if (!m_decoder) return;
    auto change = [&] {
        // Goes on from the place being heard, at the new speed.
        const int64_t heard = positionFrames();
        m_speed = percent;
        m_stretch->setTempo(percent / 100.0);
        restartAt(heard);
    };
    if (percent == m_speed) return;
    if (m_output)
        m_output->locked(change);
    else
        change();
}

void TMediaPlayer::setLoop(std::optional<std::pair<int32_t, int32_t>> loop) {
    int64_t start = 0, end = 0;
    if (loop && m_decoder && m_format.rate > 0) {
        start = std::clamp<int64_t>(int64_t(loop->first) * m_format.rate / 1000, 0, m_dataEnd);
        end = std::clamp<int64_t>(int64_t(loop->second) * m_format.rate / 1000, 0, m_dataEnd);
        if (end <= start) start = end = 0; // nothing to repeat
    }
    auto set = [&] {
        m_loopStart = start;
        m_loopEnd = end;
    };
    if (m_output)
        m_output->locked(set);
    else
        set();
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
    frame = std::clamp<int64_t>(frame, 0, m_dataEnd);
    m_output->locked([&] { restartAt(frame); });
}

int64_t TMediaPlayer::positionFrames() const {
    // What was handed to the device, less what it still holds unplayed. After
    // the end, silence keeps the device busy until the last audio is heard.
    // The counts change together in the audio callback: read them again when
    // a callback ran meanwhile, or the position could step back a buffer.
    // Slowed down, each frame heard stands for speed/100 track frames, and
    // no more than were decoded.
    auto read = [this] {
        const int64_t latency = m_output ? m_output->bufferedFrames() : 0;
        const int64_t heard = m_delivered + std::min<int64_t>(m_silenceAfterEnd, latency) - latency;
        const int64_t track = std::min<int64_t>(std::max<int64_t>(heard, 0) * m_speed / 100, m_fed);
        return std::clamp<int64_t>(m_seekBase + track, 0, m_dataEnd);
    };
    if (!m_output) return read();
    // A callback decodes one buffer, well under a millisecond: wait it out.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    int64_t position = 0;
    do {
        const uint64_t before = m_output->fillSequence();
        if (before & 1) {
            std::this_thread::yield();
            continue;
        }
        position = read();
        if (m_output->fillSequence() == before) return position;
    } while (std::chrono::steady_clock::now() < giveUp);
    return read();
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
    } else if (positionFrames() >= m_dataEnd) {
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
            seekFrames(m_seekBase);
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
    if (!m_decoder || m_format.rate == 0) return 0;
    if (m_continued) return static_cast<int32_t>(m_endBeforeNext * 1000 / m_format.rate);
    return static_cast<int32_t>(positionFrames() * 1000 / m_format.rate);
}

int32_t TMediaPlayer::Length() const {
    requireDevice();
    if (m_continued) return static_cast<int32_t>(m_endBeforeNext * 1000 / m_format.rate);
    return static_cast<int32_t>(m_dataEnd * 1000 / m_format.rate);
}

} // namespace audio
