// SDL's audio, for plain ALSA machines and for the tests' file and silent
// drivers. SDL and the many libraries it brings are loaded only when this
// output is wanted: where a sound server answers they are never mapped.
#include "audio/mediaplayer.h"
#include "platform/loadedlibrary.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

namespace audio {
namespace {

// The SDL calls this output makes, looked up once in the loaded library.
struct SdlLibrary {
    SdlLibrary() : library("libSDL2-2.0.so.0") {
        library.find(SetHint, "SDL_SetHint");
        library.find(WasInit, "SDL_WasInit");
        library.find(InitSubSystem, "SDL_InitSubSystem");
        library.find(QuitSubSystem, "SDL_QuitSubSystem");
        library.find(GetError, "SDL_GetError");
        library.find(OpenAudioDevice, "SDL_OpenAudioDevice");
        library.find(CloseAudioDevice, "SDL_CloseAudioDevice");
        library.find(PauseAudioDevice, "SDL_PauseAudioDevice");
        library.find(LockAudioDevice, "SDL_LockAudioDevice");
        library.find(UnlockAudioDevice, "SDL_UnlockAudioDevice");
        library.find(GetCurrentAudioDriver, "SDL_GetCurrentAudioDriver");
        library.find(GetAudioDeviceStatus, "SDL_GetAudioDeviceStatus");
        // Before SDL starts: it must leave SIGINT and SIGTERM to us.
        if (library.loaded()) SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    }
    loading::LoadedLibrary library;
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_WasInit) WasInit = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_GetError) GetError = nullptr;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&SDL_LockAudioDevice) LockAudioDevice = nullptr;
    decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice = nullptr;
    decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver = nullptr;
    decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus = nullptr;
};

const SdlLibrary& sdlLibrary() {
    static const SdlLibrary sdl;
    return sdl;
}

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
    explicit SdlOutput(const SdlLibrary* sdl) : m_sdl(sdl) {}
    ~SdlOutput() override { close(); }

    void open(const Format& format, Fill fill) override {
        if (!m_sdl)
            throw ENoAudioOutput(std::string("No audio output could be opened: ") +
                                 sdlLibrary().library.error());
        m_fill = std::move(fill);
        SDL_AudioSpec want{};
        want.freq = format.rate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = bufferFramesFor(format.rate);
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        if (m_sdl->WasInit(SDL_INIT_AUDIO))
            m_device = m_sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) {
            // A sound server that went away and came back needs SDL's audio
            // started anew: its connection to the old one is dead.
            m_sdl->QuitSubSystem(SDL_INIT_AUDIO);
            if (m_sdl->InitSubSystem(SDL_INIT_AUDIO) == 0)
                m_device = m_sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
        if (m_device == 0)
            throw ENoAudioOutput(std::string("No audio output could be opened: ") +
                                 m_sdl->GetError());
        m_bufferFrames = have.samples;
        m_rate = have.freq > 0 ? have.freq : format.rate;
        m_lastFillNs = 0;
        m_frozenPlayed = 0;
        m_frameBytes = 2 * format.channels;
    }

    void close() override {
        if (m_device) {
            m_sdl->CloseAudioDevice(m_device);
            m_device = 0;
        }
    }

    void setPaused(bool paused) override {
        // A paused position stands still: what was played of the last buffer
        // is kept until the next callback after the resume.
        // SDL's pause waits for a running callback, so none comes after it.
        if (m_device) m_sdl->PauseAudioDevice(m_device, paused ? 1 : 0);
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
        if (m_device) m_sdl->LockAudioDevice(m_device);
        f();
        if (m_device) m_sdl->UnlockAudioDevice(m_device);
    }

    uint64_t fillSequence() const override { return m_sequence.load(); }

    bool realTime() const override {
        // The file-writing driver writes exactly what it is given.
        const char* driver = m_sdl->GetCurrentAudioDriver();
        return !(driver && std::strcmp(driver, "disk") == 0);
    }

    bool lost() const override {
        // SDL reports a device it found disconnected as stopped; ours are
        // only ever paused or playing otherwise.
        return m_device && m_sdl->GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED;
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

    const SdlLibrary* m_sdl;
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
    const SdlLibrary& sdl = sdlLibrary();
    return std::make_unique<SdlOutput>(sdl.library.loaded() ? &sdl : nullptr);
}

} // namespace audio
