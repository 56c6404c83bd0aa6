// Roaming monsters on maps: the spawn roll and its pool, despawning, the
// monsters' moves and their attack on the party.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/engine/fight_fixture.h"

namespace quillmoor::testing {
namespace {

// The tests start a module, place monsters by hand where needed, then call one private step such
// as _spawnMonster or _moveMonsters directly. That leaves out the rest of a turn, so the counted
// draws belong to that step alone.
class Roaming : public FightTest {
  protected:
    // A 25 by 25 plain of grass with the party in its middle at (12, 12).
    static TestModule plain(const Json& extra = Json::object()) {
        // With 25 cells each way the party has 12 on every side, so the spawn rings of 3, 7 and 8
        // cells used below lie wholly on the map.
        TestModule m = fightModule();
        m.map("town", std::vector<std::string>(25, std::string(25, '.')), extra);
        m.start("town", 12, 12);
        return m;
    }
    // The cells come as "x,y" in the order of the instance's monster list. Comparing the whole
    // list therefore checks who was removed and in what order the rest were kept, not only the
    // places.
    std::vector<std::string> monsterCells() {
        std::vector<std::string> out;
        for (const Monster& monster : game->mapInstance->monsters)
            out.push_back(std::to_string(monster.x) + "," + std::to_string(monster.y));
        return out;
    }
};

// ----------------------------------------------------------------------
// Spawning

TEST_F(Roaming, TheSpawnRollDrawsOnlyWhenAMonsterMayAppear) {
    // A try at a place costs two draws, so a spawn at the first try counts 2 and eight failed
    // tries count 16. The encounter roll adds nothing here because chances of 0 and 100 are
    // settled without a draw. The cases with 0 must give up before the first try.
    struct Case {
        const char* what;
        std::int64_t encounterPct;
        Json constants;
        const char* monster;
        bool aloft;
        bool smallMap;
        int draws;
        bool spawns;
    } const cases[] = {
        {"no encounters", 0, Json::object(), R"({"terrains": ["any"]})", false, false, 0, false},
        {"a certain roll is not drawn", 100, Json::object(), R"({"terrains": ["any"]})", false,
         false, 2, true},
        {"a full map", 100, Json{{"monsterMax", 1}}, R"({"terrains": ["any"]})", false, false, 0,
         false},
        {"a balloon aloft", 100, Json::object(), R"({"terrains": ["any"]})", true, false, 0, false},
        {"an empty pool", 100, Json::object(), R"({"terrains": []})", false, false, 0, false},
        {"not yet its turn", 100, Json::object(), R"({"terrains": ["any"], "minTurn": 500})", false,
         false, 0, false},
        {"eight tries off a small map", 100, Json::object(), R"({"terrains": ["any"]})", false,
         true, 16, false},
        {"eight tries on the wrong ground", 100, Json::object(), R"({"terrains": ["sand"]})", false,
         false, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = plain(Json{{"encounterPct", c.encounterPct}});
        // Around (2, 2) on a map of 5 by 5, a ring of three cells or more lies wholly outside, so
        // each of the eight tries fails for its place and not for its ground.
        if (c.smallMap) {
            m.map("town", std::vector<std::string>(5, "....."),
                  Json{{"encounterPct", c.encounterPct}});
            m.start("town", 2, 2);
        }
        Json rat = json(c.monster);
        rat["id"] = "rat";
        rat["name"] = "Giant Rat";
        m.monsters = Json::array({rat});
        m.rules["constants"] = c.constants;
        start(m);
        game->party.aloft = c.aloft;
        // One monster reaches the monsterMax of 1. It must be added after start, when the map's
        // instance exists, and the count before the call has to include it.
        if (c.constants.contains("monsterMax")) addMonster("rat", 0, 0);
        const std::size_t before = game->mapInstance->monsters.size();
        // The state is taken last, so nothing drawn while starting the game or adding the monster
        // is counted.
        const std::uint32_t state = game->rng.state();
        game->_spawnMonster();
        EXPECT_EQ(drawsBetween(state, game->rng.state()), c.draws);
        EXPECT_EQ(game->mapInstance->monsters.size(), before + (c.spawns ? 1 : 0));
    }
}

// Without a set distance the ring fits half the view, rounded down, plus two: a view of 11 gives 5
// + 2 = 7 and one of 13 gives 6 + 2 = 8. The constant monsterSpawnDistance replaces that whatever
// the view is.
TEST_F(Roaming, ASpawnLandsOnTheRingAroundTheParty) {
    struct Case {
        int view;
        Json constants;
        std::int64_t ring;
    } const cases[] = {
        {11, Json::object(), 7},
        {13, Json::object(), 8},
        {11, Json{{"monsterSpawnDistance", 3}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ring);
        TestModule m = plain(Json{{"encounterPct", 100}});
        m.monsters = json(R"([{"id": "rat", "name": "Giant Rat", "terrains": ["grass"]}])");
        m.rules["constants"] = c.constants;
        for (std::int64_t seed = 1; seed <= 5; ++seed) {
            start(m, seed);
            game->viewSize = c.view;
            const std::uint32_t state = game->rng.state();
            game->_spawnMonster();
            // Exactly one monster also shows that a new start brings nothing over from the seed
            // before.
            ASSERT_EQ(game->mapInstance->monsters.size(), 1u);
            const Monster& rat = game->mapInstance->monsters[0];
            // Replayed: the place along the side, then the side.
            Rng replay(state);
            // The replay must draw in the game's order, or both numbers would be read wrongly.
            // Sides 0 and 1 are north and south, 2 and 3 west and east. With a ring of 7, a place
            // of 3 and side 2 the offset is (-7, 3), which is the cell (5, 15).
            const std::int64_t along = replay.range(-c.ring, c.ring);
            const std::uint32_t side = replay.next() % 4;
            const std::int64_t expectX = side < 2 ? along : side == 2 ? -c.ring : c.ring;
            const std::int64_t expectY = side < 2 ? (side == 0 ? -c.ring : c.ring) : along;
            EXPECT_EQ(rat.x - 12, expectX);
            EXPECT_EQ(rat.y - 12, expectY);
            // Whatever was drawn, the larger of the two distances equals the ring, so the monster
            // stands on the edge of a square and never inside it.
            EXPECT_EQ(std::max(std::abs(rat.x - 12), std::abs(rat.y - 12)), c.ring);
        }
    }
}

// At 50 percent the encounter roll itself costs a draw. A failed roll ends there with 1; a good
// one goes on to the place and the side, 1 + 2 = 3, since any ground suits this rat and the first
// try holds.
TEST_F(Roaming, AnUncertainRollIsDrawnFirst) {
    TestModule m = plain(Json{{"encounterPct", 50}});
    m.monsters = json(R"([{"id": "rat", "name": "Giant Rat", "terrains": ["any"]}])");
    for (std::int64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        start(m, seed);
        const std::uint32_t state = game->rng.state();
        game->_spawnMonster();
        Rng replay(state);
        const bool spawns = replay.chance(50);
        EXPECT_EQ(game->mapInstance->monsters.size(), spawns ? 1u : 0u);
        EXPECT_EQ(drawsBetween(state, game->rng.state()), spawns ? 3 : 1);
    }
}

TEST_F(Roaming, ThePoolIsTheMapsListElseEveryMonsterWithTerrains) {
    // The list names the crab twice and a ghost that no monster defines. The rat has no terrains,
    // so only a list can bring it in.
    TestModule m = plain(Json{{"encounters", {"crab", "ghost", "crab", "rat"}}});
    m.monsters = json(R"([{"id": "rat", "name": "Giant Rat", "minTurn": 10},
                          {"id": "crab", "name": "Crab", "terrains": ["sand"]},
                          {"id": "bat", "name": "Bat", "terrains": ["any"]}])");
    ValidationReport report;
    // The module must still build although its list holds an unknown name; the game is then
    // started in spite of what the report says.
    ASSERT_NE(m.build(report), nullptr);
    startAnyway(m);
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& def : game->_encounterPool())
            out.push_back(def->id);
        return out;
    };
    // The ghost is dropped and the doubled crab stays doubled, which gives it twice the weight in
    // the pool. The rat waits for its turn.
    EXPECT_EQ(ids(), (std::vector<std::string>{"crab", "crab"}));
    // The bound is inclusive: a minTurn of 10 lets the rat in on turn 10 itself.
    game->turn = 10;
    EXPECT_EQ(ids(), (std::vector<std::string>{"crab", "crab", "rat"}));

