#include "audio/pulseoutput.h"

#include "audio/mediaplayer.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace audio {
namespace {

// What the server holds for us: enough that a busy machine never starves
// it, little enough that a pause or a seek is heard at once (the stream is
// corked or flushed, so none of it is waited for). The server asks for more
// half of it at a time: about 10 requests a second while playing.
constexpr pa_usec_t kTargetUs = 200'000;
constexpr pa_usec_t kRequestUs = 100'000;
constexpr pa_usec_t kTimingEveryUs = 250'000;
// How long a server may take to answer before we take it as not there.
constexpr int kAnswerMs = 3000;

class PulseOutput : public Output {
  public:
    ~PulseOutput() override {
        close();
        disconnect();
    }

    // Connects to the server; false when none answers.
    bool connect() {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) return false;
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Cantolux");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "cantolux");
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
        m_context =
            pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Cantolux", props);
        pa_proplist_free(props);
        if (!m_context) return false;
        pa_context_set_state_callback(m_context, &PulseOutput::contextState, this);
        // Never starts a server of its own: no answer means SDL's way out.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        pa_threaded_mainloop_set_name(m_loop, "PulseOutput");
        if (pa_threaded_mainloop_start(m_loop) < 0) return false;
        m_running = true;
        Lock lock(m_loop);
        return waitUntil([this] {
                   const pa_context_state_t s = pa_context_get_state(m_context);
                   return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
               }) &&
               pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }

