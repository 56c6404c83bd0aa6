/*
 * Interns tile ids as consecutive integers and works out a tile's flags and special once, when its
 * id is first seen. The vector holds the entries and the map leads from an id to its position;
 * intern extends both together, so an index keeps its meaning.
 */
#include "engine/model/tile_table.h"

#include <cstddef>
#include <utility>

namespace quillmoor {
namespace {

static_assert(kTileFlags.size() == 7 && kTileFlags[0] == "walk" && kTileFlags[6] == "no_encounters",
              "TileFlag bits follow kTileFlags");
static_assert(kTileSpecials.size() == 8 && kTileSpecials[1] == "locked_door" &&
                  kTileSpecials[7] == "portal",
              "TileSpecial values follow kTileSpecials");

TileInfo describe(const std::string& id, const TileDef* def) {
    TileInfo info{.id = id, .def = def};
    if (def == nullptr) return info;
    for (std::size_t bit = 0; bit < kTileFlags.size(); ++bit) {
        // The word's position is its bit: "no_encounters" at position 6 sets 1 << 6, which is 64.
        if (def->flags.has(kTileFlags[bit])) info.flags |= static_cast<std::uint16_t>(1u << bit);
    }
    if (def->special) {
        for (std::size_t i = 0; i < kTileSpecials.size(); ++i) {
            if (*def->special == kTileSpecials[i]) info.special = static_cast<TileSpecial>(i);
        }
    }
    return info;
}

}  // namespace

TileTable::TileTable(std::shared_ptr<const OrderedMap<TileDef>> defs) : defs_(std::move(defs)) {
    // Taking position 0 here gives the first interned id index 1, so 0 can mean "not found" in
    // find.
    infos_.emplace_back();  // kNoTile
}

TileIndex TileTable::intern(const std::string& id) {
    auto found = indexes_.find(id);
    if (found != indexes_.end()) return found->second;
    const auto index = static_cast<TileIndex>(infos_.size());
    infos_.push_back(describe(id, defs_ ? defs_->find(id) : nullptr));
    indexes_.emplace(id, index);
    return index;
}

TileIndex TileTable::find(const std::string& id) const {
    auto found = indexes_.find(id);
    return found == indexes_.end() ? kNoTile : found->second;
}

}  // namespace quillmoor
