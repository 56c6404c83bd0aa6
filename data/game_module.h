#pragma once

// A loaded module: every definition record, by id, in the order the module
// wrote them. Made only by the loader; read-only afterwards and shared by every
// part of the engine through std::shared_ptr<const GameModule>.

#include "data/cutscene_records.h"
#include "data/dungeon_records.h"
#include "data/list_records.h"
#include "data/map_records.h"
#include "data/module_info.h"
#include "data/ordered_map.h"
#include "data/rules.h"

namespace quillmoor {

struct GameModule {
    ModuleInfo info;
    Rules rules;
    OrderedMap<ClassDef> classes;
    OrderedMap<TileDef> tiles;
    OrderedMap<ItemDef> items;
    OrderedMap<SpellDef> spells;
    OrderedMap<MonsterDef> monsters;
    OrderedMap<ArenaDef> arenas;
    OrderedMap<VariableDef> variables;
    // Under the ids listed in module.json, in that order.
    OrderedMap<MapDef> maps;
    OrderedMap<DungeonDef> dungeons;
    OrderedMap<ShopDef> shops;
    OrderedMap<CutsceneDef> cutscenes;

    bool operator==(const GameModule&) const = default;
};

}  // namespace quillmoor
