/*
 * Reads a dungeon with its levels and rooms, and turns a room into the arena for a fight. The size
 * and the shared legend are read first because the levels are parsed against both, while rooms
 * have a fixed size and a legend of their own. Flaws are reported on their nodes and reading goes
 * on. Later, the side the party enters from picks its cells, and these go into the arena together
 * with the room's grid and foes.
 */
#include "data/dungeon_records.h"

#include <utility>

#include "data/json_text.h"
#include "data/record_reading.h"

namespace quillmoor {
namespace {

// How a legend value is quoted in its message: written as text, so that
// null reads null.
std::string writtenAsText(const JsonNode& node) {
    const Json* value = node.value();
    return value ? jsonText(*value) : "null";
}

// An entry that is not a known cell type is reported and left out. Cells drawn with its character
// are then reported again by Grid::parse, unless the level's own legend defines that character.
Grid::Legend readDungeonLegend(const JsonNode& node) {
    Grid::Legend legend;
    for (auto& [key, child] : node.entries(true)) {
        const Json* value = child.value();
        if (value && value->is_string() &&
            isOneOf(value->get_ref<const std::string&>(), kDungeonCellTypes)) {
            legend.put(key, value->get<std::string>());
        } else {
            child.error("unknown dungeon cell type \"" + writtenAsText(child) + "\"");
        }
    }
    return legend;
}

}  // namespace

DungeonRoom DungeonRoom::fromJson(const JsonNode& node) {
    node.allowKeys({"id", "level", "x", "y", "legend", "rows", "monsters", "party", "events"});
    DungeonRoom r;
    r.id = node.str("id");
    r.level = node.integer("level", {.min = 0});
    r.at = _xy(node);
    // The room node itself holds the legend and rows. No base legend is passed, so the dungeon's
    // cell types do not reach the room's tile ids.
    r.grid = Grid::parse(node, 11, 11);

    std::vector<JsonNode> monsters = node["monsters"].items();
    r.monsters.reserve(monsters.size());
    for (const JsonNode& m : monsters) {
        RoomMonster placed;
        placed.monster = m.str("monster");
        placed.at = _xy(m);
        r.monsters.push_back(std::move(placed));
    }

    for (auto& [side, cells] : node["party"].entries(true))
        r.party.put(side, readCells(cells, false));

    std::vector<JsonNode> events = node["events"].items();
    r.events.reserve(events.size());
    for (const JsonNode& e : events)
        r.events.push_back(EventDef::fromJson(e));
    return r;
}

// With lists for south and west in that order, north gets the south list. A side that is present
// with an empty list gets that empty list, with no fallback. The result refers into this room or
// to the static empty list, so it must not outlive the room.
const std::vector<GridPoint>& DungeonRoom::partyCellsFrom(std::string_view side) const {
    static const std::vector<GridPoint> kNone;
    if (const auto* cells = party.find(std::string(side))) return *cells;
    if (const auto* cells = party.find("any")) return *cells;
    return party.empty() ? kNone : party[0].second;
}

ArenaDef DungeonRoom::arenaFrom(std::string_view side) const {
    ArenaDef arena;
    arena.id = id;
    arena.grid = grid;
    arena.party = partyCellsFrom(side);
    arena.monsters.reserve(monsters.size());
    // Positions keep the order of the room's monsters, so the same index finds the foe's id there.
    for (const RoomMonster& m : monsters)
        arena.monsters.push_back(m.at);
    return arena;
}

DungeonDef DungeonDef::fromJson(const JsonNode& node) {
    node.allowKeys({"id", "name", "music", "size", "legend", "levels", "rooms", "start",
                    "encounterPct", "encounters", "arena", "textures"});
    DungeonDef d;
    d.size = node.integer("size", {.def = 8, .min = 2, .max = 32});
    const Grid::Legend legend = readDungeonLegend(node["legend"]);
    d.id = node.str("id");
    d.name = node.str("name");
    d.music = node.optStr("music");

    std::vector<JsonNode> levels = node["levels"].items(true);
    d.levels.reserve(levels.size());
    // Grid::parse copies the shared legend into the level, so the local one may end with this
    // function.
    for (const JsonNode& level : levels)
        d.levels.push_back(Grid::parse(level, d.size, d.size, &legend));

    std::vector<JsonNode> rooms = node["rooms"].items();
    d.rooms.reserve(rooms.size());
    for (const JsonNode& room : rooms)
        d.rooms.push_back(DungeonRoom::fromJson(room));

    d.start = _xy(node["start"]);
    d.encounterPct = node.integer("encounterPct", {.def = 6, .min = 0, .max = 100});
    d.encounters = node.strList("encounters");
    d.arena = node.optStr("arena");
    d.textures = node.optStr("textures");
    return d;
}

}  // namespace quillmoor
