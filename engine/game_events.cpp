// The bridge from map events to the event actions and the condition
// language.

#include "engine/game.h"

namespace quillmoor {
namespace {

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

// Filled by the event actions work (the action runner). Until then an action
// does nothing.
void Game::_runAction(const Json& /*action*/) {}

// Filled by the event actions work (the runner's cache of parsed conditions,
// tested against the game). Until then every condition holds.
bool Game::_conditionHolds(const std::optional<std::string>& condition) {
    if (!condition || blank(*condition)) return true;
    // Any other condition is to be parsed once and tested against the game.
    return true;
}

}  // namespace quillmoor
