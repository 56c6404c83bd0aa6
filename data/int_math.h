#pragma once

// Integer arithmetic on numbers that come from modules and saves. Any of them
// may be as large as an int64_t allows, so sums and products saturate at the
// ends of the range instead of overflowing, and a clamp whose bounds cross
// (a module's maximum below its minimum) still gives an answer.

#include <cstdint>
#include <limits>

namespace quillmoor {

// The value held within lo..hi. When the bounds cross (hi < lo) the result is
// lo, so a "0 to max" clamp with a negative max gives 0.
constexpr std::int64_t clampInt(std::int64_t value, std::int64_t lo, std::int64_t hi) {
    if (value > hi) value = hi;
    return value < lo ? lo : value;
}

constexpr std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

constexpr std::int64_t saturatingSub(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

constexpr std::int64_t saturatingMul(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) == (b < 0) ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();
}

// |a - b|, saturating: the distance between two numbers along one axis.
constexpr std::int64_t saturatingAbsDiff(std::int64_t a, std::int64_t b) {
    return a > b ? saturatingSub(a, b) : saturatingSub(b, a);
}

// Division rounding toward negative infinity (-7 / 2 is -4). A divisor of 0
// gives 0, and the one quotient that does not fit (min / -1) saturates.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    if (b == 0) return 0;
    if (b == -1) return saturatingSub(0, a);
    const std::int64_t quotient = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? quotient - 1 : quotient;
}

// The remainder that goes with floorDiv: in 0..b-1 for b > 0 (-1 mod 5 is 4).
// A divisor of 0 gives 0.
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) {
    if (b == 0 || b == -1) return 0;
    const std::int64_t remainder = a % b;
    return (remainder != 0 && ((remainder < 0) != (b < 0))) ? remainder + b : remainder;
}

}  // namespace quillmoor
