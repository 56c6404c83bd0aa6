// Members of other parts of the world engine that the commands and the turn
// loop call. Each is filled by its own part's work; until then it does the
// least its contract allows: a command ends without acting and without a
// turn, a rule of the turn changes nothing.

#include "engine/game.h"

namespace quillmoor {

// ----------------------------------------------------------------------
// People and monsters on cells. These two are plain lookups and complete.

Npc* Game::npcAt(std::int64_t atX, std::int64_t atY) {
    const std::optional<GridPoint> cell = mapInstance->normalize(atX, atY);
    if (!cell) return nullptr;
    for (Npc& npc : npcs) {
        if (npc.present && npc.x == cell->x && npc.y == cell->y) return &npc;
    }
    return nullptr;
}

Monster* Game::monsterAt(std::int64_t atX, std::int64_t atY) {
    const std::optional<GridPoint> cell = mapInstance->normalize(atX, atY);
    if (!cell) return nullptr;
    for (Monster& monster : mapInstance->monsters) {
        if (monster.x == cell->x && monster.y == cell->y) return &monster;
    }
    return nullptr;
}

// Filled by the people's work (wandering, following, hostile approach).
void Game::_moveNpcs() {}

// Filled by the people's work (the person and the guards turn hostile).
void Game::_raiseAlarm(Npc& /*npc*/) {}

// ----------------------------------------------------------------------
// Filled by the doors and chests work.

void Game::_open(Direction /*direction*/) {
    _done();
}

void Game::_jimmy(Direction /*direction*/) {
    _done();
}

void Game::_tickDoors() {}

void Game::_getChest() {
    _done();
}

void Game::_look(Direction /*direction*/) {
    _done();
}

void Game::_search() {
    _done();
}

// ----------------------------------------------------------------------
// Filled by the conversations work.

void Game::_talk(Direction /*direction*/) {
    _done();
}

}  // namespace quillmoor
