/*
 * Hands out monster serials, writes a monster's saved form and decides which tiles its kind can
 * stand on.
 */
#include "engine/model/monster.h"

#include <atomic>

namespace quillmoor {

std::uint64_t Monster::nextSerial() {
    static std::atomic<std::uint64_t> next{1};
    // Relaxed order is enough, as the numbers need only differ between threads.
    return next.fetch_add(1, std::memory_order_relaxed);
}

Json Monster::toJson() const {
    Json out = Json::object();
    out["id"] = def ? def->id : std::string();
    out["x"] = x;
    out["y"] = y;
    return out;
}

bool Monster::canStand(const MonsterDef& def, const TileDef* tile) {
    if (tile == nullptr) return false;
    // The first matching flag decides: a monster that both swims and flies is held to swim tiles.
    if (def.flags.has("swims")) return tile->flags.has("swim");
    if (def.flags.has("sails")) return tile->flags.has("sail");
    if (def.flags.has("flies")) return tile->flags.has("walk") || tile->flags.has("fly");
    return tile->flags.has("walk");
}

}  // namespace quillmoor
