// Movement over world and town maps, map changes and vehicles.

#include <utility>

#include "engine/game.h"

namespace quillmoor {

std::shared_ptr<MapInstance> Game::_instance(const std::string& mapId) {
    if (std::shared_ptr<MapInstance>* known = maps.find(mapId)) return *known;
    const MapDef* def = module->maps.find(mapId);
    if (def == nullptr) return nullptr;
    auto instance = std::make_shared<MapInstance>(std::shared_ptr<const MapDef>(module, def));
    maps.put(mapId, instance);
    // The vehicles a map starts with are parked once per game, whatever their
    // conditions say; a restored game keeps the vehicles of its save instead.
    for (const MapObject& object : def->objects) {
        std::optional<Transport> kind = Vehicle::kindFromName(object.type);
        if (!kind) continue;
        vehicles.push_back(Vehicle{.kind = *kind,
                                   .map = mapId,
                                   .x = object.at.x,
                                   .y = object.at.y,
                                   .facing = Direction::west});
    }
    return instance;
}

void Game::_goTo(const std::string& mapId, std::int64_t toX, std::int64_t toY) {
    std::shared_ptr<MapInstance> target = _instance(mapId);
    // Callers name maps of the module; anything else leaves the party where it is.
    if (!target) return;

    dungeon.reset();
    const bool changed = !mapInstance || mapInstance->def->id != mapId;
    mapInstance = std::move(target);
    x = toX;
    y = toY;
    visited.insert(mapId);
    if (!changed) return;

    music.reset();
    const MapDef& def = *mapInstance->def;
    // Towns start afresh on every arrival; the world keeps its state.
    if (def.kind != "world") mapInstance->resetTemporary();
    npcs.clear();
    for (const NpcDef& npcDef : def.npcs) {
        if (removedNpcs.contains(npcDef.id)) continue;
        npcs.push_back(Npc::fromDef(std::shared_ptr<const NpcDef>(mapInstance->def, &npcDef)));
    }
    lastPartyPos.reset();
    _updatePresence();
    if (begun) _runEvents("enter");
}

// Filled by the movement work (steps, edges, slow tiles, vehicles). Until then
// the direction is written on the command line and every step is refused
// without a turn.
void Game::_move(Direction direction) {
    log.append(std::string(label(direction)));
    _done();
}

}  // namespace quillmoor
