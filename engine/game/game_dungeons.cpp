// First-person dungeons: entering and leaving, stepping and turning, the
// dungeon's commands, its turn with the level's roaming monsters, what its
// cells do (fields, traps, orbs, fountains), the rooms and their fights, the
// spells that change level, and the views.
//
// The order of the random draws is part of the rules: every chance, roll and
// pick below is drawn exactly where it stands, and only when its step
// applies.

#include <algorithm>
#include <array>
#include <utility>

#include "data/int_math.h"
#include "engine/game/action_runner.h"
#include "engine/game/event_area.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// The deepest first-person view a module's dungeonViewDepth can ask for: a
// level is at most 32 cells, past which a corridor only repeats itself.
constexpr std::int64_t kMostViewDepth = 32;

std::int64_t constant(const Game& game, const RuleConstant& row) {
    return game._rule(row.name, row.def);
}

// The saturating subtraction keeps the lowest 64-bit value from overflowing when its sign is
// turned; it becomes the highest value instead.
std::int64_t magnitude(std::int64_t value) {
    return value < 0 ? saturatingSub(0, value) : value;
}

// A missing tile counts as ground nobody can walk on, so callers may pass a failed lookup straight
// in.
bool walkable(const TileDef* tile) {
    return tile != nullptr && tile->walk();
}

// The same type with a capital first letter ("fire" gives "Fire").
std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

}  // namespace

// ----------------------------------------------------------------------
// Entering and leaving

std::shared_ptr<DungeonInstance> Game::_dungeonInstance(const std::string& dungeonId) {
    // Each dungeon id has one instance, kept after the party leaves. Every later visit works on
    // that same object, so what is not cleared by resetTemporary is still there. An unknown id
    // gives null and stores nothing.
    if (std::shared_ptr<DungeonInstance>* known = dungeons.find(dungeonId)) return *known;
    const DungeonDef* def = module->dungeons.find(dungeonId);
    if (def == nullptr) return nullptr;
    // The definition pointer shares ownership with the module: as long as the instance lives, the
    // module that holds the definition cannot be freed under it.
    auto instance =
        std::make_shared<DungeonInstance>(std::shared_ptr<const DungeonDef>(module, def));
    dungeons.put(dungeonId, instance);
    return instance;
}

void Game::_enterDungeon(const std::string& dungeonId, const EnterDungeonOptions& options) {
    const std::shared_ptr<DungeonInstance> instance = _dungeonInstance(dungeonId);
    if (!instance) return;
    // The fight is dropped only after the dungeon is known to exist, so an unknown id leaves the
    // party's situation as it was.
    _abandonFight();
    // Monsters and cleared rooms last for one visit.
    instance->resetTemporary();
    const GridPoint at = options.at.value_or(instance->def->start);

    // A horse does not come along. It is left as a vehicle on the party's present map cell, with
    // its facing, before the transport changes to foot; the map position x and y is not touched by
    // entering.
    if (party.transport == Transport::horse && mapInstance) {
        vehicles.push_back(Vehicle{.kind = Transport::horse,
                                   .map = mapInstance->def->id,
                                   .x = x,
                                   .y = y,
                                   .facing = party.facing});
        party.transport = Transport::foot;
    }

    DungeonState state{.instance = instance,
                       .level = options.level,
                       .x = instance->wrap(at.x),
                       .y = instance->wrap(at.y)};
    // The facing is set last because _openFacing reads the cells around the position that the
    // state already holds.
    state.facing = options.facing.value_or(_openFacing(state));
    dungeon = std::move(state);
    visited.insert(dungeonId);
}

// Tries east, south, west and north in that order and takes the first neighbour that does not
// block. A cell closed in on all four sides gives east.
Direction Game::_openFacing(const DungeonState& state) const {
    for (const Direction d :
         {Direction::east, Direction::south, Direction::west, Direction::north}) {
        if (!DungeonInstance::blocks(state.cell(dx(d), dy(d)))) return d;
    }
    return Direction::east;
}

// Resetting the optional destroys the DungeonState, so a reference to it that a caller still holds
// is dead afterwards. Callers may go on with Game's own members only.
void Game::_leaveDungeon() {
    _abandonFight();
    dungeon.reset();
    _say("Leaving...");
    _sfx("ladder");
}

// ----------------------------------------------------------------------
// Moving

void Game::_dungeonMove(Direction direction) {
    // Without a dungeon the key press is still finished through _done, but no turn passes.
    if (!dungeon) {
        _done();
        return;
    }
    DungeonState& state = *dungeon;
    switch (direction) {
        case Direction::north:
            log.append("Advance");
            // Steps return instead of breaking out of the switch: _dungeonStep finishes the turn
            // itself, or hands that to the fountain's prompt, and a break would end it a second
            // time.
            _dungeonStep(state, state.facing);
            return;
        case Direction::south:
            // Backwards, still looking ahead.
            log.append("Retreat");
            _dungeonStep(state, reverse(state.facing));
            return;
        case Direction::east:
            log.append("Turn right");
            // Turning on the spot moves nobody but costs a turn, since it falls through to
            // _endTurn below.
            state.facing = turnClockwise(state.facing);
            break;
        case Direction::west:
            log.append("Turn left");
            state.facing = turnCounterclockwise(state.facing);
            break;
    }
    _endTurn();
    _done();
}

