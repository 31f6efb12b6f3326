#include "online/proofofwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace online {

std::optional<Digest> targetOf(std::string_view hex) {
    if (hex.size() != 64) return std::nullopt;
    Digest d{};
    for (size_t i = 0; i < 64; ++i) {
        const char c = hex[i];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return std::nullopt;
        d[i / 2] = uint8_t(d[i / 2] << 4 | v);
    }
    return d;
}

bool solves(std::string_view prefix, std::string_view nonce, const Digest& target) {
    Sha256 h;
    h.update(prefix);
    h.update(nonce);
    const Digest d = h.finish();
    return std::lexicographical_compare(d.begin(), d.end(), target.begin(), target.end()) ||
           d == target;
}

double expectedHashes(const Digest& target) {
    // The chance that one hash is at most the target is (target + 1) / 2^256.
    double t = 0;
    for (uint8_t b : target)
        t = t * 256 + b;
    const double space = std::ldexp(1.0, 256);
    return t + 1 >= space ? 1 : space / (t + 1);
}

std::optional<std::string> solve(std::string_view prefix, const Digest& target,
                                 const std::atomic<bool>& cancel,
                                 const std::function<void(uint64_t)>& progress) {
    constexpr uint64_t kRound = 1 << 15; // hashes between two looks at cancel
    // The prefix's state is hashed once; each nonce continues from a copy.
    Sha256 start;
    start.update(prefix);
    // The nonce's decimal digits, counted up in place (no formatting per
    // hash): digits[first..kDigits) is the number.
    constexpr size_t kDigits = 24;
    char digits[kDigits];
    size_t first = kDigits - 1;
    digits[first] = '0';
    for (uint64_t nonce = 0;; ++nonce) {
        if (nonce % kRound == 0) {
            if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
            if (progress && nonce) progress(nonce);
        }
        Sha256 h = start;
        h.update(digits + first, kDigits - first);
        const Digest d = h.finish();
        if (!std::lexicographical_compare(target.begin(), target.end(), d.begin(), d.end()))
            return std::string(digits + first, kDigits - first);
        size_t i = kDigits;
        while (i > first && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i > first) {
            ++digits[i - 1];
        } else {
            if (first == 0) return std::nullopt; // past 10^24 tries: no answer
            digits[--first] = '1';
        }
    }
}

} // namespace online
