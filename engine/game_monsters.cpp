// Roaming monsters on maps and the ship's cannon. Filled by the monsters'
// work; until then no monster moves or appears and the cannon stays silent.

#include "engine/game.h"

namespace quillmoor {

void Game::_moveMonsters() {}

void Game::_spawnMonster() {}

void Game::_fireCannon(Direction /*direction*/) {}

}  // namespace quillmoor