void Game::_dungeonStep(DungeonState& state, Direction direction) {
    // A shared pointer of its own keeps the instance alive through the step, even if something on
    // the way ends the dungeon state.
    const std::shared_ptr<DungeonInstance> instance = state.instance;
    const std::int64_t toX = instance->wrap(saturatingAdd(state.x, dx(direction)));
    const std::int64_t toY = instance->wrap(saturatingAdd(state.y, dy(direction)));
    // A copy: the cell may change below (a found secret door).
    const std::string type = instance->cellAt(state.level, toX, toY);
    // A monster on the target cell stops the party just as a wall does; walking into it starts no
    // fight. The party has not moved yet at this point, and the turn is not ended here.
    if (DungeonInstance::blocks(type) || instance->monsterAt(state.level, toX, toY) != nullptr) {
        _blocked();
        return;
    }

    // Remembered before the position is overwritten, because _leaveRoom may need to put the party
    // back on this cell.
    const GridPoint from{state.x, state.y};
    state.x = toX;
    state.y = toY;
    _sfx("step");

    // If the room is missing or _enterRoom returns false, the step carries on below as on an
    // ordinary cell, and _cellEffect has nothing to do for the type "room".
    if (type == "room") {
        const DungeonRoom* room = instance->roomAt(state.level, toX, toY);
        // A begun fight goes straight to the turn, which runs with it set.
        if (room != nullptr && _enterRoom(state, *room, direction, from)) {
            _endTurn();
            _done();
            return;
        }
    }
    // Stepping onto a secret door reveals it for good in the instance. The copied type still says
    // "secret_door", for which _cellEffect has no effect.
    if (type == "secret_door") {
        instance->setCell(state.level, toX, toY, "door");
        _say("A secret door!");
    }
    if (type.starts_with("fountain_")) {
        // Its prompt ends the turn.
        _fountain(type);
        return;
    }
    _cellEffect(state, type);
    _endTurn();
    _done();
}

// ----------------------------------------------------------------------
// The dungeon's commands

void Game::_dungeonKlimb() {
    if (!dungeon) {
        _done();
        return;
    }
    DungeonState& state = *dungeon;
    // Only a reference into the dungeon's data; it is compared here and not read again after the
    // level changes or the dungeon is left.
    const std::string& here = state.cell();
    if (here != "ladder_up" && here != "ladder_both") {
        _fail(module->info.terms("msg.klimbWhat"));
        return;
    }
    // A ladder does not look where it leads: the party keeps its cell.
    if (state.level > 0) {
        state.level -= 1;
        _sfx("ladder");
    } else {
        // Level 0 is the top, so climbing from it leaves the dungeon. The reference named state is
        // dead after this call, and the two calls that end the turn do not use it.
        _leaveDungeon();
    }
    _endTurn();
    _done();
}

void Game::_dungeonDescend() {
    if (!dungeon) {
        _done();
        return;
    }
    DungeonState& state = *dungeon;
    const std::string& here = state.cell();
    // Two things are needed: a ladder that goes down, where "ladder_both" serves either way, and a
    // level beneath. On the lowest level a down ladder gives the same refusal as no ladder. No
    // turn passes.
    if ((here != "ladder_down" && here != "ladder_both") ||
        !state.instance->hasLevel(saturatingAdd(state.level, 1))) {
        // A fixed text: the map's Descend says the module's word instead.
        _fail("Descend what?");
        return;
    }
    state.level += 1;
    _sfx("ladder");
    _endTurn();
    _done();
}

void Game::_dungeonSearch() {
    if (!dungeon) {
        _done();
        return;
    }
    DungeonState& state = *dungeon;
    const Direction ahead = state.facing;
    // Only the one cell straight ahead is searched, not the sides or the party's own cell. Finding
    // nothing costs a turn as well.
    if (state.cell(dx(ahead), dy(ahead)) == "secret_door") {
        state.instance->setCell(state.level, saturatingAdd(state.x, dx(ahead)),
                                saturatingAdd(state.y, dy(ahead)), "door");
        _say("A secret door!");
    } else {
        _say("Nothing here!");
    }
    _endTurn();
    _done();
}

void Game::_dungeonChest() {
    // The empty test must come first, since reading the cell needs a dungeon.
    if (!dungeon || dungeon->cell() != "chest") {
        _fail("Not here!");
        return;
    }
    // The instance, level and cell are copied for the callback, which runs when a member has been
    // chosen. It thus empties the chest that was asked about without relying on the dungeon state
    // still standing as it did.
    const std::shared_ptr<DungeonInstance> instance = dungeon->instance;
    const std::int64_t level = dungeon->level;
    const GridPoint at{dungeon->x, dungeon->y};
    _askPlayer([this, instance, level, at](int member) {
        // The chest turns into floor before its trap goes off, so it is spent whatever the trap
        // does to the party.
        instance->setCell(level, at.x, at.y, "floor");
        _sfx("chest");
        if (rng.chance(constant(*this, ruleConstant("dropChestTrapPct"))))
            _springTrap(_randomTrap(), member);

        std::int64_t gold = 0;
        const std::string key = DungeonInstance::cellKey(level, at.x, at.y);
        // A chest left by a beaten monster has its gold already rolled and stored by
        // _dungeonSpoils; that sum is paid and the entry removed. Only a chest without an entry
        // rolls here, so the two kinds use a different number of random draws.
        if (const std::int64_t* dropped = instance->drops.find(key)) {
            gold = *dropped;
            instance->drops.erase(key);
        } else {
            // Levels count from 0, so one is added to make the top level worth something. If the
            // rules gave 5 and 20 as bounds, level 2 would roll between 15 and 60.
            const std::int64_t deeper = saturatingAdd(level, 1);
            gold = rng.range(
                saturatingMul(deeper, constant(*this, ruleConstant("dungeonChestGoldMin"))),
                saturatingMul(deeper, constant(*this, ruleConstant("dungeonChestGoldMax"))));
        }
        _chestContents(gold, IntMap());
        _endTurn();
        _done();
    });
}

