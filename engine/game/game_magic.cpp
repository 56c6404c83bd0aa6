// Magic: mixing reagents into mixtures, casting spells from them and the
// effects that act on the party and on a fight as a whole; and light. The
// effects with a path or a place of their own are in game_spells.cpp.
//
// Nothing is used up before a cast is paid for (_spend): every refusal on the
// way there leaves mixtures and magic points as they were and takes no turn.

#include <algorithm>
#include <string_view>

#include "data/int_math.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// Most mixtures of one spell the party can hold.
constexpr std::int64_t kMostMixtures = 99;

std::int64_t constant(const Game& game, const RuleConstant& row) {
    return game._rule(row.name, row.def);
}

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Effects that act only on a fight.
bool fightOnly(std::string_view effect) {
    return isOneOf(effect, {"damage", "damage_all", "sleep_all", "kill", "protect", "quick",
                            "repel_undead", "negate"});
}

// Effects that make no sense in a fight.
bool neverInFights(std::string_view effect) {
    return isOneOf(effect,
                   {"view", "open", "ascend", "descend", "xit", "light", "blink", "gate", "wind"});
}

// Effects that act along a direction.
bool needsDirection(std::string_view effect) {
    return isOneOf(effect, {"damage", "kill", "dispel", "open", "blink", "wind"});
}

std::int64_t countOf(const Counts& counts, const std::string& id) {
    const std::int64_t* count = counts.find(id);
    return count != nullptr ? *count : 0;
}

// The entries of the list without repeats, in the order first met.
std::vector<std::string> distinct(const std::vector<std::string>& list) {
    std::vector<std::string> out;
    for (const std::string& id : list) {
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return out;
}

// Hit points a heal restores: the power's worth up to the maximum, or all of
// them without a power.
std::int64_t healed(const PartyMember& member, const SpellDef& spell) {
    if (spell.power <= 0) return member.maxHp;
    return std::min(saturatingAdd(member.hp, spell.power), member.maxHp);
}

}  // namespace

// ----------------------------------------------------------------------
// Mixing

const SpellDef* Game::_spellByLetter(const std::string& key) const {
    if (key.empty()) return nullptr;
    for (const auto& [id, spell] : module->spells) {
        if (spell.letter == key) return &spell;
    }
    return nullptr;
}

void Game::_mix() {
    if (module->spells.empty()) {
        _fail("Not here!");
        return;
    }
    showMixtures = true;
    log.prompt(module->info.terms("prompt.forSpell"));
    _askKey(
        [this](const std::string& key) {
            showMixtures = false;
            const SpellDef* spell = _spellByLetter(key);
            if (spell == nullptr) {
                _fail(key.empty() ? "None!" : module->info.terms("msg.noSuchSpell"));
                return;
            }
            _say(spell->name);
            panelKind = "reagent";
            _pickReagents(*spell, {});
        },
        [this] { _endMix(); });
}

void Game::_pickReagents(const SpellDef& spell, std::vector<std::string> chosen) {
    log.prompt(module->info.terms("prompt.reagent"));
    // The spell is a record of the module, which outlives every prompt.
    _askKey(
        [this, spell = &spell, chosen = std::move(chosen)](const std::string& key) mutable {
            if (key.empty()) {
                _mixDone(*spell, chosen);
                return;
            }
            const std::optional<std::string> reagent = Inventory::byLetter(*module, "reagent", key);
            if (!reagent) {
                _say(module->info.terms("msg.notReagent"));
            } else if (countOf(party.items, *reagent) < 1 ||
                       std::find(chosen.begin(), chosen.end(), *reagent) != chosen.end()) {
                _say("None left!");
            } else {
                chosen.push_back(*reagent);
                const ItemDef* item = module->items.find(*reagent);
                _say(item != nullptr ? item->name : *reagent);
            }
            _pickReagents(*spell, std::move(chosen));
        },
        [this] {
            _say("Not mixed.");
            _endMix();
        });
}