    // With the list gone, monsters with terrains take its place in the module's order. The crab is
    // in the pool although this map is all grass, because the ground is only compared once a cell
    // has been picked.
    m.mapJson("town").erase("encounters");
    start(m);
    EXPECT_EQ(ids(), (std::vector<std::string>{"crab", "bat"}));
}

// The same crab, at home on sand, meets the same grass twice. Chosen by terrain it finds no place
// in eight tries; named in the map's list it skips that comparison and appears.
TEST_F(Roaming, AMapsOwnListPutsItsMonstersOnAnyGroundTheyCanStandOn) {
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "listed" : "by terrain");
        Json extra{{"encounterPct", 100}};
        if (listed) extra["encounters"] = {"crab"};
        TestModule m = plain(extra);
        m.monsters = json(R"([{"id": "crab", "name": "Crab", "terrains": ["sand"]}])");
        start(m);
        game->_spawnMonster();
        EXPECT_EQ(game->mapInstance->monsters.size(), listed ? 1u : 0u);
    }
}

TEST_F(Roaming, NoSpawnWhereSomethingStandsOrTheGroundForbidsIt) {
    TestModule m = plain(Json{{"encounterPct", 100}});
    m.monsters = json(R"([{"id": "rat", "name": "Giant Rat", "terrains": ["any"]}])");
    // The tile can be walked on, so it is the no_encounters flag alone that turns down even a
    // monster for any ground. Every refused try still costs its two draws, 8 * 2 = 16.
    TestModule::add(m.tiles, json(R"({"id": "holy", "flags": ["walk", "no_encounters"]})"));
    m.map("town", std::vector<std::string>(25, std::string(25, 'h')),
          Json{{"encounterPct", 100}, {"legend", {{"h", "holy"}}}});
    start(m);
    const std::uint32_t state = game->rng.state();
    game->_spawnMonster();
    EXPECT_TRUE(game->mapInstance->monsters.empty());
    EXPECT_EQ(drawsBetween(state, game->rng.state()), 16);
}

