#include "engine/model/monster.h"

namespace quillmoor {

Json Monster::toJson() const {
    Json out = Json::object();
    out["id"] = def ? def->id : std::string();
    out["x"] = x;
    out["y"] = y;
    return out;
}

bool Monster::canStand(const MonsterDef& def, const TileDef* tile) {
    if (tile == nullptr) return false;
    if (def.flags.has("swims")) return tile->flags.has("swim");
    if (def.flags.has("sails")) return tile->flags.has("sail");
    if (def.flags.has("flies")) return tile->flags.has("walk") || tile->flags.has("fly");
    return tile->flags.has("walk");
}

}  // namespace quillmoor
