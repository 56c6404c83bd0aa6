/*
 * Builds games from small test modules and checks the state they start in, then what changes when
 * the party arrives on a map. Construction draws the wind from the seeded generator and places the
 * party on the start map; without character creation play begins at once, otherwise it waits for
 * _begin(). Later moves go through _goTo(), which treats a change of map differently from a move
 * within the current one. Several tests run a second generator alongside the game, so an extra,
 * missing or misplaced random draw shows up as a different state.
 */
#include <gtest/gtest.h>

#include "tests/engine/game_fixture.h"

namespace quillmoor::testing {
namespace {

class GameConstruction : public GameTest {
  protected:
    // Set in the constructor so that it holds before any start(). A new game's log then measures
    // 16 columns by 12 rows, as checked below.
    GameConstruction() { logWidth = 0; }
};

// The seed has 64 bits and the generator's state 32. 4294967296 is 2 to the 32nd, so its low half
// is 0 and gets the same replacement as seed 0; adding 7 leaves 7, and -1 leaves all 32 bits set.
TEST_F(GameConstruction, TheWindIsTheFirstNumberDrawnFromTheSeedsLow32Bits) {
    struct Case {
        std::int64_t seed;
        std::uint32_t state;  // the generator's state before any draw
    } const cases[] = {
        {0, Rng::kZeroReplacement},
        {1, 1},
        {4294967296, Rng::kZeroReplacement},
        {4294967296 + 7, 7},
        {-1, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        Rng expected(c.state);
        const Direction wind = directionAt(expected.nextInt(4));
        start(TestModule(), c.seed);
        EXPECT_EQ(game->wind, wind) << c.seed;
        // A wrong draw could still hit one of the four directions by chance. The equal state shows
        // that construction made exactly this one draw.
        EXPECT_EQ(game->rng.state(), expected.state()) << c.seed;
    }
    // From the state 1 the first value is 270369, so the wind comes from the east.
    start(TestModule(), 1);
    EXPECT_EQ(game->wind, Direction::east);
    EXPECT_EQ(game->rng.state(), 270369u);
}

TEST_F(GameConstruction, AMissingStartMapIsTheOneFailure) {
    TestModule m;
    m.start("nowhere", 0, 0);
    ValidationReport report;
    std::shared_ptr<const GameModule> module = m.build(report);
    try {
        // Constructed directly, so that the exception reaches this test. Another exception type
        // would pass the handler and fail the test as well.
        Game g(module, 1, settings);
        FAIL() << "made a game without its start map";
    } catch (const GameStateError& error) {
        EXPECT_STREQ(error.what(), "start map \"nowhere\" not loaded");
    }
}

TEST_F(GameConstruction, AGameWithoutCreationBeginsAtOnce) {
    TestModule m;
    m.start("town", 3, 1);
    start(m);
    EXPECT_TRUE(game->begun);
    EXPECT_FALSE(game->menuPage);
    // The current map is the very instance kept in the map store, not a second copy, so changes
    // made through one are seen through the other.
    EXPECT_EQ(game->mapInstance, *game->maps.find("town"));
    EXPECT_EQ(game->x, 3);
    EXPECT_EQ(game->y, 1);
    EXPECT_TRUE(game->visited.contains("town"));
    ASSERT_EQ(game->party.members.size(), 1u);
    EXPECT_EQ(game->party.members[0].name, "Wanderer");
    EXPECT_EQ(game->party.gold, 100);
    EXPECT_EQ(logText(), kPrompt);
    EXPECT_TRUE(game->log.keepOpen());
    EXPECT_EQ(game->log.width(), 16);
    EXPECT_EQ(game->log.rows(), 12);
    EXPECT_FALSE(game->log.paged());
    EXPECT_EQ(game->turn, 0);
    // Starting a game must leave no event waiting for whoever collects them.
    EXPECT_TRUE(game->takeEvents().empty());
}

// The party exists but has no members until creation is done, so leader() is null on these pages.
// The log has no prompt yet either; it first appears when play begins.
TEST_F(GameConstruction, AGameWithCreationOpensOnTheTitlePageWithAnEmptyParty) {
    start(TestModule(), 1, {.create = true, .title = true});
    EXPECT_EQ(game->menuPage, MenuPage::title);
    EXPECT_FALSE(game->begun);
    EXPECT_TRUE(game->party.members.empty());
    EXPECT_EQ(game->party.leader(), nullptr);
    EXPECT_TRUE(lines().empty());
    // The start map is already the current map.
    ASSERT_TRUE(game->mapInstance);
    EXPECT_EQ(game->mapInstance->def->id, "town");
}

TEST_F(GameConstruction, FieldsStartAtTheirInitialValues) {
    start(TestModule(), 5, {.canQuit = true, .title = true});
    EXPECT_TRUE(game->canQuit);
    EXPECT_TRUE(game->title);
    // Compares addresses: the game refers to the caller's settings instead of copying them, so
    // they must outlive it.
    EXPECT_EQ(&game->settings, &settings);
    EXPECT_EQ(game->pageCols, 36);
    EXPECT_EQ(game->pageRows, 20);
    EXPECT_EQ(game->endingPages, 1);
    EXPECT_EQ(game->moduleRows, 1);
    EXPECT_EQ(game->moduleListRow, -1);
    EXPECT_EQ(game->viewSize, 11);
    EXPECT_EQ(game->peerCells, 44);
    EXPECT_FALSE(game->dungeon);
    EXPECT_FALSE(game->combat);
    EXPECT_FALSE(game->cutscene);
    EXPECT_TRUE(game->returnStack.empty());
    EXPECT_TRUE(game->firedOnce.empty());
    EXPECT_FALSE(game->lastPartyPos);
    // A default time_point is the clock's epoch, so this shows that a game given no clock of its
    // own reads a real time.
    EXPECT_TRUE(game->clock() > std::chrono::system_clock::time_point());
}

TEST_F(GameConstruction, VariablesStartAtTheModulesInitialValues) {
    TestModule m;
    m.variables = json(R"([{"id": "bell_rung", "type": "bool", "initial": true},
                           {"id": "count", "type": "int", "initial": 4}])");
    start(m);
    EXPECT_EQ(game->vars["bell_rung"], Value(true));
    EXPECT_EQ(game->vars["count"], Value(std::int64_t{4}));
}

// Cutting toward zero turns 2.9 into 2 and -3.7 into -3, where rounding down would give -4. The
// second argument is the fallback for a constant the module lacks, as with cannonRange; for the
// others it differs from the expected result, so a wrongly used fallback would be noticed.
TEST_F(GameConstruction, RulesConstantsAreReadCutTowardZero) {
    TestModule m;
    m.rules["constants"] = json(R"({"torchTurns": 2.9, "trapDamage": -3.7, "doorOpenTurns": 6})");
    start(m);
    EXPECT_EQ(game->_rule("torchTurns", 100), 2);
    EXPECT_EQ(game->_rule("trapDamage", 10), -3);
    EXPECT_EQ(game->_rule("doorOpenTurns", 4), 6);
    EXPECT_EQ(game->_rule("cannonRange", 3), 3);
}

// ----------------------------------------------------------------------
// Arriving on maps

TestModule twoMaps() {
    // Bob is added before Ann, and the tests rely on that order when they index npcs. Ann's
    // "hostile" movement is what makes her start out hostile.
    TestModule m;
    m.map("world", {"~~~~~", "~...~", "~~~~~"}, json(R"({"kind": "world"})"));
    m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 1, "y": 1})"));
    m.npc("town", json(R"({"id": "ann", "name": "Ann", "x": 3, "y": 0, "movement": "hostile"})"));
    return m;
}

