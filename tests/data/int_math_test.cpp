/*
 * Checks 64-bit integer helpers at the points where the built-in operators would overflow, divide
 * by zero or round toward zero.
 */
#include "data/int_math.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillmoor {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(IntMath, ClampHoldsWithinBoundsAndCrossedBoundsGiveTheLowerOne) {
    EXPECT_EQ(clampInt(5, 0, 10), 5);
    EXPECT_EQ(clampInt(-3, 0, 10), 0);
    EXPECT_EQ(clampInt(12, 0, 10), 10);
    EXPECT_EQ(clampInt(7, 0, -5), 0);
    EXPECT_EQ(clampInt(-7, 0, -5), 0);
}

TEST(IntMath, SumsAndProductsSaturate) {
    EXPECT_EQ(saturatingAdd(kMax, 1), kMax);
    EXPECT_EQ(saturatingAdd(kMin, -1), kMin);
    EXPECT_EQ(saturatingAdd(2, 3), 5);
    EXPECT_EQ(saturatingSub(kMin, 1), kMin);
    // The true result is 2^63, one more than kMax, because the negative range reaches one further
    // than the positive.
    EXPECT_EQ(saturatingSub(0, kMin), kMax);
    EXPECT_EQ(saturatingMul(kMax, 2), kMax);
    EXPECT_EQ(saturatingMul(kMax, -2), kMin);
    EXPECT_EQ(saturatingMul(-4, 25), -100);
    EXPECT_EQ(saturatingAbsDiff(3, 10), 7);
    EXPECT_EQ(saturatingAbsDiff(-4, 0), 4);
    EXPECT_EQ(saturatingAbsDiff(kMax, kMin), kMax);
    EXPECT_EQ(saturatingAbsDiff(kMin, 0), kMax);
}

TEST(IntMath, FloorDivisionAndModulo) {
    EXPECT_EQ(floorDiv(7, 2), 3);
    // -7 / 2 is -3.5, which floors to -4, where the built-in division gives -3. Division by zero
    // yields 0, and kMin / -1 saturates because its true quotient does not fit.
    EXPECT_EQ(floorDiv(-7, 2), -4);
    EXPECT_EQ(floorDiv(7, -2), -4);
    EXPECT_EQ(floorDiv(5, 0), 0);
    EXPECT_EQ(floorDiv(kMin, -1), kMax);
    EXPECT_EQ(floorMod(-1, 5), 4);
    // -33 is -2 * 32 + 31, so the remainder stays within 0 to 31 for a divisor of 32.
    EXPECT_EQ(floorMod(-33, 32), 31);
    EXPECT_EQ(floorMod(130, 64), 2);
    EXPECT_EQ(floorMod(kMin, 7), ((kMin % 7) + 7) % 7);
}

}  // namespace
}  // namespace quillmoor