// ----------------------------------------------------------------------
// The dungeon's turn

std::int64_t Game::_dOffset(const DungeonState& state, std::int64_t monster,
                            std::int64_t partyAt) const {
    // Gives the signed shortest way from the party to the monster on one axis of a level that
    // wraps. With a size of 16, a monster at 15 and the party at 1 give 14, which is over 8 and
    // becomes -2; a monster at 1 and the party at 15 give 2. Exactly half the size stays positive.
    const std::int64_t n = state.instance->size();
    const std::int64_t e = floorMod(saturatingSub(monster, partyAt), n);
    return e > n / 2 ? e - n : e;
}

void Game::_dungeonTurn(DungeonState& state) {
    // Held: a fight's opening may revive the party elsewhere, which ends
    // the dungeon state under this turn.
    const std::shared_ptr<DungeonInstance> instance = state.instance;
    const std::int64_t level = state.level;
    // Asks whether the party is still in this dungeon and on this level. The optional is tested
    // first because a fight may have emptied it, and the instance is compared because the party
    // may have come into another dungeon.
    auto stillHere = [&] {
        return dungeon && dungeon->instance == instance && dungeon->level == level;
    };

    // Light burns down by one a turn. The message comes once, on the turn that goes from 1 to 0; a
    // party already in the dark hears nothing.
    if (party.light > 0) {
        party.light -= 1;
        if (party.light == 0) _say(module->info.terms("msg.lightFades"));
    }

    const std::int64_t movePct = constant(*this, ruleConstant("monsterMovePct"));
    // By serial: fights take monsters off the list while the walk goes on.
    std::vector<std::uint64_t> order;
    // Only the party's own level moves; monsters on other levels stand still until the party is
    // there.
    for (const Monster& monster : instance->monstersOn(level))
        order.push_back(monster.serial);

    for (const std::uint64_t serial : order) {
        // The list is fetched and searched again for each serial, because a fight may have removed
        // monsters and moved the others within the vector. A reference kept from an earlier pass
        // could point to the wrong one.
        std::vector<Monster>& roamers = instance->monstersOn(level);
        const auto live = std::find_if(roamers.begin(), roamers.end(),
                                       [serial](const Monster& m) { return m.serial == serial; });
        if (live == roamers.end()) continue;
        Monster& monster = *live;
        // The offsets are read from *dungeon and not from the parameter, which may refer to a
        // state that an earlier fight has replaced.
        const std::int64_t offX = _dOffset(*dungeon, monster.x, dungeon->x);
        const std::int64_t offY = _dOffset(*dungeon, monster.y, dungeon->y);
        const MonsterDef& def = *monster.def;

        // A sum of exactly 1 means a neighbour to the north, south, east or west. A diagonal
        // neighbour gives 2 and does not attack. Because the offsets wrap, a monster across the
        // level's edge counts as next to the party too.
        if (!def.flags.has("peaceful") && magnitude(offX) + magnitude(offY) == 1) {
            // While a fight runs (a room's, or the one the A command began)
            // no second one can begin: the monster holds back, and the
            // monsters' part of the turn ends here.
            if (combat) return;
            _say("Attacked by " + def.name + "!");
            _sfx("player_hurt");
            _startFight(monster);
            // Once a fight stands, or the party has been taken elsewhere, the remaining monsters
            // do not act and no new one appears this turn. If neither happened, the next monster
            // gets its go.
            if (combat || !stillHere()) return;
            continue;
        }
        // Tested after the attack, so a monster that cannot move still strikes a party next to it.
        // It draws no movement chance, which matters for the order of the draws.
        if (def.flags.has("immobile")) continue;
        if (rng.chance(movePct)) _dApproach(*dungeon, monster, offX, offY);
    }
    // Spawning comes last, so a monster that appears now neither moves nor attacks before the next
    // turn.
    _dSpawn(*dungeon, instance->monstersOn(level));
}

void Game::_dApproach(DungeonState& state, Monster& monster, std::int64_t offX, std::int64_t offY) {
    // At most two directions, in order of preference; an empty slot is passed over below.
    std::array<std::optional<Direction>, 2> ways;
    if (monster.def->flags.has("peaceful")) {
        // A peaceful monster wanders: one random direction out of four and no second choice, so it
        // stays put when that cell is taken or closed.
        ways[0] = directionAt(rng.nextInt(4));
    } else {
        // Never aside.
        ways = stepsCloser(offX, offY);
    }
    for (const std::optional<Direction> way : ways) {
        if (!way) continue;
        const std::int64_t toX = state.instance->wrap(saturatingAdd(monster.x, dx(*way)));
        const std::int64_t toY = state.instance->wrap(saturatingAdd(monster.y, dy(*way)));
        // The first way that is open is taken. If neither is, the monster keeps its cell and loses
        // its move.
        if (_dMonsterCanEnter(state, toX, toY)) {
            monster.x = toX;
            monster.y = toY;
            return;
        }
    }
}

