// Writes a 16-bit PCM WAV of tones for the test MP3s. Every tenth of a second
// has its own pitch, so two stretches of the decoded audio never look alike
// and an offset in a comparison shows. With a frequency it writes that one
// pure tone instead (after `silence` seconds of silence), which a recording
// of the sound card can be checked against.
//   make_tone_wav <out.wav> <seconds> <rate> <channels> [<frequency> [<silence>]]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr,
                     "usage: %s <out.wav> <seconds> <rate> <channels> [<frequency> [<silence>]]\n",
                     argv[0]);
        return 2;
    }
    double seconds = std::atof(argv[2]);
    int rate = std::atoi(argv[3]);
    int channels = std::atoi(argv[4]);
    const double pure = argc > 5 ? std::atof(argv[5]) : 0;
    const auto silent = static_cast<uint32_t>((argc > 6 ? std::atof(argv[6]) : 0) * rate);
    auto frames = static_cast<uint32_t>(seconds * rate);
    std::vector<int16_t> pcm;
    pcm.reserve(size_t(frames) * channels);
    double phase = 0, phase2 = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        if (pure > 0) {
            const double s = i < silent ? 0 : 0.5 * std::sin(2 * M_PI * pure * (i - silent) / rate);
            for (int c = 0; c < channels; ++c)
                pcm.push_back(static_cast<int16_t>(s * 32767));
            continue;
        }
        int step = static_cast<int>(i / (rate / 10));
        double f = 220.0 * std::pow(2.0, ((step * 7) % 24) / 12.0);
        phase += 2 * M_PI * f / rate;
        phase2 += 2 * M_PI * (f * 1.5) / rate;
        double s = 0.45 * std::sin(phase);
        double s2 = 0.3 * std::sin(phase2);
        pcm.push_back(static_cast<int16_t>(s * 32767));
        if (channels == 2) pcm.push_back(static_cast<int16_t>((s * 0.5 + s2) * 32767));
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    auto put32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto put16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(16);
    put16(1);
    put16(static_cast<uint16_t>(channels));
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate * channels * 2));
    put16(static_cast<uint16_t>(channels * 2));
    put16(16);
    std::fwrite("data", 1, 4, f);
    put32(dataBytes);
    std::fwrite(pcm.data(), 2, pcm.size(), f);
    return std::fclose(f) == 0 ? 0 : 1;
}
