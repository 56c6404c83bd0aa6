// Routines of other parts of the rules that event actions call. Each belongs
// to its own part (movement, chests, people, shops, the party, status) and is
// kept here until that part's work takes it over; the short ones already
// behave as their parts describe.

#include <algorithm>

#include "data/int_math.h"
#include "engine/game.h"

namespace quillmoor {
namespace {

constexpr std::int64_t kArenaSize = 11;

}  // namespace

// ----------------------------------------------------------------------
// Chests and tiles

void Game::setTile(const std::optional<std::string>& mapId, std::int64_t cellX, std::int64_t cellY,
                   const std::string& tileId) {
    if (!mapId && combat && combat->room != nullptr) {
        const bool onArena = cellX >= 0 && cellX < kArenaSize && cellY >= 0 && cellY < kArenaSize;
        if (onArena && module->tiles.contains(tileId))
            combat->tiles.put(cellY * kArenaSize + cellX, tileId);
        return;
    }
    const std::string target = mapId ? *mapId : (mapInstance ? mapInstance->def->id : "");
    if (std::shared_ptr<MapInstance> instance = _instance(target))
        instance->setTile(cellX, cellY, tileId);
}

// ----------------------------------------------------------------------
// People and shops

void Game::removeNpc(const std::string& npcId, bool forever) {
    std::erase_if(npcs, [&](const Npc& npc) { return npc.def->id == npcId; });
    if (forever) removedNpcs.insert(npcId);
}

void Game::openShop(const std::string& shopId) {
    if (module->shops.contains(shopId)) queuedShop = shopId;
}

}  // namespace quillmoor