void Game::_mixDone(const SpellDef& spell, const std::vector<std::string>& chosen) {
    if (chosen.empty()) {
        _say("Not mixed.");
        _endMix();
        return;
    }
    const std::vector<std::string> needed = distinct(spell.reagents);
    const bool right = chosen.size() == needed.size() &&
                       std::all_of(chosen.begin(), chosen.end(), [&needed](const std::string& id) {
                           return std::find(needed.begin(), needed.end(), id) != needed.end();
                       });
    if (!right) {
        // A wrong mixture spoils one of everything put in, the right ones too.
        for (const std::string& id : chosen)
            takeItem(id, 1);
        _say("Failed!");
        _sfx("spell_fail");
        _endMix();
        return;
    }

    std::int64_t most = saturatingSub(kMostMixtures, countOf(party.mixtures, spell.id));
    for (const std::string& id : needed)
        most = std::min(most, countOf(party.items, id));
    if (most <= 0) {
        _say("No room!");
        _endMix();
        return;
    }
    log.prompt("How many?");
    _askNumber(
        most,
        [this, spell = &spell, needed, most](std::int64_t typed) {
            // Typed digits are not held to the prompt's maximum.
            const std::int64_t n = clampInt(typed, 0, most);
            if (n < 1) {
                _say("Not mixed.");
                _endMix();
                return;
            }
            for (const std::string& id : needed)
                takeItem(id, n);
            party.mixtures.put(spell->id, saturatingAdd(countOf(party.mixtures, spell->id), n));
            _say("Success!");
            _sfx("spell");
            _endMix();
        },
        [this] {
            _say("Not mixed.");
            _endMix();
        });
}

void Game::_endMix() {
    showMixtures = false;
    panelKind.reset();
    _done();
}

// ----------------------------------------------------------------------
// Casting

void Game::_cast() {
    if (combat) {
        // An actor who cannot act passes the turn on, as every command of a
        // fight does.
        if (!_canAct(*combat, combat->actor)) {
            _memberDone();
            return;
        }
        _castBy(combat->actor);
        return;
    }
    const bool several = party.members.size() > 1;
    if (several) log.prompt("Player:");
    _askPlayer([this, several](int member) {
        if (several) log.append(std::to_string(member + 1));
        _castBy(member);
    });
}

void Game::_castBy(std::int64_t caster) {
    if (caster < 0 || caster >= static_cast<std::int64_t>(party.members.size())) {
        _done();
        return;
    }
    const std::string& status = party.members[static_cast<std::size_t>(caster)].status;
    if (status == "D" || status == "S") {
        _fail("Not able!");
        return;
    }
    showMixtures = true;
    const Terms& words = module->info.terms;
    log.prompt(words("prompt.spell"));
    _askKey(
        [this, caster](const std::string& key) {
            showMixtures = false;
            const Terms& words = module->info.terms;
            const SpellDef* spell = _spellByLetter(key);
            if (spell == nullptr) {
                _fail(key.empty() ? "None!" : words("msg.noSuchSpell"));
                return;
            }
            _say(spell->name);
            if (!_castableHere(*spell)) {
                _fail("Not here!");
                return;
            }
            if (countOf(party.mixtures, spell->id) < 1) {
                _fail(words("msg.noneMixed"));
                return;
            }
            if (party.members[static_cast<std::size_t>(caster)].mp < spell->mp) {
                _fail(words("msg.notEnoughMp"));
                return;
            }

            if (spell->target == "direction") {
                log.prompt("Dir:");
                _askDirection([this, spell, caster](Direction pressed) {
                    // In a dungeon the party names directions as it faces:
                    // north ahead, east to the right.
                    const Direction d =
                        dungeon && !combat ? relativeTo(dungeon->facing, pressed) : pressed;
                    _spend(*spell, caster, {.dir = d});
                });
            } else if (spell->target == "player") {
                log.prompt("Who:");
                const bool several = party.members.size() > 1;
                _askPlayer([this, spell, caster, several](int who) {
                    if (several) log.append(std::to_string(who + 1));
                    _spend(*spell, caster, {.who = who});
                });
            } else {
                _spend(*spell, caster);
            }
        },
        [this] {
            showMixtures = false;
            _done();
        });
}

std::string Game::_place() const {
    if (combat) return "combat";
    if (dungeon) return "dungeon";
    // A map of any other kind is played as a town.
    return mapInstance && mapInstance->def->kind == "world" ? "world" : "town";
}

