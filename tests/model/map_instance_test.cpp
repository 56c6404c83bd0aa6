/*
 * Tests how a map's tiles are read and changed as layers over its fixed grid, how those changes
 * are saved and loaded, and how a separate counter tracks what stands on which cell. A read takes
 * the temporary change of a cell first, then the persistent one, then the grid, with coordinates
 * wrapped or refused beforehand. The earlier tests make an instance from the map definition alone.
 * The cell table tests also hand it the module's tiles, then compare its per-cell tile info with
 * the layers after each group of changes. The occupancy test at the end needs no map.
 */
#include "engine/model/map_instance.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/model/save_json.h"
#include "tests/support/test_module.h"

namespace quillmoor {
namespace {

using testing::json;

// A map of the test module drawn with its legend: "." grass, "~" water.
std::shared_ptr<const MapDef> mapOf(std::vector<std::string> rows, bool wrap) {
    testing::TestModule m;
    m.map("m", std::move(rows), Json{{"wrap", wrap}});
    std::shared_ptr<const GameModule> module = m.build();
    // The returned pointer shares ownership of the whole module while pointing at one map inside
    // it. Without that the module would be freed when this function returns and the definition
    // would dangle.
    return std::shared_ptr<const MapDef>(module, module->maps.find("m"));
}

// The same for rows that make a faulty module.
std::shared_ptr<const MapDef> faultyMapOf(std::vector<std::string> rows) {
    testing::TestModule m;
    m.map("m", std::move(rows));
    ValidationReport report;
    std::shared_ptr<const GameModule> module = m.build(report);
    // The build that takes a report still gives a module to work with, so the errors are checked
    // here to prove that the rows really are faulty.
    EXPECT_FALSE(report.errors.empty());
    return std::shared_ptr<const MapDef>(module, module->maps.find("m"));
}

std::vector<std::string> field(int width, int height) {
    return std::vector<std::string>(static_cast<std::size_t>(height),
                                    std::string(static_cast<std::size_t>(width), '.'));
}

// The same coordinates go to two maps that differ only in the wrap setting. Coordinates are 64-bit
// and may lie any distance outside the map, so wrapping has to handle negative values and several
// widths at once.
TEST(MapInstanceNormalize, WrapsOnWrappingMapsAndRefusesOffTheEdgeElsewhere) {
    MapInstance wrapping(mapOf(field(64, 32), true));
    MapInstance bounded(mapOf(field(64, 32), false));
    struct Case {
        std::int64_t x, y;
        std::optional<GridPoint> wrapped, plain;
    };
    // On 64 by 32 cells, 130 is two widths and 2 more, and -33 is two heights short of 31, giving
    // (2, 31). The last row takes the extreme values: INT64_MIN is a multiple of 64 and so lands
    // on 0, while INT64_MAX is one below a multiple of 32 and lands on 31. Adding or negating
    // carelessly on the way would overflow.
    const Case cases[] = {
        {-1, 32, GridPoint{63, 0}, std::nullopt},
        {130, -33, GridPoint{2, 31}, std::nullopt},
        {0, 0, GridPoint{0, 0}, GridPoint{0, 0}},
        {63, 31, GridPoint{63, 31}, GridPoint{63, 31}},
        {64, 0, GridPoint{0, 0}, std::nullopt},
        {INT64_MIN, INT64_MAX, GridPoint{0, 31}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wrapping.normalize(c.x, c.y), c.wrapped) << c.x << "," << c.y;
        EXPECT_EQ(bounded.normalize(c.x, c.y), c.plain) << c.x << "," << c.y;
    }
}

// One empty row makes a map of width 0. Wrapping by a remainder would divide by zero there, so
// normalize has to answer with no cell first, and reads and writes then treat every position as
// off the map.
TEST(MapInstanceNormalize, AWrappingMapWithoutCellsHasNoCell) {
    MapInstance empty(mapOf({""}, true));
    EXPECT_EQ(empty.normalize(0, 0), std::nullopt);
    EXPECT_EQ(empty.tileAt(0, 0), std::nullopt);
    empty.setTile(0, 0, "water");
    EXPECT_TRUE(empty.tiles.empty());
}

TEST(MapInstanceTiles, ReadsLayersTempOverPersistentOverGrid) {
    MapInstance map(mapOf({"...", "...", "..."}, false));
    EXPECT_EQ(map.tileAt(1, 1), "grass");
    map.setTile(1, 1, "water");
    map.setTemp(1, 1, "wall");
    EXPECT_EQ(map.tileAt(1, 1), "wall");
    // baseTileAt skips the temporary layer but not the persistent one, so it gives the water set
    // above and not the grid's grass.
    EXPECT_EQ(map.baseTileAt(1, 1), "water");
    map.clearTemp(1, 1);
    EXPECT_EQ(map.tileAt(1, 1), "water");
}

// A later setTile wins over whatever lay on the cell. If the temporary wall stayed it would go on
// hiding the new water, and a door entry left behind would still refer to a cell that has since
// changed.
TEST(MapInstanceTiles, SetTileDropsTheTemporaryChangeAndTheOpenDoorOfItsCell) {
    MapInstance map(mapOf({"...", "...", "..."}, false));
    map.setTemp(2, 0, "wall");
    // Doors are keyed by cell index, not by a point, so the position goes through cellIndex first.
    map.doors.put(map.cellIndex({2, 0}), DoorState{.closed = "wall", .turns = 3});
    map.setTile(2, 0, "water");
    EXPECT_TRUE(map.temp.empty());
    EXPECT_TRUE(map.doors.empty());
    EXPECT_EQ(map.tileAt(2, 0), "water");
}

// The persistent layer holds differences from the grid only. Setting a cell back to its grid tile
// erases the entry instead of storing "grass", which keeps saves down to real changes.
TEST(MapInstanceTiles, SettingTheGridsOwnTileRemovesTheChange) {
    MapInstance map(mapOf({"...", "...", "..."}, false));
    map.setTile(0, 2, "water");
    EXPECT_EQ(map.toJson(), json(R"({"0,2": "water"})"));
    map.setTile(0, 2, "grass");
    EXPECT_TRUE(map.tiles.empty());
    EXPECT_EQ(map.toJson(), Json::object());
}

// The map is 3 by 2, so x = 3 and y = 2 are the first positions past the edge. Writes there are
// dropped silently and reads give no tile; neither one throws.
TEST(MapInstanceTiles, CellsOffTheMapAreNeitherReadNorWritten) {
    MapInstance map(mapOf({"...", "..."}, false));
    map.setTile(-1, 0, "water");
    map.setTile(3, 0, "water");
    map.setTemp(0, 2, "water");
    map.clearTemp(0, -5);
    EXPECT_TRUE(map.tiles.empty());
    EXPECT_TRUE(map.temp.empty());
    EXPECT_EQ(map.tileAt(3, 0), std::nullopt);
    EXPECT_EQ(map.baseTileAt(0, 2), std::nullopt);
}

TEST(MapInstanceTiles, AShortRowReadsNoTileBeyondItsEnd) {
    // The grid's width is its first row's; a shorter row has no cells past
    // its own end.
    MapInstance map(faultyMapOf({".....", ".."}));
    EXPECT_EQ(map.tileAt(1, 1), "grass");
    EXPECT_EQ(map.tileAt(4, 1), std::nullopt);
    // The position lies within the width of 5, so it is a cell of the map even though the grid has
    // no tile for it. A change can therefore be stored there and read back.
    map.setTile(4, 1, "water");
    EXPECT_EQ(map.tileAt(4, 1), "water");
}

// Doors, chests, drops and monsters count as temporary state along with the temp tiles. One of
// each is put in so that a container forgotten by the reset shows up here.
TEST(MapInstanceTiles, ResetTemporaryKeepsOnlyPersistentChanges) {
    MapInstance map(mapOf({"...", "..."}, false));
    map.setTile(0, 0, "water");
    map.setTemp(1, 0, "wall");
    map.doors.put(5, DoorState{.closed = "wall", .turns = 2});
    map.chests.insert(0);
    map.drops.put(4, 30);
    map.monsters.push_back(Monster{});
    map.resetTemporary();
    EXPECT_TRUE(map.temp.empty());
    EXPECT_TRUE(map.doors.empty());
    EXPECT_TRUE(map.chests.empty());
    EXPECT_TRUE(map.drops.empty());
    EXPECT_TRUE(map.monsters.empty());
    EXPECT_EQ(map.tileAt(0, 0), "water");
}

TEST(MapInstanceJson, LoadJsonKeepsOnlyWellFormedEntries) {
    MapInstance map(mapOf(field(6, 6), false));
    // This change is not in the loaded object and must be gone afterwards: loading replaces the
    // persistent layer and does not merge into it.
    map.setTile(5, 5, "wall");
    // A key must be two whole numbers with a comma between them, without spaces and with at most
    // one sign each. So "+1,-0" is read as (1, 0), while "+-1,2" is skipped. Also dropped are the
    // value that is no text, the cell outside the 6 by 6 map, and "0,0", which names the grid's
    // own tile.
    map.loadJson(json(R"({
        "3,4": "water",
        "3": "water",
        "a,b": "water",
        "1,2,3": "water",
        " 1,2": "water",
        "+-1,2": "water",
        "2,1": 7,
        "9,9": "water",
        "0,0": "grass",
        "+1,-0": "wall"
    })"));
    EXPECT_EQ(map.toJson(), json(R"({"3,4": "water", "1,0": "wall"})"));
}

// Keys pass through the same wrapping as other coordinates: on 4 by 4 cells x = -1 becomes 3 and y
// = 5 becomes 1. Writing the map out again gives the wrapped key, not the one that was read.
TEST(MapInstanceJson, LoadJsonWrapsOnWrappingMaps) {
    MapInstance map(mapOf(field(4, 4), true));
    map.loadJson(json(R"({"-1,5": "water"})"));
    EXPECT_EQ(map.toJson(), json(R"({"3,1": "water"})"));
}

TEST(MapInstanceJson, TempJsonWritesOnlyWhatThereIs) {
    MapInstance map(mapOf(field(4, 4), false));
    EXPECT_EQ(map.tempJson(), Json::object());
    map.setTemp(1, 2, "wall");
    EXPECT_EQ(map.tempJson(), json(R"({"temp": {"1,2": "wall"}})"));
    map.doors.put(map.cellIndex({3, 1}), DoorState{.closed = "wall", .turns = 4});
    // Comparing the dumped text also fixes the order of the keys, "temp" before "doors" and x, y,
    // turns, closed within a door.
    EXPECT_EQ(map.tempJson().dump(),
              R"({"temp":{"1,2":"wall"},"doors":[{"x":3,"y":1,"turns":4,"closed":"wall"}]})");
}

TEST(MapInstanceJson, TempStateRoundTripsAndAnEmptyObjectChangesNothing) {
    MapInstance first(mapOf(field(4, 4), false));
    first.setTemp(0, 3, "water");
    first.doors.put(first.cellIndex({2, 2}), DoorState{.closed = "wall", .turns = 1});
    MapInstance second(mapOf(field(4, 4), false));
    second.loadTempJson(first.tempJson());
    EXPECT_EQ(second.temp, first.temp);
    EXPECT_EQ(second.doors, first.doors);
    // A missing section means no change, not an empty one. This differs from loadJson, which drops
    // the changes made before it.
    second.loadTempJson(Json::object());
    EXPECT_EQ(second.tempJson(), first.tempJson());
}

// Entries of the right overall shape that cannot be used are passed over and the rest still loads:
// a key that is no cell, a tile that is no text, a door at x = 9 on a map 4 wide. Unknown sections
// such as "other" are ignored.
TEST(MapInstanceJson, LoadTempJsonSkipsBadTempEntriesAndDoorsOffTheMap) {
    MapInstance map(mapOf(field(4, 4), false));
    map.loadTempJson(json(R"({
        "temp": {"1,1": "wall", "x": "wall", "2,2": false},
        "doors": [{"x": 9, "y": 0, "turns": 2, "closed": "wall"},
                  {"x": 0, "y": 1, "turns": 2, "closed": "wall"}],
        "other": 1
    })"));
    EXPECT_EQ(map.tempJson(), json(R"({"temp": {"1,1": "wall"},
        "doors": [{"x": 0, "y": 1, "turns": 2, "closed": "wall"}]})"));
}

// A door must be an object with whole numbers for x, y and turns and text for closed, and the two
// sections must be an object and a list. Anything else is refused with SaveFormatError, in
// contrast to the single bad temp entries that are skipped.
TEST(MapInstanceJson, LoadTempJsonRefusesStateOfTheWrongShape) {
    const char* bad[] = {
        R"({"temp": []})",
        R"({"doors": {}})",
        R"({"doors": [3]})",
        R"({"doors": [{"x": 1.5, "y": 0, "turns": 2, "closed": "wall"}]})",
        R"({"doors": [{"x": 1, "y": 0, "turns": "2", "closed": "wall"}]})",
        R"({"doors": [{"x": 1, "y": 0, "turns": 2}]})",
        R"({"doors": [{"x": 1, "y": 0, "turns": 2, "closed": null}]})",
    };
    for (const char* text : bad) {
        // A new map for each text, so that one refused load cannot affect the next.
        MapInstance map(mapOf(field(4, 4), false));
        EXPECT_THROW(map.loadTempJson(json(text)), SaveFormatError) << text;
    }
    MapInstance map(mapOf(field(4, 4), false));
    // A section that is null counts as absent, so it is accepted where an empty list for "temp" is
    // not.
    EXPECT_NO_THROW(map.loadTempJson(json(R"({"temp": null, "doors": null})")));
}

// ----------------------------------------------------------------------
// Cell tables

// An instance of the rows made with the module's tiles, as a game makes it;
// "~" water, "." grass, "#" wall.
MapInstance withTiles(std::vector<std::string> rows, bool wrap) {
    testing::TestModule m;
    m.map("m", std::move(rows), Json{{"wrap", wrap}});
    ValidationReport report;
    std::shared_ptr<const GameModule> module = m.build(report);
    // The second argument gives the instance the tile definitions it needs for its tile info. It
    // shares ownership of the module in the same way as the map pointer does.
    return MapInstance(std::shared_ptr<const MapDef>(module, module->maps.find("m")),
                       std::shared_ptr<const OrderedMap<TileDef>>(module, &module->tiles));
}

// Every cell of the map and a ring around it: the tables say what the
// layers say.
void expectTablesMatchLayers(const MapInstance& map, const char* after) {
    SCOPED_TRACE(after);
    // Starting at -1 and ending at the width and height themselves adds the ring. On a wrapping
    // map those positions fold back onto cells of the far side; on a bounded one they must give no
    // tile info.
    for (std::int64_t y = -1; y <= map.height(); ++y) {
        for (std::int64_t x = -1; x <= map.width(); ++x) {
            const std::optional<std::string> id = map.tileAt(x, y);
            const TileInfo* info = map.tileInfoAt(x, y);
            if (!map.normalize(x, y)) {
                EXPECT_EQ(info, nullptr) << x << "," << y;
                continue;
            }
            // A fatal failure leaves only this helper, not the test that called it, so later calls
            // still run. The trace set at the top tells which step of the test failed.
            ASSERT_NE(info, nullptr) << x << "," << y;
            // The layers themselves, without the tables.
            const std::int64_t index = map.cellIndex(*map.normalize(x, y));
            const GridPoint cell = map.cellOf(index);
            // Looks the layers up by hand in the order tileAt promises, so that a stale table
            // entry cannot confirm itself.
            const std::string* layered = map.temp.find(index);
            if (layered == nullptr) layered = map.tiles.find(index);
            if (layered == nullptr) layered = map.def->grid.idAt(cell.x, cell.y);
            EXPECT_EQ(id, layered ? std::optional<std::string>(*layered) : std::nullopt)
                << x << "," << y;
            // A null info means off the map. A cell that has no tile still gets an info, with an
            // empty id.
            EXPECT_EQ(info->id, id.value_or("")) << x << "," << y;
            EXPECT_EQ(map.tileIndex(index) == kNoTile, !id.has_value()) << x << "," << y;
            const bool walk = id == "grass";
            EXPECT_EQ(info->has(TileFlag::walk), walk) << x << "," << y << " " << info->id;
            // A tile the module does not define, such as "lava", keeps its id and a tile index but
            // has no definition and is not walkable.
            EXPECT_EQ(info->def != nullptr, id == "grass" || id == "wall" || id == "water");
        }
    }
}

// Runs every way of changing tiles, each followed by a full comparison, on a bounded and a
// wrapping map. Code that writes to a layer without updating the table fails at the step named in
// the trace.
TEST(MapInstanceCells, TheTileTableFollowsEveryChange) {
    for (const bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "wrapping" : "plain");
        MapInstance map = withTiles({"..~~", ".#..", "...."}, wrap);
        EXPECT_TRUE(map.dense());
        expectTablesMatchLayers(map, "made");
        map.setTile(1, 0, "wall");
        map.setTemp(2, 2, "lava");  // a tile the module lacks
        // On the wrapping map this changes (3, 0) from water to grass; on the plain one it must
        // leave both layers and table alone.
        map.setTemp(-1, 0, "grass");
        expectTablesMatchLayers(map, "changes");
        map.setTile(1, 0, "grass");  // the grid's own tile again
        map.clearTemp(2, 2);
        expectTablesMatchLayers(map, "undone");
        map.setTemp(0, 1, "water");
        map.setTile(0, 1, "wall");  // drops the temporary change
        expectTablesMatchLayers(map, "set over temporary");
        map.setTemp(3, 2, "wall");
        map.resetTemporary();
        expectTablesMatchLayers(map, "reset");
        map.loadJson(json(R"({"0,0": "water", "3,2": "lava"})"));
        map.loadTempJson(json(R"({"temp": {"1,1": "grass"}})"));
        expectTablesMatchLayers(map, "loaded");
        // A load that lists no cells must still leave the table in step with the layers, including
        // the cells named by the load before it.
        map.loadJson(json(R"({})"));
        expectTablesMatchLayers(map, "loaded empty");
    }
}

TEST(MapInstanceCells, TheTablesReadRowsOfEveryShape) {
    // Plain rows are read a byte at a time; a row with another character is
    // read cell by cell from where it stands: both give what the grid says.
    testing::TestModule m;
    // The first row sets the width to 5. The others are shorter, longer, empty, or hold "?", which
    // the legend lacks. The accented letter takes two bytes and the euro sign three, so behind
    // them a cell's column is no longer its byte offset: in row 2 the cell at x = 4 starts at byte
    // 5.
    m.map("m",
          {"..~~#", "\xC3\xA9.~", ".?.\xC3\xA9..", "~~~~~~~~", "", "#\xE2\x82\xAC.", "~.~.~"},
          json(R"({"legend": {".": "grass", "~": "water", "#": "wall", "\u00e9": "wall",
                              "\u20ac": "water"}})"));
    ValidationReport report;
    std::shared_ptr<const GameModule> module = m.build(report);
    MapInstance map(std::shared_ptr<const MapDef>(module, module->maps.find("m")),
                    std::shared_ptr<const OrderedMap<TileDef>>(module, &module->tiles));
    ASSERT_TRUE(map.dense());
    expectTablesMatchLayers(map, "made");
    EXPECT_EQ(map.tileAt(0, 1), "wall");
    EXPECT_EQ(map.tileAt(3, 2), "wall");
    EXPECT_EQ(map.tileAt(1, 5), "water");
    EXPECT_EQ(map.tileAt(4, 3), "water");
    EXPECT_EQ(map.tileAt(5, 3), std::nullopt);  // past the width
}

