// Times as the program shows them. Every "mm:ss" the program prints comes
// from here, so the clock, the lists, the stamps and LRC agree.
#pragma once

#include <cstdint>
#include <string>

namespace clocktext {

constexpr int64_t kHourMs = 3'600'000;
// The widest stamp a lyric sheet holds: "99:59".
constexpr int kLastStampSecond = 99 * 60 + 59;

// The clock: whole seconds modulo one hour, "mm:ss"; negative counts show as
// the start.
std::string clock(int64_t ms);
// A sheet stamp for a count of seconds, kept between "00:00" and "99:59".
std::string stamp(int64_t seconds);
// An LRC time tag "[mm:ss.xx]": hundredths cut, not rounded, so the whole
// second stays the sheet's; minutes past 99 are written as they are.
std::string lrcTag(int64_t ms);
// Seconds with hundredths, "12.34" (minutes folded in: "72.34").
std::string seconds(int64_t ms);

} // namespace clocktext
