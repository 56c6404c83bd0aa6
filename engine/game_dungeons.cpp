// First-person dungeons. Filled by the dungeons' work; until then the party
// never enters one, and the dungeon commands end without acting.

#include "engine/game.h"

namespace quillmoor {

void Game::_enterDungeon(const std::string& /*dungeonId*/, const EnterDungeonOptions& /*options*/) {
}

void Game::_dungeonMove(Direction /*direction*/) {
    _done();
}

void Game::_dungeonChest() {
    _done();
}

void Game::_dungeonSearch() {
    _done();
}

void Game::_dungeonKlimb() {
    _done();
}

void Game::_dungeonDescend() {
    _done();
}

void Game::_dungeonTurn(DungeonState& /*state*/) {}

DungeonView Game::_view(const DungeonState& /*state*/) const {
    return DungeonView{};
}

}  // namespace quillmoor