// Vehicles are parked when a map is first met, and later visits add none. The moves below would
// otherwise bring the count to 1 + 2 + 1 + 2 = 6 instead of 3. The chest is no vehicle and is
// passed over, while the ship is parked although its condition is "false".
TEST_F(GameConstruction, MapObjectsParkTheirVehiclesOnceFacingWest) {
    TestModule m = twoMaps();
    m.object("world", json(R"({"type": "ship", "x": 0, "y": 0, "if": "false"})"));
    m.object("world", json(R"({"type": "chest", "x": 1, "y": 1})"));
    m.object("world", json(R"({"type": "balloon", "x": 2, "y": 1})"));
    m.object("town", json(R"({"type": "horse", "x": 4, "y": 4})"));
    start(m);
    // Only the start map has been met so far.
    ASSERT_EQ(game->vehicles.size(), 1u);
    EXPECT_EQ(
        game->vehicles[0],
        (Vehicle{
            .kind = Transport::horse, .map = "town", .x = 4, .y = 4, .facing = Direction::west}));
    game->_goTo("world", 1, 1);
    game->_goTo("town", 2, 2);
    game->_goTo("world", 1, 1);
    ASSERT_EQ(game->vehicles.size(), 3u);
    EXPECT_EQ(game->vehicles[1].kind, Transport::ship);
    EXPECT_EQ(game->vehicles[1].map, "world");
    EXPECT_EQ(game->vehicles[2].kind, Transport::balloon);
    EXPECT_EQ(game->vehicles[2].x, 2);
}

