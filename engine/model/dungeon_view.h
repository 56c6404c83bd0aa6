#pragma once

// What the party sees of a dungeon: the first-person view and the overhead
// view of a Peer. Declared with what the game's routing needs; the dungeon
// views' own work fills them in with its rules.

namespace quillmoor {

// The first-person view ahead of the party.
struct DungeonView {
    bool lit = false;
};

// The overhead view that Peer shows until the next input.
struct PeerView {};

}  // namespace quillmoor
