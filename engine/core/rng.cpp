#include "engine/core/rng.h"

namespace quillmoor {

void Rng::setState(std::uint64_t value) {
    const auto low = static_cast<std::uint32_t>(value);
    state_ = low == 0 ? kZeroReplacement : low;
}

std::uint32_t Rng::next() {
    std::uint32_t x = state_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state_ = x;
    return x;
}

std::int64_t Rng::nextInt(std::int64_t n) {
    if (n <= 1) return 0;
    return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n));
}

std::int64_t Rng::range(std::int64_t a, std::int64_t b) {
    if (b <= a) return a;
    // b - a + 1 does not fit in 64 bits for the widest ranges; counted unsigned
    // it wraps to 0 exactly when every 64-bit value is in range, and a 32-bit
    // draw is then already below the count.
    const std::uint64_t count = static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a) + 1;
    const std::uint64_t drawn = next();
    const std::uint64_t offset = count == 0 ? drawn : drawn % count;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + offset);
}

bool Rng::chance(std::int64_t pct) {
    if (pct <= 0) return false;
    if (pct >= 100) return true;
    return next() % 100 < static_cast<std::uint64_t>(pct);
}

}  // namespace quillmoor