// 5000 by 4000 makes 20 million cells, past the limit for tables, so answers have to come from the
// layers on demand. The cases cover the grid, a persistent change, a temporary change and a cell
// without a tile.
TEST(MapInstanceCells, AGridTooLargeForTablesAnswersTheSame) {
    // One long first row sets the width: 5000 by 4000 cells, most of them
    // past the end of their short rows.
    std::vector<std::string> rows(4000, ".");
    rows[0] = std::string(5000, '.');
    rows[1] = "#~";
    testing::TestModule m;
    m.map("m", rows);
    ValidationReport report;
    std::shared_ptr<const GameModule> module = m.build(report);
    MapInstance map(std::shared_ptr<const MapDef>(module, module->maps.find("m")),
                    std::shared_ptr<const OrderedMap<TileDef>>(module, &module->tiles));
    ASSERT_GT(map.cellCount(), MapInstance::kDenseCellLimit);
    EXPECT_FALSE(map.dense());
    // Row 3999 holds a single cell, so this stores a tile far beyond its end, in the last cell of
    // the map.
    map.setTile(4999, 3999, "grass");
    map.setTemp(1, 1, "grass");
    struct Case {
        std::int64_t x, y;
        std::optional<std::string> id;
        bool walk;
    } const cases[] = {
        {4999, 0, "grass", true}, {0, 1, "wall", false},    {1, 1, "grass", true},
        {1, 2, std::nullopt, false}, {4999, 3999, "grass", true}, {0, 3999, "grass", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(map.tileAt(c.x, c.y), c.id);
        const TileInfo* info = map.tileInfoAt(c.x, c.y);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->id, c.id.value_or(""));
        EXPECT_EQ(info->has(TileFlag::walk), c.walk);
    }
    // x = 5000 is one past the width, and only here is the info null; the empty cell (1, 2) above
    // still has one.
    EXPECT_EQ(map.tileInfoAt(5000, 0), nullptr);
}

