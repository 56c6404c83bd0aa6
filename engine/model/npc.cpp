/*
 * Builds a person from its definition, reading the definition before its pointer is moved.
 */
#include "engine/model/npc.h"

#include <utility>

namespace quillmoor {

Npc Npc::fromDef(std::shared_ptr<const NpcDef> def) {
    Npc npc;
    npc.x = def->at.x;
    npc.y = def->at.y;
    npc.hostile = def->movement == "hostile";
    npc.def = std::move(def);
    return npc;
}

}  // namespace quillmoor
