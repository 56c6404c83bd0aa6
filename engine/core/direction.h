#pragma once

// The compass shared by inputs, movement, the wind, NPCs, monsters and
// dungeons. Rows grow downward, so north is a step to a smaller row.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmoor {

// The order is part of the game: turning is index arithmetic modulo 4 and a
// random direction is an index drawn from it.
enum class Direction : std::uint8_t { north, east, south, west };

inline constexpr std::array<Direction, 4> kDirections = {Direction::north, Direction::east,
                                                         Direction::south, Direction::west};

constexpr int directionIndex(Direction d) {
    return static_cast<int>(d);
}

// The direction at any index taken modulo 4 (negative indexes count back).
constexpr Direction directionAt(std::int64_t index) {
    return kDirections[static_cast<std::size_t>(((index % 4) + 4) % 4)];
}

// The column step: -1, 0 or 1.
constexpr int dx(Direction d) {
    switch (d) {
        case Direction::east:
            return 1;
        case Direction::west:
            return -1;
        case Direction::north:
        case Direction::south:
            return 0;
    }
    return 0;
}

// The row step: -1 (north), 0 or 1 (south).
constexpr int dy(Direction d) {
    switch (d) {
        case Direction::north:
            return -1;
        case Direction::south:
            return 1;
        case Direction::east:
        case Direction::west:
            return 0;
    }
    return 0;
}

// What the player reads: "North", "East", "South", "West".
std::string_view label(Direction d);

// The member name under which saves and module data store a direction:
// "north", "east", "south", "west".
std::string_view directionName(Direction d);

// The direction of a member name; none for any other text (case matters).
std::optional<Direction> directionFromName(std::string_view name);

constexpr Direction turnClockwise(Direction d) {
    return directionAt(directionIndex(d) + 1);
}
constexpr Direction turnCounterclockwise(Direction d) {
    return directionAt(directionIndex(d) + 3);
}
constexpr Direction reverse(Direction d) {
    return directionAt(directionIndex(d) + 2);
}

// A direction taken relative to a facing, where north means ahead: east while
// facing west is north.
constexpr Direction relativeTo(Direction facing, Direction d) {
    return directionAt(directionIndex(facing) + directionIndex(d));
}

// The steps that bring a mover standing at (offX, offY) from its target
// closer to it: along the longer axis first, along x when both are as long;
// an axis on which the two already agree gives no step.
std::array<std::optional<Direction>, 2> stepsCloser(std::int64_t offX, std::int64_t offY);

}  // namespace quillmoor