bool Game::_dMonsterCanEnter(const DungeonState& state, std::int64_t atX, std::int64_t atY) const {
    const DungeonInstance& instance = *state.instance;
    const std::int64_t wx = instance.wrap(atX);
    const std::int64_t wy = instance.wrap(atY);
    // The party's cell is refused, so a monster closes in only as far as a neighbouring cell, from
    // where _dungeonTurn lets it attack.
    if (wx == state.x && wy == state.y) return false;
    return DungeonInstance::monsterCanStand(instance.cellAt(state.level, wx, wy)) &&
           instance.monsterAt(state.level, wx, wy) == nullptr;
}

void Game::_dSpawn(DungeonState& state, std::vector<Monster>& level) {
    const DungeonInstance& instance = *state.instance;
    const DungeonDef& def = *instance.def;
    // The tests that need no luck come first: a rate of zero, a full level or an empty pool
    // returns without touching the random generator. Moving the chance above them would shift
    // every later draw.
    if (def.encounterPct <= 0) return;
    if (static_cast<std::int64_t>(level.size()) >= constant(*this, ruleConstant("monsterMax")))
        return;
    std::vector<std::shared_ptr<const MonsterDef>> pool;
    for (const std::string& id : def.encounters) {
        const MonsterDef* monster = module->monsters.find(id);
        // Unknown ids are skipped, and a monster joins the pool only once the game's turn count
        // has reached its minTurn.
        if (monster != nullptr && monster->minTurn <= turn)
            pool.push_back(std::shared_ptr<const MonsterDef>(module, monster));
    }
    if (pool.empty()) return;
    if (!rng.chance(def.encounterPct)) return;

    const std::int64_t apart = constant(*this, ruleConstant("dungeonSpawnDistance"));
    const std::int64_t n = instance.size();
    // Twelve attempts at a random cell, then the spawn is given up for this turn. Both coordinates
    // are drawn on each attempt, even when the cell is then refused.
    for (int tries = 0; tries < 12; ++tries) {
        const std::int64_t atX = rng.nextInt(n);
        const std::int64_t atY = rng.nextInt(n);
        // Distance is counted in steps along both axes, the short way round the edge. On a level
        // of 16, column 15 is 2 from a party in column 1; with 3 rows between them the distance is
        // 5, which passes for a rule of 5 or less.
        if (magnitude(_dOffset(state, atX, state.x)) + magnitude(_dOffset(state, atY, state.y)) <
            apart)
            continue;
        // Never on the party, however near the rules let it appear.
        if (atX == state.x && atY == state.y) continue;
        // Only bare floor will do, so nothing appears on ladders, chests, fields or in rooms.
        if (instance.cellAt(state.level, atX, atY) != "floor") continue;
        if (instance.monsterAt(state.level, atX, atY) != nullptr) continue;
        // The kind is picked only after a cell has been found, so failed attempts spend no draw on
        // it. Adding to the vector may move its elements; references into it must not be used
        // afterwards.
        level.push_back(Monster{.def = rng.pick(pool), .x = atX, .y = atY});
        return;
    }
}

// ----------------------------------------------------------------------
// What the cells do