TEST_F(GameConstruction, GoToStoresTheCellAsGivenAndNotesTheVisit) {
    start(twoMaps());
    // The world map is five cells by three, so this cell lies far outside it. _goTo() neither
    // clamps nor wraps, which leaves it to the caller to pass a cell that exists.
    game->_goTo("world", -7, 40);
    EXPECT_EQ(game->mapInstance->def->id, "world");
    EXPECT_EQ(game->x, -7);
    EXPECT_EQ(game->y, 40);
    EXPECT_TRUE(game->visited.contains("world"));
    EXPECT_EQ(game->maps.size(), 2u);
}

TEST_F(GameConstruction, GoToAnUnknownMapLeavesThePartyWhereItIs) {
    start(twoMaps());
    const std::shared_ptr<MapInstance> before = game->mapInstance;
    // An unknown id is ignored without an exception: map, cell and visited list stay as they were.
    // Code that calls _instance() itself has to expect null.
    game->_goTo("atlantis", 1, 1);
    EXPECT_EQ(game->mapInstance, before);
    EXPECT_EQ(game->x, 2);
    EXPECT_FALSE(game->visited.contains("atlantis"));
    EXPECT_EQ(game->_instance("atlantis"), nullptr);
}

TEST_F(GameConstruction, ArrivingRebuildsThePeopleSkippingThoseRemovedForGood) {
    start(twoMaps());
    ASSERT_EQ(game->npcs.size(), 2u);
    EXPECT_EQ(game->npcs[0].def->id, "bob");
    EXPECT_FALSE(game->npcs[0].hostile);
    EXPECT_TRUE(game->npcs[1].hostile);
    EXPECT_EQ(game->npcs[1].x, 3);
    game->npcs[0].x = 4;
    // Being listed as removed has no effect on the people already present; Ann is left out when
    // the list is next rebuilt.
    game->removedNpcs.insert("ann");
    // The same map is no change: the people stay as they are.
    game->_goTo("town", 0, 0);
    ASSERT_EQ(game->npcs.size(), 2u);
    EXPECT_EQ(game->npcs[0].x, 4);
    game->_goTo("world", 1, 1);
    EXPECT_TRUE(game->npcs.empty());
    game->_goTo("town", 0, 0);
    ASSERT_EQ(game->npcs.size(), 1u);
    EXPECT_EQ(game->npcs[0].def->id, "bob");
    // Bob is made anew from his definition, so he is back at x = 1 and the 4 set above is lost.
    EXPECT_EQ(game->npcs[0].x, 1);
}

