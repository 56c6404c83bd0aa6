// Fights on arenas: setting a fight up, its rounds and the foes' behaviour,
// attacks and damage, and the end of a fight with its experience and spoils.
//
// The order of the random draws is part of the rules: every chance, roll and
// pick below is drawn exactly where it stands, and only when its step
// applies.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <utility>

#include "data/int_math.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// Upper bound for divisors read from the rules. Clamping them to 1 to 1000 before use means a rule
// of 0 or below can't cause a division by zero.
constexpr std::int64_t kMostDivisor = 1000;

std::int64_t constant(const Game& game, const RuleConstant& row) {
    return game._rule(row.name, row.def);
}

// Steps along rows and columns, not a straight line: (5,9) to (4,8) is 2. A distance of exactly 1
// therefore means side by side, never diagonal, and the melee and teleport code relies on that.
std::int64_t distance(GridPoint a, GridPoint b) {
    return saturatingAdd(saturatingAbsDiff(a.x, b.x), saturatingAbsDiff(a.y, b.y));
}

// Doesn't check bounds: the result may lie off the arena, and callers test it with onArena. The
// saturating arithmetic keeps an extreme coordinate from wrapping round to a cell inside.
GridPoint step(GridPoint cell, Direction d, std::int64_t times = 1) {
    return GridPoint{saturatingAdd(cell.x, saturatingMul(dx(d), times)),
                     saturatingAdd(cell.y, saturatingMul(dy(d), times))};
}

// Null covers both a missing id and an id the module doesn't know, so callers need a single null
// check.
const TileDef* tileOf(const GameModule& module, const std::string* id) {
    return id != nullptr ? module.tiles.find(*id) : nullptr;
}

bool walkable(const TileDef* tile) {
    return tile != nullptr && tile->walk();
}

// The definition as the foes share it: the module's own record when it is
// one, else a copy (a person's stand-in monster lives only in its caller).
std::shared_ptr<const MonsterDef> sharedDef(const std::shared_ptr<const GameModule>& module,
                                            const MonsterDef& def) {
    if (const MonsterDef* known = module->monsters.find(def.id); known == &def)
        return std::shared_ptr<const MonsterDef>(module, known);
    return std::make_shared<const MonsterDef>(def);
}

// Takes the monster of that serial off the list; the copy taken, or none.
std::optional<Monster> takeMonster(std::vector<Monster>& list, std::uint64_t serial) {
    const auto found = std::find_if(list.begin(), list.end(),
                                    [serial](const Monster& m) { return m.serial == serial; });
    if (found == list.end()) return std::nullopt;
    // Copied before the erase, which invalidates the iterator.
    Monster taken = *found;
    list.erase(found);
    return taken;
}

}  // namespace

// ----------------------------------------------------------------------
// Setting a fight up

std::shared_ptr<const ArenaDef> Game::_arenaFor(const MonsterDef& def,
                                                const Monster* roamer) const {
    // The helpers below serve a fixed order of preference: in a dungeon its own arena, on a map
    // the arena of the tile under the party and then of the one under the roamer, and last the
    // first arena of the module that fits. Null means that no arena can hold this monster.
    auto named = [&](const std::optional<std::string>& id) -> const ArenaDef* {
        return id ? module->arenas.find(*id) : nullptr;
    };
    // An arena fits when the monster can stand on at least one of its cells. Without this test a
    // monster bound to certain ground could be given an arena where _beginCombat finds no cell for
    // it. A null arena doesn't fit, so an unset or unknown id falls through to the next choice.
    auto fits = [&](const ArenaDef* arena) {
        if (arena == nullptr) return false;
        for (std::int64_t row = 0; row < kArenaSide; ++row) {
            for (std::int64_t column = 0; column < kArenaSide; ++column) {
                if (Monster::canStand(def, tileOf(*module, arena->grid.idAt(column, row))))
                    return true;
            }
        }
        return false;
    };
    auto chosen = [&](const ArenaDef* arena) {
        // Shares ownership of the module rather than of the single arena, so the arena stays valid
        // for the fight's whole life.
        return std::shared_ptr<const ArenaDef>(module, arena);
    };

    if (dungeon) {
        if (const ArenaDef* own = named(dungeon->instance->def->arena); fits(own))
            return chosen(own);
    } else if (mapInstance) {
        auto underfoot = [&](std::int64_t atX, std::int64_t atY) -> const ArenaDef* {
            const TileDef* tile = tileDef(mapInstance->tileAt(atX, atY));
            return tile != nullptr ? named(tile->arena) : nullptr;
        };
        if (const ArenaDef* party = underfoot(x, y); fits(party)) return chosen(party);
        if (roamer != nullptr) {
            if (const ArenaDef* its = underfoot(roamer->x, roamer->y); fits(its))
                return chosen(its);
        }
    }
    // Reached also when a dungeon's own arena is unset, unknown or doesn't fit. The first fit in
    // the module's order wins, so that order matters.
    for (const auto& [id, arena] : module->arenas) {
        if (fits(&arena)) return chosen(&arena);
    }
    return nullptr;
}

const TileDef* Game::_arenaTile(const Combat& fight, std::int64_t atX, std::int64_t atY) const {
    return tileOf(*module, fight.tileAt(atX, atY));
}

// Finds the free cell nearest to the wanted one that passes the test, or none. With the scan going
// row by row, ties go to the upper row and then to the left column: if (5,9) is taken and its four
// neighbours are free, all at distance 1, the result is (5,8). A null "within" sets no limit on
// the cells.
std::optional<GridPoint> Game::_freeCell(const Combat& fight, GridPoint wanted,
                                         const std::function<bool(const TileDef*)>& test,
                                         const std::set<std::int64_t>* within) const {
    // A wanted cell off the arena is as far from every cell as the arena's
    // nearest edge plus a constant, so the nearest cell is the nearest to
    // that edge; measured from there no distance can overflow.
    wanted =
        GridPoint{clampInt(wanted.x, 0, kArenaSide - 1), clampInt(wanted.y, 0, kArenaSide - 1)};
    std::optional<GridPoint> best;
    std::int64_t bestDistance = 0;
    for (std::int64_t row = 0; row < kArenaSide; ++row) {
        for (std::int64_t column = 0; column < kArenaSide; ++column) {
            if (within != nullptr && !within->contains(arenaKey(column, row))) continue;
            if (fight.occupied(column, row)) continue;
            if (!test(_arenaTile(fight, column, row))) continue;
            const GridPoint cell{column, row};
            const std::int64_t d = distance(cell, wanted);
            // Only a strictly nearer cell replaces the one found first.
            if (!best || d < bestDistance) {
                best = cell;
                bestDistance = d;
            }
        }
    }
    return best;
}

