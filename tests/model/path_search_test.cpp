/*
 * Compares PathSearch::firstStep with a plain breadth first search on seeded random fields, then
 * with steps worked out by hand on drawn fields and at extreme coordinates. Both searches get the
 * same kind of input and answer with the first cell to enter, or with nothing. Each test reuses
 * one PathSearch for its whole run, so leftovers from an earlier search would show as a wrong
 * step. Ties between equally short paths matter: the searches must agree on the cell, not just on
 * the length.
 */
#include "engine/model/path_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor {
namespace {

// Both searches are confined to cells at most this many steps from the start, walls not counted. A
// search ends beside the target, so a target 25 away can still be reached through a last cell 24
// away.
constexpr std::int64_t kReach = 24;

// Steps between two cells with nothing in the way: (1,5) to (4,3) gives 3 + 2 = 5. The differences
// must fit in 64 bits, which holds for the coordinates near the grid that the reference search is
// given.
std::int64_t apart(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    return (ax > bx ? ax - bx : bx - ax) + (ay > by ? ay - by : by - ay);
}

// The plain search the fast one must agree with: breadth first from the
// start, neighbours north, east, south, west, the first cell taken beside
// the target ends it, and the step is that cell's ancestor next to the start.
template <typename CanEnter>
std::optional<GridPoint> referenceStep(GridPoint start, GridPoint target, std::int64_t width,
                                       std::int64_t height, CanEnter canEnter) {
    struct Reached {
        GridPoint cell;
        int parent;
    };
    // Entry 0 is the start. Later entries hold the index of the cell they were reached from, so a
    // parent of 0 marks a cell next to the start.
    std::vector<Reached> reached{{start, -1}};
    std::deque<int> queue{0};
    std::vector<bool> marks(static_cast<std::size_t>(width * height), false);
    // The start may lie off the grid, where marks has no entry for it, so it is recognised by
    // comparison before an index is worked out.
    auto seen = [&](GridPoint cell) {
        if (cell == start) return true;
        return static_cast<bool>(marks[static_cast<std::size_t>(cell.y * width + cell.x)]);
    };
    while (!queue.empty()) {
        const int taken = queue.front();
        queue.pop_front();
        // A copy, because the push_back below can move the vector's storage and leave a reference
        // dangling.
        const GridPoint cell = reached[static_cast<std::size_t>(taken)].cell;
        // Tested as a cell leaves the queue, so cells come nearest first and, at equal distance,
        // in the order they were queued. That order settles ties.
        if (apart(cell.x, cell.y, target.x, target.y) == 1) {
            if (taken == 0) return std::nullopt;
            int step = taken;
            // If entry 7 came from 2 and 2 from 0, the loop moves from 7 to 2 and stops there,
            // since the parent of 2 is the start.
            while (reached[static_cast<std::size_t>(step)].parent != 0)
                step = reached[static_cast<std::size_t>(step)].parent;
            return reached[static_cast<std::size_t>(step)].cell;
        }
        for (const Direction way : kDirections) {
            const GridPoint next{cell.x + dx(way), cell.y + dy(way)};
            // Has to come before seen and canEnter, which use the cell as an index.
            if (next.x < 0 || next.y < 0 || next.x >= width || next.y >= height) continue;
            if (apart(next.x, next.y, start.x, start.y) > kReach) continue;
            if (seen(next) || !canEnter(next.x, next.y)) continue;
            // Marked on being queued, not on being taken, so a cell with two reached neighbours is
            // queued once and keeps its first parent.
            marks[static_cast<std::size_t>(next.y * width + next.x)] = true;
            reached.push_back({next, taken});
            queue.push_back(static_cast<int>(reached.size()) - 1);
        }
    }
    return std::nullopt;
}

// A field of open cells with walls, drawn as rows ("#" wall).
struct Field {
    // Needs at least one row, and rows of equal length, since the width is read from the first.
    std::vector<std::string> rows;
    std::int64_t width() const { return static_cast<std::int64_t>(rows[0].size()); }
    std::int64_t height() const { return static_cast<std::int64_t>(rows.size()); }
    bool open(std::int64_t x, std::int64_t y) const {
        return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '#';
    }
};

// Advances the caller's state once per cell, so successive fields differ while the whole run
// repeats from its seed.
Field randomField(std::uint32_t& state, int width, int height, int wallPct) {
    Field field;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            // The upper bits are used because the low bits of such a generator repeat after short
            // periods. With wallPct 30, a remainder of 29 gives a wall and 30 an open cell.
            row += (state >> 16) % 100 < static_cast<unsigned>(wallPct) ? '#' : '.';
        }
        field.rows.push_back(row);
    }
    return field;
}