void Game::_cellEffect(DungeonState& state, const std::string& type) {
    // Whether a member lives is checked as its turn comes, and the action runs once for each, so
    // every living member gets a damage roll of its own.
    auto eachLiving = [this](const std::function<void(PartyMember&)>& act) {
        for (PartyMember& member : party.members) {
            if (member.alive()) act(member);
        }
    };

    if (type == "field_fire" || type == "field_poison" || type == "field_sleep") {
        // Cuts off the prefix, so "field_fire" leaves "fire", which serves both the message and
        // the choice below.
        const std::string kind = type.substr(std::string_view("field_").size());
        _say(capitalised(kind) + " field!");
        _sfx("trap");
        const std::int64_t most = constant(*this, ruleConstant("fieldDamage"));
        // Fire rolls from 1 to the rule's most for each member. Poison and sleep draw nothing and
        // take hold only of members whose status is "G", so another status is not overwritten.
        // Fields allow no evasion.
        eachLiving([&](PartyMember& member) {
            if (kind == "fire") {
                _hurt(member, rng.range(1, most));
            } else if (member.status == "G") {
                member.status = kind == "poison" ? "P" : "S";
            }
        });
        return;
    }

    if (type == "trap_pit" || type == "trap_rocks" || type == "trap_wind") {
        _say(type == "trap_pit"     ? "A pit!"
             : type == "trap_rocks" ? "Falling rocks!"
                                    : "Strong winds!");
        // One roll decides for the whole party. It comes before any damage roll, so an evaded trap
        // spends just this one draw.
        if (rng.chance(constant(*this, ruleConstant("trapAvoidPct")))) {
            _say("Evaded!");
            return;
        }
        _sfx("trap");
        // Wind hurts nobody; it puts the light out at once, however many turns were left. The
        // message appears only if there was light to lose.
        if (type == "trap_wind") {
            if (party.light > 0) _say(module->info.terms("msg.lightOut"));
            party.light = 0;
            return;
        }
        const std::int64_t most = constant(*this, ruleConstant("trapDamage"));
        eachLiving([&](PartyMember& member) { _hurt(member, rng.range(1, most)); });
        return;
    }

    if (type == "orb") {
        const auto toucher = std::find_if(party.members.begin(), party.members.end(),
                                          [](const PartyMember& m) { return m.alive(); });
        // With nobody alive to touch it, the orb stays in its cell unused.
        if (toucher == party.members.end()) return;
        PartyMember& member = *toucher;
        _say(module->info.terms("msg.magicOrb", {{"name", member.name}}));
        _sfx("spell");
        const std::vector<StatDef>& stats = module->rules.stats;
        if (!stats.empty()) {
            const StatDef& stat = stats[static_cast<std::size_t>(
                rng.nextInt(static_cast<std::int64_t>(stats.size())))];
            // The gain is held between 1 and the statistic's cap: with a gain of 5 and a cap of
            // 25, a value of 23 ends at 25. Which statistic rises is one even draw over the
            // module's list; an empty list skips both the draw and the gain.
            const std::int64_t raised =
                saturatingAdd(member.stat(stat.id), constant(*this, ruleConstant("orbStatGain")));
            member.stats.put(stat.id, clampInt(raised, 1, stat.cap));
            // Said also when the statistic stood at its cap already.
            _say(stat.name + " rises!");
        }
        // The price is paid after the gain, and also when the module has no statistics to raise.
        _hurt(member, rng.range(1, constant(*this, ruleConstant("orbDamage"))));
        // An orb works once: its cell becomes floor in the instance, which outlasts the visit.
        state.instance->setCell(state.level, state.x, state.y, "floor");
    }
}

void Game::_fountain(const std::string& type) {
    _say("A fountain!");
    log.prompt("Drink (Y/N)?");
    // Every way out of the two prompts runs through this, whether by answer, refusal or cancel, so
    // approaching a fountain costs exactly one turn. A path that missed it would leave the step
    // unfinished.
    auto finish = [this] {
        _endTurn();
        _done();
    };
    _askKey(
        [this, type, finish](const std::string& key) {
            // Any key other than a capital Y counts as no.
            if (key != "Y") {
                finish();
                return;
            }
            log.prompt("Who?");
            _askPlayer(
                [this, type, finish](int index) {
                    // The member's number completes the prompt line, counted from 1. A party of
                    // one has no choice to show, so nothing is added.
                    if (party.members.size() > 1) log.append(std::to_string(index + 1));
                    PartyMember& member = party.members[static_cast<std::size_t>(index)];
                    const std::int64_t most = constant(*this, ruleConstant("trapDamage"));
                    // A dead member cannot drink, not even from a healing fountain, but the turn
                    // is spent all the same.
                    if (!member.alive()) {
                        _say("Not able!");
                    } else if (type == "fountain_heal") {
                        member.hp = member.maxHp;
                        _say("Refreshing!");
                        _sfx("heal");
                    } else if (type == "fountain_cure") {
                        // Only poison is lifted; sleep and other states remain, though the message
                        // is the same either way.
                        if (member.status == "P") member.status = "G";
                        _say("You feel better!");
                        _sfx("heal");
                    } else if (type == "fountain_poison") {
                        _say("Bleck! Poison!");
                        _sfx("trap");
                        if (member.status == "G") member.status = "P";
                        _hurt(member, rng.range(1, most));
                    } else if (type == "fountain_acid") {
                        _say("Bleck! Acid!");
                        _sfx("trap");
                        _hurt(member, rng.range(1, most));
                    } else {
                        // Reached by any type that begins with "fountain_" but has no case above,
                        // so a plain or unknown kind is harmless.
                        _say("Hmm, no effect.");
                    }
                    finish();
                },
                {.onCancel = finish});
        },
        finish);
}

bool Game::_dungeonSpell(const std::string& effect) {
    // The result is false on every path, and the method ends no turn itself.
    if (!dungeon) return false;
    DungeonState& state = *dungeon;
    const DungeonInstance& instance = *state.instance;
    // From level 0 there is nothing above to look at, so "ascend" leaves the dungeon just as "xit"
    // does. That also keeps the next branch from asking for level -1.
    if (effect == "xit" || (effect == "ascend" && state.level <= 0)) {
        _leaveDungeon();
    } else if (effect == "ascend") {
        // Unlike a ladder, the spell looks where it leads.
        if (DungeonInstance::blocks(instance.cellAt(state.level - 1, state.x, state.y))) {
            _say("Failed!");
        } else {
            state.level -= 1;
            _sfx("portal");
        }
    } else if (effect == "descend") {
        const std::int64_t below = saturatingAdd(state.level, 1);
        // The level's existence is tested before its cell is read. The party keeps its column and
        // row, so a wall straight below makes the spell fail.
        if (instance.hasLevel(below) &&
            !DungeonInstance::blocks(instance.cellAt(below, state.x, state.y))) {
            state.level = below;
            _sfx("portal");
        } else {
            _say("Failed!");
        }
    }
    return false;
}