TEST(CellOccupancy, CountsWhatStandsWhereUntilTheNextBeginning) {
    // Over a table of the cells, and by occupied cell for a grid too large
    // for a table: the same answers.
    for (const bool sparse : {false, true}) {
        SCOPED_TRACE(sparse ? "by occupied cell" : "over a table");
        // Both modes run the same steps below, so any difference between them shows as a failure
        // under one trace only. The table covers the indices 0 to 11, and 11 is used on purpose as
        // its last.
        auto begin = [&](CellOccupancy& occupancy) {
            if (sparse) {
                occupancy.beginSparse();
            } else {
                occupancy.begin(12);
            }
        };
        CellOccupancy occupancy;
        EXPECT_FALSE(occupancy.live());
        begin(occupancy);
        EXPECT_TRUE(occupancy.live());
        occupancy.add(3, CellOccupancy::Kind::person);
        occupancy.add(3, CellOccupancy::Kind::person);
        occupancy.add(7, CellOccupancy::Kind::monster);
        occupancy.add(11, CellOccupancy::Kind::vehicle);
        EXPECT_EQ(occupancy.people(3), 2u);
        EXPECT_TRUE(occupancy.taken(7));
        EXPECT_EQ(occupancy.monsters(7), 1u);
        EXPECT_EQ(occupancy.vehicles(11), 1u);
        occupancy.move(3, 4, CellOccupancy::Kind::person);
        EXPECT_EQ(occupancy.people(3), 1u);
        EXPECT_EQ(occupancy.people(4), 1u);
        occupancy.remove(7, CellOccupancy::Kind::monster);
        // The counts are unsigned, so going below zero would wrap to a huge number and the cell
        // would look taken.
        occupancy.remove(7, CellOccupancy::Kind::monster);  // never below none
        EXPECT_FALSE(occupancy.taken(7));
        occupancy.remove(11, CellOccupancy::Kind::person);  // not what stands there
        EXPECT_EQ(occupancy.vehicles(11), 1u);
        // People at 3 and 4 and the vehicle at 11 were not removed. The next beginning has to
        // forget them by itself, or they would block cells in the new round.
        occupancy.end();
        EXPECT_FALSE(occupancy.live());
        begin(occupancy);
        for (std::int64_t index = 0; index < 12; ++index)
            EXPECT_FALSE(occupancy.taken(index)) << index;
    }
    // Far past any table: a cell of a grid of 2^40 cells.
    CellOccupancy occupancy;
    occupancy.beginSparse();
    // The last index of such a grid. A table of that size could not be allocated, so this works
    // only if storage grows with the occupied cells.
    const std::int64_t far = (std::int64_t{1} << 40) - 1;
    occupancy.add(far, CellOccupancy::Kind::person);
    EXPECT_EQ(occupancy.people(far), 1u);
    EXPECT_FALSE(occupancy.taken(far - 1));
}

}  // namespace
}  // namespace quillmoor
