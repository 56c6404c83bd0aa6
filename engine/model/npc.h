#pragma once

// One person of the current map, rebuilt from the map's definitions on every
// map change; only the current map's people exist at run time.

#include <cstdint>
#include <memory>

#include "data/map_records.h"

namespace quillmoor {

struct Npc {
    std::shared_ptr<const NpcDef> def;  // never null
    std::int64_t x = 0;                 // current cell
    std::int64_t y = 0;
    bool hostile = false;       // moves and attacks as a hostile person
    bool present = true;        // on the map and reachable this turn
    bool attacked = false;      // a fight with it began and it has not left the party's side since
    bool defeated = false;      // the party won a fight against it
    std::int64_t patience = 0;  // turns a follower has stood beside a party that did not move
    std::int64_t backOff = 0;   // turns a follower still steps away

    // As a person stands when the party arrives: at home, hostile exactly when
    // its movement is "hostile", present until presence is recomputed.
    static Npc fromDef(std::shared_ptr<const NpcDef> def);
};

}  // namespace quillmoor