// Builds the whole fight in a local object and hands it to _openRounds only once both sides have
// someone placed. On false no new fight has been set, but the foes' hit points may already have
// been drawn, so the random sequence can have moved on.
bool Game::_beginCombat(const MonsterDef& def, std::int64_t count,
                        const BeginCombatOptions& options) {
    if (combat) return false;
    std::shared_ptr<const ArenaDef> arena = _arenaFor(def, options.roamer);
    if (!arena) return false;

    auto fight = std::make_shared<Combat>(arena);
    // A copy, because the roamer's own record can be moved or erased in its list while the fight
    // runs. At the end it is found again by its serial.
    if (options.roamer != nullptr) fight->roamer = *options.roamer;
    if (options.npc != nullptr) fight->npc = options.npc->def;

    const auto memberTest = [](const TileDef* tile) { return walkable(tile); };
    const std::vector<GridPoint>& partyCells = arena->party;
    for (std::size_t i = 0; i < party.members.size(); ++i) {
        // The dead get no position. The index stays that of the party list, so positions may have
        // gaps, such as 0, 2 and 3 when member 1 is dead.
        if (!party.members[i].alive()) continue;
        const GridPoint wanted = _wantedMemberCell(partyCells, i, GridPoint{5, 9});
        if (const std::optional<GridPoint> cell = _freeCell(*fight, wanted, memberTest))
            fight->positions.put(static_cast<std::int64_t>(i), *cell);
    }

    const std::vector<GridPoint>& monsterCells = arena->monsters;
    const auto cellCount = static_cast<std::int64_t>(monsterCells.size());
    // At least one foe, and no more than the arena lists cells for: a count of 12 with 8 cells
    // gives 8 foes. An arena that lists none gets a single foe, placed as near (5,1) as possible.
    const std::int64_t foes = clampInt(count, 1, std::max<std::int64_t>(cellCount, 1));
    const std::shared_ptr<const MonsterDef> shared = sharedDef(module, def);
    const auto foeTest = [&def](const TileDef* tile) { return Monster::canStand(def, tile); };
    for (std::int64_t i = 0; i < foes; ++i) {
        const GridPoint wanted =
            cellCount > 0 ? monsterCells[static_cast<std::size_t>(i % cellCount)] : GridPoint{5, 1};
        const std::optional<GridPoint> cell = _freeCell(*fight, wanted, foeTest);
        // The test is the same for each foe, so once no cell is left for one there is none for the
        // rest. Stopping before _rolledFoe also keeps hit points from being drawn for a foe that
        // is never placed.
        if (!cell) break;
        fight->add(_rolledFoe(shared, options.name.value_or(def.name),
                              options.sprite.value_or(def.sprite), *cell));
    }

    if (fight->positions.empty() || fight->foes.empty()) return false;

    _openRounds(fight);
    return true;
}

// Members beyond the listed cells all want the last one: with two cells listed, members 2 and 3
// both want the second. _freeCell then spreads them over the nearest free ground.
GridPoint Game::_wantedMemberCell(const std::vector<GridPoint>& partyCells, std::size_t member,
                                  GridPoint fallback) {
    if (member < partyCells.size()) return partyCells[member];
    return partyCells.empty() ? fallback : partyCells.back();
}

Foe Game::_rolledFoe(std::shared_ptr<const MonsterDef> def, std::string name, std::string sprite,
                     GridPoint cell) {
    const std::int64_t hp = rng.range(def->hp.min, def->hp.max);
    // Read before the initializer below moves def away; after that the pointer would be empty.
    const bool hidden = def->flags.has("hides");
    return Foe{.def = std::move(def),
               .name = std::move(name),
               .sprite = std::move(sprite),
               .x = cell.x,
               .y = cell.y,
               .hp = hp,
               .maxHp = hp,
               .hidden = hidden};
}

// Records where the fight takes place, which _foesGone later uses to find the roamer's list and to
// see whether the party still stands there. Then it makes the fight the running one and picks the
// first actor.
void Game::_openRounds(const std::shared_ptr<Combat>& fight) {
    if (dungeon) {
        fight->dungeon = dungeon->instance;
        fight->level = dungeon->level;
    } else {
        fight->map = mapInstance;
    }
    // Must come before any foe acts: a member's death is handled through the running fight, and
    // _endCombat clears combat only when it holds this very fight.
    combat = fight;
    fight->actor = _nextActor(*fight, -1).value_or(-1);
    if (fight->actor == -1) {
        // Every placed member sleeps: the foes open the fight.
        _foesUntilSomeoneActs(*fight);
        _combatEnded(*fight);
    }
}

// The definition is held and the serial copied because the whole fight can run inside _beginCombat
// when every placed member sleeps, and its end takes the roamer off the list. After that call the
// monster reference may no longer be valid, so only these copies are used. A roamer whose fight
// can't begin, for instance because no arena fits it, is taken off the list here.
void Game::_startFight(Monster& monster) {
    const std::shared_ptr<const MonsterDef> def = monster.def;
    const std::uint64_t serial = monster.serial;
    const std::int64_t count = rng.range(def->group.min, def->group.max);
    if (_beginCombat(*def, count, {.roamer = &monster})) return;
    std::vector<Monster>* roamers =
        dungeon ? dungeon->instance->monsters.find(dungeon->level) : &mapInstance->monsters;
    if (roamers != nullptr) takeMonster(*roamers, serial);
}

void Game::_fightNpc(Npc& npc) {
    const NpcDef& def = *npc.def;
    const MonsterDef* named = def.monster ? module->monsters.find(*def.monster) : nullptr;
    const MonsterDef standIn =
        named != nullptr ? MonsterDef() : MonsterDef::fallback(def.id, def.name, def.sprite);
    _beginCombat(named != nullptr ? *named : standIn, 1,
                 {.name = def.name, .npc = &npc, .sprite = def.sprite});
}

// With no actor (-1) only the bare prompt is written.
void Game::_combatPrompt(Combat& fight) {
    if (fight.actor >= 0 && fight.actor < static_cast<std::int64_t>(party.members.size())) {
        const PartyMember& member = party.members[static_cast<std::size_t>(fight.actor)];
        _say(member.name);
        std::string weapon = "Hands";
        if (member.weapon) {
            const ItemDef* item = module->items.find(*member.weapon);
            // An item that is unknown or has no short name is shown by its id.
            weapon = item != nullptr && !item->shortName.empty() ? item->shortName : *member.weapon;
        }
        _say("W:" + weapon);
    }
    log.commandPrompt();
}

// ----------------------------------------------------------------------
// The view of the arena

