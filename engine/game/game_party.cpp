// The party's commands and its roster: people joining and leaving, raising a
// newcomer to a level, New order, Ready and Wear, and the member values that
// conditions read. None of these takes a turn.

#include <algorithm>
#include <utility>

#include "data/int_math.h"
#include "data/text.h"
#include "data/text_case.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// The NPC of that id: on the current map first, else on any map of the
// module in module order (ids are unique within a module).
const NpcDef* findNpcDef(const GameModule& module, const MapInstance* current,
                         const std::string& npcId) {
    auto onMap = [&](const MapDef& map) -> const NpcDef* {
        for (const NpcDef& npc : map.npcs) {
            if (npc.id == npcId) return &npc;
        }
        return nullptr;
    };
    if (current != nullptr) {
        if (const NpcDef* npc = onMap(*current->def)) return npc;
    }
    for (const auto& [id, map] : module.maps) {
        if (const NpcDef* npc = onMap(map)) return npc;
    }
    return nullptr;
}

std::string sexOfPronoun(const std::string& pronoun) {
    const std::string word = toLowerCase(trimAsciiBlanks(pronoun));
    if (word == "she") return "female";
    if (word == "he") return "male";
    return "other";
}

}  // namespace

// ----------------------------------------------------------------------
// Joining and leaving

bool Game::_inParty(const std::string& npcId) const {
    return std::any_of(party.members.begin(), party.members.end(),
                       [&](const PartyMember& member) { return member.npc == npcId; });
}

void Game::_join(const std::string& npcId, const Value& level) {
    if (_inParty(npcId)) return;
    const NpcDef* npc = findNpcDef(*module, mapInstance.get(), npcId);
    if (npc == nullptr) return;
    if (static_cast<std::int64_t>(party.members.size()) >= module->rules.partyMax) {
        _say("Your party is full!");
        return;
    }

    std::string classId = "fighter";
    if (npc->joinClass) {
        classId = *npc->joinClass;
    } else if (!module->classes.empty()) {
        classId = module->classes[0].first;
    }
    PartyMember member = PartyMember::create(*module, classId, npc->name,
                                             sexOfPronoun(npc->pronoun), {.npcId = npcId});

    // "leader" follows the leader's level; an integer is the level itself;
    // without a level the member keeps its class's start level.
    std::int64_t target = 0;
    if (const auto* word = std::get_if<std::string>(&level); word && *word == "leader") {
        target = party.members.empty() ? 1 : party.members.front().level;
    } else if (const auto* number = std::get_if<std::int64_t>(&level)) {
        target = *number;
    }
    _raiseTo(member, target);
    // A class with a negative multiplier gives a negative maximum; a member
    // never holds fewer than no magic points.
    member.mp = std::max<std::int64_t>(member.mp, 0);

    party.members.push_back(std::move(member));
    _say(npc->name + " joins you!");
    _sfx("level_up");
    // A member's NPC no longer stands on its map.
    _updatePresence();
}

void Game::_raiseTo(PartyMember& member, std::int64_t target) {
    const Rules& rules = module->rules;
    target = clampInt(target, 1, rules.maxLevel);
    if (member.level >= target) return;
    const std::int64_t gainMin = _rule("levelStatGainMin", ruleConstant("levelStatGainMin").def);
    const std::int64_t gainMax = _rule("levelStatGainMax", ruleConstant("levelStatGainMax").def);
    while (member.level < target) {
        member.level = saturatingAdd(member.level, 1);
        _gainStats(member, gainMin, gainMax);
    }
    if (!rules.xp.empty()) {
        const auto last = static_cast<std::int64_t>(rules.xp.size()) - 1;
        member.xp = rules.xp[static_cast<std::size_t>(clampInt(target - 1, 0, last))];
    }
    member.maxHp = saturatingMul(member.level, rules.hpPerLevel);
    member.hp = member.maxHp;
    // A class with a negative multiplier would give a negative maximum.
    member.mp = std::max<std::int64_t>(0, member.maxMp(*module));
}

