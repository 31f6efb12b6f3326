// The timing aids on real recordings (people singing over a band, every
// line and word start annotated by hand): where the aligner puts lines and
// words, whether a line it calls sure can be trusted, how taps on every
// fourth line steer the others, and what refining and snapping do to late
// taps. The figures pool the lines (or words, or taps) of every song.
//   bench_align_real [songs folder] [--detail]
#include "realsongs.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    std::string folder = realsongs::folder();
    bool detail = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--detail") == 0)
            detail = true;
        else
            folder = argv[i];
    const std::vector<realsongs::Song> songs =
        folder.empty() ? std::vector<realsongs::Song>{} : realsongs::load(folder);
    if (songs.empty()) {
        std::printf("bench_align_real: skipped: no real songs found (the folder beside the "
                    "project, or CANTOLUX_SONGS)\n");
        return 0;
    }
    align::SpeechSearch search(align::defaultModelFolder(), align::defaultDictionary());
    const realsongs::Figures f = realsongs::measure(songs, search, detail ? stderr : nullptr);
    const realsongs::Tally& p = f.plain;
    const realsongs::Tally& a = f.anchored;
    std::printf("align_real_lines_within_1s_percent: %.1f %%\n", p.percent(p.within1s, p.lines));
    std::printf("align_real_lines_within_300ms_percent: %.1f %%\n",
                p.percent(p.within300, p.lines));
    std::printf("align_real_word_pco_percent: %.1f %%\n", p.percent(p.wordsWithin300, p.words));
    std::printf("align_real_word_aae_s: %.2f s\n", p.words ? p.wordErrorSum / p.words : 0);
    std::printf("align_real_ok_but_off_percent: %.1f %%\n", p.percent(p.okButOff, p.ok));
    std::printf("align_real_ok_lines_percent: %.1f %%\n", p.percent(p.ok, p.lines));
    std::printf("align_real_anchored_within_300ms_percent: %.1f %%\n",
                a.percent(a.within300, a.lines));
    std::printf("align_real_anchored_ok_but_off_percent: %.1f %%\n", a.percent(a.okButOff, a.ok));
    std::printf("align_real_anchored_ok_lines_percent: %.1f %%\n", a.percent(a.ok, a.lines));
    std::printf("refine_real_within_300ms_percent: %.1f %%\n",
                p.percent(f.refined.within300, f.refined.taps));
    std::printf("refine_real_worse_percent: %.1f %%\n", p.percent(f.refined.worse, f.refined.taps));
    std::printf("snap_real_within_40ms_percent: %.1f %%\n",
                p.percent(f.snapped.within40, f.snapped.taps));
    std::printf("snap_real_worse_percent: %.1f %%\n", p.percent(f.snapped.worse, f.snapped.taps));
    std::printf("align_cpu_s_per_min_real: %.2f s\n", f.cpuPerMinute);
}
