// The sound map's figures: how long a minute of audio takes to map (the
// waveform strip's wait), and how close stamps pressed 150-300 ms late land
// to where the voice starts.
//   bench_soundmap <voice_song.mp3> <voice_song.truth> [four-minute VBR track]
// The times are taken on the long track when one is given.
#include "platform/soundmap.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_soundmap <song.mp3> <song.truth> [long.mp3]\n");
        return 2;
    }
    const char* timed = argc == 4 ? argv[3] : argv[1];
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

    map = audio::buildSoundMap(*audio::openMp3ForAnalysis(argv[1]));
    std::ifstream in(argv[2]);
    std::vector<int64_t> errors;
    int hits = 0, presses = 0;
    for (int64_t start; in >> start;)
        for (int64_t late = 150; late <= 300; late += 25) {
            ++presses;
            const auto snapped = audio::voiceStartBefore(map, start + late);
            const int64_t error = snapped ? std::llabs(*snapped - start) : late;
            errors.push_back(error);
            if (error <= 40) ++hits;
        }
    std::sort(errors.begin(), errors.end());
    std::printf("snap_error_ms_median: %lld ms\n",
                static_cast<long long>(errors[errors.size() / 2]));
    std::printf("snap_hits_within_40ms_percent: %.1f %%\n", 100.0 * hits / std::max(presses, 1));
    return 0;
}
