// The people of the current map: who is present, where each one steps at the
// end of a turn, the guards' alarm, and which person or monster stands on a
// cell.

#include <algorithm>
#include <array>
#include <deque>
#include <string_view>
#include <vector>

#include "data/int_math.h"
#include "engine/action_runner.h"
#include "engine/game.h"

namespace quillmoor {
namespace {

// How far a path search reaches from the person's cell, in steps: the search
// never holds more than the cells of this diamond, whatever the map's size.
constexpr std::int64_t kPathReach = 24;
constexpr std::int64_t kWindowSide = 2 * kPathReach + 1;

std::int64_t constant(const Game& game, const RuleConstant& row) {
    return game._rule(row.name, row.def);
}

// |a - b|, saturating.
std::int64_t absDiff(std::int64_t a, std::int64_t b) {
    return a > b ? saturatingSub(a, b) : saturatingSub(b, a);
}

// Manhattan distance on raw coordinates.
std::int64_t distance(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    return saturatingAdd(absDiff(ax, bx), absDiff(ay, by));
}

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
    for (Npc& npc : npcs) {
        if (npc.present && npc.x == cell->x && npc.y == cell->y) return &npc;
    }
    return nullptr;
}

Monster* Game::monsterAt(std::int64_t atX, std::int64_t atY) {
    if (!mapInstance) return nullptr;
    const std::optional<GridPoint> cell = mapInstance->normalize(atX, atY);
    if (!cell) return nullptr;
    for (Monster& monster : mapInstance->monsters) {
        if (monster.x == cell->x && monster.y == cell->y) return &monster;
    }
    return nullptr;
}

bool Game::_npcCanEnter(std::int64_t atX, std::int64_t atY) {
    const std::optional<GridPoint> cell = mapInstance->normalize(atX, atY);
    // People never cross the edge of a wrapping map.
    if (!cell || cell->x != atX || cell->y != atY) return false;
    const TileDef* tile = tileDef(mapInstance->tileAt(atX, atY));
    if (tile == nullptr || !tile->walk()) return false;
    if (mapInstance->normalize(x, y) == cell) return false;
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
    const std::int64_t wanderPct = constant(*this, ruleConstant("npcWanderPct"));
    const std::int64_t radius = constant(*this, ruleConstant("npcWanderRadius"));
    // By index: a fight started here adds or removes nobody, but a reference
    // must not outlive a change of the list.
    for (std::size_t i = 0; i < npcs.size(); ++i) {
        Npc& npc = npcs[i];
        if (!npc.present) continue;
        const std::string_view movement =
            npc.hostile ? std::string_view("hostile") : std::string_view(npc.def->movement);

        if (movement == "wander") {
            if (!rng.chance(wanderPct)) continue;
            // Drawn whenever the chance succeeds, also when the step then fails.
            const Direction way = directionAt(rng.nextInt(4));
            const std::int64_t toX = saturatingAdd(npc.x, dx(way));
            const std::int64_t toY = saturatingAdd(npc.y, dy(way));
            if (absDiff(toX, npc.def->at.x) <= radius && absDiff(toY, npc.def->at.y) <= radius &&
                _npcCanEnter(toX, toY)) {
                npc.x = toX;
                npc.y = toY;
            }
        } else if (movement == "follow") {
            if (_giveRoom(npc)) continue;
            if (!_adjacent(npc)) _stepToward(npc);
        } else if (movement == "hostile") {
            if (!_adjacent(npc)) _stepToward(npc);
            if (!_adjacent(npc)) {
                npc.attacked = false;
            } else if (!npc.attacked && !combat) {
                // Once each time it comes next to the party; the first to do
                // so in a turn holds the fight, the others wait.
                _say(npc.def->name + " attacks!");
                _sfx("player_hurt");
                npc.attacked = true;
                _fightNpc(npcs[i]);
            }
        }
    }
}

void Game::_stepToward(Npc& npc) {
    const std::int64_t width = mapInstance->width();
    const std::int64_t height = mapInstance->height();
    if (width <= 0 || height <= 0) return;

    const std::int64_t startX = npc.x;
    const std::int64_t startY = npc.y;
    // Cells within reach live in a square window around the start, each with
    // the window index of the cell it was reached from (kNone: not reached).
    constexpr std::int64_t kNone = -1;
    constexpr std::int64_t kStart = -2;
    std::vector<std::int64_t> parent(static_cast<std::size_t>(kWindowSide * kWindowSide), kNone);
    std::vector<bool> blocked(parent.size(), false);
    auto slot = [&](std::int64_t cellX, std::int64_t cellY) -> std::int64_t {
        const std::int64_t offX = saturatingSub(cellX, startX);
        const std::int64_t offY = saturatingSub(cellY, startY);
        if (offX < -kPathReach || offX > kPathReach || offY < -kPathReach || offY > kPathReach)
            return kNone;
        return (offY + kPathReach) * kWindowSide + offX + kPathReach;
    };
    auto block = [&](std::int64_t cellX, std::int64_t cellY) {
        if (const std::int64_t s = slot(cellX, cellY); s != kNone)
            blocked[static_cast<std::size_t>(s)] = true;
    };
    for (const Npc& other : npcs) {
        if (other.present) block(other.x, other.y);
    }
    const std::string& mapId = mapInstance->def->id;
    for (const Vehicle& vehicle : vehicles) {
        if (vehicle.map == mapId) block(vehicle.x, vehicle.y);
    }
    for (const Monster& monster : mapInstance->monsters)
        block(monster.x, monster.y);
    block(x, y);

    auto cellAt = [&](std::int64_t s) {
        return GridPoint{saturatingAdd(startX, s % kWindowSide - kPathReach),
                         saturatingAdd(startY, s / kWindowSide - kPathReach)};
    };

    std::deque<std::int64_t> queue;
    const std::int64_t start = slot(startX, startY);
    parent[static_cast<std::size_t>(start)] = kStart;
    queue.push_back(start);
    while (!queue.empty()) {
        const std::int64_t taken = queue.front();
        queue.pop_front();
        const GridPoint cell = cellAt(taken);
        if (distance(cell.x, cell.y, x, y) == 1) {
            if (taken == start) return;
            std::int64_t step = taken;
            while (parent[static_cast<std::size_t>(step)] != start)
                step = parent[static_cast<std::size_t>(step)];
            const GridPoint to = cellAt(step);
            npc.x = to.x;
            npc.y = to.y;
            return;
        }
        // The order of the neighbours breaks ties among shortest paths.
        for (const Direction way : kDirections) {
            const std::int64_t nextX = saturatingAdd(cell.x, dx(way));
            const std::int64_t nextY = saturatingAdd(cell.y, dy(way));
            if (nextX < 0 || nextY < 0 || nextX >= width || nextY >= height) continue;
            if (distance(nextX, nextY, startX, startY) > kPathReach) continue;
            const std::int64_t s = slot(nextX, nextY);
            if (s == kNone) continue;
            if (parent[static_cast<std::size_t>(s)] != kNone ||
                blocked[static_cast<std::size_t>(s)])
                continue;
            const TileDef* tile = tileDef(mapInstance->tileAt(nextX, nextY));
            if (tile == nullptr || !tile->walk()) continue;
            parent[static_cast<std::size_t>(s)] = taken;
            queue.push_back(s);
        }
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
