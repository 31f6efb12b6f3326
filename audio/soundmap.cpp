#include "audio/soundmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace audio {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kVoiceLowHz = 300;
// Up to 6 kHz, so a line that starts with "s", "sh" or "f" is found where
// that sound starts and not at its vowel.
constexpr double kVoiceHighHz = 6000;
constexpr size_t kRiseSteps = 15;    // the 150 ms a rise is measured against
constexpr float kStandsOutDb = 6.0f; // a smaller rise is no voice starting
constexpr float kStartShare = 0.1f;  // where a rise counts as begun
// A hiss begins where it grows by this much from one step to the next, and
// dies away when it falls this much from its loudest before the voice; a
// burst that dies away belongs to the line only this close to the voice.
constexpr float kHissBeginsDb = 1.0f;
constexpr float kHissDiesAwayDb = 3.0f;
constexpr int64_t kBurstSteps = 5;
// A voice adds this much pitched energy where it starts; a drum's noise
// adds none worth speaking of.
constexpr float kPitchedDb = 6.0f;
constexpr float kSilenceDb = -100.0f; // the energy of digital silence
// The pitched energy is looked for at about 5.5 kHz, below 1.5 kHz, over
// 20 ms, at periods of 400 Hz down to 70 Hz.
constexpr double kSlowRateHz = 2756.25;
constexpr double kSmoothHz = 1000;
constexpr double kPitchWindowMs = 20;
constexpr double kHighestPitchHz = 400;
constexpr double kLowestPitchHz = 70;
constexpr double kChanceCorrelation = 0.4;
// A step of 10 ms holds at most 480 frames (48 kHz), summed by at least 17.
constexpr size_t kMostSlowPerStep = 64;

// Second-order filters of the audio EQ cookbook, Q = 1/sqrt(2).
void design(double& b0, double& b1, double& b2, double& a1, double& a2, double hz, int rate,
            bool highPass) {
    const double w = 2 * kPi * hz / rate;
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    if (highPass) {
        b0 = (1 + c) / 2 / a0;
        b1 = -(1 + c) / a0;
    } else {
        b0 = (1 - c) / 2 / a0;
        b1 = (1 - c) / a0;
    }
    b2 = b0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
}
} // namespace

