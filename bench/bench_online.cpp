// The proof of work's speed: SHA-256 hashes of a challenge's prefix and a
// counted nonce, per second, on one core; and how long a publication's
// challenge takes at that speed for a few targets.
#include "online/proofofwork.h"

#include <chrono>
#include <cstdio>
#include <string>

int main() {
    // A target no nonce reaches in the time measured: the search runs on.
    const auto target = online::targetOf(std::string(64, '0'));
    std::atomic<bool> stop{false};
    uint64_t tried = 0;
    const auto start = std::chrono::steady_clock::now();
    online::solve("0123456789abcdef0123456789abcdef", *target, stop, [&](uint64_t n) {
        tried = n;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) stop = true;
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = double(tried) / seconds;
    std::printf("proof_of_work_hashes_per_s: %.2f M\n", rate / 1e6);
    for (const char* hex : {"000000ff", "0000000f", "00000000ff"}) {
        std::string t = hex;
        t.resize(64, 'f');
        std::printf("proof_of_work_s_for_target_%s: %.2f s on average\n", hex,
                    online::expectedHashes(*online::targetOf(t)) / rate);
    }
}
