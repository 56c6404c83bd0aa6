/*
 * Checks how a dungeon file is read into a DungeonDef with its levels, rooms and report, and how a
 * room picks the party's starting cells. The helpers build JSON text for square grids, and
 * readDungeon wraps a list of keys in braces and reads it as the root of a file. The dungeon's
 * size and legend affect the levels, so one bad value there leads to further errors below it, and
 * the tests list these in full. Faulty values mostly stay in the record, which is why record and
 * report are checked side by side.
 */
#include "data/dungeon_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/data/record_reading_support.h"

namespace quillmoor {
namespace {

using testing::Lines;
using testing::readFileRoot;

// A square level whose cells are all the given character.
std::string level(int size, char cell = '.', const std::string& extra = "") {
    // The extra text is pasted straight before the rows key, so it has to bring its own trailing
    // comma.
    std::string rows;
    for (int y = 0; y < size; ++y)
        rows += (y ? ", \"" : "\"") + std::string(static_cast<std::size_t>(size), cell) + "\"";
    return "{" + extra + R"("rows": [)" + rows + "]}";
}

// Builds a room with the required 11 by 11 cells and a legend of its own. The keys follow a comma,
// so they must not be empty.
std::string room11(const std::string& keys) {
    std::string rows;
    for (int y = 0; y < 11; ++y)
        rows += (y ? ", \"" : "\"") + std::string(11, '.') + "\"";
    return R"({"legend": {".": "floor_stone"}, "rows": [)" + rows + "], " + keys + "}";
}

// The object is the root of the file, so paths in messages start at a key, with no list index in
// front.
testing::ReadRecord<DungeonDef> readDungeon(const std::string& keys) {
    return readFileRoot<DungeonDef>("{" + keys + "}", "dungeons/deep.json");
}

TEST(DungeonRecord, Defaults) {
    // No size is given, so the level is built with the default of 8; any other side would add
    // width and height errors.
    auto read = readDungeon(R"("id": "deep", "name": "Deep", "legend": {".": "floor"},
                               "start": {"x": 1, "y": 1}, "levels": [)" +
                            level(8) + "]");
    EXPECT_EQ(read.report.errors, Lines{});
    const DungeonDef& d = read.record;
    EXPECT_EQ(d.size, 8);
    EXPECT_EQ(d.encounterPct, 6);
    EXPECT_TRUE(d.encounters.empty());
    EXPECT_EQ(d.arena, std::nullopt);
    EXPECT_EQ(d.textures, std::nullopt);
    EXPECT_EQ(d.music, std::nullopt);
    EXPECT_TRUE(d.rooms.empty());
    ASSERT_EQ(d.levels.size(), 1u);
    // idAt takes x before y and gives a pointer, which is null when the cell has no legend entry.
    // The last cell is read to show that the whole grid is there.
    EXPECT_EQ(*d.levels[0].idAt(7, 7), "floor");
    EXPECT_EQ(d.start, (GridPoint{1, 1}));
}

TEST(DungeonRecord, ReadsEveryKey) {
    auto read = readDungeon(R"("id": "deep", "name": "The Deep", "music": "drip", "size": 2,
        "legend": {".": "floor"}, "levels": [{"rows": ["..", ".."]}], "start": {"x": 1, "y": 0},
        "encounterPct": 15, "encounters": ["rat", "bat"], "arena": "cave", "textures": "brick")");
    EXPECT_EQ(read.report.errors, Lines{});
    EXPECT_EQ(read.report.warnings, Lines{});
    const DungeonDef& d = read.record;
    EXPECT_EQ(d.id, "deep");
    EXPECT_EQ(d.name, "The Deep");
    EXPECT_EQ(d.music, "drip");
    EXPECT_EQ(d.size, 2);
    EXPECT_EQ(d.start, (GridPoint{1, 0}));
    EXPECT_EQ(d.encounterPct, 15);
    EXPECT_EQ(d.encounters, (Lines{"rat", "bat"}));
    EXPECT_EQ(d.arena, "cave");
    EXPECT_EQ(d.textures, "brick");
}

TEST(DungeonRecord, SizeOutOfRangeIsKeptAndExpected) {
    auto read = readDungeon(R"("size": 40, "id": "deep", "name": "Deep", "legend": {".": "floor"},
                               "start": {"x": 1, "y": 1}, "levels": [)" +
                            level(8) + "]");
    // The size is reported but still used to measure the levels, so one bad number gives three
    // errors.
    EXPECT_EQ(read.report.errors,
              (Lines{
                  "dungeons/deep.json: size: must be <= 32 (got 40)",
                  "dungeons/deep.json: levels[0].rows: width is 8, expected 40",
                  "dungeons/deep.json: levels[0].rows: height is 8, expected 40",
              }));
    EXPECT_EQ(read.record.size, 40);
}

TEST(DungeonRecord, LegendTakesOnlyCellTypes) {
    // Values that are not text are turned into text for the message: 5 becomes "5" and the list
    // becomes "[wall, 2.5]". The key _c gets no special treatment as a comment, and the
    // two-character key ab passes because its value is a known type.
    auto read = readDungeon(R"("id": "deep", "name": "Deep", "start": {"x": 0, "y": 0},
        "legend": {"#": "stone", "5": 5, "n": null, ".": "floor", "_c": "comment", "ab": "wall",
                   "l": ["wall", 2.5]},
        "levels": [{"rows": ["#.", ".~"], "legend": {"~": "water", ".": "trap_pit"}}, ["..", ".."]],
        "size": 2)");
    // A rejected entry is left out of the legend, which is why the "#" in level 0 is then unknown.
    // The second level is a bare list and not an object, so it counts as having no rows and
    // measures 0 by 0.
    EXPECT_EQ(read.report.errors,
              (Lines{
                  "dungeons/deep.json: legend.#: unknown dungeon cell type \"stone\"",
                  "dungeons/deep.json: legend.5: unknown dungeon cell type \"5\"",
                  "dungeons/deep.json: legend.n: unknown dungeon cell type \"null\"",
                  "dungeons/deep.json: legend._c: unknown dungeon cell type \"comment\"",
                  "dungeons/deep.json: legend.l: unknown dungeon cell type \"[wall, 2.5]\"",
                  // the dungeon legend's keys are not checked for length
                  "dungeons/deep.json: levels[0].rows: characters not in legend: \"#\"",
                  "dungeons/deep.json: levels[1].rows: missing list of strings",
                  "dungeons/deep.json: levels[1].rows: width is 0, expected 2",
                  "dungeons/deep.json: levels[1].rows: height is 0, expected 2",
              }));
    const DungeonDef& d = read.record;
    ASSERT_EQ(d.levels.size(), 2u);
    // a level's own entries sit over the dungeon legend and are not checked as cell types
    EXPECT_EQ(*d.levels[0].idAt(1, 1), "water");
    // Row 0 is "#.", so x 1 is the dot. The dungeon says floor, but the level's own legend
    // replaces it with trap_pit.
    EXPECT_EQ(*d.levels[0].idAt(1, 0), "trap_pit");
    EXPECT_EQ(d.levels[0].idAt(0, 0), nullptr);
    EXPECT_EQ(d.levels[1].height(), 0);
}

TEST(DungeonRecord, MissingPartsReport) {
    auto read = readDungeon(R"("id": "deep", "name": "Deep")");
    // Size, rooms and the encounter keys may be left out without an error. With no levels at all,
    // no width or height is reported.
    EXPECT_EQ(read.report.errors, (Lines{
                                      "dungeons/deep.json: legend: missing object",
                                      "dungeons/deep.json: levels: missing list",
                                      "dungeons/deep.json: start.x: missing integer",
                                      "dungeons/deep.json: start.y: missing integer",
                                  }));
    EXPECT_TRUE(read.record.levels.empty());
    EXPECT_EQ(read.record.start, (GridPoint{0, 0}));
}

TEST(DungeonRoomRecord, ReadsGroundFoesPartyAndEvents) {
    // The room's x and y point at the R cell of its level, while positions inside the room count
    // from its own corner.
    auto read = readDungeon(
        R"("id": "deep", "name": "Deep", "legend": {".": "floor", "R": "room"},
           "start": {"x": 0, "y": 0}, "size": 2, "levels": [{"rows": ["..", ".R"]}],
           "rooms": [)" +
        room11(R"("id": "hall", "level": 0, "x": 1, "y": 1,
                  "monsters": [{"monster": "rat", "x": 5, "y": 5, "hp": 3}, {"x": 6, "y": 5}],
                  "party": {"south": [{"x": 5, "y": 10}], "any": [{"x": 0, "y": 0}]},
                  "events": [{"trigger": "step", "x": 10, "y": 10, "once": true}])") +
        "]");
    // The hp key gives no warning: unknown keys are reported for the room itself but not for its
    // monster entries.
    EXPECT_EQ(read.report.warnings, Lines{});
    EXPECT_EQ(read.report.errors,
              Lines{"dungeons/deep.json: rooms[0].monsters[1].monster: missing string"});
    ASSERT_EQ(read.record.rooms.size(), 1u);
    const DungeonRoom& r = read.record.rooms[0];
    EXPECT_EQ(r.id, "hall");
    EXPECT_EQ(r.level, 0);
    EXPECT_EQ(r.at, (GridPoint{1, 1}));
    EXPECT_EQ(*r.grid.idAt(10, 10), "floor_stone");
    // A monster without a name stays in the list with an empty one, so the later entries keep
    // their places.
    EXPECT_EQ(r.monsters, (std::vector<RoomMonster>{{{5, 5}, "rat"}, {{6, 5}, ""}}));
    ASSERT_EQ(r.party.size(), 2u);
    EXPECT_EQ(*r.party.find("south"), (std::vector<GridPoint>{{5, 10}}));
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].at, (GridPoint{10, 10}));
    EXPECT_TRUE(r.events[0].once);
}

