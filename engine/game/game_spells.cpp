// The spell effects with a path or a place of their own: the bolt of the
// damage and kill spells, dispelling fields, opening doors, blinking across a
// map and gates. They speak for themselves; the cast that runs them ends the
// turn, except a gate that moved the party, which ends it at once.

#include <algorithm>
#include <utility>
#include <vector>

#include "data/int_math.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// Cells a bolt flies at most.
constexpr std::int64_t kBoltReach = 10;

std::int64_t constant(const Game& game, const RuleConstant& row) {
    return game._rule(row.name, row.def);
}

GridPoint step(GridPoint cell, Direction d, std::int64_t times = 1) {
    return GridPoint{saturatingAdd(cell.x, saturatingMul(dx(d), times)),
                     saturatingAdd(cell.y, saturatingMul(dy(d), times))};
}

bool isSpecial(const TileDef* tile, std::string_view special) {
    return tile != nullptr && tile->special && *tile->special == special;
}

bool isPlain(const TileDef* tile) {
    return tile != nullptr && tile->walk() && !tile->damage && !tile->special;
}

std::optional<std::string> optionalOf(const std::string* id) {
    return id != nullptr ? std::optional<std::string>(*id) : std::nullopt;
}

}  // namespace

// ----------------------------------------------------------------------
// Bolts

void Game::_boltSpell(Combat& fight, const SpellDef& spell, std::int64_t caster,
                      Direction direction) {
    std::vector<GridPoint> path;
    Foe* target = nullptr;
    if (const GridPoint* from = fight.positions.find(caster)) {
        for (std::int64_t i = 1; i <= kBoltReach; ++i) {
            const GridPoint cell = step(*from, direction, i);
            if (!onArena(cell.x, cell.y)) break;
            path.push_back(cell);
            // Foes stop a bolt; members on its way do not.
            if ((target = fight.foeAt(cell.x, cell.y)) != nullptr) break;
            const TileDef* tile = _arenaTile(fight, cell.x, cell.y);
            if (tile != nullptr && tile->flags.has("opaque")) break;
        }
    }

    std::vector<EffectFrame> frames;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (target != nullptr && i + 1 == path.size()) break;
        frames.push_back(_fx(path[i], "fx_magic"));
    }
    if (target == nullptr) {
        if (!path.empty()) frames.push_back(_fx(path.back(), "fx_miss", true));
        _effect(fight, std::move(frames));
        _say("Missed!");
        return;
    }

    target->hidden = false;
    frames.push_back(_fx(GridPoint{target->x, target->y}, "fx_hit", true));
    // Shown before the damage: the picture has the foe still standing.
    _effect(fight, std::move(frames));
    if (spell.effect == "damage") {
        _damageFoe(fight, *target, _spellDamage(spell));
        return;
    }
    // A boss shrugs death off without a roll.
    if (target->has("boss") || !rng.chance(constant(*this, ruleConstant("killSpellPct")))) {
        _say("Failed!");
        return;
    }
    _damageFoe(fight, *target, target->hp);
}

// ----------------------------------------------------------------------
// Dispelling

bool Game::_isField(const std::optional<std::string>& tileId) const {
    const TileDef* tile = tileDef(tileId);
    return tile != nullptr && tile->damage.has_value();
}

