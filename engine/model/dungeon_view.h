#pragma once

// What the party sees of a dungeon: the first-person view and the overhead
// view of a Peer. Declared with what the game's routing needs; the dungeon
// views' own work fills them in with its rules.

#include <optional>
#include <string>
#include <vector>

namespace quillmoor {

// The first-person view ahead of the party.
struct DungeonView {
    bool lit = false;
};

// The overhead view that Peer (and the view spell) shows in place of the map
// until the next input: a square of picture names around the party, or the
// whole dungeon level. Built whole by the game and never changed after.
struct PeerView {
    int size = 0;  // cells per side
    // size by size picture names, row by row from the top; none for a cell
    // off the map (map form only).
    std::vector<std::optional<std::string>> cells;
    // "tiles" for the map form (tile pictures), "dungeon" for the dungeon form
    // (dungeon pictures).
    std::string kind = "tiles";
    int partyX = 0;  // the party's cell inside the square
    int partyY = 0;
    std::string sprite = "party";  // the sprite that marks the party
};

}  // namespace quillmoor