TEST(PathSearch, TakesTheStepOfThePlainBreadthFirstSearch) {
    PathSearch search(kReach);
    std::uint32_t state = 7;
    // Gives 0 to n - 1 and shares state with randomField, so adding or moving a draw changes what
    // later rounds test.
    auto roll = [&](int n) {
        state = state * 1103515245u + 12345u;
        return static_cast<std::int64_t>((state >> 16) % static_cast<unsigned>(n));
    };
    int moved = 0;
    for (int round = 0; round < 2000; ++round) {
        const int width = 2 + static_cast<int>(roll(50));
        const int height = 2 + static_cast<int>(roll(50));
        const Field field = randomField(state, width, height, static_cast<int>(roll(45)));
        // Starts and targets mostly near each other, now and then off the
        // grid or far apart.
        const GridPoint start{roll(width + 4) - 2, roll(height + 4) - 2};
        // About one target in four falls anywhere from two cells before the grid to two past it.
        // The others lie within 15 cells of the start on each axis, so up to 30 steps away and
        // sometimes beyond kReach.
        const GridPoint target = roll(4) == 0
                                     ? GridPoint{roll(width + 4) - 2, roll(height + 4) - 2}
                                     : GridPoint{start.x + roll(31) - 15, start.y + roll(31) - 15};
        // Field::open checks no bounds, so this relies on both searches asking about cells on the
        // grid.
        auto canEnter = [&](std::int64_t x, std::int64_t y) {
            return field.open(x, y) && !(x == target.x && y == target.y) &&
                   !(x == start.x && y == start.y);
        };
        const std::optional<GridPoint> expected =
            referenceStep(start, target, width, height, canEnter);
        const std::optional<GridPoint> got =
            search.firstStep(start, target, width, height, canEnter);
        std::string picture;
        for (const std::string& row : field.rows)
            picture += row + "\n";
        ASSERT_EQ(got, expected) << "round " << round << " from " << start.x << "," << start.y
                                 << " to " << target.x << "," << target.y << "\n"
                                 << picture;
        if (expected) ++moved;
    }
    // Two searches that found nothing would also agree, so more than 400 of the 2000 rounds must
    // yield a step.
    EXPECT_GT(moved, 400);
}

// Drawn fields where a walk that only steps closer to the party ("P") from
// the start ("S") settles the step, is blocked, or is led into a dead end
// although a path as short goes round it.
TEST(PathSearch, StraightWalksAndTheirDeadEnds) {
    // The step is a column and a row counted from the top left, so north lowers y. In the second
    // case the ways through (0,0) and (1,1) both take 6 steps to a cell beside the party, and
    // north is tried first.
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        GridPoint step;
    } const cases[] = {
        {"open ground: north wins the tie with east",
         {"......P", ".......", ".......", "S......"},
         {0, 2}},
        {"the party straight ahead behind a wall: north walks round as short",
         {".......", "S.#..P.", "......."},
         {0, 0}},
        {"east's walk is led into a dead end, south's walk finds a way, east's "
         "own way round is as short and comes earlier",
         {"S......", "..####.", ".......", ".......", ".....P."},
         {1, 0}},
        {"every walk is blocked and the way round is long",
         {"...........", ".S.........", "...#####...", "...#.P.#...", "...#...#...",
          "..........."},
         {2, 1}},
    };
    PathSearch search(kReach);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field field{c.rows};
        GridPoint start{}, party{};
        for (std::int64_t y = 0; y < field.height(); ++y) {
            for (std::int64_t x = 0; x < field.width(); ++x) {
                const char cell = c.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                if (cell == 'S') start = {x, y};
                if (cell == 'P') party = {x, y};
            }
        }
        // Counts the questions per cell, so a repeated canEnter call shows even where the step is
        // right.
        std::vector<int> asked(static_cast<std::size_t>(field.width() * field.height()), 0);
        auto canEnter = [&](std::int64_t x, std::int64_t y) {
            ++asked[static_cast<std::size_t>(y * field.width() + x)];
            // S and P are not walls to Field::open, so both cells have to be shut out here.
            return field.open(x, y) && GridPoint{x, y} != start && GridPoint{x, y} != party;
        };
        const std::optional<GridPoint> got =
            search.firstStep(start, party, field.width(), field.height(), canEnter);
        EXPECT_EQ(got, std::optional<GridPoint>(c.step));
        // Read before the reference search runs, which uses the same canEnter and would add to the
        // counts.
        for (std::size_t i = 0; i < asked.size(); ++i)
            EXPECT_LE(asked[i], 1) << "cell " << i << " asked more than once";
        EXPECT_EQ(got, referenceStep(start, party, field.width(), field.height(), canEnter));
    }
}

TEST(PathSearch, StartsAndTargetsAnywhereAreSound) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    auto anywhere = [](std::int64_t, std::int64_t) { return true; };
    // Standing on the target is not standing beside it: the distance is 0, not 1, so a step is
    // still due and north comes first. In the last case the one cell between the two is off the
    // grid, so there is no step. Differences such as kMax - kMin do not fit in 64 bits, which the
    // far corner rows exercise.
    struct Case {
        const char* what;
        GridPoint start, target;
        std::optional<GridPoint> step;
    } const cases[] = {
        {"beside the target already", {3, 3}, {3, 4}, std::nullopt},
        {"on the target", {3, 3}, {3, 3}, GridPoint{3, 2}},
        {"just within reach", {0, 0}, {25, 0}, GridPoint{1, 0}},
        {"just out of reach", {0, 0}, {26, 0}, std::nullopt},
        {"a start off the grid beside it", {-1, 2}, {3, 2}, GridPoint{0, 2}},
        {"a start far off the grid", {kMin, kMax}, {2, 2}, std::nullopt},
        {"a target far off the grid", {2, 2}, {kMax, kMin}, std::nullopt},
        {"both at the far corners", {kMax, kMax}, {kMin, kMin}, std::nullopt},
        {"both far off, side by side", {kMax - 2, kMax}, {kMax, kMax}, std::nullopt},
    };
    PathSearch search(kReach);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(search.firstStep(c.start, c.target, 30, 5, anywhere), c.step);
    }
}

}  // namespace
}  // namespace quillmoor
