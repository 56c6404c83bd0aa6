// Roaming monsters on world and town maps: the spawn roll on the ring around
// the party, the pool a map draws from, the monsters' moves and attacks, and
// the ship's cannon.

#include <algorithm>

#include "data/int_math.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

std::int64_t constant(const Game& game, const RuleConstant& row) {
    return game._rule(row.name, row.def);
}

// The offset along one axis of a wrapping map, the shorter way round
// (for a size of 64: -31 to 32).
std::int64_t aroundWrap(std::int64_t offset, std::int64_t size) {
    // A size of 0 or less has nothing to wrap around, so the offset is passed through instead of
    // being divided by it.
    if (size <= 0) return offset;
    const std::int64_t forward = floorMod(offset, size);
    // On a size of 64, an offset of 40 is shorter as -24, and -40 becomes 24. Exactly half, 32,
    // stays positive.
    return forward > size / 2 ? forward - size : forward;
}

}  // namespace

// Gives the cell's place relative to the party, each axis taken the shorter way round if the map
// wraps. With a width of 64, the party at x 62 and a monster at x 1, the raw -61 becomes 3.
// _moveMonsters uses it for both distance and direction.
std::pair<std::int64_t, std::int64_t> Game::_offset(std::int64_t atX, std::int64_t atY) const {
    const std::int64_t offX = saturatingSub(atX, x);
    const std::int64_t offY = saturatingSub(atY, y);
    if (!mapInstance || !mapInstance->def->wrap) return {offX, offY};
    return {aroundWrap(offX, mapInstance->width()), aroundWrap(offY, mapInstance->height())};
}

// ----------------------------------------------------------------------
// Spawning

std::vector<std::shared_ptr<const MonsterDef>> Game::_encounterPool() const {
    // Needs a current map, which _spawnMonster has checked. Each entry points at a definition but
    // shares ownership of the module, so a monster made from it keeps its definition alive.
    std::vector<std::shared_ptr<const MonsterDef>> pool;
    auto consider = [&](const MonsterDef* def) {
        if (def != nullptr && def->minTurn <= turn)
            pool.push_back(std::shared_ptr<const MonsterDef>(module, def));
    };
    const std::vector<std::string>& listed = mapInstance->def->encounters;
    if (!listed.empty()) {
        // In the map's order; a monster listed twice is twice as likely.
        for (const std::string& id : listed)
            consider(module->monsters.find(id));
    } else {
        // Without a list of its own, a map draws on the monsters that name some terrain. One that
        // names none gets into the pool only through a map's list.
        for (const auto& [id, def] : module->monsters) {
            if (!def.terrains.empty()) consider(&def);
        }
    }
    return pool;
}

// Adds at most one monster per call. The checks that need no random number come first, so a full
// map or an empty pool costs no draw.
void Game::_spawnMonster() {
    if (!mapInstance) return;
    const MapDef& map = *mapInstance->def;
    if (map.encounterPct <= 0 || party.aloft) return;
    if (static_cast<std::int64_t>(mapInstance->monsters.size()) >=
        constant(*this, ruleConstant("monsterMax")))
        return;
    const std::vector<std::shared_ptr<const MonsterDef>> pool = _encounterPool();
    if (pool.empty()) return;
    if (!rng.chance(map.encounterPct)) return;

    const std::int64_t ring =
        _rule(ruleConstant("monsterSpawnDistance").name, defaultMonsterSpawnDistance(viewSize));
    // The party's coordinates may lie outside the grid of a wrapping map, so they are wrapped
    // before being compared with the wrapped spawn cell.
    const std::optional<GridPoint> partyCell = mapInstance->normalize(x, y);
    for (int tries = 0; tries < 8; ++tries) {
        // Each try picks a side of the square around the party and a place along it. With a ring
        // of 6 and along at 2, case 0 gives the offset (2, -6). If all eight tries land on unfit
        // cells, nothing spawns this time.
        const std::int64_t along = rng.range(saturatingSub(0, ring), ring);
        std::int64_t offX = 0;
        std::int64_t offY = 0;
        switch (rng.next() % 4) {
            case 0:
                offX = along;
                offY = saturatingSub(0, ring);
                break;
            case 1:
                offX = along;
                offY = ring;
                break;
            case 2:
                offX = saturatingSub(0, ring);
                offY = along;
                break;
            default:
                offX = ring;
                offY = along;
                break;
        }
        const std::optional<GridPoint> cell =
            mapInstance->normalize(saturatingAdd(x, offX), saturatingAdd(y, offY));
        // The ring can run off a map that does not wrap, and on a small one that does it can come
        // round to the party itself.
        if (!cell || cell == partyCell) continue;
        const TileDef* tile = tileDef(mapInstance->tileAt(cell->x, cell->y));
        if (tile == nullptr || tile->flags.has("no_encounters")) continue;
        if (npcAt(cell->x, cell->y) != nullptr || _vehicleAt(cell->x, cell->y) != nullptr ||
            monsterAt(cell->x, cell->y) != nullptr)
            continue;

        std::vector<std::shared_ptr<const MonsterDef>> fitting;
        for (const std::shared_ptr<const MonsterDef>& def : pool) {
            if (!Monster::canStand(*def, tile)) continue;
            // A map's own list puts its monsters on any ground they can
            // stand on; otherwise each keeps to its terrains.
            if (map.encounters.empty() &&
                std::find(def->terrains.begin(), def->terrains.end(), tile->id) ==
                    def->terrains.end() &&
                std::find(def->terrains.begin(), def->terrains.end(), "any") == def->terrains.end())
                continue;
            fitting.push_back(def);
        }
        // The ground may suit nobody in the pool while another cell would, so the next try goes on
        // from here.
        if (fitting.empty()) continue;
        mapInstance->monsters.push_back(
            Monster{.def = rng.pick(fitting), .x = cell->x, .y = cell->y});
        return;
    }
}

