// Movement over world and town maps, map changes and vehicles.

#include <cstdlib>
#include <utility>

#include "data/int_math.h"
#include "data/text.h"
#include "data/text_case.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// Deeper nesting forgets the oldest place first: a ninth return point pushes out the first.
constexpr std::size_t kReturnStackMax = 8;
// Counted in rings around the wanted cell, so 4 covers a square of 9 by 9 cells.
constexpr std::int64_t kParkingRadius = 4;

// The first vehicle parked on that map at exactly the cell.
Vehicle* parkedAt(std::vector<Vehicle>& vehicles, const std::string& mapId, std::int64_t atX,
                  std::int64_t atY) {
    // The pointer leads into the vector and is good only until a vehicle is next added or removed.
    for (Vehicle& vehicle : vehicles) {
        if (vehicle.x == atX && vehicle.y == atY && vehicle.map == mapId) return &vehicle;
    }
    return nullptr;
}

// The cell the party stands on as the map shows it. A teleport leaves the
// party's coordinates as given, so on a wrapping map they may lie outside the
// grid until the first step; entrances and parked vehicles are matched, and
// vehicles parked, on the wrapped cell. Off a map that does not wrap the
// coordinates stay as they are.
GridPoint shownCell(const MapInstance& map, std::int64_t x, std::int64_t y) {
    return map.normalize(x, y).value_or(GridPoint{x, y});
}

}  // namespace

// ----------------------------------------------------------------------
// Instances and map changes

std::shared_ptr<MapInstance> Game::_instance(const std::string& mapId) {
    // A map already visited comes back as the same instance, with its state. Returning here also
    // keeps its starting vehicles from being parked a second time.
    if (std::shared_ptr<MapInstance>* known = maps.find(mapId)) return *known;
    const MapDef* def = module->maps.find(mapId);
    if (def == nullptr) return nullptr;
    // Both pointers share ownership of the module, so the definitions stay alive as long as the
    // instance does.
    auto instance = std::make_shared<MapInstance>(
        std::shared_ptr<const MapDef>(module, def),
        std::shared_ptr<const OrderedMap<TileDef>>(module, &module->tiles));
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

    // The fight and the dungeon belong to the place being left, so they end before the party is
    // put down. An unknown map has returned by now and disturbs neither.
    _abandonFight();
    dungeon.reset();
    // Must be read before mapInstance is replaced. A move within the same map only sets the
    // position: its people stay, and no "enter" events run.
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
    ++arrivals;
    for (const NpcDef& npcDef : def.npcs) {
        // People removed during the game stay away when their map is entered again.
        if (removedNpcs.contains(npcDef.id)) continue;
        npcs.push_back(Npc::fromDef(std::shared_ptr<const NpcDef>(mapInstance->def, &npcDef)));
    }
    lastPartyPos.reset();
    _updatePresence();
    // Runs last, so the events find the new map's people and the party's position in place. Before
    // the game has begun, arriving triggers nothing.
    if (begun) _runEvents("enter");
}

// No tile and an unknown tile id both give null, which _canEnter treats as closed ground.
const TileDef* Game::tileDef(const std::optional<std::string>& tileId) const {
    if (!tileId) return nullptr;
    return module->tiles.find(*tileId);
}

const ReturnPoint* Game::returnTo() const {
    return returnStack.empty() ? nullptr : &returnStack.back();
}

// A name is looked up among the maps first and among the dungeons only if no map has it; an
// unknown name does nothing. No return point is pushed, and reaching a world map drops those that
// were left.
void Game::teleport(const std::string& mapId, std::int64_t toX, std::int64_t toY) {
    if (const MapDef* def = module->maps.find(mapId)) {
        _goTo(mapId, toX, toY);
        if (def->kind == "world") returnStack.clear();
    } else if (module->dungeons.contains(mapId)) {
        _enterDungeon(mapId, EnterDungeonOptions{.at = GridPoint{toX, toY}});
    }
}

// Records the current map and position, so it must be called before _goTo replaces them.
void Game::_pushReturn() {
    returnStack.push_back(ReturnPoint{.map = mapInstance->def->id, .x = x, .y = y});
    // A restored game may bring a longer stack; it is cut back here too.
    while (returnStack.size() > kReturnStackMax)
        returnStack.erase(returnStack.begin());
}

std::string Game::_center(const std::string& text) const {
    const auto width = static_cast<std::size_t>(log.width());
    const std::size_t length = utf16Length(text);
    if (length >= width) return text;
    // For a width of 20 and a text of 7 this gives 27 / 2 - 7 = 6 spaces. An odd space left over
    // falls on the right.
    return std::string((width + length) / 2 - length, ' ') + text;
}