void Game::_leave(const std::string& npcId) {
    const auto found = std::find_if(party.members.begin(), party.members.end(),
                                    [&](const PartyMember& member) { return member.npc == npcId; });
    if (found == party.members.end() || found == party.members.begin()) return;
    const auto index = static_cast<std::int64_t>(found - party.members.begin());

    PartyMember leaver = std::move(*found);
    party.members.erase(found);
    if (leaver.weapon) giveItem(*leaver.weapon, 1);
    if (leaver.armour) giveItem(*leaver.armour, 1);

    // In a fight every later member keeps its arena cell under its new number.
    if (combat) {
        LinkedMap<std::int64_t, GridPoint> positions;
        for (const auto& [member, cell] : combat->positions) {
            if (member == index) continue;
            positions.put(member > index ? member - 1 : member, cell);
        }
        combat->positions = std::move(positions);
        if (combat->actor >= index) --combat->actor;
    }

    sheet.reset();
    _say(leaver.name + " leaves you.");
    _updatePresence();
}

std::int64_t Game::_memberValue(const PartyMember& member, const std::string& key) const {
    if (key == "hp") return member.hp;
    if (key == "maxhp") return member.maxHp;
    if (key == "mp") return member.mp;
    if (key == "level") return member.level;
    if (key == "xp") return member.xp;
    return member.stat(key);
}

// ----------------------------------------------------------------------
// New order

void Game::_newOrder() {
    if (party.members.size() < 3) {
        _fail("Nobody to swap!");
        return;
    }
    log.prompt("Exchange #");
    _askPlayer([this](int first) {
        log.append(std::to_string(first + 1));
        if (first == 0) {
            _fail("Not the leader!");
            return;
        }
        log.prompt("with #");
        _askPlayer([this, first](int second) {
            log.append(std::to_string(second + 1));
            if (second == 0) {
                _fail("Not the leader!");
                return;
            }
            std::swap(party.members[static_cast<std::size_t>(first)],
                      party.members[static_cast<std::size_t>(second)]);
            _done();
        });
    });
}

// ----------------------------------------------------------------------
// Ready and Wear

void Game::_equip(int memberIndex, bool weapon) {
    if (memberIndex < 0 || static_cast<std::size_t>(memberIndex) >= party.members.size()) {
        _done();
        return;
    }
    if (log.keepOpen() && !log.lines().empty()) log.append(std::to_string(memberIndex + 1));

    const std::string kind = weapon ? "weapon" : "armour";
    panelKind = kind;
    log.prompt(weapon ? std::string("Weapon:") : module->info.terms("prompt.armour"));
    _askKey(
        [this, memberIndex, weapon, kind](const std::string& key) {
            panelKind.reset();
            // The roster cannot change while the prompt waits; the check only
            // keeps a stale index from reaching past the party.
            if (static_cast<std::size_t>(memberIndex) >= party.members.size()) {
                _done();
                return;
            }
            PartyMember& member = party.members[static_cast<std::size_t>(memberIndex)];
            std::optional<std::string>& slot = weapon ? member.weapon : member.armour;

            if (key.empty()) {
                if (slot) {
                    giveItem(*slot, 1);
                    slot.reset();
                    _say(weapon ? std::string("Weapon put away.")
                                : module->info.terms("msg.armourRemoved"));
                }
                _done();
                return;
            }

            const std::optional<std::string> itemId = Inventory::byLetter(*module, kind, key);
            if (!itemId || countItem(*itemId) < 1) {
                _fail("None left!");
                return;
            }
            const ClassDef* classDef = module->classes.find(member.classId);
            if (classDef != nullptr && !classDef->canUse(*itemId, weapon)) {
                _fail("Not for a " + classDef->name + "!");
                return;
            }

            takeItem(*itemId, 1);
            if (slot) giveItem(*slot, 1);
            slot = *itemId;
            const ItemDef* item = module->items.find(*itemId);
            const std::string name = item ? item->name : *itemId;
            _say(name + (weapon ? " readied." : " worn."));
            _done();
        },
        [this] {
            panelKind.reset();
            _done();
        });
}

}  // namespace quillmoor