bool Game::_castableHere(const SpellDef& spell) const {
    const std::string place = _place();
    if (!spell.where.empty() && !spell.where.has(place)) return false;
    const std::string& effect = spell.effect;
    if (fightOnly(effect)) return place == "combat";
    if (place == "combat" && neverInFights(effect)) return false;
    if (isOneOf(effect, {"ascend", "descend", "xit", "light"})) return place == "dungeon";
    if (isOneOf(effect, {"blink", "gate", "wind"})) return place != "dungeon";
    return true;
}

void Game::_spend(const SpellDef& spell, std::int64_t caster, const SpendOptions& options) {
    // The cast is a fight's action only when it was cast in that fight: a
    // fight the effect's own turn began (a gate onto a roamer's doorstep)
    // opens with its first member, as after any other turn.
    const std::shared_ptr<Combat> castIn = combat;
    if (std::int64_t* count = party.mixtures.find(spell.id)) {
        *count = saturatingSub(*count, 1);
        if (*count <= 0) party.mixtures.erase(spell.id);
    }
    PartyMember& member = party.members[static_cast<std::size_t>(caster)];
    member.mp = saturatingSub(member.mp, spell.mp);
    _sfx("spell");
    const bool turnEnded = _spellEffect(spell, caster, options.dir, options.who);
    if (combat && combat == castIn) {
        _memberDone();
        return;
    }
    if (!turnEnded) _endTurn();
    _done();
}

std::int64_t Game::_power(const SpellDef& spell, std::int64_t def) {
    return spell.power > 0 ? spell.power : def;
}

std::int64_t Game::_spellDamage(const SpellDef& spell) {
    const std::int64_t power = _power(spell, 16);
    return rng.range(std::max<std::int64_t>(1, power / 2), power);
}

