// Members of other parts of the world engine that the commands and the turn
// loop call. Each is filled by its own part's work; until then it does the
// least its contract allows: a command ends without acting and without a
// turn, a rule of the turn changes nothing.

#include "data/int_math.h"
#include "engine/game.h"

namespace quillmoor {

// ----------------------------------------------------------------------
// Filled by the conversations work.

void Game::_talk(Direction /*direction*/) {
    _done();
}

// ----------------------------------------------------------------------
// Filled by the inventory work.

void Game::_use() {
    _done();
}

std::optional<std::string> Game::_ownedWithEffect(const std::string& effect) const {
    for (const auto& [itemId, count] : party.items) {
        if (count < 1) continue;
        const ItemDef* item = module->items.find(itemId);
        if (item != nullptr && item->effect == effect) return itemId;
    }
    return std::nullopt;
}

// ----------------------------------------------------------------------
// Filled by the party commands work.

void Game::_newOrder() {
    _done();
}

void Game::_equip(int /*member*/, bool /*weapon*/) {
    _done();
}

// ----------------------------------------------------------------------
// Filled by the status rules work (poison, sleep, starving, defeat).

void Game::_statusTick() {}

void Game::_checkDefeat() {}

void Game::_starve() {}

// Traps hurt members through this rule of the status work, which owns it; it
// already does what that rule says, so that traps can be played.
void Game::_hurt(PartyMember& member, std::int64_t amount) {
    if (!member.alive()) return;
    member.hp = clampInt(saturatingSub(member.hp, amount), 0, member.maxHp);
    if (member.hp > 0) return;
    member.status = "D";
    _say(member.name + " has died!");
    _sfx("player_death");
}

}  // namespace quillmoor
