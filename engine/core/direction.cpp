#include "engine/core/direction.h"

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

}  // namespace quillmoor
