/*
 * Turns an MP3 into one channel of 16 kHz samples that can be read back by position. trackAt16k
 * pulls decoded blocks, averages their channels and pushes them into a Resampler, whose callback
 * hands the finished pieces to a TrackAudioWriter. The writer begins in memory, moves to an
 * unlinked file once its bound would be passed, and gives up a TrackAudio owning either store. The
 * resampler must be finished before the writer, as it still sends samples then.
 */
#include "align/trackaudio.h"

#include "audio/audiodecoder.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <unistd.h>

namespace align {

TrackAudio::TrackAudio(std::vector<int16_t> samples)
    : m_memory(std::move(samples)), m_size(m_memory.size()) {}

// The source loses its file pointer and size, so the file is closed once and reads of the old
// object come back empty.
TrackAudio::TrackAudio(TrackAudio&& o) noexcept
    : m_memory(std::move(o.m_memory)), m_file(o.m_file), m_size(o.m_size) {
    o.m_file = nullptr;
    o.m_size = 0;
}

TrackAudio& TrackAudio::operator=(TrackAudio&& o) noexcept {
    if (this != &o) {
        // The file held so far must be closed before its pointer is overwritten, or its disk space
        // would stay taken until the program ends.
        if (m_file) std::fclose(m_file);
        m_memory = std::move(o.m_memory);
        m_file = o.m_file;
        m_size = o.m_size;
        o.m_file = nullptr;
        o.m_size = 0;
    }
    return *this;
}

TrackAudio::~TrackAudio() {
    if (m_file) std::fclose(m_file);
}

std::vector<int16_t> TrackAudio::read(size_t first, size_t count) const {
    if (first >= m_size) return {};
    count = std::min(count, m_size - first);
    if (!m_file)
        return std::vector<int16_t>(m_memory.begin() + long(first),
                                    m_memory.begin() + long(first + count));
    std::vector<int16_t> out(count);
    const size_t bytes = count * sizeof(int16_t);
    size_t done = 0;
    while (done < bytes) {
        // pread takes its own offset and leaves the stream's position alone, so reads share no
        // state. It may bring less than asked, hence the loop; a file that ends early counts as a
        // failure.
        const ssize_t n = ::pread(fileno(m_file), reinterpret_cast<char*>(out.data()) + done,
                                  bytes - done, off_t(first * sizeof(int16_t) + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the track's audio cannot be read back");
        done += size_t(n);
    }
    return out;
}

// Collects samples, in memory up to a bound and in a file beyond it.
class TrackAudioWriter {
  public:
    explicit TrackAudioWriter(size_t inMemory) : m_inMemory(inMemory) {}
    void add(const int16_t* s, size_t n) {
        // Tested before adding, so no piece is split between the two stores; exactly m_inMemory
        // samples still stay in memory.
        if (!a.m_file && a.m_memory.size() + n > m_inMemory) spill();
        if (!a.m_file) {
            a.m_memory.insert(a.m_memory.end(), s, s + n);
        } else if (std::fwrite(s, sizeof(int16_t), n, a.m_file) != n) {
            throw std::runtime_error("no room for the track's audio in " + paths::cacheFolder() +
                                     ": " + std::strerror(errno));
        }
        a.m_size += n;
    }
    // What the stream still buffers must reach the file here, because read() goes to the
    // descriptor and would not see it.
    TrackAudio finish() {
        if (a.m_file && std::fflush(a.m_file) != 0)
            throw std::runtime_error("no room for the track's audio in " + paths::cacheFolder() +
                                     ": " + std::strerror(errno));
        return std::move(a);
    }

  private:
    void spill() {
        // A private file nobody else can open, gone from the folder at once
        // and from the disk when it is closed, even by a crash.
        std::string folder = paths::cacheFolder();
        if (folder.empty()) folder = "/var/tmp/";
        std::string name = folder + "align-XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0)
            throw std::runtime_error("cannot make a file for the track's audio in " + folder +
                                     ": " + std::strerror(errno));
        ::unlink(name.c_str());
        // From here the stream owns the descriptor, and `a` closes it if a later step throws; when
        // fdopen fails it must be closed by hand.
        a.m_file = ::fdopen(fd, "w+b");
        if (!a.m_file) {
            ::close(fd);
            throw std::runtime_error("cannot open a file for the track's audio");
        }
        if (!a.m_memory.empty() && std::fwrite(a.m_memory.data(), sizeof(int16_t),
                                               a.m_memory.size(), a.m_file) != a.m_memory.size())
            throw std::runtime_error("no room for the track's audio in " + folder);
        std::vector<int16_t>().swap(a.m_memory);
    }

    size_t m_inMemory;
    TrackAudio a;
};

namespace {
constexpr int kTaps = 16;
} // namespace

// Output sample i lies at input position i * up / phases. At 44100 Hz the common divisor is 100,
// so up is 441 and phases 160: output 1 lies at 2.756, between inputs 2 and 3.
struct Resampler::State {
    std::function<void(const int16_t*, size_t)> out;
    int up = 1, phases = 1;
    bool same = false;
    std::vector<double> weights;
    std::vector<int16_t> input; // input samples from `base` on
    int64_t base = 0;           // the input index of input[0]
    int64_t total = 0;          // input samples pushed so far
    uint64_t next = 0;          // the next output sample
    std::vector<int16_t> ready;

    // Weighs the 32 inputs from centre - 15 to centre + 16. Those outside the track count as
    // silence; the others must still be in `input`, which run() sees to. The clamp is there
    // because the filter can overshoot full scale.
    int16_t at(uint64_t i) const {
        const int64_t centre = int64_t(i * uint64_t(up) / uint64_t(phases));
        const double* w = &weights[(i % uint64_t(phases)) * 2 * kTaps];
        double v = 0;
        for (int k = 0; k < 2 * kTaps; ++k) {
            const int64_t j = centre + k - kTaps + 1;
            if (j >= 0 && j < total) v += w[k] * input[size_t(j - base)];
        }
        return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    // Makes every output whose input is all known (or, at the end, all).
    void run(bool end) {
        ready.clear();
        const uint64_t last = uint64_t(total) * uint64_t(phases) / uint64_t(up);
        for (; next < last; ++next) {
            const int64_t centre = int64_t(next * uint64_t(up) / uint64_t(phases));
            // The furthest input needed is centre + 16, so the output waits until that one has
            // come.
            if (!end && centre + kTaps >= total) break;
            ready.push_back(at(next));
        }
        if (!ready.empty()) out(ready.data(), ready.size());
        // Input no later output reaches is let go.
        const int64_t keepFrom =
            std::max<int64_t>(base, int64_t(next * uint64_t(up) / uint64_t(phases)) - kTaps);
        if (keepFrom > base) {
            input.erase(input.begin(), input.begin() + (keepFrom - base));
            base = keepFrom;
        }
    }
};

Resampler::Resampler(int rate, std::function<void(const int16_t*, size_t)> out)
    : m(std::make_unique<State>()) {
    m->out = std::move(out);
    m->same = rate == kModelRate;
    if (rate <= 0 || m->same) return;
    // A windowed sinc, cut off below the lower of the two Nyquist rates. The
    // output falls on `phases` places between input samples again and again
    // (rate / 16000 = up / phases), so their weights are worked out once.
    const int g = std::gcd(rate, kModelRate);
    m->up = rate / g;
    m->phases = kModelRate / g;
    // 1 stands for the input's own Nyquist rate. From 48000 Hz this gives 0.317, a cut at 7600 Hz,
    // just under the 8000 Hz that 16 kHz audio can hold; sound above that would fold back as false
    // tones.
    const double cutoff = std::min(1.0, double(kModelRate) / rate) * 0.95;
    m->weights.resize(size_t(m->phases) * 2 * kTaps);
    for (int ph = 0; ph < m->phases; ++ph) {
        const double frac = double(int64_t(ph) * m->up % m->phases) / m->phases;
        double* w = &m->weights[size_t(ph) * 2 * kTaps];
        double sum = 0;
        for (int k = 0; k < 2 * kTaps; ++k) {
            const double x = frac - (k - kTaps + 1);
            const double arg = M_PI * x * cutoff;
            const double sinc = std::abs(arg) < 1e-9 ? 1.0 : std::sin(arg) / arg;
            // x is at most 16 either way, where this raised cosine reaches zero. Dividing by the
            // sum afterwards makes each phase's weights add up to 1, so a steady level stays
            // steady.
            w[k] = sinc * (0.5 + 0.5 * std::cos(M_PI * x / kTaps));
            sum += w[k];
        }
        for (int k = 0; k < 2 * kTaps; ++k)
            w[k] /= sum;
    }
}

Resampler::~Resampler() = default;

void Resampler::push(const int16_t* in, size_t count) {
    if (count == 0) return;
    if (m->same) {
        m->out(in, count);
        return;
    }
    if (m->weights.empty()) return;
    m->input.insert(m->input.end(), in, in + count);
    m->total += int64_t(count);
    m->run(false);
}

// Makes the outputs push() held back for want of later input. Nothing may be pushed afterwards, as
// they have taken that input for silence.
void Resampler::finish() {
    if (!m->same && !m->weights.empty()) m->run(true);
}

std::vector<int16_t> resampleTo16k(const int16_t* in, size_t count, int rate) {
    std::vector<int16_t> out;
    Resampler r(rate, [&](const int16_t* s, size_t n) { out.insert(out.end(), s, s + n); });
    r.push(in, count);
    r.finish();
    return out;
}

TrackAudio trackAt16k(const std::string& mp3, const std::function<bool(double)>& progress,
                      int64_t inMemoryMs) {
    const auto decoder = audio::openMp3ForAnalysis(mp3);
    const audio::Format f = decoder->format();
    const int channels = std::max(1, f.channels);
    const int64_t length = std::max<int64_t>(1, decoder->lengthFrames());
    TrackAudioWriter writer(size_t(std::max<int64_t>(0, inMemoryMs)) * kModelRate / 1000);
    Resampler resampler(f.rate, [&](const int16_t* s, size_t n) { writer.add(s, n); });
    constexpr size_t kBlock = 16384;
    std::vector<int16_t> block(kBlock * size_t(channels));
    std::vector<int16_t> mono(kBlock);
    int64_t done = 0;
    while (const size_t frames = decoder->read(block.data(), kBlock)) {
        for (size_t i = 0; i < frames; ++i) {
            int sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += block[i * size_t(channels) + size_t(c)];
            // Summed as int because two loud channels pass the 16-bit range: 30000 and 20000 make
            // 50000, and the average 25000 fits again.
            mono[i] = static_cast<int16_t>(sum / channels);
        }
        resampler.push(mono.data(), frames);
        done += int64_t(frames);
        if (progress && !progress(std::min(1.0, double(done) / double(length)))) return {};
    }
    resampler.finish();
    return writer.finish();
}

} // namespace align