// ----------------------------------------------------------------------
// Moving

void Game::_moveMonsters() {
    if (!mapInstance || mapInstance->monsters.empty()) return;
    // Holds the map for the whole walk: a fight can move the party to another map, and the list
    // being walked must outlive that.
    const std::shared_ptr<MapInstance> map = mapInstance;
    const std::int64_t despawn = constant(*this, ruleConstant("monsterDespawnDistance"));
    const std::int64_t movePct = constant(*this, ruleConstant("monsterMovePct"));

    // By serial: monsters vanish and fights remove them while the walk goes
    // on, and a spawn may move the list.
    std::vector<std::uint64_t> order;
    order.reserve(map->monsters.size());
    for (const Monster& monster : map->monsters)
        order.push_back(monster.serial);

    for (const std::uint64_t serial : order) {
        const auto live = std::find_if(map->monsters.begin(), map->monsters.end(),
                                       [serial](const Monster& m) { return m.serial == serial; });
        if (live == map->monsters.end()) continue;
        Monster& monster = *live;
        // Measured afresh for each monster, since a fight earlier in the walk may have changed
        // where the party stands.
        const auto [offX, offY] = _offset(monster.x, monster.y);
        const std::int64_t awayX = saturatingAbsDiff(offX, 0);
        const std::int64_t awayY = saturatingAbsDiff(offY, 0);

        // Each axis is tested by itself, so the limit is a square. With a distance of 16, a
        // monster at (17, 0) goes and one at (16, 16) stays.
        if (awayX > despawn || awayY > despawn) {
            map->monsters.erase(live);
            continue;
        }

        const MonsterDef& def = *monster.def;
        const bool peaceful = def.flags.has("peaceful");
        // A sum of 1 means directly north, south, east or west; a diagonal neighbour has 2 and
        // does not attack. An airborne party cannot be reached.
        if (!peaceful && saturatingAdd(awayX, awayY) == 1 && !party.aloft) {
            if (combat) return;
            _say("Attacked by " + def.name + "!");
            _sfx("player_hurt");
            // The fight may remove the monster from the list, so neither monster nor live may be
            // used after this call.
            _startFight(monster);
            // A defeat in the fight's opening may have revived the party
            // elsewhere.
            if (combat || mapInstance != map) return;
            // The fight is already over and the party is still on this map; the attack was this
            // monster's action, so it does not move as well.
            continue;
        }

        // Comes after the distance and attack checks, so an immobile monster still vanishes when
        // far away and still attacks a neighbour.
        if (def.flags.has("immobile") || movePct < 1) continue;
        // With a movePct of 60, the remainders 0 to 59 move and 60 to 99 stand still. At 100 or
        // more no number is drawn.
        if (movePct < 100 && static_cast<std::int64_t>(rng.next() % 100) >= movePct) continue;

        if (peaceful) {
            // A peaceful monster wanders: one direction is drawn, and if that cell is closed it
            // stays where it is.
            const Direction way = directionAt(rng.next() % 4);
            if (_monsterCanEnter(def, saturatingAdd(monster.x, dx(way)),
                                 saturatingAdd(monster.y, dy(way))))
                _stepMonster(monster, way);
        } else {
            _approach(monster, offX, offY);
        }
    }
}

