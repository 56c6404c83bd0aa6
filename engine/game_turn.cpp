// The turn loop, map events and the rules' constants.

#include "data/int_math.h"
#include "engine/game.h"

namespace quillmoor {

// Filled by the turn loop's work (food, status, people, monsters, doors,
// wind, drift, "turn" events). Until then a turn only counts.
void Game::_endTurn() {
    turn = saturatingAdd(turn, 1);
}

// Filled by the turn loop's work. Until then no map event runs.
bool Game::_runEvents(const std::string& /*trigger*/, const RunEventsOptions& /*options*/) {
    return false;
}

std::int64_t Game::_rule(std::string_view name, std::int64_t def) const {
    return module->rules.kInt(name, def);
}

}  // namespace quillmoor
