#include "engine/core/visibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace quillmoor {
namespace {

using Offset = std::pair<int, int>;

// A view with the given opaque offsets; gives the hidden offsets of an n by n
// view.
std::set<Offset> hiddenWith(int n, const std::set<Offset>& opaque) {
    const std::vector<bool> visible = Visibility::compute(n, [&](int dx, int dy) {
        return opaque.count({dx, dy}) != 0;
    });
    EXPECT_EQ(visible.size(), static_cast<std::size_t>(n * n));
    std::set<Offset> hidden;
    const int h = n / 2;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (!visible[static_cast<std::size_t>(i * n + j)]) hidden.insert({j - h, i - h});
        }
    }
    return hidden;
}

// The cells a line tests, in order.
std::vector<Offset> tested(int tx, int ty) {
    std::vector<Offset> cells;
    EXPECT_TRUE(Visibility::_clear(tx, ty, [&](int x, int y) {
        cells.push_back({x, y});
        return false;
    }));
    return cells;
}

TEST(Visibility, NothingOpaqueShowsEverything) {
    EXPECT_TRUE(hiddenWith(11, {}).empty());
}

TEST(Visibility, AWallBesideThePartyHidesTheCellsBehindIt) {
    const std::set<Offset> east = {{2, 0},  {3, 0}, {4, 0}, {5, 0}, {3, -1}, {4, -1},
                                   {5, -1}, {3, 1}, {4, 1}, {5, 1}, {5, -2}, {5, 2}};
    EXPECT_EQ(hiddenWith(11, {{1, 0}}), east);

    // The same wall on the other sides hides the mirrored cells.
    auto mirrored = [&](auto turn) {
        std::set<Offset> cells;
        for (const Offset& o : east)
            cells.insert(turn(o));
        return cells;
    };
    EXPECT_EQ(hiddenWith(11, {{-1, 0}}), mirrored([](Offset o) {
                  return Offset{-o.first, o.second};
              }));
    EXPECT_EQ(hiddenWith(11, {{0, 1}}), mirrored([](Offset o) {
                  return Offset{o.second, o.first};
              }));
    EXPECT_EQ(hiddenWith(11, {{0, -1}}), mirrored([](Offset o) {
                  return Offset{o.second, -o.first};
              }));
}

TEST(Visibility, LinesTestOnlyTheCellsStrictlyBetweenTheirEnds) {
    struct Case {
        Offset target;
        std::vector<Offset> cells;
    };
    for (const Case& c : std::vector<Case>{
             {{3, 1}, {{1, 0}, {2, 1}}},
             {{5, -1}, {{1, 0}, {2, 0}, {3, -1}, {4, -1}}},
             {{2, 2}, {{1, 1}}},
             {{0, 3}, {{0, 1}, {0, 2}}},
             {{-4, -2}, {{-1, -1}, {-2, -1}, {-3, -2}}},
             {{0, 0}, {}},
             {{1, 1}, {}},
             {{-1, 0}, {}},
         }) {
        EXPECT_EQ(tested(c.target.first, c.target.second), c.cells)
            << c.target.first << "," << c.target.second;
    }
}

TEST(Visibility, DiagonalStepsSlipBetweenCornerTouchingWalls) {
    const std::set<Offset> hidden = hiddenWith(11, {{1, 0}, {0, 1}});
    EXPECT_EQ(hidden.count({1, 1}), 0u);
    EXPECT_EQ(hidden.count({2, 2}), 0u);
    EXPECT_EQ(hidden.count({2, 0}), 1u);
    EXPECT_EQ(hidden.count({0, 2}), 1u);
}

TEST(Visibility, ViewSizesPlaceTheCentreAtHalfTheSide) {
    EXPECT_EQ(Visibility::compute(1, [](int, int) { return true; }), std::vector<bool>{true});
    EXPECT_TRUE(Visibility::compute(0, [](int, int) { return true; }).empty());

    // n = 10: the centre is row 5, column 5, and the last row and column are
    // at offset 4. A wall at (1, 1) hides (4, 4), the very last entry, and
    // nothing of the first row, at offset -5.
    const std::vector<bool> visible =
        Visibility::compute(10, [](int dx, int dy) { return dx == 1 && dy == 1; });
    ASSERT_EQ(visible.size(), 100u);
    EXPECT_FALSE(visible[99]);
    EXPECT_FALSE(visible[7 * 10 + 7]);  // offset (2, 2)
    EXPECT_TRUE(visible[6 * 10 + 6]);   // the wall itself
    EXPECT_TRUE(std::all_of(visible.begin(), visible.begin() + 10, [](bool v) { return v; }));
}

}  // namespace
}  // namespace quillmoor