double SoundMapBuilder::Biquad::run(double x) {
    // The last output goes in last: each filter then waits only a multiply
    // and a subtraction for its own last sample, and the filters after it
    // run on the samples before.
    const double y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

SoundMapBuilder::SoundMapBuilder(Format format)
    : m_format(format), m_rate(std::max(format.rate, 1)), m_stepEnd(stepEndAfter(0)) {
    const int rate = std::max(format.rate, 1);
    // Above Nyquist the low-pass has nothing to do (8 kHz tracks).
    const double high = std::min(kVoiceHighHz, rate * 0.45);
    for (int i = 0; i < 4; ++i) {
        Biquad& f = m_band[i];
        design(f.b0, f.b1, f.b2, f.a1, f.a2, i < 2 ? kVoiceLowHz : high, rate, i < 2);
    }
    // Below 14 kHz there is no room above the voice band for a hiss.
    m_hasHiss = rate >= 14000;
    m_hissLag = rate >= 40000 ? 2 : 1;
    m_decimate = std::max(1, int(std::lround(rate / kSlowRateHz)));
    const double slowRate = double(rate) / m_decimate;
    m_smoothing = 1 - std::exp(-2 * kPi * std::min(kSmoothHz, slowRate * 0.3) / slowRate);
    m_minLag = std::max(1, int(slowRate / kHighestPitchHz));
    m_maxLag = std::max(m_minLag + 1, int(std::ceil(slowRate / kLowestPitchHz)));
    m_window = std::max(8, int(std::lround(slowRate * kPitchWindowMs / 1000)));
    // Written twice, half a ring apart, so the newest samples always lie
    // in one piece.
    m_slow.assign(2 * size_t(m_window + m_maxLag), 0.0f);
}

void SoundMapBuilder::add(const int16_t* samples, size_t frames) {
    const int channels = std::max(m_format.channels, 1);
    size_t f = 0;
    while (f < frames) {
        // A step at a time, on copies the compiler can keep in registers:
        // the filters' state would otherwise go through memory every sample.
        const size_t run = std::min(frames - f, size_t(m_stepEnd - m_framesDone));
        Biquad f0 = m_band[0], f1 = m_band[1], f2 = m_band[2], f3 = m_band[3];
        int peak = m_stepPeak;
        // The last four samples of the mix, the newest first.
        int last[4] = {m_last[0], m_last[1], m_last[2], m_last[3]};
        const int lag = m_hissLag;
        double energy = 0, hissEnergy = 0;
        // The voice band summed `m_decimate` samples at a time, for the
        // pitched energy; kept aside and smoothed after the loop.
        double slow[kMostSlowPerStep];
        size_t slowCount = 0;
        double sum = m_sum;
        int inSum = m_inSum;
        const int decimate = m_decimate;
        for (size_t end = f + run; f < end; ++f) {
            int mono = samples[f * size_t(channels)];
            if (channels > 1) {
                for (int c = 1; c < channels; ++c)
                    mono += samples[f * size_t(channels) + size_t(c)];
                mono /= channels;
            }
            peak = std::max(peak, std::abs(mono));
            const double x = f3.run(f2.run(f1.run(f0.run(mono))));
            energy += x * x;
            // The second difference: nothing at all, and a lift of 12 dB an
            // octave that leaves the vowels 20-35 dB down and the hiss of
            // "f" and "th" above 4 kHz standing out, at a fraction of a
            // filter's cost. At 44.1 and 48 kHz it is taken over every other
            // sample, which gives the same lift up to 11 kHz and none for
            // the cymbals above.
            const int hiss = lag == 1 ? mono - 2 * last[0] + last[1] : mono - 2 * last[1] + last[3];
            last[3] = last[2];
            last[2] = last[1];
            last[1] = last[0];
            last[0] = mono;
            hissEnergy += double(hiss) * hiss;
            sum += x;
            if (++inSum == decimate) {
                slow[slowCount++] = sum;
                sum = 0;
                inSum = 0;
            }
        }
        m_sum = sum;
        m_inSum = inSum;
        for (size_t i = 0; i < slowCount; ++i)
            addSlow(slow[i] / decimate);
        std::copy(last, last + 4, m_last);
        m_band[0] = f0;
        m_band[1] = f1;
        m_band[2] = f2;
        m_band[3] = f3;
        m_stepPeak = peak;
        m_stepEnergy += energy;
        if (m_hasHiss) m_stepHiss += hissEnergy;
        m_inStep += int64_t(run);
        m_framesDone += int64_t(run);
        if (m_framesDone == m_stepEnd) endStep();
    }
}

int64_t SoundMapBuilder::stepEndAfter(size_t steps) const {
    // The frame nearest the end of step `steps`, never the frame it began on.
    const int64_t end = ((int64_t(steps) + 1) * SoundMap::kStepMs * m_rate + 500) / 1000;
    return std::max(end, m_framesDone + 1);
}

void SoundMapBuilder::endStep() {
    m_map.peak.push_back(static_cast<uint16_t>(std::min(m_stepPeak, 32767)));
    auto db = [&](double energy) {
        const double mean = energy / double(m_inStep);
        return mean > 1e-10 ? float(10 * std::log10(mean)) : kSilenceDb;
    };
    m_map.voiceDb.push_back(db(m_stepEnergy));
    m_map.hissDb.push_back(db(m_stepHiss));
    m_map.pitchedDb.push_back(float(pitchedDb()));
    m_inStep = 0;
    m_stepHiss = 0;
    m_stepEnd = stepEndAfter(m_map.peak.size());
    m_stepPeak = 0;
    m_stepEnergy = 0;
}

void SoundMapBuilder::addSlow(double x) {
    // Twice smoothed: the sums let through some of what lies above the
    // pitch's harmonics.
    m_smooth1 += m_smoothing * (x - m_smooth1);
    m_smooth2 += m_smoothing * (m_smooth1 - m_smooth2);
    const size_t half = m_slow.size() / 2;
    m_slow[m_slowNext] = m_slow[m_slowNext + half] = float(m_smooth2);
    m_slowNext = m_slowNext + 1 == half ? 0 : m_slowNext + 1;
    ++m_slowSeen;
}

double SoundMapBuilder::pitchedDb() {
    const size_t half = m_slow.size() / 2;
    if (m_slowSeen < half) return 0;
    // The newest `half` samples, oldest first; the window is their end.
    const float* window = m_slow.data() + m_slowNext + m_maxLag;
    const int n = m_window;
    double energy = 0;
    for (int i = 0; i < n; ++i)
        energy += double(window[i]) * window[i];
    if (energy <= 1e-6) return 0;
    // The energy of the window `lag` samples earlier, kept as the lag grows.
    double earlier = 0;
    for (int i = 0; i < n; ++i)
        earlier += double(window[i - m_minLag]) * window[i - m_minLag];
    double best = 0;
    for (int lag = m_minLag; lag <= m_maxLag; ++lag) {
        if (lag > m_minLag) {
            const double in = window[-lag], out = window[n - lag];
            earlier += in * in - out * out;
        }
        // Four sums the compiler can keep apart.
        float sums[4] = {0, 0, 0, 0};
        const float* back = window - lag;
        int i = 0;
        for (; i + 4 <= n; i += 4)
            for (int k = 0; k < 4; ++k)
                sums[k] += window[i + k] * back[i + k];
        double product = double(sums[0]) + sums[1] + sums[2] + sums[3];
        for (; i < n; ++i)
            product += double(window[i]) * back[i];
        if (earlier > 1e-6) best = std::max(best, product / std::sqrt(energy * earlier));
    }
    // The share of the window's energy that repeats: noise correlates with
    // itself by chance up to about a third at some lag, so that counts as
    // none.
    const double share =
        std::clamp((best - kChanceCorrelation) / (1 - kChanceCorrelation), 0.0, 1.0);
    // A floor far below anything heard (a unit of a 16-bit sample), so that
    // steps with none compare as quiet, not as minus infinity.
    return 10 * std::log10(energy / n * share + 1);
}

SoundMap buildSoundMap(Decoder& decoder, const std::function<bool()>& cancelled,
                       const std::function<void(const SoundMap&)>& partial) {
    const Format format = decoder.format();
    SoundMapBuilder builder(format);
    const size_t chunk = 4096;
    std::vector<int16_t> buffer(chunk * size_t(std::max(format.channels, 1)));
    int64_t sinceTold = 0;
    decoder.seek(0);
    for (;;) {
        if (cancelled && cancelled()) break;
        const size_t got = decoder.read(buffer.data(), chunk);
        if (got == 0) break;
        builder.add(buffer.data(), got);
        sinceTold += int64_t(got);
        if (partial && sinceTold >= format.rate) {
            partial(builder.map());
            sinceTold = 0;
        }
    }
    return builder.map();
}

namespace {
// The mean energy of steps [from, to) of a band (the voice band unless
// told).
double meanDb(const SoundMap& map, size_t from, size_t to,
              const std::vector<float>* band = nullptr) {
    const std::vector<float>& db = band ? *band : map.voiceDb;
    to = std::min(to, db.size());
    if (from >= to) return kSilenceDb;
    double sum = 0;
    for (size_t s = from; s < to; ++s)
        sum += db[s];
    return sum / double(to - from);
}

// A voice holds its rise for tens of milliseconds; a drum's click is gone
// within one step.
bool sustained(const SoundMap& map, size_t step) {
    const size_t from = step >= kRiseSteps ? step - kRiseSteps : 0;
    return meanDb(map, step + 2, step + 6) - meanDb(map, from, step) >= kStandsOutDb;
}
} // namespace

float pitchedRise(const SoundMap& map, size_t step) {
    if (map.pitchedDb.size() != map.steps() || step == 0) return 0;
    const size_t from = step >= kRiseSteps ? step - kRiseSteps : 0;
    return float(meanDb(map, step + 1, step + 4, &map.pitchedDb) -
                 meanDb(map, from, step, &map.pitchedDb));
}

namespace {
// A rise with a pitch in it: a voice, not a drum. A map without the
// pitched energy (made by hand) takes every rise.
bool pitched(const SoundMap& map, size_t step) {
    return map.pitchedDb.size() != map.steps() || pitchedRise(map, step) >= kPitchedDb;
}
} // namespace

float voiceRise(const SoundMap& map, size_t step) {
    if (step >= map.steps() || step == 0) return 0;
    const size_t from = step >= kRiseSteps ? step - kRiseSteps : 0;
    double before = 0;
    for (size_t s = from; s < step; ++s)
        before += map.voiceDb[s];
    return map.voiceDb[step] - float(before / double(step - from));
}

bool voiceStartsAt(const SoundMap& map, size_t step) {
    auto rising = [&](size_t s) {
        return voiceRise(map, s) >= kStandsOutDb && sustained(map, s) && pitched(map, s);
    };
    return step > 0 && rising(step) && !rising(step - 1);
}

namespace {
// A line may begin with a hiss too soft for the voice band ("f", "th"): the
// earliest step, at most 150 ms before the voice, from which the hiss band
// stands out of the 150 ms before it without a break up to the voice. A
// drum's click before the voice is gone again before it comes. The hiss
// must begin there (it grows from the step before), not ride the ringing
// tail of a hat; and a hiss that bursts and dies away (a snare, a hat, but
// also the burst of a "k" or "t") counts only just before the voice, where
// a consonant's burst stands.
int64_t hissBefore(const SoundMap& map, int64_t voice) {
    if (map.hissDb.size() != map.steps()) return voice;
    const std::vector<float>& hiss = map.hissDb;
    const double atVoice =
        meanDb(map, size_t(std::max<int64_t>(0, voice - 2)), size_t(voice), &hiss);
    int64_t earliest = voice;
    float loudest = kSilenceDb; // over the steps from j to the voice
    for (int64_t j = voice - 1; j >= 1 && voice - j <= int64_t(kRiseSteps); --j) {
        loudest = std::max(loudest, hiss[size_t(j)]);
        const size_t from = size_t(std::max<int64_t>(0, j - int64_t(kRiseSteps)));
        const double quiet = meanDb(map, from, size_t(j), &hiss);
        bool unbroken = true;
        for (int64_t s = j; s < voice && unbroken; ++s)
            unbroken = hiss[size_t(s)] - quiet >= kStandsOutDb;
        const bool begins = hiss[size_t(j)] - hiss[size_t(j - 1)] >= kHissBeginsDb;
        const bool diesAway = loudest - atVoice >= kHissDiesAwayDb;
        if (unbroken && begins && (!diesAway || voice - j <= kBurstSteps)) earliest = j;
    }
    return earliest;
}
} // namespace

std::optional<int64_t> voiceStartBefore(const SoundMap& map, int64_t pressMs, int64_t windowMs) {
    if (pressMs <= 0 || map.steps() == 0) return std::nullopt;
    const int64_t last = std::min<int64_t>(pressMs / SoundMap::kStepMs, int64_t(map.steps()) - 1);
    const int64_t first = std::max<int64_t>(1, (pressMs - windowMs) / SoundMap::kStepMs);
    if (first > last) return std::nullopt;
    int64_t strongest = -1;
    float best = 0;
    for (int64_t s = first; s <= last; ++s)
        if (const float r = voiceRise(map, size_t(s));
            r > best && sustained(map, size_t(s)) && pitched(map, size_t(s))) {
            best = r;
            strongest = s;
        }
    if (strongest < 0 || best < kStandsOutDb) return std::nullopt;
    // Back to where this rise began: it may have started just before the
    int64_t start = strongest;
    // window when the key came late.
    while (start > 1 && strongest - start < int64_t(kRiseSteps) &&
           voiceRise(map, size_t(start - 1)) >= kStartShare * best)
        --start;
    return hissBefore(map, start) * SoundMap::kStepMs;
}

} // namespace audio