ViewGrid Game::_arenaTiles(const Combat& fight) const {
    // A negative view size counts as 0 and gives an empty grid; it must not reach the size_t cast
    // as a negative number.
    const std::int64_t side = std::max(viewSize, 0);
    ViewGrid out(static_cast<std::size_t>(side * side));
    const std::int64_t offset = arenaViewOffset(side);
    for (std::int64_t row = 0; row < side; ++row) {
        for (std::int64_t column = 0; column < side; ++column) {
            // Turns view coordinates into arena ones. With an offset of 1, view column 0 is arena
            // column -1, which is off the arena and keeps the grid's default value.
            const std::int64_t atX = column - offset;
            const std::int64_t atY = row - offset;
            if (!onArena(atX, atY)) continue;
            if (const std::string* tile = fight.tileAt(atX, atY))
                out[static_cast<std::size_t>(row * side + column)] = *tile;
        }
    }
    return out;
}

ViewGrid Game::_arenaSprites(const Combat& fight) const {
    const std::int64_t side = std::max(viewSize, 0);
    ViewGrid out(static_cast<std::size_t>(side * side));
    const std::int64_t offset = arenaViewOffset(side);
    auto put = [&](std::int64_t column, std::int64_t row, const std::string& sprite) {
        const std::int64_t c = saturatingAdd(column, offset);
        const std::int64_t r = saturatingAdd(row, offset);
        // Sprites outside the view are dropped, so a view smaller than the arena is cut at its
        // edges instead of being written out of bounds.
        if (c < 0 || r < 0 || c >= side || r >= side) return;
        out[static_cast<std::size_t>(r * side + c)] = sprite;
    };
    for (const Foe& foe : fight.foes) {
        // A hidden foe still holds its cell and acts; it is only left out of the picture until an
        // attack by it or on it reveals it.
        if (!foe.hidden) put(foe.x, foe.y, foe.sprite);
    }
    // Members are drawn over foes.
    for (const auto& [index, cell] : fight.positions) {
        if (index < 0 || index >= static_cast<std::int64_t>(party.members.size())) continue;
        const ClassDef* cls =
            module->classes.find(party.members[static_cast<std::size_t>(index)].classId);
        // A class the module doesn't know falls back to the general party sprite, so the member
        // stays visible.
        put(cell.x, cell.y, cls != nullptr ? cls->sprite : "party");
    }
    return out;
}

// ----------------------------------------------------------------------
// Rounds

bool Game::_canAct(const Combat& fight, std::int64_t member) const {
    // Four things rule a member out: an index outside the party, no place on the arena (fled,
    // fallen or never placed), status D and status S. A poisoned member, with status P, still
    // acts.
    if (member < 0 || member >= static_cast<std::int64_t>(party.members.size())) return false;
    if (!fight.positions.contains(member)) return false;
    const std::string& status = party.members[static_cast<std::size_t>(member)].status;
    return status != "D" && status != "S";
}

// Finds the first member after the given one who can act, in party order. Any negative start
// begins at member 0. There is no wrap-around: none means that the party's round is over. The
// check against count comes first so that after + 1 can't overflow.
std::optional<std::int64_t> Game::_nextActor(const Combat& fight, std::int64_t after) const {
    const auto count = static_cast<std::int64_t>(party.members.size());
    if (after >= count) return std::nullopt;
    for (std::int64_t i = after < 0 ? 0 : after + 1; i < count; ++i) {
        if (_canAct(fight, i)) return i;
    }
    return std::nullopt;
}

// Ends a member's command. It may be called with no fight running, in which case only _done
// follows.
void Game::_memberDone() {
    // Held: the turn may end the fight.
    if (const std::shared_ptr<Combat> fight = combat) _passTurn(*fight);
    _done();
}

// Passes the turn in fixed steps: first the check for an end, since the last command may have
// killed the last foe, then the next member able to act, then a free round from quickness, and
// only then the foes. The check is repeated after the foes have acted.
void Game::_passTurn(Combat& fight) {
    if (_combatEnded(fight)) return;
    if (const std::optional<std::int64_t> next = _nextActor(fight, fight.actor)) {
        fight.actor = *next;
        return;
    }
    // The party's round is over. Quickness spends a point per round; a point
    // spent from an even count buys a free round instead of the foes'.
    if (fight.quick > 0) {
        // Counting from 4: the point spent at 4 gives a free round, at 3 the foes act, at 2
        // another free round, at 1 the foes again. If the count is even but nobody can act, the
        // point is gone all the same and the foes take their round.
        const bool even = fight.quick % 2 == 0;
        fight.quick -= 1;
        if (even) {
            if (const std::optional<std::int64_t> first = _nextActor(fight, -1)) {
                fight.actor = *first;
                return;
            }
        }
    }
    _foesTurn(fight);
    fight.actor = _nextActor(fight, -1).value_or(-1);
    if (fight.actor == -1) _foesUntilSomeoneActs(fight);
    _combatEnded(fight);
}

// One round of the foes: each one present at its start acts in list order, and then the sleeping
// members may wake. The actor is -1 meanwhile, since no member is to act.
void Game::_foesTurn(Combat& fight) {
    fight.actor = -1;
    // By serial: a foe that flees leaves the list while the round goes on.
    std::vector<std::uint64_t> order;
    order.reserve(fight.foes.size());
    for (const Foe& foe : fight.foes)
        order.push_back(foe.serial);
    for (const std::uint64_t serial : order) {
        if (fight.positions.empty()) break;
        // Looked up afresh for each serial because a removal can shift the other foes in the list;
        // a foe no longer there is skipped.
        if (Foe* foe = fight.foe(serial)) _foeAct(fight, *foe);
    }

    const std::int64_t wakePct = constant(*this, ruleConstant("sleepWakePct"));
    for (const auto& [index, cell] : fight.positions) {
        if (index < 0 || index >= static_cast<std::int64_t>(party.members.size())) continue;
        PartyMember& member = party.members[static_cast<std::size_t>(index)];
        // The chance stands last in the condition, so it is drawn only for living sleepers. A
        // member put to sleep earlier in this same round can already wake here.
        if (member.alive() && member.status == "S" && rng.chance(wakePct)) {
            member.status = "G";
            _say(member.name + " wakes up!");
        }
    }
}

// Runs rounds of the foes alone until a member can act, a side is empty or the idle limit is
// reached. If there are still only sleepers then, they are all woken without a chance, so a fight
// can't go on for ever with nobody to command. A limit of 0 wakes them at once.
void Game::_foesUntilSomeoneActs(Combat& fight) {
    const std::int64_t most = constant(*this, ruleConstant("combatMaxIdleRounds"));
    for (std::int64_t round = 0;
         round < most && fight.actor == -1 && !fight.positions.empty() && !fight.foes.empty();
         ++round) {
        _foesTurn(fight);
        fight.actor = _nextActor(fight, -1).value_or(-1);
    }
    if (_nextActor(fight, -1) || fight.positions.empty()) return;
    // Outside rooms a fight without foes ends at once, sleepers and all. A
    // room's cleared ground goes on while members stand on it, so its
    // sleepers must come to act: they wake as after the idle rounds.
    if (fight.foes.empty() && fight.room == nullptr) return;
    for (const auto& [index, cell] : fight.positions) {
        if (index < 0 || index >= static_cast<std::int64_t>(party.members.size())) continue;
        PartyMember& member = party.members[static_cast<std::size_t>(index)];
        if (member.status == "S") member.status = "G";
    }
    fight.actor = _nextActor(fight, -1).value_or(-1);
}

