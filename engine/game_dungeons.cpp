// First-person dungeons. Filled by the dungeons' work; until then the party
// never enters one, the dungeon commands end without acting, and the dungeon
// side of fights does nothing: a room has no events, a party leaving a room
// stays where it stands, and a beaten dungeon monster leaves nothing.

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

void Game::_roomEvents(Combat& /*fight*/, std::int64_t /*atX*/, std::int64_t /*atY*/) {}

void Game::_leaveRoom(Combat& /*fight*/) {}

void Game::_dungeonSpoils(DungeonState& /*state*/, const Monster& /*monster*/) {}

DungeonView Game::_view(const DungeonState& /*state*/) const {
    return DungeonView{};
}

}  // namespace quillmoor