// Temporary and permanent tiles are set side by side to tell them apart. Moving within the town
// keeps both, along with the music and the last position. After a trip to the world and back, the
// temporary wall at (0, 0) is grass again, while the water at (1, 0) stays.
TEST_F(GameConstruction, ARealMapChangeClearsTheMusicAndStartsTownsAfresh) {
    start(twoMaps());
    game->music = "battle_hymn";
    game->lastPartyPos = GridPoint{2, 2};
    game->mapInstance->setTemp(0, 0, "wall");
    game->mapInstance->setTile(1, 0, "water");
    game->_goTo("town", 1, 1);
    EXPECT_EQ(game->music, "battle_hymn");
    EXPECT_EQ(game->lastPartyPos, (GridPoint{2, 2}));
    EXPECT_EQ(game->mapInstance->tileAt(0, 0), "wall");

    game->_goTo("world", 1, 1);
    EXPECT_FALSE(game->music);
    EXPECT_FALSE(game->lastPartyPos);
    // Placed on the world map this time, to show that its temporary tiles survive leaving and
    // returning, unlike the town's.
    game->mapInstance->setTemp(2, 1, "wall");
    game->_goTo("town", 1, 1);
    EXPECT_EQ(game->mapInstance->tileAt(0, 0), "grass");
    EXPECT_EQ(game->mapInstance->tileAt(1, 0), "water");
    // The world keeps its temporary state.
    game->_goTo("world", 1, 1);
    EXPECT_EQ(game->mapInstance->tileAt(2, 1), "wall");
}

TEST_F(GameConstruction, EnterEventsRunOnlyOncePlayHasBegun) {
    // A coin tossed on arrival: its draw follows the wind's when play begins
    // at once, and does not happen while the game waits for a new party.
    TestModule m = twoMaps();
    const Json toss = json(R"([{"trigger": "enter", "actions": [
        {"if": "rand(2) == 0", "then": [{"message": "Heads."}], "else": [{"message": "Tails."}]}
    ]}])");
    m.mapJson("town")["events"] = toss;
    m.mapJson("world")["events"] = toss;
    for (std::int64_t seed : {1, 2, 3, 4}) {
        SCOPED_TRACE(seed);
        Rng mirror(static_cast<std::uint64_t>(seed));
        // Keeps the mirror in step by drawing the wind first; the coin is then the second draw.
        mirror.nextInt(4);
        const char* first = mirror.nextInt(2) == 0 ? "Heads." : "Tails.";
        start(m, seed);
        // The enter event runs before the first prompt is written, so its message stands above it.
        EXPECT_EQ(logText(), std::string(first) + "|" + kPrompt);
        EXPECT_EQ(game->rng.state(), mirror.state());
    }

    // With creation pending, the wind is the one draw made, so the mirror draws once and must then
    // agree.
    start(m, 1, {.create = true, .title = true});
    Rng mirror(1);
    mirror.nextInt(4);
    EXPECT_EQ(game->rng.state(), mirror.state());
    // Map changes before play begins run nothing either.
    game->_goTo("world", 1, 1);
    game->_goTo("town", 2, 2);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(game->rng.state(), mirror.state());

    // Runs the enter event of the map the party is on, once; the two visits made before play began
    // are not made up for.
    game->_begin();
    EXPECT_TRUE(game->begun);
    const char* tossed = mirror.nextInt(2) == 0 ? "Heads." : "Tails.";
    EXPECT_EQ(logText(), std::string(tossed) + "|" + kPrompt);
    EXPECT_EQ(game->rng.state(), mirror.state());

    // Once play has begun every real map change tosses again; staying on the
    // map does not.
    game->_goTo("town", 1, 1);
    EXPECT_EQ(game->rng.state(), mirror.state());
    game->_goTo("world", 1, 1);
    tossed = mirror.nextInt(2) == 0 ? "Heads." : "Tails.";
    EXPECT_EQ(lastLine(), tossed);
    EXPECT_EQ(game->rng.state(), mirror.state());
}

TEST_F(GameConstruction, GoingToAMapLeavesAnyDungeon) {
    TestModule m = twoMaps();
    m.dungeon("crypt", {"..", ".."});
    start(m);
    auto instance = std::make_shared<DungeonInstance>(
        std::shared_ptr<const DungeonDef>(game->module, game->module->dungeons.find("crypt")));
    game->dungeon = DungeonState{.instance = instance};
    EXPECT_EQ(game->dungeon->id(), "crypt");
    // The town is already the current map, so the dungeon is left even when the map itself does
    // not change.
    game->_goTo("town", 1, 1);
    EXPECT_FALSE(game->dungeon);
}

}  // namespace
}  // namespace quillmoor::testing
