// Doors, chests, traps and searching: the commands that act on the cells
// around the party on world and town maps, the doors that close again by
// themselves, and tiles changed for good by actions.

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "data/builtin_tables.h"
#include "data/int_math.h"
#include "engine/game/action_runner.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

constexpr std::int64_t kMostGold = 9999;

// The order of the random choice of a trap.
constexpr std::array<std::string_view, 4> kTrapKinds = {"acid", "poison", "bomb", "sleep"};

std::int64_t constant(const Game& game, const RuleConstant& row) {
    return game._rule(row.name, row.def);
}

bool isSpecial(const TileDef* tile, std::string_view special) {
    return tile != nullptr && tile->special == special;
}

}  // namespace

// ----------------------------------------------------------------------
// Doors

void Game::_open(Direction direction) {
    const std::int64_t targetX = saturatingAdd(x, dx(direction));
    const std::int64_t targetY = saturatingAdd(y, dy(direction));
    const TileDef* tile = tileDef(mapInstance->tileAt(targetX, targetY));
    if (isSpecial(tile, "locked_door")) {
        _fail("Locked!");
        return;
    }
    if (!isSpecial(tile, "door") || !tile->opensTo || npcAt(targetX, targetY) != nullptr) {
        _fail("Nothing to open!");
        return;
    }
    // The door belongs to the map it was opened on, even should the turn's
    // events take the party elsewhere.
    const std::shared_ptr<MapInstance> map = mapInstance;
    const std::optional<GridPoint> cell = map->normalize(targetX, targetY);
    const std::string closed = tile->id;
    map->setTemp(targetX, targetY, *tile->opensTo);
    _sfx("door");
    _endTurn();
    // Recorded after this turn's countdown, so the door stays open for the
    // whole number of turns that follow; and only while the cell still shows
    // the open door: closing one that the turn's events changed for good
    // would undo their change.
    const std::string* shown = cell ? map->temp.find(map->cellIndex(*cell)) : nullptr;
    if (shown != nullptr && *shown == *tile->opensTo) {
        map->doors.put(
            map->cellIndex(*cell),
            DoorState{.closed = closed, .turns = constant(*this, ruleConstant("doorOpenTurns"))});
    }
    _done();
}

void Game::_tickDoors() {
    if (!mapInstance || mapInstance->doors.empty()) return;
    MapInstance& map = *mapInstance;
    // A copy of the keys: closing a door removes its entry.
    std::vector<std::int64_t> cells;
    cells.reserve(map.doors.size());
    for (const auto& [index, door] : map.doors)
        cells.push_back(index);

    const std::optional<GridPoint> party = map.normalize(x, y);
    for (const std::int64_t index : cells) {
        DoorState* door = map.doors.find(index);
        if (door == nullptr) continue;
        const GridPoint cell = map.cellOf(index);
        const bool blocked = (party && *party == cell) || npcAt(cell.x, cell.y) != nullptr;
        if (door->turns > 1 || blocked) {
            // Someone in the doorway holds it open with a last turn to go.
            door->turns = std::max<std::int64_t>(door->turns - 1, 1);
            continue;
        }
        const std::string closed = door->closed;
        map.doors.erase(index);
        if (map.baseTileAt(cell.x, cell.y) == closed) {
            map.clearTemp(cell.x, cell.y);
        } else {
            map.setTemp(cell.x, cell.y, closed);
        }
    }
}

void Game::_jimmy(Direction direction) {
    const std::int64_t targetX = saturatingAdd(x, dx(direction));
    const std::int64_t targetY = saturatingAdd(y, dy(direction));
    const TileDef* tile = tileDef(mapInstance->tileAt(targetX, targetY));
    const Terms& words = module->info.terms;
    if (isSpecial(tile, "door")) {
        _fail("Not locked!");
        return;
    }
    if (!isSpecial(tile, "locked_door") || !tile->opensTo) {
        _fail(words("msg.nothingToJimmy"));
        return;
    }
    const std::optional<std::string> key = _ownedWithEffect("unlock");
    if (!key) {
        _fail(words("msg.noKeys"));
        return;
    }
    takeItem(*key, 1);
    // No door record: an unlocked door neither locks nor closes by itself.
    mapInstance->setTemp(targetX, targetY, *tile->opensTo);
    _say("Unlocked!");
    _sfx("unlock");
    _endTurn();
    _done();
}

