// The sound map's figures: how long a minute of audio takes to map (the
// waveform strip's wait), and how close stamps pressed 150-300 ms late land
// to where the voice starts.
//   bench_soundmap <long.mp3> <song.mp3> <song.truth> ... [--loud <song.mp3> <song.truth> ...]
// The times are taken on the long track; the snap is measured over the
// songs given, and separately over those after --loud (the band 12 dB
// louder than the voices).
#include "audio/soundmap.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {
struct Snaps {
    std::vector<int64_t> errors;
    int hits = 0;
    void add(const char* song, const char* truth) {
        const audio::SoundMap map = audio::buildSoundMap(*audio::openMp3ForAnalysis(song));
        std::ifstream in(truth);
        for (int64_t start; in >> start;)
            for (int64_t late = 150; late <= 300; late += 25) {
                const auto snapped = audio::voiceStartBefore(map, start + late);
                const int64_t error = snapped ? std::llabs(*snapped - start) : late;
                errors.push_back(error);
                if (error <= 40) ++hits;
            }
    }
    void print(const std::string& suffix) {
        if (errors.empty()) return;
        std::sort(errors.begin(), errors.end());
        std::printf("snap_error_ms_median%s: %lld ms\n", suffix.c_str(),
                    static_cast<long long>(errors[errors.size() / 2]));
        std::printf("snap_hits_within_40ms_percent%s: %.1f %%\n", suffix.c_str(),
                    100.0 * hits / double(errors.size()));
    }
};
} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_soundmap <long.mp3> <song.mp3> <song.truth> ... "
                             "[--loud <song.mp3> <song.truth> ...]\n");
        return 2;
    }
    const char* timed = argv[1];
    // The map and the decoder alone (one channel at half the rate, as fast
    // as it goes) take turns, so that both meet the same machine; each from
    // opening the file on.
    std::vector<double> perMinute, decodePerMinute;
    audio::SoundMap map;
    auto since = [](std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
            .count();
    };
    for (int run = 0; run < 11; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        map = audio::buildSoundMap(*audio::openMp3ForAnalysis(timed));
        perMinute.push_back(since(t0) * 60000.0 / double(std::max<int64_t>(map.lengthMs(), 1)));

        t0 = std::chrono::steady_clock::now();
        auto decoder = audio::openMp3ForAnalysis(timed);
        std::vector<int16_t> buffer(4096 * size_t(decoder->format().channels));
        int64_t frames = 0;
        while (const size_t got = decoder->read(buffer.data(), 4096))
            frames += int64_t(got);
        decodePerMinute.push_back(since(t0) * 60.0 * decoder->format().rate /
                                  double(std::max<int64_t>(frames, 1)));
    }
    std::sort(perMinute.begin(), perMinute.end());
    std::sort(decodePerMinute.begin(), decodePerMinute.end());
    std::printf("waveform_ms_per_min_audio: %.1f ms\n", perMinute[perMinute.size() / 2]);
    std::printf("decode_fastest_ms_per_min_audio: %.1f ms\n",
                decodePerMinute[decodePerMinute.size() / 2]);

    Snaps snaps, loud;
    Snaps* into = &snaps;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--loud") == 0) {
            into = &loud;
            continue;
        }
        if (i + 1 >= argc) break;
        into->add(argv[i], argv[i + 1]);
        ++i;
    }
    snaps.print("");
    loud.print("_loud");
    return 0;
}
