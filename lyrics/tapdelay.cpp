#include "lyrics/tapdelay.h"

#include <algorithm>
#include <cmath>

namespace lyrics {

namespace {
int64_t median(std::vector<int64_t> v) {
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}
} // namespace

std::optional<int64_t> medianTapDelay(const std::vector<int64_t>& presses, int clicks,
                                      int64_t firstClickMs, int64_t everyMs) {
    const auto m = measureTaps(presses, clicks, firstClickMs, everyMs);
    if (!m) return std::nullopt;
    return m->delayMs;
}

std::optional<TapMeasure> measureTaps(const std::vector<int64_t>& presses, int clicks,
                                      int64_t firstClickMs, int64_t everyMs) {
    if (clicks <= 0 || everyMs <= 0) return std::nullopt;
    // One delay per click: a second press on the same click is a bounce.
    std::vector<std::optional<int64_t>> delays(static_cast<size_t>(clicks));
    for (int64_t press : presses) {
        // People press late far more often than early: a press belongs to
        // the click before it until three quarters of the gap.
        const double slot = double(press - firstClickMs) / double(everyMs);
        const auto click = static_cast<int64_t>(std::floor(slot + 0.25));
        if (click < 0 || click >= clicks) continue;
        auto& delay = delays[static_cast<size_t>(click)];
        if (!delay) delay = press - (firstClickMs + click * everyMs);
    }
    std::vector<int64_t> taken;
    for (const auto& d : delays)
        if (d) taken.push_back(*d);
    if (taken.size() * 2 < static_cast<size_t>(clicks)) return std::nullopt;
    const int64_t middle = median(taken);
    std::vector<int64_t> distances;
    for (const int64_t d : taken)
        distances.push_back(std::llabs(d - middle));
    return TapMeasure{std::clamp(middle, kMinTapDelayMs, kMaxTapDelayMs), median(distances),
                      static_cast<int>(taken.size())};
}

} // namespace lyrics
