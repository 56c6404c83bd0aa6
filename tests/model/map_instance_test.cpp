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
    return std::shared_ptr<const MapDef>(module, module->maps.find("m"));
}

// The same for rows that make a faulty module.
std::shared_ptr<const MapDef> faultyMapOf(std::vector<std::string> rows) {
    testing::TestModule m;
    m.map("m", std::move(rows));
    ValidationReport report;
    std::shared_ptr<const GameModule> module = m.build(report);
    EXPECT_FALSE(report.errors.empty());
    return std::shared_ptr<const MapDef>(module, module->maps.find("m"));
}

std::vector<std::string> field(int width, int height) {
    return std::vector<std::string>(static_cast<std::size_t>(height),
                                    std::string(static_cast<std::size_t>(width), '.'));
}

TEST(MapInstanceNormalize, WrapsOnWrappingMapsAndRefusesOffTheEdgeElsewhere) {
    MapInstance wrapping(mapOf(field(64, 32), true));
    MapInstance bounded(mapOf(field(64, 32), false));
    struct Case {
        std::int64_t x, y;
        std::optional<GridPoint> wrapped, plain;
    };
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
    EXPECT_EQ(map.baseTileAt(1, 1), "water");
    map.clearTemp(1, 1);
    EXPECT_EQ(map.tileAt(1, 1), "water");
}

TEST(MapInstanceTiles, SetTileDropsTheTemporaryChangeAndTheOpenDoorOfItsCell) {
    MapInstance map(mapOf({"...", "...", "..."}, false));
    map.setTemp(2, 0, "wall");
    map.doors.put(map.cellIndex({2, 0}), DoorState{.closed = "wall", .turns = 3});
    map.setTile(2, 0, "water");
    EXPECT_TRUE(map.temp.empty());
    EXPECT_TRUE(map.doors.empty());
    EXPECT_EQ(map.tileAt(2, 0), "water");
}

TEST(MapInstanceTiles, SettingTheGridsOwnTileRemovesTheChange) {
    MapInstance map(mapOf({"...", "...", "..."}, false));
    map.setTile(0, 2, "water");
    EXPECT_EQ(map.toJson(), json(R"({"0,2": "water"})"));
    map.setTile(0, 2, "grass");
    EXPECT_TRUE(map.tiles.empty());
    EXPECT_EQ(map.toJson(), Json::object());
}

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
    map.setTile(4, 1, "water");
    EXPECT_EQ(map.tileAt(4, 1), "water");
}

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
    map.setTile(5, 5, "wall");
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
    second.loadTempJson(Json::object());
    EXPECT_EQ(second.tempJson(), first.tempJson());
}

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
        MapInstance map(mapOf(field(4, 4), false));
        EXPECT_THROW(map.loadTempJson(json(text)), SaveFormatError) << text;
    }
    MapInstance map(mapOf(field(4, 4), false));
    EXPECT_NO_THROW(map.loadTempJson(json(R"({"temp": null, "doors": null})")));
}

}  // namespace
}  // namespace quillmoor
