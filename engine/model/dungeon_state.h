#pragma once

// The runtime state of dungeons: what changed in each dungeon the party has
// entered, and the party's place inside one. Only what the game's routing,
// its map changes and the condition language read is declared here; the
// dungeon's own work fills in the rest (changed cells, rooms, drops, their
// saved forms) with its rules.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/dungeon_records.h"
#include "engine/core/direction.h"
#include "engine/core/linked_map.h"
#include "engine/model/monster.h"

namespace quillmoor {

struct DungeonInstance {
    explicit DungeonInstance(std::shared_ptr<const DungeonDef> def) : def(std::move(def)) {}

    std::shared_ptr<const DungeonDef> def;                   // never null
    LinkedMap<std::int64_t, std::vector<Monster>> monsters;  // level index to its roamers
    // Rooms whose foes were all beaten during the present visit. Not saved.
    LinkedSet<std::string> clearedRooms;

    // The monster standing on the cell of the level, the cell wrapped on the
    // level's size; null when there is none.
    Monster* monsterAt(std::int64_t level, std::int64_t x, std::int64_t y);
};

struct DungeonState {
    std::shared_ptr<DungeonInstance> instance;  // never null
    std::int64_t level = 0;                     // counted from 0
    std::int64_t x = 0;
    std::int64_t y = 0;
    Direction facing = Direction::north;

    // The id of the dungeon's definition.
    const std::string& id() const { return instance->def->id; }
};

}  // namespace quillmoor
