#pragma once

// What the party sees of a dungeon: the first-person view ahead of it, and
// the overhead view that Peer and the view spell show. Both are built whole
// by the game, hold no references into its state and are never changed; a
// changed dungeon makes a new view.

#include <optional>
#include <string>
#include <vector>

namespace quillmoor {

// One cell of the first-person view.
struct DungeonCell {
    // "wall" for a wall or a secret door, "door" for a door; none for an open
    // cell.
    std::optional<std::string> wall;
    // For an open cell, the picture of the thing standing in it (a chest, a
    // fountain, a ladder, a field ...), else none.
    std::optional<std::string> object;
    // For an open cell, the sprite of the first roaming monster on it.
    std::optional<std::string> monster;

    // The wall or ".", "/", the object or nothing, "/", the monster or
    // nothing: "./chest/", "wall//", ".//".
    std::string toString() const;
    friend bool operator==(const DungeonCell&, const DungeonCell&) = default;
};

// The first-person view: rows of three cells (left, centre, right) from the
// party's own row (0) forward along its facing.
struct DungeonView {
    // The farthest row shown: dungeonViewDepth while the party has light,
    // else 1.
    int depth = 1;
    // (depth + 1) * 3 entries, row r and lane l (-1 left, 0 centre, +1 right)
    // at r * 3 + l + 1; none for every cell of a row past the first wall,
    // door or secret door ahead.
    std::vector<std::optional<DungeonCell>> cells;
    bool lit = false;  // the party has light
    // The dungeon's texture set for walls, floor, ceiling and objects.
    std::optional<std::string> texture;

    // The cell of a row and lane; null when it is absent or outside the view.
    const DungeonCell* at(int row, int lane) const;
    // The view as text, "lit|texture|cell,cell,...": "true" or "false", the
    // set's name or "null", and each cell's text form ("null" for an absent
    // one). Two views with equal keys draw the same picture, so the painter
    // keys its picture on it. Built on first use and kept.
    const std::string& key() const;

  private:
    mutable std::optional<std::string> key_;
};

// The overhead view that Peer (and the view spell) shows in place of the map
// until the next input: a square of picture names around the party, or the
// whole dungeon level.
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
