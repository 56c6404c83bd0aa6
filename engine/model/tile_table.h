#pragma once

// Tile ids interned as small integers, each with what the hot paths ask of
// its tile (flags and special) in a table indexed by that integer. A map
// instance keeps one (MapInstance::tileTable) so that a question about a cell
// costs an array read rather than a string built and looked up.
//
// An index stays valid, and names the same id, for the table's whole life:
// ids are added, never removed. Index 0 (kNoTile) stands for "no tile": a
// cell whose grid character has no legend entry.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/list_records.h"
#include "data/ordered_map.h"

namespace quillmoor {

using TileIndex = std::uint32_t;
inline constexpr TileIndex kNoTile = 0;

// One bit per word of kTileFlags, in that order.
enum class TileFlag : std::uint16_t {
    walk = 1u << 0,
    sail = 1u << 1,
    fly = 1u << 2,
    swim = 1u << 3,
    opaque = 1u << 4,
    horse = 1u << 5,
    noEncounters = 1u << 6,
};

// The tile's special as a number: the index of its word in kTileSpecials.
enum class TileSpecial : std::int8_t {
    none = -1,  // no special, or a word outside the list
    door = 0,
    lockedDoor,
    ladderUp,
    ladderDown,
    entrance,
    counter,
    sign,
    portal,
};

struct TileInfo {
    std::string id;               // empty for kNoTile
    const TileDef* def = nullptr;  // none for kNoTile and for an id the module lacks
    std::uint16_t flags = 0;      // TileFlag bits of the definition; 0 without one
    TileSpecial special = TileSpecial::none;

    bool has(TileFlag flag) const { return (flags & static_cast<std::uint16_t>(flag)) != 0; }
};

class TileTable {
  public:
    // Ids are resolved against the module's tiles; without them every id is
    // one the module lacks (no definition, no flags).
    explicit TileTable(std::shared_ptr<const OrderedMap<TileDef>> defs = nullptr);

    // The id's index, added at the end when new.
    TileIndex intern(const std::string& id);
    // The id's index; kNoTile when it was never interned.
    TileIndex find(const std::string& id) const;

    // Any index this table gave out; kNoTile gives the empty entry.
    const TileInfo& operator[](TileIndex index) const { return infos_[index]; }
    std::size_t size() const { return infos_.size(); }

  private:
    std::shared_ptr<const OrderedMap<TileDef>> defs_;
    std::vector<TileInfo> infos_;
    std::unordered_map<std::string, TileIndex> indexes_;
};

}  // namespace quillmoor
