// Shops and trade.

#include "engine/game.h"

namespace quillmoor {

// Filled by the shops' work. Until then a queued shop does not open and play
// goes on at the command prompt.
void Game::_openShop(const std::string& /*shopId*/) {
    log.commandPrompt();
}

}  // namespace quillmoor
