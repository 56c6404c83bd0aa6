// Fights on arenas. Everything here is filled by the fights' work; until then
// no fight begins, and a fight set up by other means ends each member's turn
// at once.

#include "engine/game.h"

namespace quillmoor {

bool Game::_beginCombat(const MonsterDef& /*def*/, std::int64_t /*count*/,
                        const BeginCombatOptions& /*options*/) {
    return false;
}

void Game::_startFight(Monster& /*monster*/) {}

void Game::_fightNpc(Npc& /*npc*/) {}

void Game::_combatPrompt(Combat& /*combat*/) {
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
    return ViewGrid(static_cast<std::size_t>(viewSize) * static_cast<std::size_t>(viewSize));
}

ViewGrid Game::_arenaSprites(const Combat& /*combat*/) const {
    return ViewGrid(static_cast<std::size_t>(viewSize) * static_cast<std::size_t>(viewSize));
}

}  // namespace quillmoor
