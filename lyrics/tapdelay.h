// How late a user's key press comes after the sound it answers, measured on
// a track of clicks, so that stamps made by a key can be taken back by it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lyrics {

// The clicks the measurement plays: eight, a second apart, from 1 s on.
constexpr int kCalibrationClicks = 8;
constexpr int64_t kFirstClickMs = 1000;
constexpr int64_t kClickEveryMs = 1000;
// A tap delay is kept between these.
constexpr int64_t kMinTapDelayMs = -500;
constexpr int64_t kMaxTapDelayMs = 1000;

// What the clicks measured: the median delay, and how far the presses
// typically lay from it (the median distance), over the clicks answered.
struct TapMeasure {
    int64_t delayMs = 0;
    int64_t spreadMs = 0;
    int answered = 0;
};
// As medianTapDelay, with the spread.
std::optional<TapMeasure> measureTaps(const std::vector<int64_t>& presses, int clicks,
                                      int64_t firstClickMs, int64_t everyMs);

// The median delay of the presses (playback positions) after the click each
// answers; a press answers the click it is closest to, or the one before it
// when it comes up to three quarters of the way to the next. Nothing when
// fewer than half the clicks were answered.
std::optional<int64_t> medianTapDelay(const std::vector<int64_t>& presses, int clicks,
                                      int64_t firstClickMs, int64_t everyMs);

} // namespace lyrics