// ----------------------------------------------------------------------
// Chests

std::optional<std::size_t> Game::_chests(
    const std::function<bool(std::size_t index, const MapObject& chest)>& stopAt) {
    if (!mapInstance) return std::nullopt;
    // Held here: a condition cannot change the map, but the walk must not
    // depend on that.
    const std::shared_ptr<MapInstance> map = mapInstance;
    const std::vector<MapObject>& objects = map->def->objects;
    for (std::size_t index = 0; index < objects.size(); ++index) {
        const MapObject& object = objects[index];
        if (object.type != "chest") continue;
        if (map->chests.contains(static_cast<std::int64_t>(index))) continue;
        if (!ActionRunner::test(object.condition, *this)) continue;
        if (stopAt(index, object)) return index;
    }
    return std::nullopt;
}

void Game::_refreshChests() {
    if (!mapInstance) return;
    std::set<std::int64_t> cells;
    const std::int64_t width = mapInstance->width();
    _chests([&](std::size_t /*index*/, const MapObject& chest) {
        // The chest's own coordinates, as the module wrote them.
        cells.insert(saturatingAdd(saturatingMul(chest.at.y, width), chest.at.x));
        return false;
    });
    chestCells = std::move(cells);
}

void Game::_getChest() {
    const std::optional<std::size_t> found =
        _chests([this](std::size_t /*index*/, const MapObject& chest) {
            return chest.at.x == x && chest.at.y == y;
        });
    if (!found) {
        _getDroppedChest();
        return;
    }
    const std::shared_ptr<MapInstance> map = mapInstance;
    const std::size_t index = *found;
    _askPlayer([this, map, index](int member) {
        const MapObject& chest = map->def->objects[index];
        // Open from now on, even when its trap then hurts.
        map->chests.insert(static_cast<std::int64_t>(index));
        _sfx("chest");
        if (chest.trap) _springTrap(*chest.trap, member);
        const std::int64_t gold = rng.range(chest.gold.min, chest.gold.max);
        _chestContents(gold, chest.items);
        _endTurn();
        _done();
    });
}

void Game::_getDroppedChest() {
    const std::optional<GridPoint> cell = mapInstance->normalize(x, y);
    const std::int64_t* drop =
        cell ? mapInstance->drops.find(mapInstance->cellIndex(*cell)) : nullptr;
    if (drop == nullptr) {
        _fail("Not here!");
        return;
    }
    const std::shared_ptr<MapInstance> map = mapInstance;
    const std::int64_t index = map->cellIndex(*cell);
    const std::int64_t gold = *drop;
    _askPlayer([this, map, index, gold](int member) {
        map->drops.erase(index);
        _sfx("chest");
        if (rng.chance(constant(*this, ruleConstant("dropChestTrapPct"))))
            _springTrap(_randomTrap(), member);
        _chestContents(gold, IntMap());
        _endTurn();
        _done();
    });
}

void Game::_chestContents(std::int64_t gold, const IntMap& items) {
    const Terms& words = module->info.terms;
    std::vector<std::string> lines;
    if (gold > 0) lines.push_back(std::to_string(gold) + " " + words("word.gold"));
    for (const auto& [itemId, count] : items) {
        if (count <= 0) continue;
        const ItemDef* item = module->items.find(itemId);
        lines.push_back((count > 1 ? std::to_string(count) + " " : std::string()) +
                        (item != nullptr ? item->name : itemId));
    }
    if (lines.empty()) {
        _say(words("msg.chestEmpty"));
        return;
    }
    _say(words("msg.chestHolds"));
    for (const std::string& line : lines)
        _say(line);

    const std::int64_t total = saturatingAdd(party.gold, gold);
    if (total > kMostGold) _say("You cannot carry it all!");
    party.gold = clampInt(total, 0, kMostGold);
    for (const auto& [itemId, count] : items)
        giveItem(itemId, count);
}

