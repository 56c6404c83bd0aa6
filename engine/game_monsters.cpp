// Roaming monsters on maps and the ship's cannon. The monsters' moves and
// spawns are filled by the monsters' work; until then no monster moves or
// appears.

#include <algorithm>

#include "data/int_math.h"
#include "engine/game.h"

namespace quillmoor {

void Game::_moveMonsters() {}

void Game::_spawnMonster() {}

void Game::_fireCannon(Direction direction) {
    _sfx("cannon");
    // Past the map's size in the line of fire the cells only repeat (on a
    // wrapping map) or lie off it, so a huge range need not be walked.
    const std::int64_t across = dx(direction) != 0 ? mapInstance->width() : mapInstance->height();
    const std::int64_t reach = std::min(_rule("cannonRange", 3), across);
    Monster* target = nullptr;
    for (std::int64_t step = 1; step <= reach && target == nullptr; ++step) {
        target = monsterAt(saturatingAdd(x, step * dx(direction)),
                           saturatingAdd(y, step * dy(direction)));
    }
    if (target == nullptr) {
        _say("Boom!");
        return;
    }
    if (!rng.chance(_rule("cannonHitPct", 75))) {
        _say("Missed!");
        return;
    }
    const std::string name = target->def->name;
    std::erase_if(mapInstance->monsters, [target](const Monster& m) { return &m == target; });
    _say(name + " destroyed!");
    _sfx("monster_death");
}

}  // namespace quillmoor