// ----------------------------------------------------------------------
// Far away, beside the party, or on the move

TEST_F(Roaming, MonstersFarAwayVanishTheShorterWayRoundOnWrappingMaps) {
    // The limit is 12 cells: 12 stays and 13 goes. On a wrapping map the shorter way counts, so 15
    // - 2 = 13 becomes 13 - 20 = -7 and 63 - 2 = 61 becomes 61 - 64 = -3. Exactly half the width,
    // 10 of 20, keeps its positive sign.
    struct Case {
        const char* what;
        bool wrap;
        std::int64_t width;
        std::int64_t monsterX;  // the party stands at column 2
        std::pair<std::int64_t, std::int64_t> offset;
        bool stays;
    } const cases[] = {
        {"12 east stays", false, 30, 14, {12, 0}, true},
        {"13 east vanishes", false, 30, 15, {13, 0}, false},
        {"13 east of a width of 20 is 7 west", true, 20, 15, {-7, 0}, true},
        {"10 east of a width of 20 is 10 east", true, 20, 12, {10, 0}, true},
        {"11 east of a width of 20 is 9 west", true, 20, 13, {-9, 0}, true},
        {"west across the edge", true, 64, 63, {-3, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = fightModule();
        m.map("town", {std::string(static_cast<std::size_t>(c.width), '.')},
              Json{{"wrap", c.wrap}});
        m.start("town", 2, 0);
        // An immobile rat takes no step, so only the distance decides whether it is still there.
        m.monsters = json(R"([{"id": "rat", "name": "Giant Rat", "flags": ["immobile"]}])");
        start(m);
        addMonster("rat", c.monsterX, 0);
        EXPECT_EQ(game->_offset(c.monsterX, 0), c.offset);
        game->_moveMonsters();
        EXPECT_EQ(game->mapInstance->monsters.size(), c.stays ? 1u : 0u);
    }
}

TEST_F(Roaming, AMonsterBesideThePartyAttacksAtTheEndOfTheNextTurn) {
    TestModule m = plain();
    // A chance of 100 makes the step certain, so the rat is sure to arrive beside the party after
    // the first pass.
    m.rules["constants"] = Json{{"monsterMovePct", 100}};
    start(m);
    addMonster("rat", 14, 12);
    freshLog();
    press(kPassInput);
    // It arrived beside the party: its attack comes before its move.
    EXPECT_EQ(monsterCells(), std::vector<std::string>{"13,12"});
    EXPECT_FALSE(game->combat);
    EXPECT_EQ(logText(), kPrompt + "Pass||" + kPrompt);

    freshLog();
    press(kPassInput);
    EXPECT_EQ(logText(), kPrompt + "Pass|Attacked by Giant Rat!||Ayla|W:Hands|" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"player_hurt"});
    ASSERT_TRUE(game->combat);
    // The fight remembers which roaming monster began it by serial, and that monster stays on the
    // map while the fight runs.
    EXPECT_EQ(fight().roamer->serial, game->mapInstance->monsters.at(0).serial);
}

// Only the four straight neighbours count as beside: at (13, 13) the offset is (1, 1) and nothing
// happens. Being immobile stops a monster's steps but not its attack, while being peaceful stops
// the attack.
TEST_F(Roaming, WhoAttacksFromBesideTheParty) {
    struct Case {
        const char* what;
        const char* flags;
        GridPoint at;
        bool aloft;
        bool attacks;
    } const cases[] = {
        {"a hostile monster", "[]", {13, 12}, false, true},
        {"an immobile one", R"(["immobile"])", {12, 11}, false, true},
        {"a peaceful one", R"(["peaceful", "immobile"])", {13, 12}, false, false},
        {"one diagonally beside", R"(["immobile"])", {13, 13}, false, false},
        {"none at a balloon aloft", R"(["immobile"])", {13, 12}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = plain();
        Json rat = json(R"({"id": "rat", "name": "Giant Rat"})");
        rat["flags"] = json(c.flags);
        m.monsters = Json::array({rat});
        start(m);
        // Only the flag is set and the transport is left as it was, so the flag by itself must
        // keep the monster off.
        game->party.aloft = c.aloft;
        addMonster("rat", c.at.x, c.at.y);
        game->_moveMonsters();
        EXPECT_EQ(game->combat != nullptr, c.attacks);
    }
}

TEST_F(Roaming, AMonsterThatCannotBeFoughtIsGoneAndTheNextMoves) {
    TestModule m = plain();
    // Without arenas no fight can be set up. The attack is still announced, then the attacker
    // leaves the map and the loop goes on with the next monster, which steps from 15 to 14.
    m.arenas = Json::array();
    m.rules["constants"] = Json{{"monsterMovePct", 100}};
    start(m);
    addMonster("rat", 13, 12);
    addMonster("rat", 15, 12);
    freshLog();
    game->_moveMonsters();
    EXPECT_FALSE(game->combat);
    EXPECT_EQ(monsterCells(), std::vector<std::string>{"14,12"});
    EXPECT_EQ(logText(), kPrompt + "|Attacked by Giant Rat!");
}

// The monsters act in list order. The first still steps to (14, 12), the second stands beside the
// party and ends the round without a new attack, and the third at (12, 15) never gets its move.
TEST_F(Roaming, ARunningFightStopsTheMonstersAtTheFirstBesideTheParty) {
    TestModule m = plain();
    m.rules["constants"] = Json{{"monsterMovePct", 100}};
    start(m);
    addMonster("rat", 15, 12);
    addMonster("rat", 13, 12);
    addMonster("rat", 12, 15);
    handFight();
    freshLog();
    game->_moveMonsters();
    EXPECT_EQ(monsterCells(), (std::vector<std::string>{"14,12", "13,12", "12,15"}));
    EXPECT_EQ(logText(), kPrompt);
}

// The monster first tries the axis on which it is farther away, across on a tie, then the other
// axis. A side step is drawn only when it is in line with the party and so has no second axis to
// try.
TEST_F(Roaming, AMonsterClosesInAndStepsAsideOnlyWhenBothWaysAreBlocked) {
    struct Case {
        const char* what;
        GridPoint at;
        std::vector<GridPoint> walls;
        int draws;
        std::vector<std::string> after;  // the cells it may end on
    } const cases[] = {
        {"straight on", {14, 12}, {}, 0, {"13,12"}},
        {"taller than wide: upright first", {13, 15}, {}, 0, {"13,14"}},
        {"as wide as tall: across first", {14, 14}, {}, 0, {"13,14"}},
        {"across blocked: upright", {14, 14}, {{13, 14}}, 0, {"14,13"}},
        {"straight on blocked: a drawn side step", {14, 12}, {{13, 12}}, 1, {"14,11", "14,13"}},
        {"both ways blocked and no side step", {14, 14}, {{13, 14}, {14, 13}}, 0, {"14,14"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = plain();
        std::vector<std::string> rows(25, std::string(25, '.'));
        // Rows are picked by y and cells within a row by x.
        for (const GridPoint& wall : c.walls)
            rows[static_cast<std::size_t>(wall.y)][static_cast<std::size_t>(wall.x)] = '#';
        m.map("town", rows);
        m.rules["constants"] = Json{{"monsterMovePct", 100}};
        start(m);
        addMonster("rat", c.at.x, c.at.y);
        const std::uint32_t state = game->rng.state();
        game->_moveMonsters();
        EXPECT_EQ(drawsBetween(state, game->rng.state()), c.draws);
        const std::string cell = monsterCells().at(0);
        // A drawn side step may end on either of two cells, so the case lists both and the test
        // accepts any one of them.
        EXPECT_NE(std::find(c.after.begin(), c.after.end(), cell), c.after.end()) << cell;
    }
}

TEST_F(Roaming, OnlyTheDrawnSideStepIsTried) {
    for (std::int64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        TestModule m = plain();
        std::vector<std::string> rows(25, std::string(25, '.'));
        // The walls stand on (13, 12), straight ahead of the rat, and on (14, 11), north of it.
        // South at (14, 13) stays open, so a rat that stays put proves the other side is not tried
        // after a bad draw.
        rows[12][13] = '#';
        rows[11][14] = '#';
        m.map("town", rows);
        m.rules["constants"] = Json{{"monsterMovePct", 100}};
        start(m, seed);
        addMonster("rat", 14, 12);
        const std::uint32_t state = game->rng.state();
        game->_moveMonsters();
        Rng replay(state);
        // North is blocked and not followed by south.
        EXPECT_EQ(monsterCells().at(0), replay.nextInt(2) == 0 ? "14,12" : "14,13");
    }
}

// A hostile monster at 100 percent draws nothing. A peaceful one wanders, so its direction costs a
// draw even when the move is certain, and at 67 percent it takes two draws.
TEST_F(Roaming, AMoveIsDrawnUnlessCertainAndAPeacefulStepIsDrawnToo) {
    struct Case {
        const char* what;
        const char* flags;
        std::int64_t movePct;
    } const cases[] = {
        {"a hostile monster, uncertain", "[]", 67},
        {"a hostile monster, never", "[]", 0},
        {"a peaceful monster", R"(["peaceful"])", 100},
        {"a peaceful monster, uncertain", R"(["peaceful"])", 67},
        {"an immobile monster", R"(["immobile"])", 67},
    };
    for (const Case& c : cases) {
        for (std::int64_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(seed));
            TestModule m = plain();
            Json rat = json(R"({"id": "rat", "name": "Giant Rat"})");
            rat["flags"] = json(c.flags);
            m.monsters = Json::array({rat});
            m.rules["constants"] = Json{{"monsterMovePct", c.movePct}};
            start(m, seed);
            // Four cells off in a straight line the rat can neither attack nor need a side step,
            // so a hostile move always ends on (15, 12).
            addMonster("rat", 16, 12);
            const std::uint32_t state = game->rng.state();
            game->_moveMonsters();

            Rng replay(state);
            std::string expected = "16,12";
            const bool peaceful = std::string(c.flags).find("peaceful") != std::string::npos;
            const bool immobile = std::string(c.flags).find("immobile") != std::string::npos;
            bool moves = !immobile && c.movePct >= 1;
            // The 67 is the only chance between 1 and 99 in the cases; a case with another one
            // needs the same number here.
            if (moves && c.movePct < 100) moves = replay.next() % 100 < 67;
            if (moves && peaceful) {
                const Direction way = directionAt(replay.next() % 4);
                expected = std::to_string(16 + dx(way)) + "," + std::to_string(12 + dy(way));
            } else if (moves) {
                expected = "15,12";
            }
            EXPECT_EQ(monsterCells().at(0), expected);
            // Equal states prove that the game drew as many numbers as the replay, even where the
            // monster ends on the expected cell by luck.
            EXPECT_EQ(game->rng.state(), replay.state());
        }
    }
}

TEST_F(Roaming, AMonsterStepsOnlyWhereItCanStandAndNothingElseIs) {
    TestModule m = plain();
    m.monsters = json(R"([{"id": "rat", "name": "Giant Rat"},
                          {"id": "eel", "name": "Eel", "flags": ["swims"]},
                          {"id": "bat", "name": "Bat", "flags": ["flies"]}])");
    std::vector<std::string> rows(25, std::string(25, '.'));
    // The cell (0, 0) is water and (1, 0) a peak. The eel swims and may enter only the first of
    // them, the bat flies and may enter the peak as well as grass, and the rat may enter neither.
    rows[0][0] = '~';
    rows[0][1] = '^';
    m.map("town", rows);
    m.npc("town", json(R"({"id": "ann", "name": "Ann", "x": 5, "y": 5})"));
    start(m);
    // The horse goes straight into the running game's list, so it needs no object in the module.
    game->vehicles.push_back(Vehicle{.kind = Transport::horse, .map = "town", .x = 7, .y = 7});
    addMonster("rat", 9, 9);
    const MonsterDef& rat = *monsterDef("rat");
    const MonsterDef& eel = *monsterDef("eel");
    const MonsterDef& bat = *monsterDef("bat");
    EXPECT_TRUE(game->_monsterCanEnter(rat, 3, 3));
    EXPECT_FALSE(game->_monsterCanEnter(rat, 12, 12));  // the party
    EXPECT_FALSE(game->_monsterCanEnter(rat, 5, 5));    // a person
    EXPECT_FALSE(game->_monsterCanEnter(rat, 7, 7));    // a horse
    EXPECT_FALSE(game->_monsterCanEnter(rat, 9, 9));    // a monster
    EXPECT_FALSE(game->_monsterCanEnter(rat, -1, 3));   // off the map
    EXPECT_FALSE(game->_monsterCanEnter(rat, 0, 0));
    EXPECT_TRUE(game->_monsterCanEnter(eel, 0, 0));
    EXPECT_FALSE(game->_monsterCanEnter(eel, 3, 3));
    EXPECT_TRUE(game->_monsterCanEnter(bat, 1, 0));
    EXPECT_TRUE(game->_monsterCanEnter(bat, 3, 3));
    EXPECT_FALSE(game->_monsterCanEnter(rat, 1, 0));
}

}  // namespace
}  // namespace quillmoor::testing