bool Game::_leaveMap() {
    std::optional<ReturnPoint> destination;
    bool fromStack = false;
    // A fixed exit of the map takes precedence over the return stack. With neither, the result is
    // false, and _move reports the way as blocked.
    if (const std::optional<MapPoint>& exit = mapInstance->def->exit) {
        destination = ReturnPoint{.map = exit->map, .x = exit->at.x, .y = exit->at.y};
    } else if (const ReturnPoint* top = returnTo()) {
        // Copied, because the pop below destroys the element that top points to.
        destination = *top;
        fromStack = true;
    }
    if (!destination) return false;
    const MapDef* def = module->maps.find(destination->map);
    // Checked before anything changes, so a destination the module does not know leaves the stack
    // and the party untouched.
    if (def == nullptr) return false;

    _say("Leaving...");
    if (fromStack) returnStack.pop_back();
    _goTo(destination->map, destination->x, destination->y);
    // A world map is the outermost level, so once there no return point is needed.
    if (def->kind == "world") returnStack.clear();
    _endTurn();
    _done();
    return true;
}

void Game::_enter() {
    const GridPoint here = shownCell(*mapInstance, x, y);
    const Entrance* entrance = nullptr;
    // The loop runs to the end, so of two entrances on the same cell the later one in the list
    // counts.
    for (const Entrance& candidate : mapInstance->def->entrances) {
        if (candidate.at == here) entrance = &candidate;
    }
    if (entrance == nullptr) {
        _fail("Enter what?");
        return;
    }
    // A rider on horseback passes this check just as a party on foot does.
    if (party.transport == Transport::ship || party.transport == Transport::balloon) {
        _fail("Only on foot!");
        return;
    }
    // The entrance lives in the module, which outlives every map change below.
    const MapDef* targetMap = module->maps.find(entrance->target);
    // Searched only when no map has the name, so past the next check exactly one of the two
    // pointers is set, and the code below can choose by either.
    const DungeonDef* targetDungeon =
        targetMap == nullptr ? module->dungeons.find(entrance->target) : nullptr;
    if (targetMap == nullptr && targetDungeon == nullptr) {
        _fail("Enter what?");
        return;
    }

    const Terms& words = module->info.terms;
    std::string place;
    if (targetDungeon != nullptr) {
        place = words("place.dungeon");
    } else if (targetMap->kind == "world") {
        // A way into a world map is named after the ground it stands on: a tile called "Cave" is
        // logged as " cave!".
        const TileDef* here = tileDef(mapInstance->tileAt(x, y));
        place = here != nullptr ? toLowerCase(here->name) : "world";
    } else {
        place = words("place." + targetMap->kind);
    }
    log.append(" " + place + "!");
    log.gap();
    log.addLine(_center(targetMap != nullptr ? targetMap->name : targetDungeon->name));

    if (targetMap != nullptr) {
        // Has to come before _goTo, which overwrites the map and position being saved.
        _pushReturn();
        // An entrance without a target cell leads to the start of the target map.
        const GridPoint at = entrance->targetAt.value_or(targetMap->start);
        _goTo(targetMap->id, at.x, at.y);
        _sfx("portal");
    } else {
        _enterDungeon(targetDungeon->id);
        _sfx("ladder");
    }
    _done();
}

// ----------------------------------------------------------------------
// Steps

bool Game::_canEnter(const TileDef* tile, Transport transport) {
    if (tile == nullptr) return false;
    switch (transport) {
        case Transport::foot:
        case Transport::horse:
            return tile->walk();
        case Transport::ship:
            return tile->sail();
        case Transport::balloon:
            return tile->fly();
    }
    return false;
}

bool Game::_isSlow(const TileDef* tile, Direction direction) {
    switch (party.transport) {
        // The wind is named by where it comes from, so heading in the wind's own direction means
        // sailing against it. On other courses no number is drawn.
        case Transport::ship:
            // Only the wind slows a ship, never the water it sails.
            return direction == wind && rng.chance(_rule("shipIntoWindSlowPct",
                                                         ruleConstant("shipIntoWindSlowPct").def));
        case Transport::balloon:
            return false;
        case Transport::horse:
            // Ground flagged "horse" never slows a rider; elsewhere a horse has the same chance of
            // being slowed as a party on foot.
            if (tile != nullptr && tile->flags.has("horse")) return false;
            break;
        case Transport::foot:
            break;
    }
    return tile != nullptr && rng.chance(tile->slow);
}

// A refused step does not call _endTurn, while a slowed one in _move does.
void Game::_blocked() {
    _say("Blocked!");
    _sfx("blocked");
    _done();
}

