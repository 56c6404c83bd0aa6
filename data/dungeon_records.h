#pragma once

// The records of one dungeon file (dungeons/<id>.json): a stack of square
// levels drawn with one legend of dungeon cell types, and the hand-made rooms
// whose fights take place on their own 11 by 11 grounds.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/grid.h"
#include "data/json_node.h"
#include "data/list_records.h"
#include "data/map_records.h"
#include "data/ordered_map.h"
#include "data/values.h"

namespace quillmoor {

// The values a dungeon legend may name, by group: structure, ladders, things,
// fountains, traps, fields, and the room cell whose fight uses a room record.
inline constexpr std::array<std::string_view, 23> kDungeonCellTypes{
    "wall",           "floor",         "door",          "secret_door",     "ladder_up",
    "ladder_down",    "ladder_both",   "chest",         "altar",           "orb",
    "fountain_plain", "fountain_heal", "fountain_cure", "fountain_poison", "fountain_acid",
    "trap_pit",       "trap_rocks",    "trap_wind",     "field_poison",    "field_fire",
    "field_energy",   "field_sleep",   "room"};

// A foe placed in a room.
struct RoomMonster {
    GridPoint at;
    std::string monster;
    bool operator==(const RoomMonster&) const = default;
};

// A room of a dungeon level and the ground its fight is fought on.
struct DungeonRoom {
    std::string id;
    int64_t level = 0;
    GridPoint at;  // the room cell on that level
    Grid grid;     // expected 11 by 11; legend values are tile ids
    std::vector<RoomMonster> monsters;
    // The party's cells by the side it comes in from (north, east, south, west)
    // or "any", in document order.
    OrderedMap<std::vector<GridPoint>> party;
    std::vector<EventDef> events;  // cells of the 11 by 11 ground

    static DungeonRoom fromJson(const JsonNode& node);
    bool operator==(const DungeonRoom&) const = default;

    // The party's cells for a party coming in from the given side: that side's
    // list, else the one under "any", else the first list given; empty when
    // the room gives none.
    const std::vector<GridPoint>& partyCellsFrom(std::string_view side) const;
    // The fight's ground for a party coming in from that side.
    ArenaDef arenaFrom(std::string_view side) const;
};

struct DungeonDef {
    std::string id;
    std::string name;
    std::optional<std::string> music;
    int64_t size = 8;  // every level is size by size; kept as read even out of range
    std::optional<std::string> arena;     // for fights outside rooms
    std::optional<std::string> textures;  // the wall and floor picture set
    // Level 0 first. Each level's legend holds the dungeon legend under the
    // level's own entries.
    std::vector<Grid> levels;
    std::vector<DungeonRoom> rooms;
    GridPoint start;  // arrival cell on level 0
    int64_t encounterPct = 6;
    std::vector<std::string> encounters;

    static DungeonDef fromJson(const JsonNode& node);
    bool operator==(const DungeonDef&) const = default;
};

}  // namespace quillmoor