// A foe's turn tries its options in a fixed order and ends with the first that applies: sleep,
// peaceful wandering, flight, teleport, melee, shot, approach. Regeneration comes before them and
// doesn't use up the turn, so a sleeping foe heals too. The order also fixes which random draws
// are made, so moving a step changes all later ones.
void Game::_foeAct(Combat& fight, Foe& foe) {
    if (foe.has("regenerates") && foe.hp < foe.maxHp) {
        foe.hp = std::min(foe.maxHp,
                          saturatingAdd(foe.hp, constant(*this, ruleConstant("regenerateHp"))));
    }

    if (foe.asleep) {
        // Waking takes the whole turn; the foe acts from its next one on.
        if (rng.chance(constant(*this, ruleConstant("sleepWakePct")))) foe.asleep = false;
        return;
    }

    const bool immobile = foe.has("immobile");
    if (foe.has("peaceful")) {
        if (!immobile) {
            // The direction is drawn before the cell is tested. If the way is blocked the foe
            // stays where it is, without a second draw.
            const GridPoint to = step(GridPoint{foe.x, foe.y}, directionAt(rng.nextInt(4)));
            if (_foeCanEnter(fight, foe, to.x, to.y)) {
                foe.x = to.x;
                foe.y = to.y;
            }
        }
        return;
    }

    // Both sides are multiplied instead of dividing, so nothing is lost to rounding. With 40
    // maximum hit points and a limit of 25 percent, a foe at 9 qualifies (900 < 1000) and one at
    // 10 doesn't (1000 < 1000 is false). The chance to flee is drawn only for a foe below the
    // limit.
    if (!immobile && !foe.has("boss") && !foe.has("undead") &&
        saturatingMul(foe.hp, 100) <
            saturatingMul(foe.maxHp, constant(*this, ruleConstant("foeFleeHpPct")))) {
        // Once this chance succeeds the turn is spent, even if every way out turns out to be
        // blocked.
        if (rng.chance(constant(*this, ruleConstant("fleeChancePct")))) {
            _foeFlee(fight, foe);
            return;
        }
    }

    // If the teleport finds no cell, the turn goes on to melee, shot or approach.
    if (!immobile && foe.has("teleports") && !fight.negated) {
        if (rng.chance(constant(*this, ruleConstant("teleportPct"))) && _foeTeleport(fight, foe))
            return;
    }

    const std::optional<std::pair<std::int64_t, GridPoint>> target = _nearestMember(fight, foe);
    if (!target) return;
    const auto [member, cell] = *target;
    const GridPoint at{foe.x, foe.y};
    // Only a member straight beside the foe is struck. One standing diagonally is at distance 2,
    // so the foe shoots or moves instead.
    if (distance(at, cell) == 1) {
        _foeMelee(fight, foe, member);
        return;
    }

    // Negation stops only magic shots, so a foe with an ordinary missile goes on shooting. The
    // chance is drawn before a line is looked for; a foe with no clear line therefore still uses
    // up the draw and then approaches.
    if (foe.has("ranged") && (!fight.negated || !_magicShot(foe))) {
        if (rng.chance(constant(*this, ruleConstant("foeRangedPct")))) {
            if (const auto line = _lineTarget(fight, foe)) {
                _foeShoot(fight, foe, line->first, line->second);
                return;
            }
        }
    }

    // An immobile foe out of reach and without a shot simply passes.
    if (!immobile) _foeApproach(fight, foe, cell.x - foe.x, cell.y - foe.y);
}

std::optional<std::pair<std::int64_t, GridPoint>> Game::_nearestMember(const Combat& fight,
                                                                       const Foe& foe) const {
    // Taken by member index, whatever order the members were placed in.
    std::optional<std::pair<std::int64_t, GridPoint>> best;
    std::int64_t bestDistance = 0;
    const GridPoint at{foe.x, foe.y};
    for (const auto& [index, cell] : fight.positions) {
        const std::int64_t d = distance(at, cell);
        if (!best || d < bestDistance || (d == bestDistance && index < best->first)) {
            best = std::pair{index, cell};
            bestDistance = d;
        }
    }
    return best;
}

// Looks along each direction for a member in plain line and returns the closest one with the cells
// between, leaving out the foe's and the member's own. An empty path means they are adjacent. At
// equal length the direction listed first in kDirections wins, as only a strictly shorter path
// replaces the choice.
std::optional<std::pair<std::int64_t, std::vector<GridPoint>>> Game::_lineTarget(
    const Combat& fight, const Foe& foe) const {
    std::optional<std::pair<std::int64_t, std::vector<GridPoint>>> chosen;
    for (const Direction d : kDirections) {
        std::vector<GridPoint> path;
        // Ten steps lead from one edge of the arena to the other, which is the longest line
        // possible.
        for (std::int64_t i = 1; i <= 10; ++i) {
            const GridPoint cell = step(GridPoint{foe.x, foe.y}, d, i);
            if (!onArena(cell.x, cell.y)) break;
            if (const std::optional<std::int64_t> member = fight.memberAt(cell.x, cell.y)) {
                // Moving the path out is fine here because the loop is left right after and each
                // direction starts with a new one.
                if (!chosen || path.size() < chosen->second.size())
                    chosen = std::pair{*member, std::move(path)};
                break;
            }
            // Another foe blocks the line, and so does opaque ground below. Ground that can't be
            // walked on but isn't opaque lets the shot pass.
            if (fight.foeAt(cell.x, cell.y) != nullptr) break;
            const TileDef* tile = _arenaTile(fight, cell.x, cell.y);
            if (tile != nullptr && tile->flags.has("opaque")) break;
            path.push_back(cell);
        }
    }
    return chosen;
}

// Gathers the cells the foe could enter and picks one at random, from those beside a member if
// there are any. False means that no cell was open; then nothing has been drawn and the foe hasn't
// moved.
bool Game::_foeTeleport(Combat& fight, Foe& foe) {
    std::vector<GridPoint> beside;
    std::vector<GridPoint> anywhere;
    for (std::int64_t row = 0; row < kArenaSide; ++row) {
        for (std::int64_t column = 0; column < kArenaSide; ++column) {
            if (!_foeCanEnter(fight, foe, column, row)) continue;
            const GridPoint cell{column, row};
            anywhere.push_back(cell);
            for (const auto& [index, placed] : fight.positions) {
                if (distance(cell, placed) == 1) {
                    beside.push_back(cell);
                    // One neighbouring member is enough. Going on would list a cell between two
                    // members twice and make it twice as likely to be picked.
                    break;
                }
            }
        }
    }
    const std::vector<GridPoint>& cells = beside.empty() ? anywhere : beside;
    if (cells.empty()) return false;
    const GridPoint to = rng.pick(cells);
    foe.x = to.x;
    foe.y = to.y;
    _sfx("portal");
    return true;
}

