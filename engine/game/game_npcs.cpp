// The people of the current map: who is present, where each one steps at the
// end of a turn, the guards' alarm, and which person or monster stands on a
// cell.

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "data/int_math.h"
#include "engine/game/action_runner.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// How far a path search reaches from the person's cell, in steps: the search
// never holds more than the cells of this diamond, whatever the map's size.
constexpr std::int64_t kPathReach = 24;

std::int64_t constant(const Game& game, const RuleConstant& row) {
    return game._rule(row.name, row.def);
}

// Manhattan distance on raw coordinates.
std::int64_t distance(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    return saturatingAdd(saturatingAbsDiff(ax, bx), saturatingAbsDiff(ay, by));
}

// The people's moves as one phase over the map's occupancy snapshot: made
// live at the start, each step counted as it is taken, and ended with the
// phase.
class OccupancyPhase {
  public:
    explicit OccupancyPhase(Game& game) : game_(game) { resume(); }
    ~OccupancyPhase() { suspend(); }
    OccupancyPhase(const OccupancyPhase&) = delete;
    OccupancyPhase& operator=(const OccupancyPhase&) = delete;

    // Counts the person's step from where it stood, if it stepped, and makes
    // from its cell now.
    void moved(const Npc& npc, GridPoint& from) const {
        const GridPoint was = from;
        from = GridPoint{npc.x, npc.y};
        if (map_ == nullptr || from == was) return;
        const std::int64_t width = map_->width();
        const std::int64_t height = map_->height();
        auto onGrid = [&](std::int64_t atX, std::int64_t atY) {
            return atX >= 0 && atY >= 0 && atX < width && atY < height;
        };
        if (onGrid(was.x, was.y))
            map_->occupancy.remove(was.y * width + was.x, CellOccupancy::Kind::person);
        if (onGrid(npc.x, npc.y))
            map_->occupancy.add(npc.y * width + npc.x, CellOccupancy::Kind::person);
    }
    void suspend() {
        if (map_ != nullptr) map_->occupancy.end();
        map_ = nullptr;
    }
    void resume() {
        if (!game_.mapInstance) return;
        game_._markOccupants();
        map_ = game_.mapInstance;
    }

  private:
    Game& game_;
    std::shared_ptr<MapInstance> map_;  // the map whose snapshot is live; none: none is
};

}  // namespace

// ----------------------------------------------------------------------
// Presence and cells

void Game::_updatePresence() {
    for (Npc& npc : npcs) {
        // In this order: a beaten or recruited person asks no condition, so
        // its condition draws no number.
        if (npc.defeated) {
            npc.present = false;
        } else if (_inParty(npc.def->id)) {
            npc.present = false;
        } else {
            npc.present = ActionRunner::test(npc.def->condition, *this);
        }
    }
}

Npc* Game::npcAt(std::int64_t atX, std::int64_t atY) {
    if (!mapInstance) return nullptr;
    const std::optional<GridPoint> cell = mapInstance->normalize(atX, atY);
    if (!cell) return nullptr;
    const CellOccupancy& occupancy = mapInstance->occupancy;
    if (occupancy.live() && occupancy.people(mapInstance->cellIndex(*cell)) == 0) return nullptr;
    for (Npc& npc : npcs) {
        if (npc.present && npc.x == cell->x && npc.y == cell->y) return &npc;
    }
    return nullptr;
}

Monster* Game::monsterAt(std::int64_t atX, std::int64_t atY) {
    if (!mapInstance) return nullptr;
    const std::optional<GridPoint> cell = mapInstance->normalize(atX, atY);
    if (!cell) return nullptr;
    const CellOccupancy& occupancy = mapInstance->occupancy;
    if (occupancy.live() && occupancy.monsters(mapInstance->cellIndex(*cell)) == 0) return nullptr;
    for (Monster& monster : mapInstance->monsters) {
        if (monster.x == cell->x && monster.y == cell->y) return &monster;
    }
    return nullptr;
}

