// Mixing, casting and light. Mixing and casting are filled by the magic work;
// until then each ends without acting.

#include <algorithm>

#include "engine/game.h"

namespace quillmoor {

void Game::_cast() {
    _done();
}

void Game::_mix() {
    _done();
}

void Game::_ignite() {
    if (!dungeon) {
        _fail("Not here!");
        return;
    }
    const std::optional<std::string> torch = _ownedWithEffect("light");
    if (!torch) {
        _fail(module->info.terms("msg.noTorches"));
        return;
    }
    takeItem(*torch, 1);
    // A torch never shortens a longer light.
    party.light = std::max(party.light, _rule("torchTurns", 100));
    _sfx("door");
    _endTurn();
    _done();
}

void Game::_peerGem() {
    if (dungeon || module->rules.peerNeedsItem) {
        const std::optional<std::string> gem = _ownedWithEffect("view");
        if (!gem) {
            _fail(module->info.terms("msg.noGems"));
            return;
        }
        takeItem(*gem, 1);
    }
    // The next input closes the view.
    _peer();
    _endTurn();
    _done();
}

}  // namespace quillmoor
