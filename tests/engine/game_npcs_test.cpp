// The people of a map: presence by condition, wandering, following and making
// room, hostile approach and attack, the guards' alarm, and which person or
// monster stands on a cell.

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

// Builds small maps in code, starts a game on each, passes turns and checks what the people on the
// map did. A test adds its people to a field, starts the game, and often then changes the running
// state by hand, since vehicles, flags and current cells exist there and not in the module. People
// are addressed by index, in the order they were added to the map. Chance is checked by replaying
// or counting the generator's draws, so a stray draw fails a test even where the positions look
// right.
class People : public WorldTest {
  protected:
    // An open field of the size, the party at (atX, atY).
    static TestModule field(int width, int height, std::int64_t atX, std::int64_t atY) {
        TestModule m;
        m.map("town", std::vector<std::string>(static_cast<std::size_t>(height),
                                               std::string(static_cast<std::size_t>(width), '.')));
        m.start("town", atX, atY);
        return m;
    }

    static Json person(const std::string& id, std::int64_t atX, std::int64_t atY,
                       const std::string& movement = "fixed") {
        return Json{{"id", id}, {"name", id}, {"x", atX}, {"y", atY}, {"movement", movement}};
    }

    Npc& npc(std::size_t i) { return game->npcs.at(i); }
    GridPoint cellOf(std::size_t i) { return GridPoint{npc(i).x, npc(i).y}; }
    std::int64_t distanceOf(std::size_t i) {
        return std::llabs(npc(i).x - game->x) + std::llabs(npc(i).y - game->y);
    }
    // Passes a turn and counts the numbers drawn in it.
    int passDraws() {
        // The count comes from the generator's state on both sides of the turn, so it covers draws
        // made by anybody in that turn, not just the person under test.
        const std::uint32_t before = game->rng.state();
        press(kPassInput);
        return drawsBetween(before, game->rng.state());
    }
};

// ----------------------------------------------------------------------
// Presence

TEST_F(People, PresenceFollowsDefeatMembershipAndCondition) {
    struct Case {
        const char* what;
        const char* condition;  // nullptr: none
        bool defeated;
        bool joined;
        bool present;
    } const cases[] = {
        {"no condition", nullptr, false, false, true},
        {"a blank condition", "   ", false, false, true},
        {"a condition that holds", "gold > 10", false, false, true},
        {"a condition that fails", "gold > 1000", false, false, false},
        {"a condition that does not parse", "gold >", false, false, false},
        {"beaten", nullptr, true, false, false},
        {"in the party", nullptr, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = field(5, 5, 2, 2);
        Json bob = person("bob", 0, 0);
        if (c.condition != nullptr) bob["if"] = c.condition;
        m.npc("town", bob);
        startAnyway(m);
        // Defeat and membership are written straight into the running game, past the code that
        // would normally set them, so presence has to be recomputed by hand before it is read.
        npc(0).defeated = c.defeated;
        if (c.joined) game->party.members[0].npc = "bob";
        game->_updatePresence();
        EXPECT_EQ(npc(0).present, c.present);
        EXPECT_EQ(game->npcAt(0, 0) != nullptr, c.present);
    }
}

TEST_F(People, APersonWhoseConditionFailsVanishesAtTheEndOfTheTurn) {
    TestModule m = field(5, 1, 0, 0);
    TestModule::add(m.variables, json(R"({"id": "home", "type": "bool", "initial": true})"));
    Json bob = person("bob", 1, 0);
    bob["if"] = "home";
    m.npc("town", bob);
    start(m);
    // Keep the definition and not the Npc: removeNpc below takes the entry out of the list, while
    // the definition is still needed to ask about the person.
    const NpcDef& bobDef = *npc(0).def;
    EXPECT_TRUE(game->_stillHere(bobDef, game->arrivals));
    press(DirectionInput{Direction::east});
    EXPECT_EQ(lines()[lines().size() - 3], "Blocked!");

    game->setVariable("home", false);
    // Still there until the turn ends.
    EXPECT_TRUE(npc(0).present);
    press(kPassInput);
    EXPECT_FALSE(npc(0).present);
    EXPECT_EQ(game->npcAt(1, 0), nullptr);
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->x, 1);

    // Asking whether it is still here recomputes presence at once.
    game->setVariable("home", true);
    EXPECT_TRUE(game->_stillHere(bobDef, game->arrivals));
    game->setVariable("home", false);
    EXPECT_FALSE(game->_stillHere(bobDef, game->arrivals));
    // A removed person is not here at all.
    game->setVariable("home", true);
    game->removeNpc("bob", false);
    EXPECT_FALSE(game->_stillHere(bobDef, game->arrivals));
}

