// The people of the current map: presence and movement.

#include "engine/game.h"

namespace quillmoor {

// Filled by the people's work (defeat, joining, conditions). Until then
// everyone stays as built: present.
void Game::_updatePresence() {}

}  // namespace quillmoor