    void open(const Format& format, Fill fill) override {
        close();
        Lock lock(m_loop);
        m_fill = std::move(fill);
        m_spec.format = PA_SAMPLE_S16NE;
        m_spec.rate = static_cast<uint32_t>(format.rate);
        m_spec.channels = static_cast<uint8_t>(format.channels);
        m_frameBytes = pa_frame_size(&m_spec);
        if (!pa_sample_spec_valid(&m_spec) || pa_context_get_state(m_context) != PA_CONTEXT_READY)
            throw ENoAudioOutput("No audio output could be opened: the sound server is gone");
        m_stream = pa_stream_new(m_context, "Cantolux", &m_spec, nullptr);
        if (!m_stream) throw ENoAudioOutput(failure("No audio output could be opened: "));
        pa_stream_set_state_callback(m_stream, &PulseOutput::streamState, this);
        pa_stream_set_write_callback(m_stream, &PulseOutput::wanted, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetUs, &m_spec));
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(kRequestUs, &m_spec));
        attr.fragsize = static_cast<uint32_t>(-1);
        m_paused = true;
        m_written = 0;
        m_lastBuffered = 0;
        // The server's own timing, interpolated between its updates, is the
        // heard position: it counts the device's latency and the server's.
        // Not kept monotonic: after a flush the server plays from an earlier
        // read point, and the true time is what is wanted.
        // The timing is asked for as audio is written, not on a timer of the
        // library's: corked, the stream wakes nobody.
        const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                             PA_STREAM_NOT_MONOTONIC | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
            !waitUntil([this] {
                const pa_stream_state_t s = pa_stream_get_state(m_stream);
                return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
            }) ||
            pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            const std::string why = failure("No audio output could be opened: ");
            dropStream();
            throw ENoAudioOutput(why);
        }
    }

    void close() override {
        if (!m_loop) return;
        Lock lock(m_loop);
        dropStream();
    }

    void setPaused(bool paused) override {
        if (!m_stream) return;
        Lock lock(m_loop);
        m_paused = paused;
        if (pa_operation* op = pa_stream_cork(m_stream, paused ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(op);
        updateTiming();
        // Asked for while corked and not given then: given now, from what
        // the decoder has ready for where playing starts.
        if (!paused) writeWanted();
    }

    int64_t bufferedFrames() const override {
        if (!m_stream) return 0;
        Lock lock(m_loop);
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(m_stream, &usec, &negative) < 0) {
            // A server gone tells nothing more: the sound stopped about
            // where it was last seen. Until a live one has told where it
            // stands after a flush, nothing written since is heard yet.
            return m_lost ? m_lastBuffered : m_written;
        }
        m_lastBuffered = negative ? 0 : static_cast<int64_t>(usec * m_spec.rate / 1'000'000);
        return m_lastBuffered;
    }

    void discard() override {
        if (!m_stream) return;
        Lock lock(m_loop);
        // What the server holds unplayed was decoded for the old place.
        if (pa_operation* op = pa_stream_flush(m_stream, nullptr, nullptr)) pa_operation_unref(op);
        m_written = 0;
        updateTiming();
    }

    void locked(const std::function<void()>& f) override {
        if (!m_loop || pa_threaded_mainloop_in_thread(m_loop)) return f();
        Lock lock(m_loop);
        f();
    }

    bool lost() const override { return m_lost; }
    uint64_t fillSequence() const override { return m_sequence.load(); }

  private:
    // The threaded mainloop's lock, released on every way out.
    struct Lock {
        explicit Lock(pa_threaded_mainloop* loop) : m_loop(loop) {
            pa_threaded_mainloop_lock(m_loop);
        }
        ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
        pa_threaded_mainloop* m_loop;
    };

    // Waits (the lock held) until `done` holds or the server took too long.
    bool waitUntil(const std::function<bool()>& done) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
        timeval deadline{};
        pa_gettimeofday(&deadline);
        pa_timeval_add(&deadline, pa_usec_t(kAnswerMs) * 1000);
        bool late = false;
        struct Alarm {
            pa_threaded_mainloop* loop;
            bool* late;
        } alarm{m_loop, &late};
        pa_time_event* timer = api->time_new(
            api, &deadline,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
                auto* a = static_cast<Alarm*>(data);
                *a->late = true;
                pa_threaded_mainloop_signal(a->loop, 0);
            },
            &alarm);
        while (!done() && !late)
            pa_threaded_mainloop_wait(m_loop);
        api->time_free(timer);
        return done();
    }

    std::string failure(const char* what) const {
        return std::string(what) + pa_strerror(pa_context_errno(m_context));
    }

    void dropStream() {
        if (!m_stream) return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    void disconnect() {
        if (!m_loop) return;
        if (m_running) {
            {
                Lock lock(m_loop);
                if (m_context) {
                    pa_context_set_state_callback(m_context, nullptr, nullptr);
                    pa_context_disconnect(m_context);
                }
            }
            pa_threaded_mainloop_stop(m_loop);
        }
        if (m_context) pa_context_unref(m_context);
        pa_threaded_mainloop_free(m_loop);
        m_context = nullptr;
        m_loop = nullptr;
    }

    // Hands the server all it asks for (on its thread, the lock held).
    void writeWanted() {
        size_t wanted = pa_stream_writable_size(m_stream);
        if (wanted == size_t(-1)) return;
        wanted -= wanted % m_frameBytes;
        while (wanted > 0) {
            void* data = nullptr;
            size_t bytes = wanted;
            if (pa_stream_begin_write(m_stream, &data, &bytes) < 0 || !data) return;
            bytes = std::min(bytes - bytes % m_frameBytes, wanted);
            if (bytes == 0) {
                pa_stream_cancel_write(m_stream);
                return;
            }
            m_sequence.fetch_add(1); // odd: the counts are changing
            m_fill(static_cast<int16_t*>(data), bytes / m_frameBytes);
            pa_stream_write(m_stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE);
            m_written += static_cast<int64_t>(bytes / m_frameBytes);
            m_sequence.fetch_add(1);
            wanted -= bytes;
        }
        // The interpolation between the server's reports drifts little: a
        // fresh one four times a second keeps the position exact.
        if (pa_rtclock_now() - m_lastUpdate >= kTimingEveryUs) updateTiming();
    }

    void updateTiming() {
        m_lastUpdate = pa_rtclock_now();
        if (pa_operation* op = pa_stream_update_timing_info(m_stream, nullptr, nullptr))
            pa_operation_unref(op);
    }

    static void wanted(pa_stream*, size_t, void* self) {
        auto* out = static_cast<PulseOutput*>(self);
        // Corked, the server still asks to fill its buffer: that waits for
        // the start, so the first audio is decoded for where playing starts.
        if (!out->m_paused) out->writeWanted();
    }

    static void contextState(pa_context* context, void* self) {
        auto* out = static_cast<PulseOutput*>(self);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) out->m_lost = true;
        pa_threaded_mainloop_signal(out->m_loop, 0);
    }

    static void streamState(pa_stream* stream, void* self) {
        auto* out = static_cast<PulseOutput*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) out->m_lost = true;
        pa_threaded_mainloop_signal(out->m_loop, 0);
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_running = false;
    pa_sample_spec m_spec{};
    size_t m_frameBytes = 4;
    Fill m_fill;
    bool m_paused = true;
    int64_t m_written = 0; // frames written since the stream started or was flushed
    mutable int64_t m_lastBuffered = 0;
    pa_usec_t m_lastUpdate = 0; // when the server's timing was last asked for
    std::atomic<bool> m_lost{false};
    std::atomic<uint64_t> m_sequence{0};
};

} // namespace

std::unique_ptr<Output> makePulseOutput() {
    auto out = std::make_unique<PulseOutput>();
    if (!out->connect()) return nullptr;
    return out;
}

std::unique_ptr<Output> makeDesktopOutput() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const bool server =
        !driver || !*driver || std::strstr(driver, "pulse") || std::strstr(driver, "pipewire");
    if (server)
        if (auto out = makePulseOutput()) return out;
    return makeSdlOutput();
}

} // namespace audio
