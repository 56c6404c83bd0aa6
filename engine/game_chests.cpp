// Doors, chests, traps and searching.

#include "engine/game.h"

namespace quillmoor {

// Filled by the chests' work (the current map's chests still to be found,
// with their conditions). Until then no cell shows a closed chest.
void Game::_refreshChests() {
    chestCells.clear();
}

}  // namespace quillmoor
