#include "engine/model/dungeon_state.h"

#include "data/int_math.h"

namespace quillmoor {

Monster* DungeonInstance::monsterAt(std::int64_t level, std::int64_t x, std::int64_t y) {
    std::vector<Monster>* roamers = monsters.find(level);
    if (roamers == nullptr || def->size <= 0) return nullptr;
    const std::int64_t wx = floorMod(x, def->size);
    const std::int64_t wy = floorMod(y, def->size);
    for (Monster& m : *roamers) {
        if (m.x == wx && m.y == wy) return &m;
    }
    return nullptr;
}

}  // namespace quillmoor
