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
    // Who the monster is while it roams: a copy shares it, a new monster never
    // does. Lists of monsters shift as monsters come and go, so a fight or a
    // walk over a copy of the list finds a monster again by this, never by
    // its place. Not saved: a restored monster is simply a new one.
    std::uint64_t serial = nextSerial();

    // {"id": the definition's id, "x", "y"}.
    Json toJson() const;

    // Whether a monster of the definition can stand on the tile. No tile: no.
    // Of swims, sails and flies, tested in that order, the first the monster
    // has decides (the tile needs swim, sail, or walk or fly); any other
    // monster needs walk.
    static bool canStand(const MonsterDef& def, const TileDef* tile);

    static std::uint64_t nextSerial();
};

}  // namespace quillmoor
