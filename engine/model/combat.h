#pragma once

// The running fight. Only what the game's routing and its services read is
// declared here; the fight's own work fills in the rest of its state (arena,
// foes' records, spells' effects, the rooms of dungeons) with its rules.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/dungeon_records.h"
#include "data/values.h"
#include "engine/core/linked_map.h"

namespace quillmoor {

// One foe of a fight, as the fight's views and commands read it.
struct Foe {
    std::string name;
    std::string sprite;
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool hidden = false;
};

struct Combat {
    const DungeonRoom* room = nullptr;             // the dungeon room fought in, if any
    LinkedMap<std::int64_t, std::string> tiles;    // arena cell key y * 11 + x to a changed tile
    LinkedMap<std::int64_t, GridPoint> positions;  // member index to arena cell
    std::int64_t actor = -1;                       // the member whose turn it is; -1: none
    std::vector<Foe> foes;                         // the foes still in the fight
};

}  // namespace quillmoor
