// The one-key commands A to Z.

#include "engine/game.h"

namespace quillmoor {

// Filled by the command keys' work (labels, refusals, the commands). Until
// then a letter ends the command at once and any other key does nothing.
void Game::_command(const std::string& letter) {
    if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z') return;
    _done();
}

}  // namespace quillmoor