TEST(DungeonRoomRecord, PartyCellsBySide) {
    // Built by hand, so the choice of cells is tested apart from reading.
    DungeonRoom room;
    room.id = "hall";
    room.monsters = {{{5, 5}, "rat"}, {{6, 6}, "bat"}};
    EXPECT_TRUE(room.partyCellsFrom("south").empty());

    room.party.put("west", {{0, 5}});
    room.party.put("north", {{5, 0}});
    EXPECT_EQ(room.partyCellsFrom("north"), (std::vector<GridPoint>{{5, 0}}));
    // South has no list and there is no "any" yet, so the first list put in is used. That is west,
    // although north would come first by name, so the order of insertion must be kept.
    EXPECT_EQ(room.partyCellsFrom("south"), (std::vector<GridPoint>{{0, 5}}));  // the first list

    room.party.put("any", {{3, 3}});
    // Once "any" exists it comes before the first list, but a side's own list still wins, as west
    // shows next.
    EXPECT_EQ(room.partyCellsFrom("south"), (std::vector<GridPoint>{{3, 3}}));
    EXPECT_EQ(room.partyCellsFrom("west"), (std::vector<GridPoint>{{0, 5}}));

    // The arena takes the room's id, the party cells for the side of entry and the monsters'
    // positions in list order; their names are not carried over.
    ArenaDef arena = room.arenaFrom("north");
    EXPECT_EQ(arena.id, "hall");
    EXPECT_EQ(arena.party, (std::vector<GridPoint>{{5, 0}}));
    EXPECT_EQ(arena.monsters, (std::vector<GridPoint>{{5, 5}, {6, 6}}));
}

