#include "lyrics/tapdelay.h"

#include <algorithm>
#include <cmath>

namespace lyrics {

std::optional<int64_t> medianTapDelay(const std::vector<int64_t>& presses, int clicks,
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
    std::sort(taken.begin(), taken.end());
    const size_t mid = taken.size() / 2;
    const int64_t median = taken.size() % 2 ? taken[mid] : (taken[mid - 1] + taken[mid]) / 2;
    return std::clamp(median, kMinTapDelayMs, kMaxTapDelayMs);
}

} // namespace lyrics