// Takes one step away from the nearest member, and off the arena altogether if it stands at the
// edge. If every way that leads away is blocked, it stays.
void Game::_foeFlee(Combat& fight, Foe& foe) {
    const std::optional<std::pair<std::int64_t, GridPoint>> nearest = _nearestMember(fight, foe);
    if (!nearest) return;
    const std::int64_t awayX = foe.x - nearest->second.x;
    const std::int64_t awayY = foe.y - nearest->second.y;
    // Measures how much a step in that direction leads away from the member. With the foe 3
    // columns and 1 row off, the direction along the columns scores 3, the one along the rows 1
    // and the two opposite ones are negative.
    auto along = [&](Direction d) { return awayX * dx(d) + awayY * dy(d); };

    std::vector<Direction> ways;
    for (const Direction d : kDirections) {
        if (along(d) > 0 || (awayX == 0 && awayY == 0)) ways.push_back(d);
    }
    // The axis with the larger gap is tried first. The sort must be stable so that equal scores
    // keep the order of kDirections and the result stays the same on every platform.
    std::stable_sort(ways.begin(), ways.end(), [&](Direction a, Direction b) {
        return std::abs(along(a)) > std::abs(along(b));
    });
    for (const Direction d : ways) {
        const GridPoint to = step(GridPoint{foe.x, foe.y}, d);
        if (!onArena(to.x, to.y)) {
            // Copied because the foe reference is no longer valid once the foe has been removed.
            const std::string name = foe.name;
            // Gone from the fight: no experience joins the pool.
            fight.remove(foe.serial);
            _say(name + " flees!");
            return;
        }
        if (_foeCanEnter(fight, foe, to.x, to.y)) {
            foe.x = to.x;
            foe.y = to.y;
            return;
        }
    }
}

// Takes the first open step out of the steps closer and then the side steps. The values toward are
// the target's position minus the foe's; stepsCloser is given the negated pair. For a foe at (2,3)
// and a target at (5,3), toward is (3,0) and the call receives (-3,0).
void Game::_foeApproach(Combat& fight, Foe& foe, std::int64_t towardX, std::int64_t towardY) {
    std::vector<Direction> ways;
    for (const std::optional<Direction> d :
         stepsCloser(saturatingSub(0, towardX), saturatingSub(0, towardY))) {
        if (d) ways.push_back(*d);
    }
    // The side steps are the directions at right angles to the target's
    // (a main step never is). A pair of them is taken in a drawn order,
    // drawn whether or not a main step then succeeds.
    const std::size_t mains = ways.size();
    // Only a target in the same row or column has side steps: for toward (3,0) both directions
    // along the rows give 0. For (3,1) none does, so no pair is added and the draw below isn't
    // made.
    for (const Direction d : kDirections) {
        if (towardX * dx(d) + towardY * dy(d) == 0) ways.push_back(d);
    }
    if (ways.size() - mains == 2 && rng.nextInt(2) == 1) std::swap(ways[mains], ways[mains + 1]);

    // The side steps come last, so a foe goes sideways only if each direct step is blocked. With
    // nothing open it stays in place.
    for (const Direction d : ways) {
        const GridPoint to = step(GridPoint{foe.x, foe.y}, d);
        if (_foeCanEnter(fight, foe, to.x, to.y)) {
            foe.x = to.x;
            foe.y = to.y;
            return;
        }
    }
}

// The single test for every foe movement: on the arena, unoccupied, and ground its kind can stand
// on. A foe without a definition can't enter any cell.
bool Game::_foeCanEnter(const Combat& fight, const Foe& foe, std::int64_t atX,
                        std::int64_t atY) const {
    if (!onArena(atX, atY) || fight.occupied(atX, atY)) return false;
    return foe.def != nullptr && Monster::canStand(*foe.def, _arenaTile(fight, atX, atY));
}

// ----------------------------------------------------------------------
// The members' commands