TEST(DungeonRecord, WholeReportOfABrokenDungeon) {
    // The keys are shuffled so that the report has to follow the reader's order. The second room
    // lacks its rows and party, to set a missing value beside one of the wrong type.
    auto read = readDungeon(R"("depth": 3, "textures": 1, "arena": "cave", "encounters": ["rat"],
        "encounterPct": -1, "start": {"x": -1, "y": 1},
        "rooms": [{"events": [{"trigger": "bump"}], "party": 3, "monsters": [{"monster": 4}],
                   "rows": ["..........", ".........."], "legend": {".": "floor_stone"},
                   "y": 0, "x": 0, "level": -1, "guards": 2},
                  {"id": "pit", "level": 0, "x": 0, "y": 0}],
        "levels": [{"rows": ["..", "..", ".."]}], "music": "drip", "name": "Deep", "id": "deep",
        "legend": {".": "floor", "W": "lava"}, "size": 1)");
    EXPECT_EQ(read.report.warnings,
              (Lines{
                  "dungeons/deep.json: depth: unknown key (allowed: id, name, music, size, "
                  "legend, levels, rooms, start, encounterPct, encounters, arena, textures)",
                  "dungeons/deep.json: rooms[0].guards: unknown key (allowed: id, level, x, y, "
                  "legend, rows, monsters, party, events)",
              }));
    // The size of 1 is below the minimum but still measures the level, which is 2 wide and 3 high.
    // Rooms are measured against 11 whatever the size is. A party of 3 is "expected an object",
    // while no party at all is "missing object".
    EXPECT_EQ(read.report.errors,
              (Lines{
                  "dungeons/deep.json: size: must be >= 2 (got 1)",
                  "dungeons/deep.json: legend.W: unknown dungeon cell type \"lava\"",
                  "dungeons/deep.json: levels[0].rows: width is 2, expected 1",
                  "dungeons/deep.json: levels[0].rows: height is 3, expected 1",
                  "dungeons/deep.json: rooms[0].id: missing string",
                  "dungeons/deep.json: rooms[0].level: must be >= 0 (got -1)",
                  "dungeons/deep.json: rooms[0].rows: width is 10, expected 11",
                  "dungeons/deep.json: rooms[0].rows: height is 2, expected 11",
                  "dungeons/deep.json: rooms[0].monsters[0].monster: expected a string",
                  "dungeons/deep.json: rooms[0].monsters[0].x: missing integer",
                  "dungeons/deep.json: rooms[0].monsters[0].y: missing integer",
                  "dungeons/deep.json: rooms[0].party: expected an object",
                  "dungeons/deep.json: rooms[0].events[0].trigger: must be one of "
                  "step/search/look/use_item/enter/turn/klimb/descend",
                  "dungeons/deep.json: rooms[1].rows: missing list of strings",
                  "dungeons/deep.json: rooms[1].rows: width is 0, expected 11",
                  "dungeons/deep.json: rooms[1].rows: height is 0, expected 11",
                  "dungeons/deep.json: rooms[1].party: missing object",
                  "dungeons/deep.json: start.x: must be >= 0 (got -1)",
                  "dungeons/deep.json: encounterPct: must be >= 0 (got -1)",
                  "dungeons/deep.json: textures: expected a string",
              }));
    const DungeonDef& d = read.record;
    // Numbers out of range are kept as written, here and in the room's level and encounterPct
    // below.
    EXPECT_EQ(d.size, 1);
    EXPECT_EQ(d.rooms[0].level, -1);
    EXPECT_TRUE(d.rooms[1].party.empty());
    EXPECT_EQ(d.encounterPct, -1);
    // Valid keys are read normally in spite of the errors around them.
    EXPECT_EQ(d.music, "drip");
    EXPECT_EQ(d.arena, "cave");
}

}  // namespace
}  // namespace quillmoor