std::string Game::_plainTile(
    const std::function<std::optional<std::string>(std::int64_t, std::int64_t)>& lookup,
    std::int64_t atX, std::int64_t atY) const {
    // Counted in the order first met, so that the first wins a tie.
    std::vector<std::pair<std::string, int>> counts;
    for (const Direction d : kDirections) {
        const GridPoint next = step(GridPoint{atX, atY}, d);
        const std::optional<std::string> id = lookup(next.x, next.y);
        if (!isPlain(tileDef(id))) continue;
        const auto known = std::find_if(counts.begin(), counts.end(),
                                        [&id](const auto& entry) { return entry.first == *id; });
        if (known != counts.end()) {
            ++known->second;
        } else {
            counts.emplace_back(*id, 1);
        }
    }
    if (!counts.empty()) {
        const auto most =
            std::max_element(counts.begin(), counts.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        return most->first;
    }
    for (const auto& [id, tile] : module->tiles) {
        if (tile.walk() && !tile.damage) return id;
    }
    return module->tiles.empty() ? std::string() : module->tiles[0].first;
}

bool Game::_dispel(Direction direction) {
    if (const std::shared_ptr<Combat> fight = combat) {
        const GridPoint* from = fight->positions.find(fight->actor);
        if (from == nullptr) return false;
        const GridPoint cell = step(*from, direction);
        if (!onArena(cell.x, cell.y) || !_isField(optionalOf(fight->tileAt(cell.x, cell.y))))
            return false;
        const std::int64_t key = arenaKey(cell.x, cell.y);
        fight->tiles.erase(key);
        // A field of the arena's own ground is covered for this fight.
        const std::string* ground =
            fight->arena ? fight->arena->grid.idAt(cell.x, cell.y) : nullptr;
        if (_isField(optionalOf(ground))) {
            fight->tiles.put(key, _plainTile(
                                      [&fight](std::int64_t atX, std::int64_t atY) {
                                          return onArena(atX, atY)
                                                     ? optionalOf(fight->tileAt(atX, atY))
                                                     : std::nullopt;
                                      },
                                      cell.x, cell.y));
        }
        return true;
    }
    if (dungeon) {
        DungeonState& state = *dungeon;
        if (!state.cell(dx(direction), dy(direction)).starts_with("field_")) return false;
        // The cell wraps on the level as the party's own does.
        state.instance->setCell(state.level, saturatingAdd(state.x, dx(direction)),
                                saturatingAdd(state.y, dy(direction)), "floor");
        return true;
    }
    const GridPoint cell = step(GridPoint{x, y}, direction);
    if (!_isField(mapInstance->tileAt(cell.x, cell.y))) return false;
    const std::shared_ptr<MapInstance> map = mapInstance;
    map->setTemp(
        cell.x, cell.y,
        _plainTile([&map](std::int64_t atX, std::int64_t atY) { return map->tileAt(atX, atY); },
                   cell.x, cell.y));
    return true;
}

// ----------------------------------------------------------------------
// Opening

void Game::_openSpell(Direction direction) {
    if (dungeon) {
        _say("No effect!");
        return;
    }
    const GridPoint cell = step(GridPoint{x, y}, direction);
    MapInstance& map = *mapInstance;
    const TileDef* tile = tileDef(map.tileAt(cell.x, cell.y));
    if (isSpecial(tile, "locked_door") && tile->opensTo) {
        // Unlocked for good, as by a key: no closing time.
        map.setTemp(cell.x, cell.y, *tile->opensTo);
        _say("Unlocked!");
        _sfx("unlock");
        return;
    }
    if (isSpecial(tile, "door") && tile->opensTo && npcAt(cell.x, cell.y) == nullptr) {
        // A tile was found, so the cell lies on the map.
        const GridPoint on = map.normalize(cell.x, cell.y).value_or(cell);
        map.setTemp(on.x, on.y, *tile->opensTo);
        // One turn more than the Open command gives: the cast's own turn,
        // which counts the doors down, is still to come.
        map.doors.put(
            map.cellIndex(on),
            DoorState{.closed = tile->id,
                      .turns = saturatingAdd(constant(*this, ruleConstant("doorOpenTurns")), 1)});
        _say("Opened!");
        _sfx("door");
        return;
    }
    _say("No effect!");
}

// ----------------------------------------------------------------------
// Blinking

void Game::_blink(const SpellDef& spell, Direction direction) {
    const MapInstance& map = *mapInstance;
    const bool across = dx(direction) != 0;
    const std::int64_t extent = across ? map.width() : map.height();
    const std::int64_t from = across ? x : y;
    const bool forward = dx(direction) + dy(direction) > 0;

    // The jumps tried, longest first; a jump of 1 never is.
    std::int64_t longest = _power(spell, 6);
    std::int64_t shortest = 2;
    if (extent <= 0) {
        longest = 0;
    } else if (map.def->wrap) {
        // Along a wrapping line the cells repeat every `extent` jumps: a
        // longer jump meets the same cells in the same order as the one of
        // its class within extent + 1 .. 2 * extent, which still meets them
        // all before the shortest.
        if (longest > saturatingAdd(extent, 1)) {
            longest = saturatingAdd(extent + 1, floorMod(longest - (extent + 1), extent));
        }
    } else {
        // Off a plain map nothing can be landed on: only the jumps that end
        // on it along the line are worth trying.
        const std::int64_t onFrom =
            forward ? saturatingSub(0, from) : saturatingSub(from, extent - 1);
        const std::int64_t onTo = forward ? saturatingSub(extent - 1, from) : from;
        longest = std::min(longest, onTo);
        shortest = std::max(shortest, onFrom);
    }

    for (std::int64_t n = longest; n >= shortest; --n) {
        const GridPoint jump = step(GridPoint{x, y}, direction, n);
        const std::optional<GridPoint> cell = map.normalize(jump.x, jump.y);
        if (!cell) continue;
        if (!_canEnter(tileDef(map.tileAt(cell->x, cell->y)), party.transport)) continue;
        if (npcAt(cell->x, cell->y) != nullptr || monsterAt(cell->x, cell->y) != nullptr ||
            _vehicleAt(cell->x, cell->y) != nullptr)
            continue;
        // A jump, not a walk: nothing on the way or underfoot is looked at.
        x = cell->x;
        y = cell->y;
        _sfx("portal");
        return;
    }
    _say("Failed!");
}

// ----------------------------------------------------------------------
// Gates

bool Game::_gate(const SpellDef& spell) {
    const MapDef* target = spell.to ? module->maps.find(spell.to->map) : nullptr;
    bool fits = target != nullptr && !party.aloft;
    if (fits && party.transport != Transport::foot) {
        // The vehicle must fit the ground the map is drawn with, whatever has
        // changed there since.
        GridPoint at = spell.to->at;
        const std::int64_t width = target->grid.width();
        const std::int64_t height = target->grid.height();
        if (target->wrap && width > 0 && height > 0)
            at = GridPoint{floorMod(at.x, width), floorMod(at.y, height)};
        fits = _canEnter(tileDef(optionalOf(target->grid.idAt(at.x, at.y))), party.transport);
    }
    if (!fits) {
        _say("Failed!");
        return false;
    }

    if (target->kind == "world") {
        returnStack.clear();
    } else if (mapInstance && mapInstance->def->kind == "world") {
        // From the world into a town: leaving the town leads back here.
        returnStack.clear();
        _pushReturn();
    }
    _say("The world turns around you!");
    _sfx("portal");
    _goTo(spell.to->map, spell.to->at.x, spell.to->at.y);
    _endTurn();
    return true;
}

}  // namespace quillmoor
