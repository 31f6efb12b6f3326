/*
 * Turns counts of milliseconds or seconds into display and LRC text by integer division, so
 * fractions are cut. Each function limits its input first, so no minus sign reaches the output.
 */
#include "platform/clocktext.h"

#include <algorithm>
#include <cstdio>

namespace clocktext {

// 3,725,000 ms is 3725 s; modulo 3600 leaves 125, shown as "02:05".
std::string clock(int64_t ms) {
    const int64_t s = (ms > 0 ? ms / 1000 : 0) % 3600;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
    return buf;
}

std::string stamp(int64_t seconds) {
    const int64_t s = std::clamp<int64_t>(seconds, 0, kLastStampSecond);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
    return buf;
}

// 83,456 ms gives 1 minute, 23 seconds and 456 / 10 = 45 hundredths: "[01:23.45]".
std::string lrcTag(int64_t ms) {
    ms = std::max<int64_t>(ms, 0);
    char buf[40];
    std::snprintf(buf, sizeof buf, "[%02lld:%02lld.%02lld]", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000 / 10));
    return buf;
}

std::string seconds(int64_t ms) {
    ms = std::max<int64_t>(ms, 0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000 / 10));
    return buf;
}

} // namespace clocktext
