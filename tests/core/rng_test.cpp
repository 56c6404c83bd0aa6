/*
 * Pins the random generator down to exact numbers, because its whole memory is one 32-bit state
 * and a restored state must replay the same game. The tests fix the sequence from state 1, the way
 * 64-bit seeds shrink to a state, and how many numbers each kind of roll takes. Most expected
 * results follow from 270369, the first number after state 1.
 */
#include "engine/core/rng.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quillmoor {
namespace {

TEST(Rng, XorshiftSequenceFromStateOne) {
    Rng rng(1);
    EXPECT_EQ(rng.next(), 270369u);
    EXPECT_EQ(rng.next(), 67634689u);
    EXPECT_EQ(rng.next(), 2647435461u);
    // The state is the number last returned, so saving it is enough to resume the sequence.
    EXPECT_EQ(rng.state(), 2647435461u);
}

// Zero must never become the state, since xorshift turns zero into zero forever. A seed whose low
// 32 bits are 0 gets a fixed nonzero state instead.
TEST(Rng, SeedKeepsLowBitsAndNeverZero) {
    struct Case {
        std::uint64_t seed;
        std::uint32_t state;
    };
    for (const Case& c : {
             Case{0, 625341585},
             Case{4294967296, 625341585},  // 2^32: low bits 0
             Case{1, 1},
             Case{4294967297, 1},
             Case{static_cast<std::uint64_t>(-1), 4294967295u},  // a negative seed's bits
             Case{1734567890123, static_cast<std::uint32_t>(1734567890123)},
         }) {
        EXPECT_EQ(Rng(c.seed).state(), c.state) << c.seed;
        // Starts from 7, which none of the cases expect, so a setter that did nothing would be
        // noticed.
        Rng viaSetter(7);
        viaSetter.setState(c.seed);
        EXPECT_EQ(viaSetter.state(), c.state) << c.seed;
    }
    // Seeds 0 and 2^32 give one and the same game.
    Rng a(0), b(4294967296);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.next(), b.next());
}

TEST(Rng, RestoredStateContinuesTheSameNumbers) {
    Rng played(123456789);
    played.next();
    played.nextInt(6);
    Rng restored(1);
    restored.setState(played.state());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(restored.range(1, 100), played.range(1, 100));
}

// Each roll whose outcome is certain must leave the state alone; every other
// roll takes exactly one number.
TEST(Rng, DrawsExactlyWhenTheOutcomeIsUncertain) {
    struct Case {
        const char* roll;
        std::function<std::int64_t(Rng&)> call;
        // A chance roll's bool is stored here as 0 or 1.
        std::int64_t result;  // from state 1, whose first number is 270369
        int draws;
    };
    const std::vector<int> one = {42};
    const std::vector<int> three = {10, 20, 30};
    // The number is reduced by the size of the span: nextInt(10) gives 270369 % 10 = 9, and
    // range(-2, 2) gives -2 + 270369 % 5 = 2. A chance succeeds when the remainder by 100 is below
    // the percentage.
    const std::vector<Case> cases = {
        {"nextInt(1)", [](Rng& r) { return r.nextInt(1); }, 0, 0},
        {"nextInt(0)", [](Rng& r) { return r.nextInt(0); }, 0, 0},
        {"nextInt(-3)", [](Rng& r) { return r.nextInt(-3); }, 0, 0},
        {"nextInt(10)", [](Rng& r) { return r.nextInt(10); }, 9, 1},
        {"nextInt(2)", [](Rng& r) { return r.nextInt(2); }, 1, 1},
        {"range(5, 5)", [](Rng& r) { return r.range(5, 5); }, 5, 0},
        {"range(3, 1)", [](Rng& r) { return r.range(3, 1); }, 3, 0},
        {"range(3, 7)", [](Rng& r) { return r.range(3, 7); }, 7, 1},  // 3 + 270369 % 5
        {"range(-2, 2)", [](Rng& r) { return r.range(-2, 2); }, 2, 1},
        {"chance(0)", [](Rng& r) { return r.chance(0); }, 0, 0},
        {"chance(-5)", [](Rng& r) { return r.chance(-5); }, 0, 0},
        {"chance(100)", [](Rng& r) { return r.chance(100); }, 1, 0},
        {"chance(250)", [](Rng& r) { return r.chance(250); }, 1, 0},
        {"chance(70)", [](Rng& r) { return r.chance(70); }, 1, 1},  // 270369 % 100 = 69
        {"chance(69)", [](Rng& r) { return r.chance(69); }, 0, 1},
        {"chance(1)", [](Rng& r) { return r.chance(1); }, 0, 1},
        {"chance(99)", [](Rng& r) { return r.chance(99); }, 1, 1},
        {"pick of one", [&](Rng& r) { return r.pick(one); }, 42, 0},
        {"pick of three", [&](Rng& r) { return r.pick(three); }, 10, 1},  // 270369 % 3 = 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roll);
        Rng rng(1);
        EXPECT_EQ(c.call(rng), c.result);
        // Counts draws by comparing states: a second generator advances by the expected number of
        // draws and must end in the same place.
        Rng expected(1);
        for (int i = 0; i < c.draws; ++i)
            expected.next();
        EXPECT_EQ(rng.state(), expected.state());
    }
}

TEST(Rng, ChanceOfFiftyAlwaysDraws) {
    for (std::uint64_t seed : {1ull, 2ull, 99ull, 4294967295ull}) {
        Rng rng(seed);
        const std::uint32_t before = rng.state();
        rng.chance(50);
        EXPECT_NE(rng.state(), before);
    }
}

TEST(Rng, WidestRangesStayInsideTheirBounds) {
    constexpr std::int64_t kMin = INT64_MIN;
    constexpr std::int64_t kMax = INT64_MAX;
    // The full span holds 2^64 values, a count that wraps to 0 in 64 bits and can't serve as a
    // divisor. The number is added to the lower bound as it is.
    EXPECT_EQ(Rng(1).range(kMin, kMax), kMin + 270369);
    EXPECT_EQ(Rng(1).range(kMax - 1, kMax), kMax);  // 270369 is odd
    EXPECT_EQ(Rng(1).range(kMin, kMin + 1), kMin + 1);
    Rng rng(77);
    for (int i = 0; i < 200; ++i) {
        const std::int64_t v = rng.range(-3, 3);
        EXPECT_GE(v, -3);
        EXPECT_LE(v, 3);
    }
}

TEST(Rng, PickOfAnEmptyListIsRefused) {
    Rng rng(1);
    std::vector<int> empty;
    EXPECT_THROW(rng.pick(empty), std::invalid_argument);
    // The refusal comes before any draw, so the sequence is undisturbed.
    EXPECT_EQ(rng.state(), 1u);
}

}  // namespace
}  // namespace quillmoor
