// Timing lyrics by the voice, measured on the build's band song (two voices
// over drums, bass and chords) against the truth taken from the voice alone:
// how many line starts land within 100 ms, the median error, how many lines
// are flagged when the band is 12 dB louder, and the CPU a minute of audio
// costs (decoding included).
//   bench_align <language> <band.mp3> <band-loud.mp3> <band.truth> <band.txt>
#include "align/aligner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: bench_align language band.mp3 band-loud.mp3 band.truth band.txt\n");
        return 2;
    }
    const std::string language = argv[1];
    ++argv;
    std::vector<int64_t> truth;
    {
        std::ifstream in(argv[3]);
        for (int64_t v; in >> v;)
            truth.push_back(v);
    }
    std::vector<std::string> lines;
    {
        std::ifstream in(argv[4]);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) lines.push_back(l);
    }
    align::SpeechSearch search(align::defaultModelFolder(), align::defaultDictionary());
    // The CPU of the median of three runs, decoding included: one run on a
    // shared machine can be a quarter off.
    std::vector<double> cpus;
    std::vector<align::LineTiming> normal;
    double minutes = 0;
    for (int run = 0; run < 3; ++run) {
        const std::clock_t cpu0 = std::clock();
        const align::TrackAudio audio = align::trackAt16k(argv[1]);
        normal = align::alignLines(search, audio, lines, {}, language);
        cpus.push_back(double(std::clock() - cpu0) / CLOCKS_PER_SEC);
        minutes = double(audio.size()) / 16000 / 60;
    }
    std::sort(cpus.begin(), cpus.end());
    const double cpu = cpus[1];

    std::vector<int64_t> errors;
    int within = 0;
    for (size_t i = 0; i < normal.size() && i < truth.size(); ++i) {
        const int64_t e = normal[i].placed() ? std::llabs(normal[i].startMs - truth[i]) : 1'000'000;
        errors.push_back(e);
        within += e <= 100;
    }
    std::sort(errors.begin(), errors.end());
    const auto loud = align::alignLines(search, align::trackAt16k(argv[2]), lines, {}, language);
    int flagged = 0;
    for (const auto& t : loud)
        flagged += !t.placed() || t.confidence < align::kSureConfidence;
    const char* lang = language.c_str();
    std::printf("align_hits_within_100ms_percent_%s: %.0f %%\n", lang,
                100.0 * within / lines.size());
    std::printf("align_median_error_ms_%s: %lld ms\n", lang,
                static_cast<long long>(errors.empty() ? -1 : errors[errors.size() / 2]));
    // The figures the issue names without a language are the English song's.
    if (language == "en") {
        std::printf("align_flagged_percent_loud: %.0f %%\n", 100.0 * flagged / lines.size());
        std::printf("align_cpu_s_per_min_audio: %.2f s\n", cpu / minutes);
    } else {
        std::printf("align_flagged_percent_loud_%s: %.0f %%\n", lang,
                    100.0 * flagged / lines.size());
        std::printf("align_cpu_s_per_min_audio_%s: %.2f s\n", lang, cpu / minutes);
    }
}