void Game::_combatAttack(Direction direction) {
    // Held locally because the last blow can end the fight and clear combat while this method
    // still uses it.
    const std::shared_ptr<Combat> fight = combat;
    if (!fight || !_canAct(*fight, fight->actor)) {
        _memberDone();
        return;
    }
    const auto index = static_cast<std::size_t>(fight->actor);
    PartyMember& member = party.members[index];
    const GridPoint from = *fight->positions.find(fight->actor);

    const ItemDef* weapon = member.weapon ? module->items.find(*member.weapon) : nullptr;
    // Bare hands reach one cell, and so does a weapon whose item the module doesn't know.
    const std::int64_t range = weapon != nullptr ? weapon->range : 1;

    std::vector<GridPoint> path;
    Foe* target = nullptr;
    // Past 11 steps every line has left the arena.
    for (std::int64_t i = 1; i <= std::min(range, kArenaSide); ++i) {
        const GridPoint cell = step(from, direction, i);
        if (!onArena(cell.x, cell.y)) break;
        path.push_back(cell);
        // The cell has already been added to the path, so when there is a target the last path
        // cell is the target's own. Other members don't stop the attack; only a foe, opaque ground
        // or the arena's edge does.
        if ((target = fight->foeAt(cell.x, cell.y)) != nullptr) break;
        const TileDef* tile = _arenaTile(*fight, cell.x, cell.y);
        if (tile != nullptr && tile->flags.has("opaque")) break;
    }

    // Ammunition goes whether the attack hits or not; with none left in the
    // pack, the weapon itself is thrown.
    if (weapon != nullptr && weapon->consumed) {
        // With one spare in the pack, the first attack uses up the spare and the second the weapon
        // in hand.
        const std::int64_t* spare = party.items.find(weapon->id);
        if (spare != nullptr && *spare >= 1) {
            takeItem(weapon->id, 1);
        } else {
            // The weapon pointer stays usable below: it points into the module's items, not at the
            // id cleared here.
            member.weapon.reset();
        }
    }

    std::vector<EffectFrame> frames;
    if (range > 1) {
        const std::string flight = weapon != nullptr && weapon->alwaysHits ? "fx_magic" : "fx_bolt";
        for (std::size_t i = 0; i < path.size(); ++i) {
            // The target's cell is left to the hit or miss frame that follows.
            if (target != nullptr && i + 1 == path.size()) break;
            frames.push_back(_fx(path[i], flight));
        }
    }

    if (target == nullptr) {
        _say("Missed!");
        _sfx("attack_miss");
        // The path is empty when the member attacks straight off the arena's edge; then there is
        // no cell to show an effect on.
        if (!path.empty()) {
            frames.push_back(_fx(path.back(), "fx_miss", true));
            _effect(*fight, std::move(frames));
        }
        _memberDone();
        return;
    }

    target->hidden = false;
    // A weapon that always hits, or a sleeping target, skips the hit roll altogether, so no number
    // is drawn for it.
    bool hits = (weapon != nullptr && weapon->alwaysHits) || target->asleep;
    if (!hits) {
        const std::int64_t dexDivisor =
            clampInt(constant(*this, ruleConstant("hitDexDivisor")), 1, kMostDivisor);
        const std::int64_t defense = target->def != nullptr ? target->def->defense : 0;
        // Dexterity and the base chance raise the figure, and the foe's defense lowers it. With
        // dex 20, a divisor of 2, a base of 50, defense 3 and a factor of 4, the chance is 10 + 50
        // - 12 = 48 percent.
        const std::int64_t chance =
            saturatingSub(saturatingAdd(floorDiv(member.stat("dex"), dexDivisor),
                                        constant(*this, ruleConstant("hitBase"))),
                          saturatingMul(defense, constant(*this, ruleConstant("armourHitFactor"))));
        hits = _hitTest(chance);
    }

    const GridPoint at{target->x, target->y};
    if (!hits) {
        _say("Missed!");
        _sfx("attack_miss");
        frames.push_back(_fx(at, "fx_miss", true));
        _effect(*fight, std::move(frames));
        _memberDone();
        return;
    }

    const std::int64_t die =
        weapon != nullptr ? weapon->damage : constant(*this, ruleConstant("handsDamage"));
    const std::int64_t strDivisor =
        clampInt(constant(*this, ruleConstant("damageStrDivisor")), 1, kMostDivisor);
    // A die below 1 is treated as 1, since the range must not be reversed. A weapon with damage 8
    // and a member with str 17 and a divisor of 4 do 1 to 8 plus 4, so 5 to 12.
    const std::int64_t damage = saturatingAdd(rng.range(1, std::max<std::int64_t>(die, 1)),
                                              floorDiv(member.stat("str"), strDivisor));
    frames.push_back(_fx(at, "fx_hit", true));
    // Recorded before the damage, because the event takes a picture of the arena and a killed foe
    // would already be missing from it.
    _effect(*fight, std::move(frames));
    _damageFoe(*fight, *target, damage);
    _memberDone();
}

void Game::_combatMove(Direction direction) {
    log.append(std::string(label(direction)));
    const std::shared_ptr<Combat> fight = combat;
    if (!fight || !_canAct(*fight, fight->actor)) {
        _memberDone();
        return;
    }
    const std::int64_t actor = fight->actor;
    const GridPoint to = step(*fight->positions.find(actor), direction);

    // A step off the edge takes the member out of the fight, and the direction is kept in the
    // fight's record. If several leave on different sides, the last direction stands. _memberDone
    // then passes the turn or ends the fight.
    if (!onArena(to.x, to.y)) {
        fight->positions.erase(actor);
        fight->fled = direction;
        if (!(fight->room != nullptr && fight->cleared)) _say("Fled!");
        _sfx("step");
        _memberDone();
        return;
    }
    // A blocked step goes through _blocked instead of _memberDone, so the turn isn't passed on
    // from here.
    if (!walkable(_arenaTile(*fight, to.x, to.y)) || fight->occupied(to.x, to.y)) {
        _blocked();
        return;
    }
    // The move must be recorded first: _fieldEffect looks up the member's new position to find the
    // ground underfoot.
    fight->positions.put(actor, to);
    _sfx("step");
    _fieldEffect(*fight, actor);
    if (fight->room != nullptr) {
        _roomEvents(*fight, to.x, to.y);
        // The room's events may have ended or replaced the fight. Its turn must then not be passed
        // on, and only the command is closed.
        if (combat != fight) {
            _done();
            return;
        }
    }
    _memberDone();
}

// ----------------------------------------------------------------------
// Blows, shots and damage

bool Game::_hitTest(std::int64_t chance) {
    // Rolls 0 to 99, so a chance of 48 hits on 0 to 47. At 0 or below it can't hit and at 100 or
    // above it can't miss, but the number is drawn either way.
    return static_cast<std::int64_t>(rng.next() % 100) < chance;
}

// A foe's hit value less the member's armour and the fight's protection, both weighted by the same
// factor: hit 70, armour 3, protection 2 and factor 4 give 70 - 20 = 50 percent. Foes with magic
// ignore worn armour but not the protection. The member index isn't checked here, so callers must
// do it first.
bool Game::_foeHits(const Combat& fight, const Foe& foe, std::int64_t member) {
    std::int64_t armour = 0;
    const PartyMember& target = party.members[static_cast<std::size_t>(member)];
    if (target.armour && !foe.has("magic")) {
        if (const ItemDef* worn = module->items.find(*target.armour)) armour = worn->defense;
    }
    const std::int64_t hit = foe.def != nullptr ? foe.def->hit : 0;
    const std::int64_t chance =
        saturatingSub(hit, saturatingMul(saturatingAdd(armour, fight.protect),
                                         constant(*this, ruleConstant("armourHitFactor"))));
    return _hitTest(chance);
}

void Game::_foeMelee(Combat& fight, Foe& foe, std::int64_t member) {
    const GridPoint* placed = fight.positions.find(member);
    if (placed == nullptr || member >= static_cast<std::int64_t>(party.members.size())) return;
    const GridPoint at = *placed;
    // Revealed whether it hits or misses, and before the effect is recorded, so that the attacker
    // shows in that picture.
    foe.hidden = false;
    if (!_foeHits(fight, foe, member)) {
        _say("Missed!");
        _sfx("attack_miss");
        _effect(fight, {_fx(at, "fx_miss", true)});
        return;
    }
    _effect(fight, {_fx(at, "fx_hit", true)});
    const IntRange damage = foe.def != nullptr ? foe.def->damage : IntRange{};
    _hurtMember(fight, member, rng.range(damage.min, damage.max));

    // Every hit carries its extras, also one that killed (a dead member
    // takes no status).
    if (foe.has("poison") && rng.chance(constant(*this, ruleConstant("foePoisonPct"))))
        _afflict(member, "P");
    // A member poisoned just above can't fall asleep as well, because _afflict changes only status
    // G. The chance is drawn all the same.
    if (foe.has("sleep") && rng.chance(constant(*this, ruleConstant("foeSleepPct"))))
        _afflict(member, "S");
    if (foe.has("steals_gold") && party.gold > 0) {
        // Never more than the party has: with 30 gold and a limit of 50, the theft is 1 to 30. The
        // check for gold above 0 also keeps the draw from being made on an empty purse.
        const std::int64_t most =
            std::min(party.gold, constant(*this, ruleConstant("stealGoldMax")));
        const std::int64_t stolen = rng.range(1, most);
        party.gold = std::max<std::int64_t>(saturatingSub(party.gold, stolen), 0);
        _say(foe.name + " steals " + std::to_string(stolen) + " " +
             module->info.terms("word.gold") + "!");
    }
    if (foe.has("steals_food") && party.food > 0) {
        const std::int64_t most =
            std::min(party.food, constant(*this, ruleConstant("stealFoodMax")));
        const std::int64_t stolen = rng.range(1, most);
        party.food = std::max<std::int64_t>(saturatingSub(party.food, stolen), 0);
        _say(foe.name + " steals food!");
    }
}