void Game::_move(Direction direction) {
    log.append(std::string(label(direction)));
    const Terms& words = module->info.terms;

    // A balloon is never steered: in the air it moves by _drift, and on the ground it must rise
    // first.
    if (party.transport == Transport::balloon) {
        _fail(words(party.aloft ? "msg.driftOnly" : "msg.klimbFirst"));
        return;
    }
    // Turning a ship takes the whole turn. A ship facing west that is sent north only turns; the
    // next order north sails it.
    if (party.transport == Transport::ship && party.facing != direction) {
        party.facing = direction;
        _endTurn();
        _done();
        return;
    }
    // A horse only ever looks east or west, and turns even when it then
    // cannot step.
    if (party.transport == Transport::horse &&
        (direction == Direction::east || direction == Direction::west)) {
        party.facing = direction;
    }

    const std::optional<GridPoint> target =
        mapInstance->normalize(saturatingAdd(x, dx(direction)), saturatingAdd(y, dy(direction)));
    // Only a map that does not wrap has cells beyond its edge. Stepping over it leaves the map if
    // there is somewhere to go.
    if (!target) {
        if (!_leaveMap()) _blocked();
        return;
    }

    const TileDef* tile = tileDef(mapInstance->tileAt(target->x, target->y));
    // A parked vehicle can always be walked onto, whatever it stands on.
    const bool boarding =
        party.transport == Transport::foot && _vehicleAt(target->x, target->y) != nullptr;
    // Boarding lifts only the rule about terrain, so a ship on water can be reached from the
    // shore. A person or monster on the cell still blocks it.
    if ((!boarding && !_canEnter(tile, party.transport)) || npcAt(target->x, target->y) ||
        monsterAt(target->x, target->y)) {
        _blocked();
        return;
    }

    // Stepping onto a vehicle skips the slow roll too, as the ground under it does not matter.
    if (!boarding && _isSlow(tile, direction)) {
        _say("Slow progress!");
        _sfx("slow");
    } else {
        // The target is already wrapped, so after a step the coordinates lie inside the grid even
        // if a teleport had left them outside. Position comes before the "step" events, which must
        // see the new cell.
        x = target->x;
        y = target->y;
        _sfx(party.transport == Transport::ship ? "splash" : "step");
        _runEvents("step");
    }
    _endTurn();
    _done();
}

// ----------------------------------------------------------------------
// Vehicles

Vehicle* Game::_vehicleAt(std::int64_t atX, std::int64_t atY) {
    // Compares coordinates exactly, so the cell must already be wrapped; _vehicleHere does that
    // for the party's own position.
    return parkedAt(vehicles, mapInstance->def->id, atX, atY);
}

Vehicle* Game::_vehicleHere() {
    const GridPoint here = shownCell(*mapInstance, x, y);
    return _vehicleAt(here.x, here.y);
}

void Game::_board() {
    const Terms& words = module->info.terms;
    if (party.transport != Transport::foot) {
        _fail(words("msg.exitFirst"));
        return;
    }
    Vehicle* here = _vehicleHere();
    if (here == nullptr) {
        _fail(words("msg.boardWhat"));
        return;
    }
    // Copied first, because the erase below leaves the pointer dangling. A vehicle in use is not
    // in the list; _exitVehicle puts it back with the facing it has by then.
    const Vehicle vehicle = *here;
    vehicles.erase(vehicles.begin() + (here - vehicles.data()));
    party.transport = vehicle.kind;
    party.facing = vehicle.facing;
    party.aloft = false;
    _say(words(vehicle.termKey()) + "!");
    _sfx(vehicle.kind == Transport::ship ? "splash" : "step");
    _done();
}

void Game::_exitVehicle() {
    const Terms& words = module->info.terms;
    if (party.transport == Transport::foot) {
        _fail(words("msg.exitWhat"));
        return;
    }
    if (party.aloft) {
        _fail(words("msg.landFirst"));
        return;
    }
    // Keeps a second vehicle off an occupied cell: parkedAt finds only the first there, and the
    // other would be out of reach.
    if (_vehicleHere() != nullptr) {
        _fail("Not here!");
        return;
    }
    const GridPoint here = shownCell(*mapInstance, x, y);
    vehicles.push_back(Vehicle{.kind = party.transport,
                               .map = mapInstance->def->id,
                               .x = here.x,
                               .y = here.y,
                               .facing = party.facing});
    party.transport = Transport::foot;
    _done();
}

