// The Ztats pages of members and of the party's inventory.

#include "engine/game.h"

namespace quillmoor {

// Filled by the party commands' work (turning pages, choosing members).
// Until then any input closes the sheet and ends the command.
void Game::_sheetInput(const GameInput& /*input*/) {
    sheet.reset();
    _done();
}

std::vector<InventoryPage> Game::_inventoryPages() const {
    return Inventory::visiblePages(*module, party.items, party.mixtures);
}

}  // namespace quillmoor