void Game::_dungeonSpoils(DungeonState& state, const Monster& monster) {
    // A monster without a definition leaves nothing and spends no roll.
    if (!monster.def) return;
    const std::int64_t gold = rng.range(monster.def->gold.min, monster.def->gold.max);
    if (gold <= 0) return;
    DungeonInstance& instance = *state.instance;
    const std::int64_t atX = instance.wrap(monster.x);
    const std::int64_t atY = instance.wrap(monster.y);
    // Only bare floor takes a chest; the roll is spent either way.
    if (instance.cellAt(state.level, atX, atY) != "floor") return;
    // The chest and its gold belong together: _dungeonChest looks up the same key and pays this
    // sum instead of rolling one by depth.
    instance.setCell(state.level, atX, atY, "chest");
    instance.drops.put(DungeonInstance::cellKey(state.level, atX, atY), gold);
}

// ----------------------------------------------------------------------
// Rooms

std::set<std::int64_t> Game::_roomReach(const Combat& fight, std::optional<Direction> side) const {
    // Picks the cells the search starts from: one side's row or column when a side is given, the
    // whole border when none is.
    auto onEdge = [side](std::int64_t column, std::int64_t row) {
        constexpr std::int64_t last = kArenaSide - 1;
        if (!side) return column == 0 || row == 0 || column == last || row == last;
        switch (*side) {
            case Direction::north:
                return row == 0;
            case Direction::south:
                return row == last;
            case Direction::west:
                return column == 0;
            case Direction::east:
                return column == last;
        }
        return false;
    };
    // A flood fill over walkable ground: it collects every cell that can be reached from the
    // chosen edge by straight steps. The set answers what is known already, and the vector is the
    // queue.
    std::set<std::int64_t> reached;
    std::vector<GridPoint> found;
    for (std::int64_t row = 0; row < kArenaSide; ++row) {
        for (std::int64_t column = 0; column < kArenaSide; ++column) {
            if (onEdge(column, row) && walkable(_arenaTile(fight, column, row))) {
                reached.insert(arenaKey(column, row));
                found.push_back(GridPoint{column, row});
            }
        }
    }
    // In order of discovery; the list grows while it is walked.
    for (std::size_t i = 0; i < found.size(); ++i) {
        // A copy and not a reference, because the push below may move the vector's storage while
        // this cell is still in use.
        const GridPoint cell = found[i];
        for (const Direction d : kDirections) {
            const GridPoint next{cell.x + dx(d), cell.y + dy(d)};
            // The bounds are checked before the tile is read. Cells are marked when queued, so
            // none enters twice and the walk ends.
            if (!onArena(next.x, next.y) || reached.contains(arenaKey(next.x, next.y))) continue;
            if (!walkable(_arenaTile(fight, next.x, next.y))) continue;
            reached.insert(arenaKey(next.x, next.y));
            found.push_back(next);
        }
    }
    return reached;
}

bool Game::_enterRoom(DungeonState& state, const DungeonRoom& room, Direction step,
                      GridPoint from) {
    // One fight at a time: with one running, the caller treats the room as an ordinary cell.
    if (combat) return false;
    // A party that advanced north comes in from the room's south side.
    const Direction entry = reverse(step);
    auto fight = std::make_shared<Combat>(
        std::make_shared<const ArenaDef>(room.arenaFrom(directionName(entry))));
    // A bare pointer that owns nothing, so the room must outlive the fight. Its being set is also
    // what marks a fight as a room's, as _roomEvents and _leaveRoom test it.
    fight->room = &room;
    fight->roomFrom = from;
    fight->roomSide = entry;

    // Both sets are worked out once, before anyone is placed, since they depend on the ground
    // alone.
    const std::set<std::int64_t> fromSide = _roomReach(*fight, entry);
    const std::set<std::int64_t> fromAnyEdge = _roomReach(*fight, std::nullopt);
    const auto memberTest = [](const TileDef* tile) { return walkable(tile); };
    const std::vector<GridPoint>& partyCells = fight->arena->party;
    for (std::size_t i = 0; i < party.members.size(); ++i) {
        // A dead member is skipped but keeps its index.
        if (!party.members[i].alive()) continue;
        const GridPoint wanted = _wantedMemberCell(partyCells, i, GridPoint{5, 5});
        // Three tries, each less strict: ground joined to the side of entry, then ground joined to
        // any edge, then any walkable cell. The early ones keep members off ground that they could
        // not leave. A member for whom all three fail gets no position.
        std::optional<GridPoint> cell = _freeCell(*fight, wanted, memberTest, &fromSide);
        if (!cell) cell = _freeCell(*fight, wanted, memberTest, &fromAnyEdge);
        if (!cell) cell = _freeCell(*fight, wanted, memberTest);
        if (cell) fight->positions.put(static_cast<std::int64_t>(i), *cell);
    }
    // Nobody found ground: the room cell is an ordinary open cell.
    if (fight->positions.empty()) return false;

    // A room cleared on this visit gets no foes again. The party is placed first, so foes have to
    // find cells around it.
    if (!state.instance->clearedRooms.contains(room.id)) {
        for (const RoomMonster& placed : room.monsters) {
            const MonsterDef* def = module->monsters.find(placed.monster);
            if (def == nullptr) continue;
            // Foes are judged by what their own kind can stand on, and no reach set is given, so
            // they may stand on ground cut off from the edges.
            const std::optional<GridPoint> cell =
                _freeCell(*fight, placed.at,
                          [def](const TileDef* tile) { return Monster::canStand(*def, tile); });
            if (!cell) continue;
            fight->add(_rolledFoe(std::shared_ptr<const MonsterDef>(module, def), def->name,
                                  def->sprite, *cell));
        }
    }
    // With nobody to fight the party simply walks the room's ground.
    fight->cleared = fight->foes.empty();

    // The cleared flag is set before this call so that the opening already sees it. The fight may
    // be over on return, which is why it is compared with combat afterwards.
    _openRounds(fight);
    // Ground from which nobody can reach an edge holds no one: a room
    // without foes is left again at once.
    if (combat == fight) _combatEnded(*fight);
    // True means that the room took over the step, even if the fight has ended again already; the
    // caller then finishes the turn without a cell effect.
    return true;
}

