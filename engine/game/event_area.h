#pragma once

// Where an event counts and the key that marks a once event as fired, the
// same for a map's events and a dungeon room's step events.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/int_math.h"
#include "data/map_records.h"

namespace quillmoor {

// Whether the event's area holds the cell; an event without a cell counts
// everywhere.
inline bool eventCovers(const EventDef& event, std::int64_t cellX, std::int64_t cellY) {
    if (!event.at) return true;
    // Measured from the corner, so that no sum of module numbers can overflow.
    const std::int64_t offX = saturatingSub(cellX, event.at->x);
    const std::int64_t offY = saturatingSub(cellY, event.at->y);
    return offX >= 0 && offX < event.w && offY >= 0 && offY < event.h;
}

// The scope (a map's id, or "<dungeon>/<room>"), "#", then "@" and the
// event's id when it has one, else its index in its list.
inline std::string eventOnceKey(std::string_view scope, const EventDef& event, std::size_t index) {
    std::string key(scope);
    key += '#';
    key += event.id ? "@" + *event.id : std::to_string(index);
    return key;
}

}  // namespace quillmoor