TEST_F(People, APersonMetBeforeAMapChangeIsNoLongerHere) {
    TestModule m = field(5, 1, 0, 0);
    m.npc("town", person("bob", 1, 0));
    m.map("world", {"..."}, json(R"({"kind": "world"})"));
    m.dungeon("crypt", {"..", ".."});
    start(m);
    const NpcDef& bobDef = *npc(0).def;
    // The arrival count stands for one stay on a map. Keeping its value from the meeting and
    // passing it back lets _stillHere tell that stay from a later one.
    const std::uint64_t met = game->arrivals;
    EXPECT_TRUE(game->_stillHere(bobDef, met));

    // Away and back: the same person stands at home again, but this is a
    // new meeting.
    game->teleport("world", 0, 0);
    EXPECT_FALSE(game->_stillHere(bobDef, met));
    game->teleport("town", 0, 0);
    ASSERT_EQ(game->npcs.size(), 1u);
    EXPECT_FALSE(game->_stillHere(bobDef, met));
    EXPECT_TRUE(game->_stillHere(bobDef, game->arrivals));

    // A turn on the map keeps the meeting; a dungeon ends it.
    const std::uint64_t again = game->arrivals;
    press(kPassInput);
    EXPECT_TRUE(game->_stillHere(bobDef, again));
    putInDungeon("crypt");
    EXPECT_FALSE(game->_stillHere(bobDef, again));
}

TEST_F(People, PeopleComeBackHomeOnEachArrivalUnlessRemovedForGood) {
    TestModule m = field(7, 1, 0, 0);
    m.npc("town", person("bob", 5, 0, "wander"));
    m.npc("town", person("guard", 6, 0));
    m.mapJson("town")["npcs"][1]["guard"] = true;
    m.map("world", {"..."}, json(R"({"kind": "world"})"));
    start(m);
    // Each of the three fields is moved off its starting value by hand, because the later arrival
    // has to be seen putting all of them back.
    npc(0).x = 3;
    npc(0).hostile = true;
    npc(0).patience = 2;
    // With false the removal lasts for this stay, and the guard is back after the next arrival.
    // With true, as for bob further down, the person does not return.
    game->removeNpc("guard", false);
    ASSERT_EQ(game->npcs.size(), 1u);

    game->teleport("world", 0, 0);
    EXPECT_TRUE(game->npcs.empty());
    game->teleport("town", 0, 0);
    ASSERT_EQ(game->npcs.size(), 2u);
    EXPECT_EQ(cellOf(0), (GridPoint{5, 0}));
    EXPECT_FALSE(npc(0).hostile);
    EXPECT_EQ(npc(0).patience, 0);
    EXPECT_EQ(npc(1).def->id, "guard");

    game->removeNpc("bob", true);
    game->teleport("world", 0, 0);
    game->teleport("town", 0, 0);
    ASSERT_EQ(game->npcs.size(), 1u);
    EXPECT_EQ(npc(0).def->id, "guard");
}

TEST_F(People, AHostileMovementStartsHostile) {
    TestModule m = field(3, 1, 0, 0);
    m.npc("town", person("orc", 2, 0, "hostile"));
    m.npc("town", person("bob", 1, 0, "follow"));
    start(m);
    EXPECT_TRUE(npc(0).hostile);
    EXPECT_FALSE(npc(1).hostile);
}

// A new game's people ask their conditions as the party arrives on the start
// map, before the wind is drawn: a condition that rolls comes first.
TEST_F(People, TheStartMapsPeopleAreAskedBeforeTheWindIsDrawn) {
    TestModule m = field(3, 1, 0, 0);
    Json ghost = person("ghost", 2, 0);
    ghost["if"] = "rand(3) == 0";
    m.npc("town", ghost);
    for (std::int64_t seed = 1; seed <= 6; ++seed) {
        start(m, seed);
        // A second generator with the same seed repeats the expected draws in order: nextInt(3)
        // for the ghost's condition, then nextInt(4) for the wind. The equal end states show that
        // nothing else was drawn.
        Rng replay(static_cast<std::uint64_t>(seed));
        const bool present = replay.nextInt(3) == 0;
        EXPECT_EQ(npc(0).present, present) << seed;
        EXPECT_EQ(game->wind, directionAt(replay.nextInt(4))) << seed;
        EXPECT_EQ(game->rng.state(), replay.state()) << seed;
    }
}

