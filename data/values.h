#pragma once

// Small value types shared by the definition records.

#include <cstdint>
#include <string>

namespace quillmoor {

// A cell: column from the left, row from the top, both from 0.
struct GridPoint {
    int64_t x = 0;
    int64_t y = 0;
    bool operator==(const GridPoint&) const = default;
};

// A cell on a named map (a map's exit, a spell's destination).
struct MapPoint {
    GridPoint at;
    std::string map;
    bool operator==(const MapPoint&) const = default;
};

// An inclusive range. min may exceed max when a module says so; that is
// reported when read and kept as written.
struct IntRange {
    int64_t min = 0;
    int64_t max = 0;
    bool operator==(const IntRange&) const = default;
};

}  // namespace quillmoor
