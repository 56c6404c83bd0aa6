// Fights on arenas. Setting a fight up, its rounds and its end are filled by
// the fights' work; until then no fight begins (a roaming monster that cannot
// be fought is removed, as when no arena fits), and a fight set up by other
// means ends each member's turn at once.

#include <algorithm>

#include "engine/game.h"

namespace quillmoor {

bool Game::_beginCombat(const MonsterDef& /*def*/, std::int64_t /*count*/,
                        const BeginCombatOptions& /*options*/) {
    return false;
}

void Game::_startFight(Monster& monster) {
    const std::shared_ptr<const MonsterDef> def = monster.def;
    const std::int64_t count = rng.range(def->group.min, def->group.max);
    if (_beginCombat(*def, count, {.roamer = &monster})) return;
    std::vector<Monster>* roamers =
        dungeon ? dungeon->instance->monsters.find(dungeon->level) : &mapInstance->monsters;
    if (roamers == nullptr) return;
    std::erase_if(*roamers, [&monster](const Monster& m) { return &m == &monster; });
}

void Game::_fightNpc(Npc& npc) {
    const NpcDef& def = *npc.def;
    const MonsterDef* named = def.monster ? module->monsters.find(*def.monster) : nullptr;
    const MonsterDef standIn =
        named != nullptr ? MonsterDef() : MonsterDef::fallback(def.id, def.name, def.sprite);
    _beginCombat(named != nullptr ? *named : standIn, 1,
                 {.name = def.name, .npc = &npc, .sprite = def.sprite});
}

void Game::_combatPrompt(Combat& combat) {
    if (combat.actor >= 0 && combat.actor < static_cast<std::int64_t>(party.members.size())) {
        const PartyMember& member = party.members[static_cast<std::size_t>(combat.actor)];
        _say(member.name);
        std::string weapon = "Hands";
        if (member.weapon) {
            const ItemDef* item = module->items.find(*member.weapon);
            weapon = item != nullptr && !item->shortName.empty() ? item->shortName : *member.weapon;
        }
        _say("W:" + weapon);
    }
    log.commandPrompt();
}

void Game::_combatMove(Direction direction) {
    log.append(std::string(label(direction)));
    _memberDone();
}

void Game::_combatAttack(Direction /*direction*/) {
    _memberDone();
}

void Game::_memberDone() {
    _done();
}

void Game::_leaveSpoils(const Monster& /*monster*/) {}

ViewGrid Game::_arenaTiles(const Combat& /*combat*/) const {
    const auto side = static_cast<std::size_t>(std::max(viewSize, 0));
    return ViewGrid(side * side);
}

ViewGrid Game::_arenaSprites(const Combat& combat) const {
    const std::int64_t side = std::max(viewSize, 0);
    ViewGrid out(static_cast<std::size_t>(side * side));
    // The 11 by 11 arena centred in the view (truncated toward zero).
    const std::int64_t offset = (side - 11) / 2;
    auto put = [&](std::int64_t column, std::int64_t row, const std::string& sprite) {
        const std::int64_t c = column + offset;
        const std::int64_t r = row + offset;
        if (c < 0 || r < 0 || c >= side || r >= side) return;
        out[static_cast<std::size_t>(r * side + c)] = sprite;
    };
    for (const Foe& foe : combat.foes) {
        if (!foe.hidden) put(foe.x, foe.y, foe.sprite);
    }
    // Members are drawn over foes.
    for (const auto& [index, cell] : combat.positions) {
        if (index < 0 || index >= static_cast<std::int64_t>(party.members.size())) continue;
        const ClassDef* cls =
            module->classes.find(party.members[static_cast<std::size_t>(index)].classId);
        put(cell.x, cell.y, cls != nullptr ? cls->sprite : "party");
    }
    return out;
}

}  // namespace quillmoor