// Tries the directions that lead closer in the order stepsCloser gives them and takes the first
// that is open.
void Game::_approach(Monster& monster, std::int64_t offX, std::int64_t offY) {
    const auto [first, second] = stepsCloser(offX, offY);
    auto tryStep = [&](Direction way) {
        if (!_monsterCanEnter(*monster.def, saturatingAdd(monster.x, dx(way)),
                              saturatingAdd(monster.y, dy(way))))
            return false;
        _stepMonster(monster, way);
        return true;
    };
    if (first && tryStep(*first)) return;
    if (second && tryStep(*second)) return;

    // Both main steps refused: one side step at right angles, drawn, and
    // only that one tried.
    std::vector<Direction> sides;
    for (const Direction way : kDirections) {
        if (way == first || way == second) continue;
        // The product is 0 only for a direction at right angles to the offset. For (5, 0) that
        // leaves north and south; for (5, 3) it leaves none, so a monster sidesteps only when the
        // party is straight in line with it.
        if (offX * dx(way) + offY * dy(way) == 0) sides.push_back(way);
    }
    if (sides.empty()) return;
    tryStep(sides[static_cast<std::size_t>(rng.nextInt(static_cast<std::int64_t>(sides.size())))]);
}

// Does not test whether the cell is free; callers ask _monsterCanEnter first. The wrapped cell is
// stored, so a monster's coordinates stay within the grid.
void Game::_stepMonster(Monster& monster, Direction direction) {
    const std::optional<GridPoint> cell = mapInstance->normalize(
        saturatingAdd(monster.x, dx(direction)), saturatingAdd(monster.y, dy(direction)));
    if (!cell) return;
    monster.x = cell->x;
    monster.y = cell->y;
}

bool Game::_monsterCanEnter(const MonsterDef& def, std::int64_t atX, std::int64_t atY) {
    const std::optional<GridPoint> cell = mapInstance->normalize(atX, atY);
    // The party's own cell is closed to monsters: they fight from the next cell and never step
    // onto it.
    if (!cell || cell == mapInstance->normalize(x, y)) return false;
    if (!Monster::canStand(def, tileDef(mapInstance->tileAt(cell->x, cell->y)))) return false;
    return npcAt(cell->x, cell->y) == nullptr && _vehicleAt(cell->x, cell->y) == nullptr &&
           monsterAt(cell->x, cell->y) == nullptr;
}

// ----------------------------------------------------------------------
// The ship's cannon

void Game::_fireCannon(Direction direction) {
    _sfx("cannon");
    // Past the map's size in the line of fire the cells only repeat (on a
    // wrapping map) or lie off it, so a huge range need not be walked.
    const std::int64_t across = dx(direction) != 0 ? mapInstance->width() : mapInstance->height();
    // With a cannonRange of 1000 on a map 64 wide, a shot to the east looks at 64 cells. A range
    // of 0 or less skips the loop and ends in "Boom!".
    const std::int64_t reach = std::min(_rule("cannonRange", 3), across);
    Monster* target = nullptr;
    // Stops at the nearest monster in line. Only monsters are looked for; the ground between does
    // not stop the shot.
    for (std::int64_t step = 1; step <= reach && target == nullptr; ++step) {
        target = monsterAt(saturatingAdd(x, step * dx(direction)),
                           saturatingAdd(y, step * dy(direction)));
    }
    if (target == nullptr) {
        _say("Boom!");
        return;
    }
    // The hit is rolled only when there is a target, so firing at nothing draws no random number.
    if (!rng.chance(_rule("cannonHitPct", 75))) {
        _say("Missed!");
        return;
    }
    // Name and serial are copied because target points into the list that the next step shortens.
    const std::string name = target->def->name;
    const std::uint64_t serial = target->serial;
    std::erase_if(mapInstance->monsters, [serial](const Monster& m) { return m.serial == serial; });
    _say(name + " destroyed!");
    _sfx("monster_death");
}

}  // namespace quillmoor
