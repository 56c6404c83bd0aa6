// Members of other parts of the world engine that the commands and the turn
// loop call. Each is filled by its own part's work; until then it does the
// least its contract allows: a command ends without acting and without a
// turn, a rule of the turn changes nothing.

#include "engine/game.h"

namespace quillmoor {

// ----------------------------------------------------------------------
// Filled by the conversations work.

void Game::_talk(Direction /*direction*/) {
    _done();
}

}  // namespace quillmoor
