// Routines of other parts of the rules that event actions call. Each belongs
// to its own part (movement, chests, people, shops, the party, status) and is
// kept here until that part's work takes it over; the short ones already
// behave as their parts describe.

#include "engine/game.h"

namespace quillmoor {
// ----------------------------------------------------------------------
// Shops

void Game::openShop(const std::string& shopId) {
    if (module->shops.contains(shopId)) queuedShop = shopId;
}

}  // namespace quillmoor
