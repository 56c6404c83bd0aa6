#pragma once

// A roaming monster: on a map (MapInstance.monsters) or on a dungeon level.

#include <cstdint>
#include <memory>

#include "data/json.h"
#include "data/list_records.h"

namespace quillmoor {

struct Monster {
    std::shared_ptr<const MonsterDef> def;  // never null
    std::int64_t x = 0;
    std::int64_t y = 0;

    // {"id": the definition's id, "x", "y"}.
    Json toJson() const;

    // Whether a monster of the definition can stand on the tile. No tile: no.
    // Of swims, sails and flies, tested in that order, the first the monster
    // has decides (the tile needs swim, sail, or walk or fly); any other
    // monster needs walk.
    static bool canStand(const MonsterDef& def, const TileDef* tile);
};

}  // namespace quillmoor
