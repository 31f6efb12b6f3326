/*
 * Decodes MP3 files through mpg123, and makes a click track by calculation, behind the same
 * Decoder interface of 16-bit samples. Positions and lengths are in frames, one sample for each
 * channel. The open functions differ in whether the whole stream may be scanned for its length and
 * whether the sound is reduced for analysis. The constructor settles format and length before a
 * decoder is handed out, or throws; after that, seek() sets the place read() goes on from.
 */
#include "audio/audiodecoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>

namespace audio {
namespace {

// Decoders may be made on several threads; this lets mpg123_init() run once, and finish, before
// any of them asks for a handle.
std::once_flag g_init;

class Mpg123Decoder : public Decoder {
  public:
    // `analysis`: one channel (the mix) at half the rate of 32 kHz and more,
    // about three times quicker; enough for envelopes and the voice band.
    Mpg123Decoder(const std::string& path, bool analysis, bool scan = true) {
        std::call_once(g_init, [] { mpg123_init(); });
        // Checked before a handle exists, so these throws have nothing to release. Folders and
        // pipes are refused here too.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            throw std::runtime_error("The file does not exist: " + path);
        if (!S_ISREG(st.st_mode)) throw std::runtime_error("Not a file: " + path);
        int err = MPG123_OK;
        m_handle = mpg123_new(nullptr, &err);
        if (!m_handle)
            throw std::runtime_error(std::string("Decoder error: ") + mpg123_plain_strerror(err));
        // The tag is ours to read; mpg123 only has to step over it (parsing a
        // tag of 100,000 frames took it many seconds).
        mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_SKIP_ID3V2,
                     0);
        if (analysis) mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_MONO_MIX, 0);
        // Decode only to 16-bit samples at the stream's own rate.
        mpg123_format_none(m_handle);
        for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
            mpg123_format(m_handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_open(m_handle, path.c_str()) != MPG123_OK)
            fail("The file cannot be opened for decoding");
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK)
            fail("The file holds no MPEG audio");
        if (analysis && rate >= 32000) {
            // Halving the rate takes effect from the opening on.
            mpg123_close(m_handle);
            // 1 asks for half the rate: 44100 becomes 22050, 48000 becomes 24000 and 32000 becomes
            // 16000, all of them in the list allowed above. The format is read again because the
            // rate has changed.
            mpg123_param(m_handle, MPG123_DOWN_SAMPLE, 1, 0);
            if (mpg123_open(m_handle, path.c_str()) != MPG123_OK ||
                mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK)
                fail("The file cannot be opened for decoding");
        }
        // From here only the format just found is allowed, so read() cannot start to deliver
        // another rate or channel count than m_format tells.
        mpg123_format_none(m_handle);
        mpg123_format(m_handle, rate, channels, MPG123_ENC_SIGNED_16);
        m_format = {static_cast<int>(rate), channels};
        // With a LAME/Xing info tag the length is exact at once; without one
        // the whole stream is scanned first.
        long delay = -1;
        double unused = 0;
        // A missing or negative encoder delay is taken as a sign that there is no info tag.
        // Without a scan the length is then an estimate, and lengthExact() says so.
        if (mpg123_getstate(m_handle, MPG123_ENC_DELAY, &delay, &unused) != MPG123_OK ||
            delay < 0) {
            if (scan)
                mpg123_scan(m_handle);
            else
                m_exact = false;
        }
        m_length = mpg123_length(m_handle);
        if (m_length <= 0 && !m_exact) {
            // No estimate either: the scan after all.
            mpg123_scan(m_handle);
            m_exact = true;
            m_length = mpg123_length(m_handle);
        }
        if (m_length <= 0) fail("The file holds no MPEG audio");
    }
    ~Mpg123Decoder() override {
        if (m_handle) {
            mpg123_close(m_handle);
            mpg123_delete(m_handle);
        }
    }

    Format format() const override { return m_format; }
    int64_t lengthFrames() const override { return m_length; }
    bool lengthExact() const override { return m_exact; }
    // Replaces an estimate once the true length is known. seek() clamps to this value, so it also
    // moves the furthest place that can be reached.
    void setLengthFrames(int64_t frames) override {
        m_length = frames;
        m_exact = true;
    }

    void seek(int64_t frame) override {
        if (frame < 0) frame = 0;
        if (frame > m_length) frame = m_length;
        mpg123_seek(m_handle, static_cast<off_t>(frame), SEEK_SET);
    }

    size_t read(int16_t* out, size_t frames) override {
        const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(m_format.channels);
        size_t done = 0;
        auto* bytes = reinterpret_cast<unsigned char*>(out);
        while (done < frames) {
            size_t got = 0;
            // mpg123 counts in bytes: a stereo frame has 4, so 1024 frames ask for 4096. What
            // arrived is added before the result is looked at, so samples delivered together with
            // the end still count. A notice of a new format does not end the loop. Fewer frames
            // than asked for mean the end, or an error that brought no data.
            int rc = mpg123_read(m_handle, bytes + done * frameBytes, (frames - done) * frameBytes,
                                 &got);
            done += got / frameBytes;
            if (rc == MPG123_DONE || (rc != MPG123_OK && rc != MPG123_NEW_FORMAT && got == 0))
                break;
        }
        return done;
    }

  private:
    // The destructor does not run for a constructor that throws.
    [[noreturn]] void fail(const std::string& what) {
        // The reason is fetched first, as it belongs to the handle deleted below.
        std::string reason = mpg123_strerror(m_handle);
        mpg123_close(m_handle);
        mpg123_delete(m_handle);
        m_handle = nullptr;
        throw std::runtime_error(what + " (" + reason + ")");
    }

    mpg123_handle* m_handle = nullptr;
    Format m_format;
    int64_t m_length = 0;
    bool m_exact = true;
};

} // namespace

