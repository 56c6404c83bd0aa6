// Save games and the quit-save dialogue.

#include <algorithm>

#include "engine/game.h"

namespace quillmoor {

// Filled by the saving work (slots, the save document, "Quit to menu"). Until
// then no game is saved, and the player is told so rather than shown a save
// that did not happen.
void Game::_quitSave() {
    _fail("Cannot save!");
}

bool Game::_anySave() const {
    if (!saves) return false;
    const int count = std::min(saves->slotCount(), 8);
    for (int slot = 0; slot < count; ++slot) {
        if (saves->read(slot)) return true;
    }
    return false;
}

// Filled by the saving work.
std::vector<std::string> Game::_slotPanel(
    const std::vector<std::optional<SaveSummary>>& /*summaries*/, int /*width*/) const {
    return {};
}

}  // namespace quillmoor