void Game::_markOccupants() {
    MapInstance& map = *mapInstance;
    // A grid too large for a table over its cells keeps its marks by cell,
    // so that a turn costs what stands on the map, not its size.
    if (map.dense()) {
        map.occupancy.begin(static_cast<std::size_t>(map.cellCount()));
    } else {
        map.occupancy.beginSparse();
    }
    const std::int64_t width = map.width();
    const std::int64_t height = map.height();
    // By their own coordinates, as npcAt, _vehicleAt and monsterAt compare
    // them: whoever stands off the grid stands on no cell.
    auto mark = [&](std::int64_t atX, std::int64_t atY, CellOccupancy::Kind kind) {
        if (atX >= 0 && atY >= 0 && atX < width && atY < height)
            map.occupancy.add(atY * width + atX, kind);
    };
    for (const Npc& npc : npcs) {
        if (npc.present) mark(npc.x, npc.y, CellOccupancy::Kind::person);
    }
    const std::string& mapId = map.def->id;
    for (const Vehicle& vehicle : vehicles) {
        if (vehicle.map == mapId) mark(vehicle.x, vehicle.y, CellOccupancy::Kind::vehicle);
    }
    for (const Monster& monster : map.monsters)
        mark(monster.x, monster.y, CellOccupancy::Kind::monster);
}

bool Game::_npcCanEnter(std::int64_t atX, std::int64_t atY) {
    const MapInstance& map = *mapInstance;
    const std::optional<GridPoint> cell = map.normalize(atX, atY);
    // People never cross the edge of a wrapping map.
    if (!cell || cell->x != atX || cell->y != atY) return false;
    const std::int64_t index = map.cellIndex(*cell);
    if ((map.tileFlags(index) & static_cast<std::uint16_t>(TileFlag::walk)) == 0) return false;
    if (map.normalize(x, y) == cell) return false;
    if (map.occupancy.live()) return !map.occupancy.taken(index);
    return npcAt(atX, atY) == nullptr && _vehicleAt(atX, atY) == nullptr &&
           monsterAt(atX, atY) == nullptr;
}

bool Game::_adjacent(const Npc& npc) const {
    return distance(npc.x, npc.y, x, y) == 1;
}

bool Game::_stillHere(const NpcDef& def, std::uint64_t arrival) {
    // The people were rebuilt since (even on the same map: a new meeting), or
    // the party stands in a dungeon, where no one of the map is near.
    if (arrival != arrivals || dungeon) return false;
    auto here = [&] {
        return std::find_if(npcs.begin(), npcs.end(),
                            [&](const Npc& npc) { return npc.def.get() == &def; });
    };
    if (here() == npcs.end()) return false;
    _updatePresence();
    return here()->present;
}

void Game::removeNpc(const std::string& npcId, bool forever) {
    std::erase_if(npcs, [&](const Npc& npc) { return npc.def->id == npcId; });
    if (forever) removedNpcs.insert(npcId);
}

// ----------------------------------------------------------------------
// The turn's moves

void Game::_moveNpcs() {
    if (npcs.empty()) return;
    const std::int64_t wanderPct = constant(*this, ruleConstant("npcWanderPct"));
    const std::int64_t radius = constant(*this, ruleConstant("npcWanderRadius"));
    // Every question of this phase about who stands where is answered from
    // the map's occupancy snapshot, kept in step with each step taken here
    // and ended however the phase ends.
    OccupancyPhase phase(*this);
    // By index: a fight started here adds or removes nobody, but a reference
    // must not outlive a change of the list.
    for (std::size_t i = 0; i < npcs.size(); ++i) {
        Npc& npc = npcs[i];
        if (!npc.present) continue;
        const std::string_view movement =
            npc.hostile ? std::string_view("hostile") : std::string_view(npc.def->movement);
        GridPoint from{npc.x, npc.y};

        if (movement == "wander") {
            if (!rng.chance(wanderPct)) continue;
            // Drawn whenever the chance succeeds, also when the step then fails.
            const Direction way = directionAt(rng.nextInt(4));
            const std::int64_t toX = saturatingAdd(npc.x, dx(way));
            const std::int64_t toY = saturatingAdd(npc.y, dy(way));
            if (saturatingAbsDiff(toX, npc.def->at.x) <= radius &&
                saturatingAbsDiff(toY, npc.def->at.y) <= radius && _npcCanEnter(toX, toY)) {
                npc.x = toX;
                npc.y = toY;
                phase.moved(npc, from);
            }
        } else if (movement == "follow") {
            const bool room = _giveRoom(npc);
            phase.moved(npc, from);
            if (room) continue;
            if (!_adjacent(npc)) {
                _stepToward(npc);
                phase.moved(npc, from);
            }
        } else if (movement == "hostile") {
            if (!_adjacent(npc)) {
                _stepToward(npc);
                phase.moved(npc, from);
            }
            if (!_adjacent(npc)) {
                npc.attacked = false;
            } else if (!npc.attacked && !combat) {
                // Once each time it comes next to the party; the first to do
                // so in a turn holds the fight, the others wait.
                _say(npc.def->name + " attacks!");
                _sfx("player_hurt");
                npc.attacked = true;
                // What the fight does is its own affair: the snapshot is
                // taken afresh once it is set up.
                phase.suspend();
                _fightNpc(npcs[i]);
                phase.resume();
            }
        }
    }
}

