#include "engine/model/dungeon_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/model/dungeon_view.h"
#include "engine/model/save_json.h"
#include "tests/support/test_module.h"

namespace quillmoor {
namespace {

using testing::json;

// A dungeon of the test module's legend ("." floor, "#" wall, "+" door ...)
// with one level per list of rows.
std::shared_ptr<const DungeonDef> dungeonOf(const std::vector<std::vector<std::string>>& levels,
                                            const Json& rooms = Json()) {
    testing::TestModule m;
    Json& d = m.dungeon("d", levels.at(0));
    for (std::size_t i = 1; i < levels.size(); ++i)
        d["levels"].push_back(Json{{"rows", levels[i]}});
    if (rooms.is_array()) d["rooms"] = rooms;
    std::shared_ptr<const GameModule> module = m.build();
    return std::shared_ptr<const DungeonDef>(module, module->dungeons.find("d"));
}

// Eight by eight, numbered so that a misplaced read shows: the top row holds
// a door at x 3 and a chest at x 7, the left column a ladder at y 7.
std::vector<std::string> eight() {
    return {"...+...$", "........", "........", "........",
            "........", "........", "........", "<......."};
}

Monster monster(std::int64_t x, std::int64_t y) {
    static const auto rat = std::make_shared<const MonsterDef>();
    return Monster{.def = rat, .x = x, .y = y};
}

TEST(DungeonInstanceCells, EveryCellWrapsAndLevelsOutsideReadAsWall) {
    DungeonInstance d(dungeonOf({eight(), eight()}));
    struct Case {
        std::int64_t level, x, y;
        const char* type;
    } const cases[] = {
        {0, -1, 8, "chest"},      // (7, 0)
        {0, -9, -8, "chest"},     // twice round
        {0, 3, 0, "door"},        //
        {0, 11, 16, "door"},      // (3, 0)
        {1, 0, -1, "ladder_up"},  // (0, 7) of the second level
        {-1, 3, 0, "wall"},       // no level above the first
        {2, 3, 0, "wall"},        // nor past the last
        {INT64_MAX, 0, 0, "wall"},
        {0, INT64_MIN, INT64_MAX, "ladder_up"},  // (0, 7)
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.cellAt(c.level, c.x, c.y), c.type) << c.level << "," << c.x << "," << c.y;
    EXPECT_EQ(d.wrap(-1), 7);
    EXPECT_EQ(d.wrap(8), 0);
}

TEST(DungeonInstanceCells, ChangesAreKeyedByWrappedCellsAndForgottenWhenTheGridsTypeReturns) {
    DungeonInstance d(dungeonOf({eight(), eight()}));
    d.setCell(0, 9, -2, "chest");
    EXPECT_EQ(d.changes.size(), 1u);
    EXPECT_EQ(*d.changes.find("0,1,6"), "chest");
    EXPECT_EQ(d.cellAt(0, 1, 6), "chest");

    // Written again with the grid's own type: no change is kept.
    d.setCell(0, 1, 6, "floor");
    EXPECT_TRUE(d.changes.empty());
    EXPECT_EQ(d.toJson(), Json::object());

    // Levels outside the dungeon are never written.
    d.setCell(-1, 0, 0, "floor");
    d.setCell(2, 0, 0, "floor");
    EXPECT_TRUE(d.changes.empty());
    EXPECT_EQ(DungeonInstance::cellKey(12, 0, 31), "12,0,31");
}

TEST(DungeonInstanceCells, ClassificationsOfEveryCellType) {
    struct Case {
        const char* type;
        bool blocks, opaque, stand;
        std::optional<std::string_view> object;
    } const cases[] = {
        {"wall", true, true, false, std::nullopt},
        {"floor", false, false, true, std::nullopt},
        {"door", false, true, true, std::nullopt},
        {"secret_door", false, true, false, std::nullopt},
        {"ladder_up", false, false, true, "ladder_up"},
        {"ladder_down", false, false, true, "ladder_down"},
        {"ladder_both", false, false, true, "ladder_both"},
        {"chest", false, false, true, "chest"},
        {"altar", false, false, true, "altar"},
        {"orb", false, false, true, "orb"},
        {"fountain_plain", false, false, true, "fountain"},
        {"fountain_acid", false, false, true, "fountain"},
        {"trap_pit", false, false, true, std::nullopt},
        {"trap_wind", false, false, true, std::nullopt},
        {"field_poison", false, false, false, "field_poison"},
        {"field_fire", false, false, false, "field_fire"},
        {"field_sleep", false, false, false, "field_sleep"},
        {"field_energy", true, false, false, "field_energy"},
        {"room", false, false, false, std::nullopt},
        {"lava", false, false, true, std::nullopt},  // names no type: an open cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(DungeonInstance::blocks(c.type), c.blocks);
        EXPECT_EQ(DungeonInstance::opaque(c.type), c.opaque);
        EXPECT_EQ(DungeonInstance::monsterCanStand(c.type), c.stand);
        EXPECT_EQ(DungeonInstance::objectTexture(c.type), c.object);
    }
}

TEST(DungeonInstanceMonsters, OnlyMonstersOnMakesAListAndLookupsWrap) {
    DungeonInstance d(dungeonOf({eight()}));
    EXPECT_EQ(d.monsterAt(0, 1, 1), nullptr);
    EXPECT_EQ(d.monstersIfAny(0), nullptr);
    EXPECT_TRUE(d.monsters.empty());

    std::vector<Monster>& level = d.monstersOn(0);
    EXPECT_EQ(d.monsters.size(), 1u);
    level.push_back(monster(7, 0));
    level.push_back(monster(7, 0));
    EXPECT_EQ(d.monsterAt(0, -1, 8), &level[0]);  // the first on the cell
    EXPECT_EQ(&d.monstersOn(0), &level);          // the same list again
    EXPECT_EQ(d.monsterAt(1, 7, 0), nullptr);
    EXPECT_EQ(d.monsters.size(), 1u);

    d.clearedRooms.insert("hall");
    d.setCell(0, 1, 1, "chest");
    d.drops.put("0,1,1", 40);
    d.resetTemporary();
    EXPECT_TRUE(d.monsters.empty());
    EXPECT_TRUE(d.clearedRooms.empty());
    EXPECT_EQ(d.changes.size(), 1u);
    EXPECT_EQ(d.drops.size(), 1u);
}

TEST(DungeonInstanceRooms, TheFirstRoomOfTheLevelOnTheWrappedCell) {
    const Json rooms = json(R"([
        {"id": "a", "level": 1, "x": 2, "y": 2, "party": {}},
        {"id": "b", "level": 0, "x": 2, "y": 2, "party": {}},
        {"id": "c", "level": 0, "x": 2, "y": 2, "party": {}}])");
    // The rooms' grids are not the test's concern; reading reports them.
    testing::TestModule m;
    Json& d = m.dungeon("d", eight());
    d["levels"].push_back(Json{{"rows", eight()}});
    d["rooms"] = rooms;
    ValidationReport report;
    std::shared_ptr<const GameModule> module = m.build(report);
    DungeonInstance instance(
        std::shared_ptr<const DungeonDef>(module, module->dungeons.find("d")));
    ASSERT_NE(instance.roomAt(0, 10, -6), nullptr);
    EXPECT_EQ(instance.roomAt(0, 10, -6)->id, "b");
    EXPECT_EQ(instance.roomAt(1, 2, 2)->id, "a");
    EXPECT_EQ(instance.roomAt(0, 2, 3), nullptr);
}

TEST(DungeonInstanceSave, ChangesInOrderThenDropsOnlyWhenThereAreAny) {
    DungeonInstance d(dungeonOf({eight(), eight()}));
    d.setCell(0, 4, 2, "floor");  // no change: the grid is floor there
    d.setCell(0, 7, 0, "floor");  // an opened chest
    d.setCell(0, 6, 2, "door");
    d.setCell(1, 3, 3, "chest");
    EXPECT_EQ(d.toJson().dump(), R"({"0,7,0":"floor","0,6,2":"door","1,3,3":"chest"})");
    d.drops.put("1,3,3", 40);
    EXPECT_EQ(d.toJson().dump(),
              R"({"0,7,0":"floor","0,6,2":"door","1,3,3":"chest","drops":{"1,3,3":40}})");

    // A change made again keeps its place.
    d.setCell(0, 7, 0, "orb");
    EXPECT_EQ(d.changes.begin()->first, "0,7,0");

    // Read back into a fresh instance: the same form.
    DungeonInstance restored(d.def);
    restored.loadJson(d.toJson());
    EXPECT_EQ(restored.toJson(), d.toJson());
}

TEST(DungeonInstanceSave, LoadingSkipsWhatItCannotPlaceAndRefusesDropsOfAnotherKind) {
    DungeonInstance d(dungeonOf({eight()}));
    d.setCell(0, 5, 5, "orb");
    d.loadJson(json(R"({
        "0,1,2": "door", "a,b,c": "wall", "1,2": "floor", "0,3,3": 5,
        "0,1,2,3": "orb", "0, 1,3": "orb", "3,1,1": "orb", "0,9,-7": "altar",
        "0,3,0": "door", "0,2,2": "moss",
        "drops": {"0,1,1": 20, "0,2,2": "x", "0,4,4": 2.0}})"));
    // The earlier change went; a grid's own type (the door at 3, 0) and a
    // level outside the dungeon are not kept; any text is.
    EXPECT_EQ(d.toJson().dump(),
              R"({"0,1,2":"door","0,1,1":"altar","0,2,2":"moss","drops":{"0,1,1":20}})");
    EXPECT_EQ(d.cellAt(0, 2, 2), "moss");

    for (const char* drops : {R"({"drops": null})", "{}"}) {
        d.loadJson(json(drops));
        EXPECT_TRUE(d.drops.empty()) << drops;
    }

    // Neither an object nor null: the restore is refused, and the instance
    // keeps what it had.
    d.loadJson(json(R"({"0,1,2": "door", "drops": {"0,1,1": 5}})"));
    for (const char* bad : {R"({"drops": [1]})", R"({"drops": 5})", R"({"drops": "x"})", "[]"}) {
        EXPECT_THROW(d.loadJson(json(bad)), SaveFormatError) << bad;
        EXPECT_EQ(d.changes.size(), 1u);
        EXPECT_EQ(d.drops.size(), 1u);
    }
}

TEST(DungeonViewText, CellsAndKeys) {
    EXPECT_EQ((DungeonCell{.object = "chest"}).toString(), "./chest/");
    EXPECT_EQ((DungeonCell{.wall = "wall"}).toString(), "wall//");
    EXPECT_EQ(DungeonCell{}.toString(), ".//");
    EXPECT_EQ((DungeonCell{.object = "fountain", .monster = "monster_rat"}).toString(),
              "./fountain/monster_rat");

    DungeonView view;
    view.depth = 1;
    view.cells = {DungeonCell{}, DungeonCell{.object = "ladder_up"}, DungeonCell{},
                  std::nullopt,  DungeonCell{.wall = "door"},        std::nullopt};
    DungeonView lit = view;
    lit.lit = true;
    lit.texture = "crypt";
    EXPECT_EQ(view.key(), "false|null|.//,./ladder_up/,.//,null,door//,null");
    EXPECT_EQ(lit.key(), "true|crypt|.//,./ladder_up/,.//,null,door//,null");
    EXPECT_EQ(view.at(1, 0)->wall, "door");
    EXPECT_EQ(view.at(1, 1), nullptr);
    EXPECT_EQ(view.at(2, 0), nullptr);
    EXPECT_EQ(view.at(0, 2), nullptr);
}

}  // namespace
}  // namespace quillmoor