// Decides which shots negation stops: those of a magic foe, and the effects magic, sleep, poison
// and all fields. Others, such as a cannon's, are not affected.
bool Game::_magicShot(const Foe& foe) {
    const std::string effect = foe.def != nullptr ? foe.def->rangedEffect.value_or("") : "";
    return foe.has("magic") || effect == "magic" || effect == "sleep" || effect == "poison" ||
           effect.ends_with("_field");
}

// Plays out a shot along the cells found by _lineTarget. On a hit, the effect decides the rest: a
// field lays ground under the member, sleep does no damage, and everything else hurts, with poison
// added for that effect.
void Game::_foeShoot(Combat& fight, Foe& foe, std::int64_t member,
                     const std::vector<GridPoint>& path) {
    const GridPoint* placed = fight.positions.find(member);
    if (placed == nullptr || member >= static_cast<std::int64_t>(party.members.size())) return;
    const GridPoint at = *placed;
    foe.hidden = false;
    const std::string effect = foe.def != nullptr ? foe.def->rangedEffect.value_or("") : "";
    // A field's shot flies as a bolt although negation stops it as magic.
    const bool magic =
        effect == "magic" || effect == "sleep" || effect == "poison" || foe.has("magic");
    std::vector<EffectFrame> frames;
    for (const GridPoint& cell : path)
        frames.push_back(_fx(cell, magic ? "fx_magic" : "fx_bolt"));
    _sfx(effect == "cannon" ? "cannon" : "spell");

    if (!_foeHits(fight, foe, member)) {
        _say("Missed!");
        frames.push_back(_fx(at, "fx_miss", true));
        _effect(fight, std::move(frames));
        return;
    }
    frames.push_back(_fx(at, "fx_hit", true));
    _effect(fight, std::move(frames));

    constexpr std::string_view kField = "_field";
    if (effect.ends_with(kField)) {
        // Turns the effect's name into the tile's: "fire_field" loses its last six characters and
        // becomes "field_fire".
        const std::string field = "field_" + effect.substr(0, effect.size() - kField.size());
        // The new ground stays on the arena after the shot. If the module has no such tile, the
        // ground is left as it was and the member takes the effect, if any, of what is already
        // there.
        if (module->tiles.contains(field)) fight.tiles.put(arenaKey(at.x, at.y), field);
        _fieldEffect(fight, member);
    } else if (effect == "sleep") {
        _afflict(member, "S");
    } else {
        const IntRange damage = foe.def != nullptr ? foe.def->damage : IntRange{};
        _hurtMember(fight, member, rng.range(damage.min, damage.max));
        // Comes after the damage, so a member killed by the shot isn't poisoned.
        if (effect == "poison") _afflict(member, "P");
    }
}

// The fight is the running one, from which _hurt takes a member who dies.
void Game::_hurtMember(Combat& /*fight*/, std::int64_t member, std::int64_t amount) {
    if (member < 0 || member >= static_cast<std::int64_t>(party.members.size())) return;
    PartyMember& target = party.members[static_cast<std::size_t>(member)];
    _say(target.name + " hit!");
    _sfx("player_hurt");
    _hurt(target, amount);
}

void Game::_afflict(std::int64_t member, const std::string& letter) {
    if (member < 0 || member >= static_cast<std::int64_t>(party.members.size())) return;
    PartyMember& target = party.members[static_cast<std::size_t>(member)];
    // A poisoned member cannot be put to sleep, nor a sleeping one poisoned.
    if (!target.alive() || target.status != "G") return;
    target.status = letter;
    _say(target.name + (letter == "S" ? " is asleep!" : " is poisoned!"));
}

// Applies the ground under a member, after a step or a field shot. A member no longer placed,
// ground without a damage kind and a kind not named below all do nothing.
void Game::_fieldEffect(Combat& fight, std::int64_t member) {
    const GridPoint* at = fight.positions.find(member);
    if (at == nullptr) return;
    const TileDef* tile = _arenaTile(fight, at->x, at->y);
    if (tile == nullptr || !tile->damage) return;
    const std::string& kind = *tile->damage;
    if (kind == "fire" || kind == "energy") {
        _hurtMember(fight, member, rng.range(1, constant(*this, ruleConstant("fieldDamage"))));
    } else if (kind == "poison") {
        _afflict(member, "P");
    } else if (kind == "sleep") {
        _afflict(member, "S");
    }
}

// Any blow wakes and reveals a foe that survives it. A foe below 1 hit point is removed, and its
// experience goes into the fight's pool, which is shared out later by _shareXp and not given to
// the member who struck.
void Game::_damageFoe(Combat& fight, Foe& foe, std::int64_t amount) {
    foe.hp = saturatingSub(foe.hp, amount);
    foe.asleep = false;
    foe.hidden = false;
    if (foe.hp >= 1) {
        _say(foe.name + " hit!");
        _sfx("attack_hit");
        return;
    }
    // Name and experience are copied first because the foe reference is no longer valid after the
    // removal.
    const std::string name = foe.name;
    const std::int64_t xp = foe.def != nullptr ? foe.def->xp : 0;
    fight.remove(foe.serial);
    _say(name + " killed!");
    _sfx("monster_death");
    fight.xpPool = saturatingAdd(fight.xpPool, xp);
}

// Stores the frames together with the sprites as they stand at this moment, so the caller must
// record an effect before it removes or moves anyone who should be seen in it.
void Game::_effect(const Combat& fight, std::vector<EffectFrame> frames) {
    if (frames.empty()) return;
    events.push_back(EffectEvent{_arenaSprites(fight), std::move(frames)});
}

EffectFrame Game::_fx(GridPoint cell, const std::string& sprite, bool flash) const {
    const std::int64_t offset = arenaViewOffset(viewSize);
    return EffectFrame{.x = static_cast<int>(cell.x + offset),
                       .y = static_cast<int>(cell.y + offset),
                       .sprite = sprite,
                       .flash = flash};
}

// ----------------------------------------------------------------------
// The end of a fight