void Game::_roomEvents(Combat& fight, std::int64_t atX, std::int64_t atY) {
    if (!dungeon || fight.room == nullptr) return;
    const DungeonRoom& room = *fight.room;
    // Taken now: an action may take the party out of the dungeon.
    const std::string scope = dungeon->id() + "/" + room.id;
    for (std::size_t index = 0; index < room.events.size(); ++index) {
        const EventDef& event = room.events[index];
        if (event.trigger != "step") continue;
        if (!eventCovers(event, atX, atY)) continue;
        std::string key;
        // The key joins dungeon, room and event, so equal events in different rooms are counted
        // apart. Events that may repeat need no key.
        if (event.once) {
            key = eventOnceKey(scope, event, index);
            if (firedOnce.contains(key)) continue;
        }
        // The condition comes before the record: a once-only event whose condition fails is not
        // used up and can still fire on a later step.
        if (!ActionRunner::test(event.condition, *this)) continue;
        // Recorded before the actions run, so an action that leads back to this cell finds the
        // event spent already.
        if (event.once) firedOnce.insert(key);
        ActionRunner::run(event.actions, *this);
        // An action ended the fight: the room's later events are not
        // looked at.
        if (combat.get() != &fight) return;
    }
}

void Game::_leaveRoom(Combat& fight) {
    if (!dungeon || fight.room == nullptr) return;
    DungeonState& state = *dungeon;
    DungeonInstance& instance = *state.instance;
    const DungeonRoom& room = *fight.room;
    // Only a room with its foes beaten is remembered; after a flight they are placed anew on the
    // next entry.
    if (fight.cleared) instance.clearedRooms.insert(room.id);

    // Out by the side the last member stepped off, else back the way in.
    const Direction exit = fight.fled.value_or(reverse(state.facing));
    const std::int64_t beyondX = instance.wrap(saturatingAdd(room.at.x, dx(exit)));
    const std::int64_t beyondY = instance.wrap(saturatingAdd(room.at.y, dy(exit)));
    const std::string& beyond = instance.cellAt(state.level, beyondX, beyondY);
    // The room's own cell is the last resort. It is kept when the cell beyond is blocked, is
    // another room or holds a monster, and the cell of entry cannot be used either.
    GridPoint to{instance.wrap(room.at.x), instance.wrap(room.at.y)};
    if (!DungeonInstance::blocks(beyond) && beyond != "room" &&
        instance.monsterAt(state.level, beyondX, beyondY) == nullptr) {
        to = GridPoint{beyondX, beyondY};
    } else if (fight.roomFrom &&
               instance.monsterAt(state.level, fight.roomFrom->x, fight.roomFrom->y) == nullptr) {
        // A monster that stepped onto the cell the party came from keeps the
        // party in the room's cell rather than sharing the cell with it.
        to = *fight.roomFrom;
    }
    state.x = to.x;
    state.y = to.y;
    state.facing = exit;
}

// ----------------------------------------------------------------------
// The views