void Game::placeVehicle(const std::string& kindName, const std::string& mapId, std::int64_t atX,
                        std::int64_t atY, const std::optional<std::string>& facingName) {
    const std::optional<Transport> kind = Vehicle::kindFromName(kindName);
    if (!kind || !module->maps.contains(mapId)) return;
    // Creating the instance also parks the map's own starting vehicles, so the search below
    // already sees their cells as taken.
    const std::shared_ptr<MapInstance> instance = _instance(mapId);
    // A missing or unknown direction name falls back to west, the facing of the vehicles a map
    // starts with.
    const Direction facing =
        facingName ? directionFromName(*facingName).value_or(Direction::west) : Direction::west;

    // The cell itself first, then rings ever farther out, each read row by
    // row; no wrapping, even on a map that wraps.
    for (std::int64_t r = 0; r <= kParkingRadius; ++r) {
        for (std::int64_t ry = -r; ry <= r; ++ry) {
            for (std::int64_t rx = -r; rx <= r; ++rx) {
                // Keeps only the edge of the square, since the inside was read in earlier rounds:
                // 1 cell for r = 0, 8 for r = 1, 16 for r = 2.
                if (std::llabs(rx) != r && std::llabs(ry) != r) continue;
                const std::int64_t cellX = saturatingAdd(atX, rx);
                const std::int64_t cellY = saturatingAdd(atY, ry);
                if (cellX < 0 || cellY < 0 || cellX >= instance->width() ||
                    cellY >= instance->height()) {
                    continue;
                }
                if (parkedAt(vehicles, mapId, cellX, cellY) != nullptr) continue;
                // The ground must suit the vehicle itself, so a ship is only put where it can
                // sail. If no cell within the radius passes, none is parked.
                if (!_canEnter(tileDef(instance->tileAt(cellX, cellY)), *kind)) continue;
                vehicles.push_back(
                    Vehicle{.kind = *kind, .map = mapId, .x = cellX, .y = cellY, .facing = facing});
                return;
            }
        }
    }
}

// ----------------------------------------------------------------------
// The balloon, ladders and the cannon

bool Game::_stairs(const std::string& trigger) {
    // A balloon cannot use stairs even when it is on the ground.
    if (party.transport == Transport::balloon) return false;
    // The turn ends only if an event answered the trigger; otherwise false tells the caller to
    // print its own refusal.
    if (!_runEvents(trigger)) return false;
    _sfx("ladder");
    _endTurn();
    _done();
    return true;
}

void Game::_klimb() {
    const Terms& words = module->info.terms;
    if (party.transport == Transport::balloon) {
        if (party.aloft) {
            _fail(words("msg.alreadyAloft"));
            return;
        }
        // Rising only sets the flag and leaves the position alone. From then on _move,
        // _exitVehicle, _spawnMonster and the monsters' attacks treat the party as airborne.
        party.aloft = true;
        _say(words("msg.upWeGo"));
        _done();
        return;
    }
    if (!_stairs("klimb")) _fail(words("msg.klimbWhat"));
}

void Game::_descend() {
    const Terms& words = module->info.terms;
    // A balloon on the ground skips this branch, and since _stairs refuses it too, it gets the
    // "msg.descendWhat" answer.
    if (party.transport == Transport::balloon && party.aloft) {
        const TileDef* below = tileDef(mapInstance->tileAt(x, y));
        // Landing needs ground that can be walked on, because the party may step out there.
        if (below == nullptr || !below->walk()) {
            _fail("Not here!");
            return;
        }
        party.aloft = false;
        _say(words("msg.landed"));
        _done();
        return;
    }
    if (!_stairs("descend")) _fail(words("msg.descendWhat"));
}

// Does not look at the transport or at party.aloft, so it must be called only for a balloon in the
// air.
void Game::_drift() {
    // Without a changing wind there is no drift at all.
    if (module->rules.windChangePct <= 0) return;
    // The wind names where it comes from; the balloon goes the other way.
    const Direction away = reverse(wind);
    const std::optional<GridPoint> target =
        mapInstance->normalize(saturatingAdd(x, dx(away)), saturatingAdd(y, dy(away)));
    // At the edge of a map that does not wrap, the balloon hangs where it is instead of leaving
    // the map.
    if (!target) return;
    if (!_canEnter(tileDef(mapInstance->tileAt(target->x, target->y)), Transport::balloon)) return;
    x = target->x;
    y = target->y;
}

void Game::_fire() {
    if (party.transport != Transport::ship) {
        _fail("Not here!");
        return;
    }
    // The shot waits for the direction; everything after the question belongs inside the callback.
    _askDirection([this](Direction direction) {
        // The guns fire only to the sides: a ship facing west can shoot north or south. A wrong
        // direction fails without ending the turn.
        if (direction == party.facing || direction == reverse(party.facing)) {
            _fail(module->info.terms("msg.broadsides"));
            return;
        }
        _fireCannon(direction);
        _endTurn();
        _done();
    });
}

}  // namespace quillmoor