bool Game::_spellEffect(const SpellDef& spell, std::int64_t caster, std::optional<Direction> dir,
                        std::optional<std::int64_t> who) {
    const std::string& effect = spell.effect;
    const Terms& words = module->info.terms;
    // A spell that asks for no direction may still name an effect that acts
    // along one: it finds nothing to act on (the cast is paid for all the
    // same).
    if (needsDirection(effect) && !dir) {
        _say("No effect!");
        return false;
    }
    const std::shared_ptr<Combat> fight = combat;
    if (fightOnly(effect) && !fight) {
        _say("No effect!");
        return false;
    }

    const std::int64_t targetIndex = who.value_or(caster);
    PartyMember* target =
        targetIndex >= 0 && targetIndex < static_cast<std::int64_t>(party.members.size())
            ? &party.members[static_cast<std::size_t>(targetIndex)]
            : nullptr;

    if (effect == "heal") {
        if (target == nullptr || !target->alive()) {
            _say("Failed!");
            return false;
        }
        target->hp = healed(*target, spell);
        _say("Healed!");
        _sfx("heal");
    } else if (effect == "heal_all") {
        bool any = false;
        for (PartyMember& member : party.members) {
            if (!member.alive()) continue;
            member.hp = healed(member, spell);
            any = true;
        }
        if (!any) {
            _say("Failed!");
            return false;
        }
        _say("Healed!");
        _sfx("heal");
    } else if (effect == "cure") {
        if (target == nullptr || target->status != "P") {
            _say("No effect!");
            return false;
        }
        target->status = "G";
        _say("Cured!");
        _sfx("heal");
    } else if (effect == "awaken") {
        if (target == nullptr || target->status != "S") {
            _say("No effect!");
            return false;
        }
        target->status = "G";
        _say("Awakened!");
    } else if (effect == "resurrect") {
        if (target == nullptr || target->status != "D") {
            _say("No effect!");
            return false;
        }
        target->status = "G";
        // A maximum below 1 crosses the bounds: the member comes back with 1.
        target->hp = spell.power > 0 ? clampInt(spell.power, 1, target->maxHp) : target->maxHp;
        if (fight && !fight->positions.contains(targetIndex)) {
            const GridPoint* at = fight->positions.find(caster);
            const std::optional<GridPoint> cell =
                _freeCell(*fight, at != nullptr ? *at : GridPoint{5, 5},
                          [](const TileDef* tile) { return tile != nullptr && tile->walk(); });
            // With no free cell the member waits off the arena.
            if (cell) fight->positions.put(targetIndex, *cell);
        }
        _say(target->name + " lives!");
        _sfx("heal");
    } else if (effect == "light") {
        const std::int64_t turns =
            _power(spell, saturatingMul(2, constant(*this, ruleConstant("torchTurns"))));
        party.light = std::max(party.light, turns);
        _say("Light!");
    } else if (effect == "damage" || effect == "kill") {
        _boltSpell(*fight, spell, caster, *dir);
    } else if (effect == "damage_all") {
        if (fight->foes.empty()) {
            _say("No effect!");
            return false;
        }
        // One picture of every foe struck, shown before anyone falls.
        std::vector<EffectFrame> frames;
        std::vector<std::uint64_t> struck;
        for (const Foe& foe : fight->foes) {
            frames.push_back(_fx(GridPoint{foe.x, foe.y}, "fx_magic", true));
            struck.push_back(foe.serial);
        }
        _effect(*fight, std::move(frames));
        for (const std::uint64_t serial : struck) {
            if (Foe* foe = fight->foe(serial)) _damageFoe(*fight, *foe, _spellDamage(spell));
        }
    } else if (effect == "sleep_all") {
        const std::int64_t chance = constant(*this, ruleConstant("sleepSpellPct"));
        std::int64_t sleepers = 0;
        for (Foe& foe : fight->foes) {
            if (foe.has("undead") || foe.has("boss") || foe.asleep) continue;
            if (rng.chance(chance)) {
                foe.asleep = true;
                ++sleepers;
            }
        }
        if (sleepers == 0) {
            _say("No effect!");
        } else if (sleepers == 1) {
            _say("1 foe sleeps!");
        } else {
            _say(std::to_string(sleepers) + " foes sleep!");
        }
    } else if (effect == "repel_undead") {
        const std::int64_t chance = constant(*this, ruleConstant("repelUndeadPct"));
        std::vector<std::uint64_t> order;
        for (const Foe& foe : fight->foes)
            order.push_back(foe.serial);
        bool any = false;
        for (const std::uint64_t serial : order) {
            Foe* foe = fight->foe(serial);
            if (foe == nullptr || !foe->has("undead") || foe->has("boss")) continue;
            if (!rng.chance(chance)) continue;
            const std::string name = foe->name;
            // Driven off, not beaten: its experience stays out of the pool.
            fight->remove(serial);
            _say(name + " flees!");
            any = true;
        }
        if (!any) _say("No effect!");
    } else if (effect == "negate") {
        fight->negated = true;
        _say(words("msg.magicNegated"));
    } else if (effect == "protect") {
        fight->protect = saturatingAdd(fight->protect, _power(spell, 2));
        _say("Protected!");
    } else if (effect == "quick") {
        fight->quick = saturatingAdd(fight->quick, _power(spell, 6));
        _say("Quickness!");
    } else if (effect == "dispel") {
        _say(_dispel(*dir) ? "Dispelled!" : "No effect!");
    } else if (effect == "open") {
        _openSpell(*dir);
    } else if (effect == "blink") {
        _blink(spell, *dir);
    } else if (effect == "gate") {
        return _gate(spell);
    } else if (effect == "wind") {
        wind = *dir;
        _say(words("msg.windTurns"));
    } else if (effect == "view") {
        // Unlike the Peer command, the spell needs no gem.
        _peer();
    } else if (effect == "ascend" || effect == "descend" || effect == "xit") {
        if (!dungeon) {
            _say("No effect!");
            return false;
        }
        _dungeonSpell(effect);
    } else {
        // An effect the module misnamed does nothing.
        _say("No effect!");
    }
    return false;
}

// ----------------------------------------------------------------------
// Light and the overhead view

void Game::_ignite() {
    if (!dungeon) {
        _fail("Not here!");
        return;
    }
    const std::optional<std::string> torch = _ownedWithEffect("light");
    if (!torch) {
        _fail(module->info.terms("msg.noTorches"));
        return;
    }
    takeItem(*torch, 1);
    // A torch never shortens a longer light.
    party.light = std::max(party.light, _rule("torchTurns", 100));
    _sfx("door");
    _endTurn();
    _done();
}

void Game::_peerGem() {
    if (dungeon || module->rules.peerNeedsItem) {
        const std::optional<std::string> gem = _ownedWithEffect("view");
        if (!gem) {
            _fail(module->info.terms("msg.noGems"));
            return;
        }
        takeItem(*gem, 1);
    }
    // The next input closes the view.
    _peer();
    _endTurn();
    _done();
}

}  // namespace quillmoor