DungeonView Game::_view(const DungeonState& state) const {
    const DungeonInstance& instance = *state.instance;
    DungeonView view;
    view.lit = party.light > 0;
    // Without light the party still sees one cell ahead. With light the rule is held between 0 and
    // the greatest depth, which also keeps the cast to int and the size of the list in bounds.
    view.depth = view.lit
                     ? static_cast<int>(clampInt(constant(*this, ruleConstant("dungeonViewDepth")),
                                                 0, kMostViewDepth))
                     : 1;
    view.texture = instance.def->textures;

    const Direction ahead = state.facing;
    const Direction right = turnClockwise(ahead);
    // Turns a place in the view into a cell of the level: row counts cells ahead, lane counts
    // cells to the right. Facing east, row 2 and lane -1 is two columns east and one row north of
    // the party.
    auto cellAt = [&](std::int64_t row, std::int64_t lane) {
        return GridPoint{instance.wrap(state.x + row * dx(ahead) + lane * dx(right)),
                         instance.wrap(state.y + row * dy(ahead) + lane * dy(right))};
    };

    // Sight ends at the first wall, door or secret door ahead, whose face
    // still shows; an energy field does not stop it.
    std::int64_t limit = view.depth;
    // The walk starts at 1, so the party's own cell cannot end its sight, and only the middle lane
    // is tested.
    for (std::int64_t i = 1; i <= view.depth; ++i) {
        const GridPoint cell = cellAt(i, 0);
        if (DungeonInstance::opaque(instance.cellAt(state.level, cell.x, cell.y))) {
            limit = i;
            break;
        }
    }

    const std::vector<Monster>* roamers = instance.monstersIfAny(state.level);
    // Three lanes for each row, the party's own row included: a depth of 4 makes 15 entries. Rows
    // past the limit are not filled in and keep their empty default.
    view.cells.resize(static_cast<std::size_t>(view.depth + 1) * 3);
    for (std::int64_t row = 0; row <= limit; ++row) {
        for (std::int64_t lane = -1; lane <= 1; ++lane) {
            const GridPoint cell = cellAt(row, lane);
            const std::string& type = instance.cellAt(state.level, cell.x, cell.y);
            DungeonCell shown;
            // An unfound secret door is drawn as a plain wall, so the view does not give it away.
            if (type == "wall" || type == "secret_door") {
                shown.wall = "wall";
            } else if (type == "door") {
                shown.wall = "door";
            } else {
                if (const std::optional<std::string_view> object =
                        DungeonInstance::objectTexture(type))
                    shown.object = std::string(*object);
                // Never on the party's own cell.
                if (roamers != nullptr && !(row == 0 && lane == 0)) {
                    for (const Monster& monster : *roamers) {
                        if (monster.x == cell.x && monster.y == cell.y) {
                            shown.monster = monster.def->sprite;
                            break;
                        }
                    }
                }
            }
            // Lanes run from -1 to 1, so adding 1 makes the left lane the first of its row: row 2,
            // lane 0 lands at 7.
            view.cells[static_cast<std::size_t>(row * 3 + lane + 1)] = std::move(shown);
        }
    }
    return view;
}

std::string Game::_peerCell(std::string_view type) {
    // The map overview keeps secret doors hidden too, by the same rule as the first-person view.
    if (type == "wall" || type == "secret_door") return "wall";
    if (type == "door") return "door";
    if (const std::optional<std::string_view> object = DungeonInstance::objectTexture(type))
        return std::string(*object);
    return "floor";
}

void Game::_peer() {
    // Built to the side and moved into peer only when complete; with neither a dungeon nor a map,
    // peer keeps what it had.
    auto view = std::make_unique<PeerView>();
    if (dungeon) {
        const DungeonInstance& instance = *dungeon->instance;
        const std::int64_t n = instance.size();
        view->size = static_cast<int>(n);
        view->cells.reserve(static_cast<std::size_t>(n * n));
        // A dungeon level is shown whole, row by row, so the party's coordinates serve unchanged
        // as its place in the picture.
        for (std::int64_t row = 0; row < n; ++row) {
            for (std::int64_t column = 0; column < n; ++column)
                view->cells.emplace_back(_peerCell(instance.cellAt(dungeon->level, column, row)));
        }
        view->kind = "dungeon";
        view->partyX = static_cast<int>(dungeon->x);
        view->partyY = static_cast<int>(dungeon->y);
        view->sprite = Vehicle::spriteFor(Transport::foot, Direction::west);
        peer = std::move(view);
        return;
    }
    if (!mapInstance) return;

    // A negative setting counts as 0 and gives an empty square.
    const std::int64_t s = std::max(peerCells, 0);
    const std::int64_t w = mapInstance->width();
    const std::int64_t h = mapInstance->height();
    const bool wraps = mapInstance->def->wrap;
    // Around the party; a map narrower than the square sits in its middle
    // (the division truncates toward zero, as the square's own does).
    const std::int64_t left = wraps || s < w ? saturatingSub(x, s / 2) : (w - s) / 2;
    // Each axis is decided by itself. With a square of 32, a party at 100 on a larger map sees 84
    // to 115; a map only 20 high that does not wrap starts at -6, so its rows fill 6 to 25 of the
    // square.
    const std::int64_t top = wraps || s < h ? saturatingSub(y, s / 2) : (h - s) / 2;
    view->size = static_cast<int>(s);
    view->cells.reserve(static_cast<std::size_t>(s * s));
    for (std::int64_t row = 0; row < s; ++row) {
        for (std::int64_t column = 0; column < s; ++column) {
            const std::optional<std::string> tile =
                mapInstance->tileAt(saturatingAdd(left, column), saturatingAdd(top, row));
            // Cells off the map still add an empty entry, because the list has no coordinates and
            // its order alone says where a cell belongs.
            if (!tile) {
                view->cells.emplace_back();
                continue;
            }
            const TileDef* def = tileDef(tile);
            view->cells.emplace_back(def != nullptr && !def->image.empty() ? def->image : *tile);
        }
    }
    view->kind = "tiles";
    // The party's place is measured from the square's first cell, so it is the middle on a
    // followed axis and off-centre on a centred small map. The clamp guards the narrowing to int.
    view->partyX = static_cast<int>(clampInt(saturatingSub(x, left), INT32_MIN, INT32_MAX));
    view->partyY = static_cast<int>(clampInt(saturatingSub(y, top), INT32_MIN, INT32_MAX));
    view->sprite = Vehicle::spriteFor(party.transport, party.facing);
    peer = std::move(view);
}

}  // namespace quillmoor
