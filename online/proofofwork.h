// The proof of work the lyrics server asks before it takes a publication:
// a nonce such that SHA-256 of prefix + nonce, read as bytes, is at most the
// target. It takes a few million hashes, so it runs on a worker and can be
// given up between any two rounds.
#pragma once

#include "online/sha256.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace online {

// The target as 32 bytes from its 64 hex digits; nothing for other text.
std::optional<Digest> targetOf(std::string_view hex);
// Whether SHA-256 of prefix + nonce is at most the target.
bool solves(std::string_view prefix, std::string_view nonce, const Digest& target);

// How many hashes a solution takes on average for this target.
double expectedHashes(const Digest& target);

// Counts nonces up from 0 (as decimal text) until one solves the challenge.
// `progress(hashesTried)` is called every few tens of thousands of hashes;
// when `cancel` becomes true the search ends with nothing.
std::optional<std::string> solve(std::string_view prefix, const Digest& target,
                                 const std::atomic<bool>& cancel,
                                 const std::function<void(uint64_t)>& progress = {});

} // namespace online