bool Game::_combatEnded(Combat& fight) {
    // Only living members still placed count, and sleepers are among them. True from this method
    // means that the fight has been closed through _endCombat, so callers must not pass another
    // turn in it.
    const bool membersOn =
        std::any_of(fight.positions.begin(), fight.positions.end(), [this](const auto& entry) {
            const std::int64_t index = entry.first;
            return index >= 0 && index < static_cast<std::int64_t>(party.members.size()) &&
                   party.members[static_cast<std::size_t>(index)].alive();
        });
    if (fight.room == nullptr) {
        if (membersOn && !fight.foes.empty()) return false;
        // Without a room the fight ends as soon as one side is gone, and it counts as won exactly
        // when no foes are left.
        _endCombat(fight, fight.foes.empty());
        return true;
    }
    if (fight.foes.empty() && !fight.cleared) {
        // Set once, so that the experience isn't shared and the room isn't recorded again on each
        // later turn. The pool is emptied because _endCombat shares it once more when the party
        // leaves.
        fight.cleared = true;
        _shareXp(fight);
        fight.xpPool = 0;
        if (dungeon) dungeon->instance->clearedRooms.insert(fight.room->id);
    }
    // The members may walk the cleared room until they step off it. Ground
    // that reaches no edge would hold them for ever: they go back out by the
    // side they came in.
    if (membersOn) {
        if (!fight.cleared) return false;
        const std::set<std::int64_t> reach = _roomReach(fight, std::nullopt);
        for (const auto& [index, cell] : fight.positions) {
            // One member on ground that reaches an edge is enough to keep the room going for all.
            if (reach.contains(arenaKey(cell.x, cell.y))) return false;
        }
        if (fight.roomSide) fight.fled = *fight.roomSide;
    }
    _endCombat(fight, fight.cleared);
    return true;
}

// Closes a fight in order: it stops being the running one, the experience still in the pool is
// shared, the foes or the room are settled, and only then is defeat checked. A room is left only
// if someone in the party is alive.
void Game::_endCombat(Combat& fight, bool won) {
    // Kept alive here: the fight's record is read to its end.
    const std::shared_ptr<Combat> held = combat;
    // Compared first, so that a different fight that has since become the running one isn't
    // cleared.
    if (combat.get() == &fight) combat.reset();
    _shareXp(fight);

    if (fight.room == nullptr) {
        _foesGone(fight, won);
    } else if (party.aliveCount() > 0) {
        _leaveRoom(fight);
    }
    _checkDefeat();
}

// Drops the running fight without an outcome. Experience already earned is still shared, and foes
// outside a room are settled as not won. Unlike _endCombat, it neither leaves a room nor checks
// for defeat. Does nothing when no fight is running.
void Game::_abandonFight() {
    const std::shared_ptr<Combat> fight = std::exchange(combat, nullptr);
    if (!fight) return;
    _shareXp(*fight);
    if (fight->room == nullptr) _foesGone(*fight, false);
}

void Game::_foesGone(const Combat& fight, bool won) {
    // The roaming monster leaves the list of the place fought on however the
    // fight ended; its spoils are left only while the party stands there.
    if (fight.roamer && fight.dungeon) {
        std::vector<Monster>* level = fight.dungeon->monsters.find(fight.level);
        std::optional<Monster> taken =
            level != nullptr ? takeMonster(*level, fight.roamer->serial) : std::nullopt;
        // The monster just taken off the list is preferred, as it carries its latest state; if it
        // is no longer listed, the copy from the start of the fight serves instead.
        if (won && dungeon && dungeon->instance == fight.dungeon && dungeon->level == fight.level)
            _dungeonSpoils(*dungeon, taken.value_or(*fight.roamer));
    } else if (fight.roamer && fight.map) {
        const std::optional<Monster> taken = takeMonster(fight.map->monsters, fight.roamer->serial);
        if (won && !dungeon && mapInstance == fight.map)
            _leaveSpoils(taken.value_or(*fight.roamer));
    }
    if (fight.npc) {
        for (Npc& npc : npcs) {
            // Matched by the definition's identity, not by name. The first match is marked as
            // attacked even after a lost fight and is gone only after a won one; the search then
            // stops.
            if (npc.def != fight.npc) continue;
            npc.attacked = true;
            if (won) {
                npc.defeated = true;
                npc.present = false;
            }
            break;
        }
    }
}

// Shares the pool among all living members of the party, including those who fled, and gives the
// remainder one point each to the first of them. 10 points among three are 4, 3 and 3. The pool
// itself isn't emptied here, so a caller that may share again must do that.
void Game::_shareXp(const Combat& fight) {
    if (fight.xpPool <= 0) return;
    std::vector<std::int64_t> sharers;
    for (std::size_t i = 0; i < party.members.size(); ++i) {
        if (party.members[i].alive()) sharers.push_back(static_cast<std::int64_t>(i));
    }
    if (sharers.empty()) return;
    const auto count = static_cast<std::int64_t>(sharers.size());
    const std::int64_t each = fight.xpPool / count;
    const std::int64_t left = fight.xpPool % count;
    for (std::int64_t i = 0; i < count; ++i)
        _gainXp(each + (i < left ? 1 : 0), sharers[static_cast<std::size_t>(i)]);
}

void Game::_leaveSpoils(const Monster& monster) {
    if (!mapInstance || !monster.def) return;
    const MonsterDef& def = *monster.def;
    if (def.flags.has("sails")) {
        // A pirate leaves its ship, and nothing else.
        if (_vehicleAt(monster.x, monster.y) == nullptr) {
            vehicles.push_back(Vehicle{.kind = Transport::ship,
                                       .map = mapInstance->def->id,
                                       .x = monster.x,
                                       .y = monster.y,
                                       .facing = directionAt(rng.nextInt(4))});
        }
        return;
    }
    const std::int64_t gold = rng.range(def.gold.min, def.gold.max);
    if (gold <= 0) return;
    // The monster's own cell is tried first, then the party's. Each must be on the map, walkable
    // and free of both a drop and a chest. If neither will do, no gold is left, though its amount
    // has already been drawn.
    for (const GridPoint wanted : {GridPoint{monster.x, monster.y}, GridPoint{x, y}}) {
        const std::optional<GridPoint> cell = mapInstance->normalize(wanted.x, wanted.y);
        if (!cell || !walkable(tileDef(mapInstance->tileAt(cell->x, cell->y)))) continue;
        const std::int64_t index = mapInstance->cellIndex(*cell);
        if (mapInstance->drops.contains(index)) continue;
        const bool chest = _chests([&](std::size_t /*index*/, const MapObject& object) {
                               return object.at == *cell;
                           }).has_value();
        if (chest) continue;
        mapInstance->drops.put(index, gold);
        return;
    }
}

}  // namespace quillmoor