// ----------------------------------------------------------------------
// Cells

TEST_F(People, WhereAPersonMayStep) {
    TestModule m = field(6, 3, 0, 0);
    m.mapJson("town")["rows"] = json(R"(["..#~..", "......", "?....."])");
    m.mapJson("town")["legend"]["?"] = "mystery";
    m.npc("town", person("bob", 1, 1));
    Json ghost = person("ghost", 2, 1);
    ghost["if"] = "false";
    m.npc("town", ghost);
    startAnyway(m);
    game->vehicles.push_back(Vehicle{.kind = Transport::horse, .map = "town", .x = 3, .y = 1});
    game->vehicles.push_back(Vehicle{.kind = Transport::horse, .map = "elsewhere", .x = 4, .y = 1});
    addMonster("rat", 5, 1);
    struct Case {
        const char* what;
        std::int64_t x;
        std::int64_t y;
        bool may;
    } const cases[] = {
        {"open grass", 1, 0, true},
        {"a wall", 2, 0, false},
        {"water", 3, 0, false},
        {"an undefined tile", 0, 2, false},
        {"the party", 0, 0, false},
        {"a person", 1, 1, false},
        {"where an absent person stands", 2, 1, true},
        {"a parked horse", 3, 1, false},
        {"a horse parked on another map", 4, 1, true},
        {"a monster", 5, 1, false},
        {"off the map", 6, 0, false},
        {"above the map", 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(game->_npcCanEnter(c.x, c.y), c.may);
    }
}

TEST_F(People, OnAWrappingMapLookupsWrapButStepsDoNot) {
    TestModule m = field(5, 3, 2, 1);
    m.mapJson("town")["wrap"] = true;
    m.npc("town", person("bob", 4, 1));
    start(m);
    addMonster("rat", 0, 2);
    // The map is 5 by 3, so columns -1 and 9 both become 4 and row 4 becomes 1: both lookups reach
    // bob. For the rat, column 5 becomes 0 and row -1 becomes 2.
    EXPECT_EQ(game->npcAt(-1, 1), &npc(0));
    EXPECT_EQ(game->npcAt(9, 4), &npc(0));
    EXPECT_EQ(game->monsterAt(5, -1), &game->mapInstance->monsters[0]);
    // Column -1 would wrap to (4, 0), which is free as the last check shows, yet the step is
    // refused: the coordinates are tested as given.
    EXPECT_FALSE(game->_npcCanEnter(-1, 0));
    EXPECT_FALSE(game->_npcCanEnter(5, 0));
    EXPECT_TRUE(game->_npcCanEnter(4, 0));
}

// ----------------------------------------------------------------------
// Wandering

TEST_F(People, AWandererRollsItsChanceThenItsDirection) {
    // At 0 and at 100 the chance itself needs no draw, so 100 costs one draw, for the direction.
    // At 50 a turn costs one draw when the chance fails and two when it succeeds.
    struct Case {
        std::int64_t pct;
        std::int64_t radius;
        int minDraws;  // per turn
        int maxDraws;
        bool moves;
    } const cases[] = {
        {0, 4, 0, 0, false},
        {100, 4, 1, 1, true},
        {50, 4, 1, 2, true},
        {100, 0, 1, 1, false},  // drawn, but no step leads anywhere within reach
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pct " + std::to_string(c.pct) + " radius " + std::to_string(c.radius));
        TestModule m = field(11, 11, 0, 0);
        m.npc("town", person("bob", 5, 5, "wander"));
        m.rules["constants"] = Json{{"npcWanderPct", c.pct}, {"npcWanderRadius", c.radius}};
        start(m);
        bool moved = false;
        for (int turn = 0; turn < 12; ++turn) {
            const int draws = passDraws();
            EXPECT_GE(draws, c.minDraws);
            EXPECT_LE(draws, c.maxDraws);
            moved = moved || cellOf(0) != GridPoint{5, 5};
            EXPECT_LE(std::llabs(npc(0).x - 5), c.radius);
            EXPECT_LE(std::llabs(npc(0).y - 5), c.radius);
        }
        EXPECT_EQ(moved, c.moves);
    }
}

TEST_F(People, AWandererStepsTheWayDrawn) {
    TestModule m = field(11, 11, 0, 0);
    m.npc("town", person("bob", 5, 5, "wander"));
    m.rules["constants"] = Json{{"npcWanderPct", 100}};
    for (std::int64_t seed = 1; seed <= 8; ++seed) {
        start(m, seed);
        // The replay begins from the state after the start, since starting has already drawn for
        // the wind. With a chance of 100 the next draw is the direction, and its value gives the
        // one cell bob must reach.
        Rng replay(game->rng.state());
        const Direction way = directionAt(replay.nextInt(4));
        press(kPassInput);
        EXPECT_EQ(cellOf(0), (GridPoint{5 + dx(way), 5 + dy(way)})) << seed;
    }
}

TEST_F(People, AWandererBoxedInStaysAndAnAbsentOneDrawsNothing) {
    TestModule m = field(5, 5, 0, 0);
    // Walls at (2, 1), (1, 2), (3, 2) and (2, 3) close in bob's cell on all four sides. The ghost
    // has open ground beside it, so it stays put because it is absent and not because it is
    // blocked.
    m.mapJson("town")["rows"] = json(R"([".....", "..#..", ".#.#.", "..#..", "....."])");
    m.npc("town", person("bob", 2, 2, "wander"));
    Json ghost = person("ghost", 4, 4, "wander");
    ghost["if"] = "false";
    m.npc("town", ghost);
    m.rules["constants"] = Json{{"npcWanderPct", 100}};
    start(m);
    for (int turn = 0; turn < 6; ++turn) {
        EXPECT_EQ(passDraws(), 1);
        EXPECT_EQ(cellOf(0), (GridPoint{2, 2}));
        EXPECT_EQ(cellOf(1), (GridPoint{4, 4}));
    }
}

// ----------------------------------------------------------------------
// Following

TEST_F(People, AFollowerComesCloseGivesRoomThenComesBack) {
    TestModule m = field(11, 11, 5, 5);
    m.npc("town", person("dog", 7, 5, "follow"));
    start(m);
    // Beside the party after one turn; two turns of standing still later it
    // steps away for three turns, then comes back and the cycle begins anew.
    const std::vector<std::int64_t> expected = {1, 1, 2, 3, 4, 3, 2, 1, 1, 2, 3, 4, 3};
    std::vector<std::int64_t> seen;
    for (std::size_t turn = 0; turn < expected.size(); ++turn) {
        press(kPassInput);
        seen.push_back(distanceOf(0));
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(People, AMovingPartyKeepsItsFollowerPatient) {
    TestModule m = field(11, 3, 1, 1);
    m.npc("town", person("dog", 0, 1, "follow"));
    start(m);
    for (int step = 0; step < 6; ++step) {
        press(DirectionInput{Direction::east});
        EXPECT_EQ(distanceOf(0), 1) << step;
        EXPECT_EQ(npc(0).patience, 0);
    }
}

TEST_F(People, AFollowerWithNoRoomStillSpendsItsTurns) {
    struct Case {
        // With 3 the third turn sets the count and spends one at once, leaving 2, then 1, then 0;
        // the seventh turn begins again with 2. The count must go down although the dog cannot
        // move, or it would be stuck backing off for ever.
        std::int64_t backOff;
        std::vector<std::int64_t> backOffs;  // after each turn
    } const cases[] = {
        {3, {0, 0, 2, 1, 0, 0, 2}},
        {0, {0, 0, 0, 0, 0, 0, 0}},   // never gives way
        {-2, {0, 0, 0, 0, 0, 0, 0}},  // nor below 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backOff);
        // A dead end: the follower between the party and a wall.
        TestModule m = field(3, 1, 0, 0);
        m.mapJson("town")["rows"] = json(R"(["..#"])");
        m.npc("town", person("dog", 1, 0, "follow"));
        m.rules["constants"] = Json{{"npcFollowBackOff", c.backOff}};
        start(m);
        std::vector<std::int64_t> seen;
        for (std::size_t turn = 0; turn < c.backOffs.size(); ++turn) {
            EXPECT_EQ(passDraws(), 0);
            seen.push_back(npc(0).backOff);
            EXPECT_EQ(cellOf(0), (GridPoint{1, 0}));
        }
        EXPECT_EQ(seen, c.backOffs);
    }
}

// ----------------------------------------------------------------------
// Hostile people

TEST_F(People, AHostilePersonTakesTheShortestPathPreferringNorthThenEast) {
    TestModule m = field(11, 11, 5, 5);
    m.npc("town", person("orc", 8, 8, "hostile"));
    start(m);
    // Several paths of equal length lead from (8, 8) to the party at (5, 5). North is preferred,
    // so the orc climbs to row 5 before it turns west, and the fifth step puts it beside the
    // party.
    const std::vector<GridPoint> path = {{8, 7}, {8, 6}, {8, 5}, {7, 5}, {6, 5}};
    for (const GridPoint& cell : path) {
        freshLog();
        EXPECT_EQ(passDraws(), 0);
        EXPECT_EQ(cellOf(0), cell);
    }
    EXPECT_EQ(logText(), kPrompt + "Pass|orc attacks!||" + kPrompt);
    EXPECT_TRUE(npc(0).attacked);
}

TEST_F(People, AHostilePersonBeyondReachStays) {
    // The party is at column 0. From 25 the orc still finds its way and steps to 24; from 26 it
    // does not move at all, so its reach ends between the two.
    struct Case {
        std::int64_t at;
        std::int64_t after;
    } const cases[] = {{30, 30}, {26, 26}, {25, 24}, {10, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        TestModule m = field(40, 1, 0, 0);
        m.npc("town", person("orc", c.at, 0, "hostile"));
        start(m);
        press(kPassInput);
        EXPECT_EQ(npc(0).x, c.after);
    }
}

TEST_F(People, ParkedVehiclesAndMonstersBlockAHostilePersonsWay) {
    // In a corridor one cell wide there is no way round (3, 1). A blocked orc stays at (5, 1) and
    // does not even take the free step to (4, 1): without a complete path it has no first step.
    struct Case {
        const char* what;
        std::string blockMap;  // the map of a horse parked at (3, 1), if any
        bool monster;          // a monster at (3, 1)
        GridPoint after;
    } const cases[] = {
        {"an open corridor", "", false, {4, 1}},
        {"a horse in the corridor", "town", false, {5, 1}},
        {"a horse on another map", "world", false, {4, 1}},
        {"a monster in the corridor", "", true, {5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = field(6, 3, 0, 1);
        m.mapJson("town")["rows"] = json(R"(["######", "......", "######"])");
        m.npc("town", person("orc", 5, 1, "hostile"));
        start(m);
        if (!c.blockMap.empty())
            game->vehicles.push_back(
                Vehicle{.kind = Transport::horse, .map = c.blockMap, .x = 3, .y = 1});
        if (c.monster) addMonster("rat", 3, 1);
        press(kPassInput);
        EXPECT_EQ(cellOf(0), c.after);
    }

    // Whatever a saved game says of a vehicle's cell, the search stays sound.
    TestModule m = field(6, 3, 0, 1);
    m.mapJson("town")["rows"] = json(R"(["######", "......", "######"])");
    m.npc("town", person("orc", 5, 1, "hostile"));
    start(m);
    // These are the smallest and largest values of the type, far outside the grid. Indexing with
    // them, or letting arithmetic on them overflow, would be undefined behaviour. The step
    // expected is the one an open corridor gives.
    game->vehicles.push_back(Vehicle{.kind = Transport::ship,
                                     .map = "town",
                                     .x = std::numeric_limits<std::int64_t>::min(),
                                     .y = std::numeric_limits<std::int64_t>::max()});
    press(kPassInput);
    EXPECT_EQ(cellOf(0), (GridPoint{4, 1}));
}

TEST_F(People, AHostilePersonAttacksOnceEachTimeItComesClose) {
    TestModule m = field(9, 1, 0, 0);
    m.npc("town", person("orc", 2, 0, "hostile"));
    start(m);
    freshLog();
    press(kPassInput);
    EXPECT_EQ(logText(), kPrompt + "Pass|orc attacks!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"player_hurt"});
    // Still beside the party: no second attack.
    freshLog();
    press(kPassInput);
    EXPECT_EQ(logText(), kPrompt + "Pass||" + kPrompt);
    EXPECT_TRUE(npc(0).attacked);

    // Away from the party at the end of a turn, then back: it attacks again.
    npc(0).x = 8;
    press(kPassInput);
    EXPECT_FALSE(npc(0).attacked);
    npc(0).x = 2;
    freshLog();
    press(kPassInput);
    EXPECT_EQ(logText(), kPrompt + "Pass|orc attacks!||" + kPrompt);

    // A running fight holds every other attacker back.
    npc(0).attacked = false;
    game->combat = std::make_unique<Combat>();
    freshLog();
    // The orc stands beside the party with its flag cleared, so the fight is the one thing holding
    // it back. Calling _moveNpcs directly runs the people's moves alone, and a single line in the
    // log is the bare prompt.
    game->_moveNpcs();
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_FALSE(npc(0).attacked);
}

// ----------------------------------------------------------------------
// The alarm

TEST_F(People, AttackingAPeacefulPersonCallsTheGuards) {
    // The call goes out when there is a guard besides the person attacked. Bob turns hostile in
    // each case, the other two when their own guard flag is set, and an absent guard turns hostile
    // as well.
    struct Case {
        const char* what;
        const char* target;        // attacked east of the party
        std::vector<bool> guards;  // guard flags of bob, g1, g2
        bool g1Present;
        bool guardsSaid;
        std::vector<bool> hostile;  // afterwards: bob, g1, g2
    } const cases[] = {
        {"a villager with two guards", "bob", {false, true, true}, true, true, {true, true, true}},
        {"an absent guard turns too", "bob", {false, true, true}, false, true, {true, true, true}},
        {"a lone guard", "bob", {true, false, false}, true, false, {true, false, false}},
        {"a guard among guards", "bob", {true, true, false}, true, true, {true, true, false}},
        {"nobody to call", "bob", {false, false, false}, true, false, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The guards stand walled off, so that nobody comes to fight.
        TestModule m = field(7, 3, 0, 0);
        m.mapJson("town")["rows"] = json(R"(["..#....", "###.#.#", "...#.#."])");
        m.npc("town", person("bob", 1, 0));
        m.npc("town", person("g1", 3, 1));
        m.npc("town", person("g2", 5, 1));
        // Elements of std::vector<bool> are proxies and not real bools, so the cast is needed to
        // store a JSON boolean.
        for (std::size_t i = 0; i < 3; ++i)
            m.mapJson("town")["npcs"][i]["guard"] = static_cast<bool>(c.guards[i]);
        if (!c.g1Present) m.mapJson("town")["npcs"][1]["if"] = "false";
        start(m);
        freshLog();
        press(CharInput{"a"});
        press(DirectionInput{Direction::east});
        const std::string log = logText();
        EXPECT_EQ(log.find("Guards!") != std::string::npos, c.guardsSaid) << log;
        // First and last position agree when the cry is there once, and also when it is missing,
        // since both searches then return npos.
        EXPECT_EQ(log.find("Guards!"), log.rfind("Guards!"));
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(npc(i).hostile, c.hostile[i]) << i;
        // Bob now stands hostile beside the party. The flag, already set, keeps him from counting
        // as newly come close, which would bring an attack of his own.
        EXPECT_TRUE(npc(0).attacked);
        EXPECT_EQ(game->turn, 1);
    }
}

TEST_F(People, AttackingAHostilePersonCallsNobody) {
    TestModule m = field(7, 3, 0, 0);
    m.npc("town", person("orc", 1, 0, "hostile"));
    m.npc("town", person("g1", 6, 2));
    m.mapJson("town")["npcs"][1]["guard"] = true;
    start(m);
    freshLog();
    press(CharInput{"a"});
    press(DirectionInput{Direction::east});
    // The second person is a guard and is present, so the silence comes from the orc having been
    // hostile before the attack.
    EXPECT_EQ(logText().find("Guards!"), std::string::npos);
    EXPECT_FALSE(npc(1).hostile);
}

}  // namespace
}  // namespace quillmoor::testing