std::unique_ptr<Decoder> openMp3(const std::string& path) {
    return std::make_unique<Mpg123Decoder>(path, false);
}

std::unique_ptr<Decoder> openMp3Unscanned(const std::string& path) {
    return std::make_unique<Mpg123Decoder>(path, false, false);
}

std::unique_ptr<Decoder> openMp3ForAnalysis(const std::string& path) {
    return std::make_unique<Mpg123Decoder>(path, true);
}

namespace {

class ClickDecoder : public Decoder {
  public:
    // For 3 clicks from 1000 ms, 500 ms apart, m_first is 44100, m_every 22050 and the length
    // 44100 + 2 * 22050 + 44100 = 132300 frames: one second more than the start of the third
    // click.
    ClickDecoder(int count, int64_t firstMs, int64_t everyMs)
        : m_first(firstMs * kRate / 1000), m_every(everyMs * kRate / 1000),
          m_length(m_first + m_every * std::max(count - 1, 0) + kRate) {}
    Format format() const override { return {kRate, 2}; }
    int64_t lengthFrames() const override { return m_length; }
    void seek(int64_t frame) override { m_at = std::clamp<int64_t>(frame, 0, m_length); }
    size_t read(int16_t* out, size_t frames) override {
        size_t n = 0;
        for (; n < frames && m_at < m_length; ++n, ++m_at) {
            int16_t v = 0;
            const int64_t since = m_at - m_first;
            // The remainder is the place within the current beat, so t starts from 0 at each click
            // and the sine begins at zero, without a jump.
            if (since >= 0 && since % m_every < kClickFrames) {
                // 2 kHz for 15 ms: short and sharp, easy to tap on.
                const double t = double(since % m_every) / kRate;
                v = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 2000 * t));
            }
            out[2 * n] = out[2 * n + 1] = v;
        }
        return n;
    }

  private:
    static constexpr int kRate = 44100;
    static constexpr int64_t kClickFrames = kRate * 15 / 1000;
    // m_length is calculated from m_first and m_every, so it has to be declared after them:
    // members are initialized in this order.
    int64_t m_first, m_every, m_length, m_at = 0;
};

} // namespace

std::unique_ptr<Decoder> clickTrack(int count, int64_t firstMs, int64_t everyMs) {
    // At least 1 ms apart, which makes 44 frames: an interval of 0 would have read() divide by
    // zero.
    return std::make_unique<ClickDecoder>(count, firstMs, std::max<int64_t>(everyMs, 1));
}

} // namespace audio
