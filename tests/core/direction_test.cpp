/*
 * Pins down compass arithmetic in which the four directions are numbered clockwise from north, so
 * that turning, reversing and relative facing all reduce to sums modulo four. A table first fixes
 * the index, step, label and name of each direction, and the later expectations follow from that
 * numbering.
 */
#include "engine/core/direction.h"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

TEST(Direction, StepsLabelsAndNamesInCompassOrder) {
    struct Case {
        Direction direction;
        int index;
        int dx;
        int dy;
        std::string_view label;
        std::string_view name;
    };
    for (const Case& c : {
             // North has dy = -1 and south dy = 1, so y grows southward.
             Case{Direction::north, 0, 0, -1, "North", "north"},
             Case{Direction::east, 1, 1, 0, "East", "east"},
             Case{Direction::south, 2, 0, 1, "South", "south"},
             Case{Direction::west, 3, -1, 0, "West", "west"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(directionIndex(c.direction), c.index);
        // The index doubles as the subscript into kDirections, so reordering that array breaks
        // this line.
        EXPECT_EQ(kDirections[static_cast<std::size_t>(c.index)], c.direction);
        EXPECT_EQ(dx(c.direction), c.dx);
        EXPECT_EQ(dy(c.direction), c.dy);
        EXPECT_EQ(label(c.direction), c.label);
        EXPECT_EQ(directionName(c.direction), c.name);
        EXPECT_EQ(directionFromName(c.name), c.direction);
    }
}

TEST(Direction, UnknownNamesFailToRead) {
    // Names match exactly: a capital letter or a trailing space is enough to give nullopt.
    for (std::string_view name : {"North", "NORTH", "", "up", "north "}) {
        EXPECT_EQ(directionFromName(name), std::nullopt) << name;
    }
}

TEST(Direction, TurningIsIndexArithmeticModuloFour) {
    EXPECT_EQ(turnClockwise(Direction::north), Direction::east);
    EXPECT_EQ(turnClockwise(Direction::west), Direction::north);
    EXPECT_EQ(turnCounterclockwise(Direction::north), Direction::west);
    EXPECT_EQ(turnCounterclockwise(Direction::east), Direction::north);
    EXPECT_EQ(reverse(Direction::north), Direction::south);
    EXPECT_EQ(reverse(Direction::west), Direction::east);
    EXPECT_EQ(directionAt(-1), Direction::west);
    EXPECT_EQ(directionAt(6), Direction::south);
    // INT64_MIN is -2^63, a multiple of 4, so it lands on index 0.
    EXPECT_EQ(directionAt(INT64_MIN), Direction::north);
}

TEST(Direction, RelativeToAFacingTakesNorthAsAhead) {
    // East while facing west: (3 + 1) mod 4 = 0.
    EXPECT_EQ(relativeTo(Direction::west, Direction::east), Direction::north);
    // North as the second argument means straight ahead, so the facing itself comes back: 3 + 0 =
    // 3, west.
    EXPECT_EQ(relativeTo(Direction::west, Direction::north), Direction::west);
    EXPECT_EQ(relativeTo(Direction::south, Direction::south), Direction::north);
    EXPECT_EQ(relativeTo(Direction::east, Direction::west), Direction::north);
    for (Direction d : kDirections)
        EXPECT_EQ(relativeTo(Direction::north, d), d);
}

}  // namespace
}  // namespace quillmoor
