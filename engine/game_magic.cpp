// Mixing, casting and light. Filled by the magic work; until then each
// command ends without acting.

#include "engine/game.h"

namespace quillmoor {

void Game::_cast() {
    _done();
}

void Game::_mix() {
    _done();
}

void Game::_ignite() {
    _done();
}

void Game::_peerGem() {
    _done();
}

}  // namespace quillmoor