void Game::_stepToward(Npc& npc) {
    const MapInstance& map = *mapInstance;
    const std::int64_t width = map.width();
    const std::int64_t height = map.height();
    if (width <= 0 || height <= 0) return;

    const std::string& mapId = map.def->id;
    const bool live = map.occupancy.live();
    // Blocked: present people (the mover too), the map's parked vehicles, its
    // monsters and the party, each by its own coordinates.
    auto blocked = [&](std::int64_t cellX, std::int64_t cellY, std::int64_t index) {
        if (cellX == x && cellY == y) return true;
        if (live) return map.occupancy.taken(index);
        for (const Npc& other : npcs) {
            if (other.present && other.x == cellX && other.y == cellY) return true;
        }
        for (const Vehicle& vehicle : vehicles) {
            if (vehicle.x == cellX && vehicle.y == cellY && vehicle.map == mapId) return true;
        }
        for (const Monster& monster : map.monsters) {
            if (monster.x == cellX && monster.y == cellY) return true;
        }
        return false;
    };
    auto canEnter = [&](std::int64_t cellX, std::int64_t cellY) {
        const std::int64_t index = cellY * width + cellX;
        return (map.tileFlags(index) & static_cast<std::uint16_t>(TileFlag::walk)) != 0 &&
               !blocked(cellX, cellY, index);
    };

    if (!pathSearch) pathSearch.emplace(kPathReach);
    if (const std::optional<GridPoint> to =
            pathSearch->firstStep(GridPoint{npc.x, npc.y}, GridPoint{x, y}, width, height, canEnter)) {
        npc.x = to->x;
        npc.y = to->y;
    }
}

bool Game::_giveRoom(Npc& npc) {
    if (npc.backOff == 0) {
        const bool partyStill = lastPartyPos && lastPartyPos->x == x && lastPartyPos->y == y;
        npc.patience = partyStill && _adjacent(npc) ? saturatingAdd(npc.patience, 1) : 0;
        if (npc.patience < constant(*this, ruleConstant("npcFollowPatience"))) return false;
        npc.patience = 0;
        const std::int64_t backOff = constant(*this, ruleConstant("npcFollowBackOff"));
        // Below 1 the follower never steps away; a count left below 0 would
        // send it away for good.
        if (backOff < 1) return false;
        npc.backOff = backOff;
    }
    npc.backOff = saturatingSub(npc.backOff, 1);

    const std::int64_t here = distance(npc.x, npc.y, x, y);
    std::vector<GridPoint> farther;
    std::vector<GridPoint> level;
    for (const Direction way : kDirections) {
        const std::int64_t toX = saturatingAdd(npc.x, dx(way));
        const std::int64_t toY = saturatingAdd(npc.y, dy(way));
        if (!_npcCanEnter(toX, toY)) continue;
        const std::int64_t there = distance(toX, toY, x, y);
        if (there > here) {
            farther.push_back(GridPoint{toX, toY});
        } else if (there == here) {
            level.push_back(GridPoint{toX, toY});
        }
    }
    const std::vector<GridPoint>& choice = farther.empty() ? level : farther;
    if (!choice.empty()) {
        const GridPoint to = rng.pick(choice);
        npc.x = to.x;
        npc.y = to.y;
    }
    return true;
}

void Game::_raiseAlarm(Npc& npc) {
    npc.hostile = true;
    bool guards = false;
    for (Npc& other : npcs) {
        if (other.def->guard && !other.hostile) {
            other.hostile = true;
            guards = true;
        }
    }
    if (guards) _say("Guards!");
}

}  // namespace quillmoor
