/*
 * Turns directions into texts and back, and picks the steps that lead a mover to its target.
 */
#include "engine/core/direction.h"

#include "data/int_math.h"

namespace quillmoor {

std::string_view label(Direction d) {
    switch (d) {
        case Direction::north:
            return "North";
        case Direction::east:
            return "East";
        case Direction::south:
            return "South";
        case Direction::west:
            return "West";
    }
    // Reached only for a value outside the enum, as a cast could make.
    return {};
}

std::string_view directionName(Direction d) {
    switch (d) {
        case Direction::north:
            return "north";
        case Direction::east:
            return "east";
        case Direction::south:
            return "south";
        case Direction::west:
            return "west";
    }
    return {};
}

std::optional<Direction> directionFromName(std::string_view name) {
    for (Direction d : kDirections) {
        if (directionName(d) == name) return d;
    }
    return std::nullopt;
}

// A positive offset means the mover stands east or south of the target, so it goes west or north.
// The offset (3, -5) gives south, then west; (2, 0) gives west, then none.
std::array<std::optional<Direction>, 2> stepsCloser(std::int64_t offX, std::int64_t offY) {
    std::optional<Direction> horizontal;
    if (offX > 0) horizontal = Direction::west;
    if (offX < 0) horizontal = Direction::east;
    std::optional<Direction> vertical;
    if (offY > 0) vertical = Direction::north;
    if (offY < 0) vertical = Direction::south;
    // Strictly less, so a tie keeps x first.
    if (saturatingAbsDiff(offX, 0) < saturatingAbsDiff(offY, 0)) return {vertical, horizontal};
    return {horizontal, vertical};
}

}  // namespace quillmoor