// ----------------------------------------------------------------------
// Traps

void Game::_springTrap(const std::string& kind, int member) {
    std::string name = kind;
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    _say(name + " trap!");
    if (rng.chance(constant(*this, ruleConstant("chestTrapAvoidPct")))) {
        _say("Evaded!");
        return;
    }
    _sfx("trap");
    const std::int64_t damage = constant(*this, ruleConstant("trapDamage"));
    // Those alive when the trap goes off; a member the bomb kills still counts.
    std::vector<std::size_t> living;
    for (std::size_t i = 0; i < party.members.size(); ++i) {
        if (party.members[i].alive()) living.push_back(i);
    }
    const bool chosen = member >= 0 && static_cast<std::size_t>(member) < party.members.size();

    if (kind == "acid") {
        const std::int64_t hurt = rng.range(1, damage);
        if (chosen) _hurt(party.members[static_cast<std::size_t>(member)], hurt);
    } else if (kind == "bomb") {
        for (const std::size_t i : living)
            _hurt(party.members[i], saturatingAdd(1, rng.nextInt(damage)));
    } else if (kind == "poison") {
        if (chosen) {
            PartyMember& victim = party.members[static_cast<std::size_t>(member)];
            if (victim.status == "G") victim.status = "P";
        }
    } else if (kind == "sleep") {
        for (const std::size_t i : living) {
            if (party.members[i].status == "G") party.members[i].status = "S";
        }
    }
}

std::string Game::_randomTrap() {
    return std::string(kTrapKinds[static_cast<std::size_t>(rng.nextInt(kTrapKinds.size()))]);
}

// ----------------------------------------------------------------------
// Looking and searching

void Game::_look(Direction direction) {
    const std::optional<GridPoint> target =
        mapInstance->normalize(saturatingAdd(x, dx(direction)), saturatingAdd(y, dy(direction)));
    if (!target) {
        _fail("Nothing to see!");
        return;
    }
    if (!_runEvents("look", {.atX = target->x, .atY = target->y})) {
        std::string description;
        if (const Npc* npc = npcAt(target->x, target->y)) {
            description = npc->def->look.empty() ? npc->def->name : _fillName(npc->def->look);
        } else if (const Monster* monster = monsterAt(target->x, target->y)) {
            // Monsters of the wild are kinds ("a giant rat"); the others may
            // be named beings and keep their capitals bare.
            description = monster->def->terrains.empty()
                              ? monster->def->name
                              : TileNames::withArticle(monster->def->name, false);
        } else if (const TileDef* tile = tileDef(mapInstance->tileAt(target->x, target->y))) {
            description = TileNames::withArticle(tile->lookName());
        }
        _say(description.empty() ? "You see nothing out of the ordinary."
                                 : "You see " + description + ".");
    }
    _endTurn();
    _done();
}

void Game::_search() {
    if (!_runEvents("search")) _say("Nothing here!");
    _endTurn();
    _done();
}

// ----------------------------------------------------------------------
// Tiles changed for good

void Game::setTile(const std::optional<std::string>& mapId, std::int64_t cellX, std::int64_t cellY,
                   const std::string& tileId) {
    // A fight in a dungeon room changes its own arena, not a map.
    if (!mapId && combat && combat->room != nullptr) {
        if (onArena(cellX, cellY) && module->tiles.contains(tileId))
            combat->tiles.put(arenaKey(cellX, cellY), tileId);
        return;
    }
    const std::string target = mapId ? *mapId : (mapInstance ? mapInstance->def->id : "");
    if (std::shared_ptr<MapInstance> instance = _instance(target))
        instance->setTile(cellX, cellY, tileId);
}

}  // namespace quillmoor
