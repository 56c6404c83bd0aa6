// Dungeons: entering and leaving, stepping and turning, the dungeon's
// commands, its turn with the level's monsters, and what its cells do.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "tests/engine/dungeon_fixture.h"

namespace quillmoor::testing {
namespace {

// Plays the dungeon by key presses on small drawn levels and checks the exact log, sounds, turn
// count, position and number of random draws. quietModule builds on the shared fixture and
// silences two status effects that would blur these readings; enter then puts the party on a cell,
// and roamers are added after it because an entry starts without any. Chances are set to 0 or 100
// where a sure outcome is needed, since a certain chance draws nothing. Where the game does draw,
// a copy of its generator foretells the result. A few tests call _enterDungeon, _dOffset or
// _dungeonSpell directly.
class Dungeons : public DungeonTest {
  protected:
    // The dungeon module with statuses that neither hurt nor wake within a
    // turn, so that a test reads only what the dungeon did.
    static TestModule quietModule(std::vector<std::string> rows) {
        TestModule m = dungeonModule(std::move(rows));
        m.rules["constants"]["poisonDamage"] = 0;
        m.rules["constants"]["sleepWakePct"] = 0;
        return m;
    }
};

std::vector<std::string> open3() {
    return {"...", "...", "..."};
}

// ----------------------------------------------------------------------
// Entering and leaving

TEST_F(Dungeons, EnteringFacesTheFirstOpenSideEastSouthWestNorth) {
    // In the third case east (2, 1) and south (1, 2) are wall, so west is chosen. With all four
    // sides closed the party faces east, the first in the order, and is still let in.
    struct Case {
        std::vector<std::string> rows;  // the party at (1, 1)
        Direction facing;
    } const cases[] = {
        {{"...", "...", "..."}, Direction::east},
        {{"...", "..#", "..."}, Direction::south},
        {{"...", "..#", ".#."}, Direction::west},
        {{"...", "#.e", ".#."}, Direction::north},  // an energy field is closed too
        {{".#.", "#.#", ".#."}, Direction::east},   // closed all round
        {{".f.", "#.#", ".#."}, Direction::north},  // other fields are open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows[0] + "|" + c.rows[1] + "|" + c.rows[2]);
        TestModule m = dungeonModule(c.rows);
        // The entry below names no cell, so this start is used, and no facing, so the game must
        // choose one.
        crypt(m)["start"] = Json{{"x", 1}, {"y", 1}};
        start(m);
        game->_enterDungeon("crypt");
        EXPECT_EQ(where(), "0 1,1 " + std::string(directionName(c.facing)));
    }
}

TEST_F(Dungeons, EachEntryIsANewVisitOfTheSameInstance) {
    TestModule m = dungeonModule({"....", "....", "....", "...."});
    start(m);
    game->party.transport = Transport::horse;
    game->party.facing = Direction::west;
    // On a level of four, x 5 wraps to 1 and y -1 to 3. The party rides in, so the horse has to be
    // left behind on the town's cell (2, 2), still facing west.
    game->_enterDungeon("crypt", {.at = GridPoint{5, -1}});
    // The horse waits on the map cell; the cell wraps; the dungeon counts as
    // visited.
    EXPECT_EQ(game->party.transport, Transport::foot);
    ASSERT_EQ(game->vehicles.size(), 1u);
    EXPECT_EQ(game->vehicles[0].toJson().dump(),
              R"({"kind":"horse","map":"town","x":2,"y":2,"facing":"west"})");
    EXPECT_EQ(where(), "0 1,3 east");
    EXPECT_TRUE(game->visited.contains("crypt"));

    // Three changes made on one visit, to show which outlast it: the chest is still there on the
    // next entry, while the monsters and the cleared rooms are gone.
    instance().setCell(0, 2, 2, "chest");
    addRoamer("rat", 3, 3);
    instance().clearedRooms.insert("hall");
    // Holding a shared pointer keeps this instance alive while the party is outside, so equal
    // pointers below mean the same object and not a new one at a reused address.
    const std::shared_ptr<DungeonInstance> first = game->dungeon->instance;

    game->_leaveDungeon();
    EXPECT_EQ(where(), "map 2,2");
    EXPECT_EQ(game->party.transport, Transport::foot);  // the horse stays parked
    game->_enterDungeon("crypt");
    EXPECT_EQ(game->dungeon->instance, first);
    EXPECT_EQ(game->dungeons.size(), 1u);
    EXPECT_EQ(instance().cellAt(0, 2, 2), "chest");
    EXPECT_TRUE(instance().monsters.empty());
    EXPECT_TRUE(instance().clearedRooms.empty());
    EXPECT_EQ(game->vehicles.size(), 1u);
}

TEST_F(Dungeons, TheEntranceAndTeleportsLeadIn) {
    TestModule m = dungeonModule(open3());
    m.mapJson("town")["entrances"] =
        json(R"([{"x": 2, "y": 2, "target": "crypt", "tx": 0, "ty": 0}])");
    crypt(m)["start"] = Json{{"x", 2}, {"y", 1}};
    start(m);
    freshLog();
    press(CharInput{"e"});
    // The entrance's own cell is not used for dungeons.
    EXPECT_EQ(where(), "0 2,1 east");
    EXPECT_EQ(sounds(), std::vector<std::string>{"ladder"});
    EXPECT_EQ(game->turn, 0);

    // On a level of three, x -1 wraps to 2 and y 4 to 1, which is also the start cell. The
    // teleport after it names a map and so takes the party out of the dungeon.
    game->teleport("crypt", -1, 4);
    EXPECT_EQ(where(), "0 2,1 east");
    game->teleport("town", 1, 1);
    EXPECT_EQ(where(), "map 1,1");
}

// ----------------------------------------------------------------------
// Moving

TEST_F(Dungeons, StepsAndTurns) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;  // the party at (1, 1)
        Direction facing;
        // Keys are relative to the facing: north steps ahead, south steps back without turning,
        // east and west turn on the spot. Facing west, a right turn gives north.
        Direction pressed;
        const char* log;  // after the prompt mark
        std::vector<std::string> sounds;
        // Steps and turns each cost one turn; a blocked step costs none.
        int turn;
        const char* where;
    } const cases[] = {
        {"advance", open3(), Direction::north, Direction::north, "Advance||", {"step"}, 1,
         "0 1,0 north"},
        {"advance east", open3(), Direction::east, Direction::north, "Advance||", {"step"}, 1,
         "0 2,1 east"},
        {"retreat keeps the facing", open3(), Direction::east, Direction::south, "Retreat||",
         {"step"}, 1, "0 0,1 east"},
        {"turn right", open3(), Direction::west, Direction::east, "Turn right||", {}, 1,
         "0 1,1 north"},
        {"turn left", open3(), Direction::north, Direction::west, "Turn left||", {}, 1,
         "0 1,1 west"},
        {"a wall", {".#.", "...", "..."}, Direction::north, Direction::north,
         "Advance|Blocked!||", {"blocked"}, 0, "0 1,1 north"},
        {"a wall behind", {"...", "...", ".#."}, Direction::north, Direction::south,
         "Retreat|Blocked!||", {"blocked"}, 0, "0 1,1 north"},
        {"an energy field", {".e.", "...", "..."}, Direction::north, Direction::north,
         "Advance|Blocked!||", {"blocked"}, 0, "0 1,1 north"},
        {"a door is passed", {".+.", "...", "..."}, Direction::north, Direction::north,
         "Advance||", {"step"}, 1, "0 1,0 north"},
        {"a secret door", {".s.", "...", "..."}, Direction::north, Direction::north,
         "Advance|A secret door!||", {"step"}, 1, "0 1,0 north"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(quietModule(c.rows), 1, 1, c.facing);
        press(DirectionInput{c.pressed});
        EXPECT_EQ(logText(), kPrompt + c.log + kPrompt);
        EXPECT_EQ(sounds(), c.sounds);
        EXPECT_EQ(game->turn, c.turn);
        EXPECT_EQ(where(), c.where);
    }
}

TEST_F(Dungeons, StepsWrapRoundTheLevelAndMonstersBlock) {
    // From (0, 0) a step north wraps to (0, 3). Turning left then faces west, and the next step
    // wraps from column 0 to column 3.
    enter(quietModule({"....", "....", "....", "...."}), 0, 0, Direction::north);
    press(DirectionInput{Direction::north});
    EXPECT_EQ(where(), "0 0,3 north");
    press(DirectionInput{Direction::west});
    press(DirectionInput{Direction::north});
    EXPECT_EQ(where(), "0 3,3 west");

    // The rat stands straight ahead of (3, 3) and bars the way like a wall. As a blocked step ends
    // no turn, the rat gets none in which to attack.
    addRoamer("rat", 2, 3);
    freshLog();
    press(DirectionInput{Direction::north});
    EXPECT_EQ(logText(), kPrompt + "Advance|Blocked!||" + kPrompt);
    EXPECT_EQ(where(), "0 3,3 west");
}

TEST_F(Dungeons, AFoundSecretDoorStaysADoor) {
    enter(quietModule({".s.", "...", "..."}), 1, 1);
    press(DirectionInput{Direction::north});
    EXPECT_EQ(instance().cellAt(0, 1, 0), "door");
    // The found door is stored as a change of the cell under level,x,y, which is why the second
    // step through it prints no discovery.
    EXPECT_EQ(instance().toJson().dump(), R"({"0,1,0":"door"})");
    press(DirectionInput{Direction::south});
    freshLog();
    press(DirectionInput{Direction::north});
    EXPECT_EQ(logText(), kPrompt + "Advance||" + kPrompt);
}

// ----------------------------------------------------------------------
// The dungeon's commands

TEST_F(Dungeons, LaddersSearchingAndTheirRefusals) {
    struct Case {
        const char* what;
        const char* key;
        std::int64_t level, atX, atY;
        Direction facing;
        const char* log;
        std::vector<std::string> sounds;
        // A refused command ends no turn, but a search does even when it finds nothing.
        int turn;
        const char* where;
    } const cases[] = {
        {"klimb out from the first level", "k", 0, 0, 0, Direction::north, "Klimb|Leaving...||",
         {"ladder"}, 1, "map 2,2"},
        {"klimb a ladder both ways", "k", 1, 0, 0, Direction::north, "Klimb||", {"ladder"}, 1,
         "0 0,0 north"},
        {"klimb where there is no ladder up", "k", 0, 1, 1, Direction::north,
         "Klimb|Klimb what?||", {"error"}, 0, "0 1,1 north"},
        {"descend", "d", 0, 1, 1, Direction::south, "Descend||", {"ladder"}, 1, "1 1,1 south"},
        // A ladder does not look where it leads: a wall below.
        {"descend onto a wall", "d", 0, 2, 0, Direction::north, "Descend||", {"ladder"}, 1,
         "1 2,0 north"},
        {"descend from the last level", "d", 1, 0, 0, Direction::north,
         "Descend|Descend what?||", {"error"}, 0, "1 0,0 north"},
        {"descend where there is no ladder down", "d", 0, 0, 0, Direction::north,
         "Descend|Descend what?||", {"error"}, 0, "0 0,0 north"},
        {"search finds a secret door ahead", "s", 0, 0, 0, Direction::south,
         "Search|A secret door!||", {}, 1, "0 0,0 south"},
        {"search finds nothing", "s", 0, 1, 1, Direction::north, "Search|Nothing here!||", {}, 1,
         "0 1,1 north"},
        {"no chest", "g", 0, 1, 1, Direction::north, "Get chest|Not here!||", {"error"}, 0,
         "0 1,1 north"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Level 0 has a ladder up at (0, 0), one down at (1, 1) and one both ways at (2, 0). Level
        // 1, the last, has one both ways at (0, 0) and a wall below (2, 0). Going down from level
        // 1 is refused although its ladder leads both ways, because no level lies below.
        TestModule m = quietModule({"<.=", "s>.", "..."});
        addLevel(m, {"=.#", "#..", "..."});
        // The map's refusal has a word of its own; the dungeon's does not.
        m.info["terms"] = json(R"({"msg.descendWhat": "Down where?"})");
        enter(m, c.atX, c.atY, c.facing, c.level);
        press(CharInput{c.key});
        EXPECT_EQ(logText(), kPrompt + c.log + kPrompt);
        EXPECT_EQ(sounds(), c.sounds);
        EXPECT_EQ(game->turn, c.turn);
        EXPECT_EQ(where(), c.where);
    }
}

TEST_F(Dungeons, SearchingOpensTheSecretDoorWithoutMoving) {
    enter(quietModule({"<.=", "s>.", "..."}), 0, 0, Direction::south);
    press(CharInput{"s"});
    EXPECT_EQ(instance().cellAt(0, 0, 1), "door");
    EXPECT_EQ(where(), "0 0,0 south");
}

TEST_F(Dungeons, AChestSpringsItsTrapThenPaysItsGoldInThatOrder) {
    TestModule m = quietModule({"$..", "...", "..."});
    addLevel(m, {"$..", "...", "..."});
    addLevel(m, {"$..", "...", "..."});
    // Trap and avoidance are both certain, so neither draws a number. With trapAvoidPct at 0
    // against the chest's own 100, reading the wrong constant would spring the trap and lose the
    // Evaded! line.
    m.rules["constants"]["dropChestTrapPct"] = 100;
    m.rules["constants"]["chestTrapAvoidPct"] = 100;
    m.rules["constants"]["trapAvoidPct"] = 0;  // the cells' traps, not the chests'
    enter(m, 0, 0, Direction::north, 2);
    // The copy has to draw in the game's order: first the kind, an index from 0 to 3 into the
    // list, then the gold. Swapping the two draws in the game would change both the log and the
    // amount.
    Rng expected(game->rng.state());
    const char* kinds[] = {"Acid", "Poison", "Bomb", "Sleep"};
    const std::string kind = kinds[expected.nextInt(4)];
    const std::int64_t gold = expected.range(30, 180);
    press(CharInput{"g"});
    // G alone only asks who opens the chest; nothing is paid until the number answers.
    EXPECT_TRUE(game->pending);
    press(CharInput{"2"});
    EXPECT_EQ(logText(), kPrompt + "Get chest|" + kind + " trap!|Evaded!|The chest holds:|" +
                             std::to_string(gold) + " gold||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"chest"});
    EXPECT_EQ(game->rng.state(), expected.state());
    EXPECT_EQ(game->party.gold, 100 + gold);
    EXPECT_EQ(instance().cellAt(2, 0, 0), "floor");
    EXPECT_EQ(game->turn, 1);
}

TEST_F(Dungeons, AChestOfAFightPaysItsGoldAndCancelLeavesItShut) {
    TestModule m = quietModule({"...", ".$.", "..."});
    m.rules["constants"]["dropChestTrapPct"] = 0;
    enter(m, 1, 1);
    // Gives the chest a fixed 40 gold under its level,x,y key. Such a chest pays that amount
    // without a draw, where the one in the test before rolls for it.
    instance().drops.put("0,1,1", 40);
    press(CharInput{"g"});
    // Cancelling costs no turn and keeps both the chest and its drop, so the second try still pays
    // and brings the party to 100 + 40.
    press(kCancelInput);
    EXPECT_EQ(game->turn, 0);
    EXPECT_EQ(instance().cellAt(0, 1, 1), "chest");

    const std::uint32_t before = game->rng.state();
    press(CharInput{"g"});
    press(CharInput{"1"});
    EXPECT_EQ(game->party.gold, 140);
    EXPECT_TRUE(instance().drops.empty());
    EXPECT_EQ(drawsBetween(before, game->rng.state()), 0);
    EXPECT_EQ(instance().toJson().dump(), R"({"0,1,1":"floor"})");
}

TEST_F(Dungeons, IgniteAndPeerInsideAndOut) {
    TestModule m = quietModule({"$.", ".."});
    TestModule::add(m.items,
                    json(R"({"id": "gem", "name": "Gem", "kind": "special", "effect": "view"})"));
    start(m);
    freshLog();
    press(CharInput{"i"});
    EXPECT_EQ(logText(), kPrompt + "Ignite torch|Not here!||" + kPrompt);

    enter(m, 1, 1);
    // Peer spends this one gem, and at a count of zero its entry disappears from the items.
    game->party.items.put("gem", 1);
    press(CharInput{"p"});
    ASSERT_TRUE(game->peer);
    EXPECT_EQ(game->peer->kind, "dungeon");
    EXPECT_EQ(game->peer->size, 2);
    EXPECT_EQ(game->peer->cells,
              (std::vector<std::optional<std::string>>{"chest", "floor", "floor", "floor"}));
    EXPECT_EQ(game->turn, 1);
    EXPECT_FALSE(game->party.items.contains("gem"));
}

// ----------------------------------------------------------------------
// The dungeon's turn

TEST_F(Dungeons, TheLightBurnsOneATurnAndSaysWhenItIsGone) {
    enter(quietModule({"....", "....", "....", "...."}), 0, 0);
    // Two turns of light. Each pass burns one, the line comes on the turn that reaches 0, and the
    // third pass neither repeats it nor goes below 0. The view shrinks from depth 3 to 1 when the
    // light is gone.
    game->party.light = 2;
    EXPECT_EQ(game->dungeonView()->depth, 3);
    press(kPassInput);
    EXPECT_EQ(logText(), kPrompt + "Pass||" + kPrompt);
    freshLog();
    press(kPassInput);
    EXPECT_EQ(logText(), kPrompt + "Pass|The light fades.||" + kPrompt);
    EXPECT_EQ(game->party.light, 0);
    EXPECT_EQ(game->dungeonView()->depth, 1);
    freshLog();
    press(kPassInput);
    EXPECT_EQ(logText(), kPrompt + "Pass||" + kPrompt);
    EXPECT_EQ(game->party.light, 0);
}

TEST_F(Dungeons, OffsetsRunTheShortWayRound) {
    // An even and an odd size differ at the middle. Of 8, cell 4 is equally far both ways and
    // counts as +4, while 5 gives 5 - 8 = -3. Of 9 there is no tie: 4 stays 4, and 5 gives 5 - 9 =
    // -4.
    for (const int size : {8, 9}) {
        TestModule m = quietModule(std::vector<std::string>(size, std::string(size, '.')));
        enter(m, 0, 0);
        std::map<int, std::int64_t> offsets;
        for (int at = 0; at < size; ++at)
            offsets[at] = game->_dOffset(state(), at, 0);
        if (size == 8) {
            EXPECT_EQ(offsets, (std::map<int, std::int64_t>{
                                   {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, -3}, {6, -2}, {7, -1}}));
        } else {
            EXPECT_EQ(offsets, (std::map<int, std::int64_t>{{0, 0},
                                                            {1, 1},
                                                            {2, 2},
                                                            {3, 3},
                                                            {4, 4},
                                                            {5, -4},
                                                            {6, -3},
                                                            {7, -2},
                                                            {8, -1}}));
        }
    }
}

TEST_F(Dungeons, AMonsterClosesInAcrossTheEdgeAndAttacksTheTurnAfter) {
    TestModule m = quietModule(std::vector<std::string>(8, "........"));
    m.rules["constants"]["monsterMovePct"] = 100;
    enter(m, 0, 0);
    // Column 6 of 8 is two steps from column 0 across the edge. The first pass brings the rat to
    // (7, 0), beside the party; the move uses up its turn, so the attack waits for the second
    // pass.
    addRoamer("rat", 6, 0);
    press(kPassInput);
    EXPECT_EQ(roamerCells(), std::vector<std::string>{"7,0"});
    EXPECT_EQ(logText(), kPrompt + "Pass||" + kPrompt);
    EXPECT_FALSE(game->combat);

    freshLog();
    press(kPassInput);
    ASSERT_TRUE(game->combat);
    EXPECT_EQ(lines()[1], "Attacked by Giant Rat!");
    EXPECT_EQ(sounds(), std::vector<std::string>{"player_hurt"});
    EXPECT_EQ(game->combat->arena->id, "field");
}

TEST_F(Dungeons, MonstersApproachAlongTheLargerOffsetAndNeverAside) {
    struct Case {
        const char* what;
        // From (4, 3) the offsets are 2 and 1, so the rat moves along x to (3, 3); with a wall
        // there it takes the other axis and reaches (4, 2). From (4, 2) the y offset is 0, so with
        // x barred nothing is left to try and it stays.
        std::vector<std::string> rows;  // the party at (2, 2)
        std::int64_t atX, atY;
        const char* after;
    } const cases[] = {
        {"along x", std::vector<std::string>(5, "....."), 4, 3, "3,3"},
        {"along y", std::vector<std::string>(5, "....."), 3, 0, "3,1"},
        {"along x on a tie", std::vector<std::string>(5, "....."), 3, 3, "2,3"},
        {"the other way when the first is barred", {".....", ".....", ".....", "...#.", "....."},
         4, 3, "4,2"},
        {"no side step past a wall", {".....", ".....", "...#.", ".....", "....."}, 4, 2, "4,2"},
        {"a field bars a monster", {".....", ".....", "...f.", ".....", "....."}, 4, 2, "4,2"},
        {"a door does not", {".....", ".....", "...+.", ".....", "....."}, 4, 2, "3,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = quietModule(c.rows);
        m.rules["constants"]["monsterMovePct"] = 100;
        enter(m, 2, 2);
        addRoamer("rat", c.atX, c.atY);
        const std::uint32_t before = game->rng.state();
        press(kPassInput);
        EXPECT_EQ(roamerCells(), std::vector<std::string>{c.after});
        // A certain move draws nothing, and no side step is ever drawn.
        EXPECT_EQ(drawsBetween(before, game->rng.state()), 0);
    }
}

TEST_F(Dungeons, PeacefulAndImmobileMonsters) {
    TestModule m = quietModule(std::vector<std::string>(5, "....."));
    m.rules["constants"]["monsterMovePct"] = 100;
    TestModule::add(m.monsters,
                    json(R"({"id": "deer", "name": "Deer", "flags": ["peaceful"]})"));
    TestModule::add(m.monsters,
                    json(R"({"id": "slime", "name": "Slime", "flags": ["immobile"]})"));
    // A peaceful monster beside the party tries one drawn direction.
    enter(m, 2, 2);
    addRoamer("deer", 2, 1);
    // Taken before the pass, the copy foretells the direction. It must be the turn's single draw,
    // as the two states are compared afterwards.
    Rng expected(game->rng.state());
    const Direction way = directionAt(expected.nextInt(4));
    press(kPassInput);
    EXPECT_FALSE(game->combat);
    const std::string moved = std::to_string(2 + dx(way)) + "," + std::to_string(1 + dy(way));
    // The party stands south of the deer, so a drawn south is refused and the deer stays; the
    // other three ways lead to open floor.
    EXPECT_EQ(roamerCells(), std::vector<std::string>{way == Direction::south ? "2,1" : moved});
    EXPECT_EQ(game->rng.state(), expected.state());

    // An immobile one never moves, but strikes from beside the party.
    enter(m, 2, 2);
    addRoamer("slime", 4, 2);
    press(kPassInput);
    EXPECT_EQ(roamerCells(), std::vector<std::string>{"4,2"});
    // Puts the party beside the slime without a key, so no turn passes before the pass in which it
    // strikes.
    state().x = 3;
    press(kPassInput);
    ASSERT_TRUE(game->combat);
    EXPECT_EQ(game->combat->foes.at(0).name, "Slime");
}

TEST_F(Dungeons, ADiagonalMonsterDoesNotAttack) {
    enter(quietModule(std::vector<std::string>(5, ".....")), 2, 2);
    // One step off on both axes does not count as beside: an attack needs the monster straight
    // north, east, south or west of the party.
    addRoamer("rat", 3, 3);
    press(kPassInput);
    EXPECT_FALSE(game->combat);
    EXPECT_EQ(roamerCells(), std::vector<std::string>{"3,3"});
}

TEST_F(Dungeons, NewMonstersAppearOnBareFloorAwayFromTheParty) {
    TestModule m = quietModule({"........", "........", "...$....", "........", "........",
                                "........", "........", "........"});
    crypt(m)["encounterPct"] = 100;
    // The name nobody matches no monster and drops out of the pool, so each new one is a rat.
    crypt(m)["encounters"] = json(R"(["rat", "nobody"])");
    enter(m, 0, 0);
    for (int turn = 0; turn < 4; ++turn)
        press(kPassInput);
    // One a turn until the level holds monsterMax of them.
    ASSERT_EQ(instance().monstersOn(0).size(), 4u);
    for (const Monster& monster : instance().monstersOn(0)) {
        SCOPED_TRACE(std::to_string(monster.x) + "," + std::to_string(monster.y));
        EXPECT_EQ(monster.def->id, "rat");
        EXPECT_EQ(instance().cellAt(0, monster.x, monster.y), "floor");
        // The distance is the sum of both offsets, taken the short way round. (7, 7) is thus only
        // 1 + 1 = 2 from (0, 0) and too near. The cells are read after the fourth turn, so a rat
        // that had walked too close would fail here as well.
        EXPECT_GE(std::abs(game->_dOffset(state(), monster.x, 0)) +
                      std::abs(game->_dOffset(state(), monster.y, 0)),
                  3);
    }
    // Full: no roll, no draw.
    const std::uint32_t before = game->rng.state();
    press(kPassInput);
    EXPECT_EQ(drawsBetween(before, game->rng.state()), 0);
    EXPECT_EQ(instance().monstersOn(0).size(), 4u);
}

TEST_F(Dungeons, NoSpawnDrawsWithoutAPoolAndTwelveTriesAtMost) {
    struct Case {
        const char* what;
        int pct;
        const char* encounters;
        int minTurn;
        std::vector<std::string> rows;
        int draws;  // -1: the chance and the cells of the tries that it took
        std::size_t monsters;
    } const cases[] = {
        {"no chance", 0, R"(["rat"])", 0, std::vector<std::string>(8, "........"), 0, 0},
        {"no known monster", 100, R"(["nobody"])", 0, std::vector<std::string>(8, "........"), 0,
         0},
        {"not yet", 100, R"(["late"])", 5, std::vector<std::string>(8, "........"), 0, 0},
        {"in time", 100, R"(["late"])", 1, std::vector<std::string>(8, "........"), -1, 1},
        // Only the party's cell and walls: twelve tries of two draws each.
        {"nowhere to stand", 100, R"(["late"])", 0,
         {"..######", "########", "########", "########", "########", "########", "########",
          "########"},
         24, 0},
    };
    // In the last case (1, 0) is floor too, but one step from the party is too near. No cell
    // passes, and the search gives up after 12 tries, 24 draws.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = quietModule(c.rows);
        // On this first turn a minTurn of 5 is not reached and one of 1 is. When it leaves no
        // monster to choose from, not even the chance is rolled.
        TestModule::add(m.monsters, json(R"({"id": "late", "name": "Late", "minTurn": )" +
                                         std::to_string(c.minTurn) + "}"));
        crypt(m)["encounterPct"] = c.pct;
        crypt(m)["encounters"] = json(c.encounters);
        enter(m, 0, 0);
        const std::uint32_t before = game->rng.state();
        press(kPassInput);
        const int draws = drawsBetween(before, game->rng.state());
        // How many tries it takes depends on the cells drawn, so only the form is checked: at
        // least one try, with two draws to each.
        if (c.draws < 0) {
            // A certain chance draws nothing; each try draws a column and a
            // row.
            EXPECT_TRUE(draws >= 2 && draws % 2 == 0) << draws;
        } else {
            EXPECT_EQ(draws, c.draws);
        }
        EXPECT_EQ(instance().monstersOn(0).size(), c.monsters);
    }
}

// However near the rules let a new monster come, it never appears on the
// party's own cell, where it could neither move, attack nor be seen.
TEST_F(Dungeons, ANewMonsterNeverAppearsOnTheParty) {
    TestModule m = quietModule({".#", "##"});
    // A distance of 0 would admit even the party's cell, the one floor cell of this level, so the
    // refusal cannot come from the distance rule.
    m.rules["constants"]["dungeonSpawnDistance"] = 0;
    crypt(m)["encounterPct"] = 100;
    crypt(m)["encounters"] = json(R"(["rat"])");
    enter(m, 0, 0);
    const std::uint32_t before = game->rng.state();
    press(kPassInput);
    // Twelve tries of a column and a row, none taken.
    EXPECT_EQ(drawsBetween(before, game->rng.state()), 24);
    EXPECT_TRUE(instance().monstersOn(0).empty());
}

// While a fight runs (begun by A, whose command then ends the turn), the
// monster that would attack holds back: no line, no sound, nobody removed;
// the monsters before it have moved, those after it do not, and no monster
// appears.
TEST_F(Dungeons, WhileAFightRunsNoMonsterAttacksAndNoneAppears) {
    TestModule m = quietModule(std::vector<std::string>(7, "......."));
    m.rules["constants"]["monsterMovePct"] = 100;
    // Leaves room beyond the four rats below, so a full level is not the reason why no monster
    // appears.
    m.rules["constants"]["monsterMax"] = 10;
    crypt(m)["encounterPct"] = 100;
    crypt(m)["encounters"] = json(R"(["rat"])");
    enter(m, 3, 3, Direction::east);
    addRoamer("rat", 6, 6);  // closes in before the held-back one
    addRoamer("rat", 4, 3);  // ahead: the fight's own
    addRoamer("rat", 2, 3);  // beside the party too
    addRoamer("rat", 0, 0);  // would close in
    // The serial identifies the rat ahead, so the fight can be checked to have taken that one and
    // not the other rat beside the party.
    const std::uint64_t ahead = instance().monstersOn(0)[1].serial;
    press(CharInput{"a"});
    press(DirectionInput{Direction::north});  // ahead: east
    ASSERT_TRUE(game->combat);
    EXPECT_EQ(game->combat->roamer->serial, ahead);
    EXPECT_EQ(logText().find("Attacked by"), std::string::npos);
    EXPECT_EQ(sounds(), std::vector<std::string>{});
    // Monsters act in list order. The first is 3 away on both axes and moves along x from (6, 6)
    // to (5, 6). The third stands beside the party and holds back, which ends the monsters' turn,
    // so the rat at (0, 0) stays. A fifth entry would be a new monster.
    EXPECT_EQ(roamerCells(), (std::vector<std::string>{"5,6", "4,3", "2,3", "0,0"}));
}

// ----------------------------------------------------------------------
// What the cells do

TEST_F(Dungeons, FieldsStrikeEveryLivingMemberAndStay) {
    struct Case {
        char cell;
        const char* line;
        const char* hps;
        const char* statuses;
    } const cases[] = {
        {'f', "Fire field!", "99 0 99", "GDS"},
        {'p', "Poison field!", "100 0 100", "PDS"},
        {'z', "Sleep field!", "100 0 100", "SDS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TestModule m = quietModule({std::string(".") + c.cell + ".", "...", "..."});
        m.rules["constants"]["fieldDamage"] = 1;
        enter(m, 1, 1);
        // One healthy, one dead and one sleeping member. The dead one is passed over. Fire hurts
        // the sleeper as well, but poison and sleep change only the healthy member: the sleeper
        // keeps S under poison.
        member(1).hp = 0;
        member(1).status = "D";
        member(2).status = "S";
        press(DirectionInput{Direction::north});
        EXPECT_EQ(logText(), kPrompt + "Advance|" + c.line + "||" + kPrompt);
        EXPECT_EQ(sounds(), (std::vector<std::string>{"step", "trap"}));
        EXPECT_EQ(hps(), c.hps);
        EXPECT_EQ(statuses(), c.statuses);
        // No change is stored for the cell, so the field is still there for the next entry.
        EXPECT_TRUE(instance().changes.empty());
    }
}

TEST_F(Dungeons, TrapsUseTheirOwnChanceAndSpringAtEveryEntry) {
    struct Case {
        char cell;
        int avoidPct;
        std::int64_t light;
        const char* log;
        std::vector<std::string> sounds;
        const char* hps;
        // Evaded winds leave the light burning, so it drops from 9 to 8 for the turn itself;
        // otherwise it is out at once.
        std::int64_t lightAfter;
    } const cases[] = {
        {'^', 100, 0, "A pit!|Evaded!", {"step"}, "100 100 100", 0},
        {'^', 0, 0, "A pit!", {"step", "trap"}, "99 99 99", 0},
        {'*', 0, 0, "Falling rocks!", {"step", "trap"}, "99 99 99", 0},
        {'w', 0, 9, "Strong winds!|Your light goes out!", {"step", "trap"}, "100 100 100", 0},
        {'w', 0, 0, "Strong winds!", {"step", "trap"}, "100 100 100", 0},
        {'w', 100, 9, "Strong winds!|Evaded!", {"step"}, "100 100 100", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        TestModule m = quietModule({std::string(".") + c.cell + ".", "...", "..."});
        m.rules["constants"]["trapAvoidPct"] = c.avoidPct;
        // The chests' chance is set to the opposite, so a trap that read it by mistake would give
        // the other outcome in each case.
        m.rules["constants"]["chestTrapAvoidPct"] = 100 - c.avoidPct;
        m.rules["constants"]["trapDamage"] = 1;
        enter(m, 1, 1);
        // The cell is entered twice, with light and hit points set back each time, so a trap used
        // up by the first entry would fail on the second.
        for (int entry = 0; entry < 2; ++entry) {
            game->party.light = c.light;
            for (PartyMember& each : game->party.members)
                each.hp = 100;
            freshLog();
            press(DirectionInput{Direction::north});
            EXPECT_EQ(logText(), kPrompt + "Advance|" + c.log + "||" + kPrompt);
            EXPECT_EQ(sounds(), c.sounds);
            EXPECT_EQ(hps(), c.hps);
            EXPECT_EQ(game->party.light, c.lightAfter);
            press(DirectionInput{Direction::south});
        }
    }
}

TEST_F(Dungeons, AnOrbRaisesAStatisticOfTheFirstLivingMemberHurtsAndIsGone) {
    TestModule m = quietModule({".o.", "...", "..."});
    m.rules["constants"]["orbDamage"] = 1;
    enter(m, 1, 1);
    // With Ayla dead the orb passes to Bran, the first living member. All three of his statistics
    // start at 49, so whichever is drawn meets the cap of 50.
    member(0).status = "D";
    for (const char* stat : {"str", "dex", "int"})
        member(1).stats.put(stat, 49);
    Rng expected(game->rng.state());
    // Both lists must follow the order that the draw indexes: 1 gives Dexterity in the log and dex
    // on the member.
    const char* names[] = {"Strength", "Dexterity", "Intelligence"};
    const char* ids[] = {"str", "dex", "int"};
    const std::int64_t drawn = expected.nextInt(3);
    press(DirectionInput{Direction::north});
    EXPECT_EQ(logText(), kPrompt + "Advance|Bran touches a magic orb!|" + names[drawn] +
                             " rises!||" + kPrompt);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"step", "spell"}));
    // Held at the cap, and said all the same.
    EXPECT_EQ(member(1).stat(ids[drawn]), 50);
    EXPECT_EQ(member(1).hp, 99);
    EXPECT_EQ(instance().cellAt(0, 1, 0), "floor");
    EXPECT_EQ(game->rng.state(), expected.state());

    // Without statistics: no draw for one, the touch and the hurt alone.
    TestModule bare = quietModule({".o.", "...", "..."});
    // With no statistics there is nothing to choose from, so the draw must be skipped. The party
    // is new, and Ayla, alive again, is the one who touches the orb.
    bare.rules["stats"] = Json::array();
    bare.rules["constants"]["orbDamage"] = 1;
    enter(bare, 1, 1);
    const std::uint32_t before = game->rng.state();
    press(DirectionInput{Direction::north});
    EXPECT_EQ(logText(), kPrompt + "Advance|Ayla touches a magic orb!||" + kPrompt);
    EXPECT_EQ(drawsBetween(before, game->rng.state()), 0);
}

TEST_F(Dungeons, FountainsOfferADrinkToAMember) {
    struct Case {
        char cell;
        // The keys after the step: Y or N, then a member's number. N, confirm and cancel all
        // decline, and cancelling at Who? does too; each of these still ends the turn.
        std::vector<GameInput> answers;
        const char* log;  // after "A fountain!"
        std::vector<std::string> sounds;
        // H heals to 100 and leaves poison alone, so Bran stays P. C cures poison and heals
        // nothing. P and A take trapDamage, here 1, and P also poisons; F does nothing.
        const char* hps;
        const char* statuses;
    } const cases[] = {
        {'H', {CharInput{"y"}, CharInput{"2"}}, "Drink (Y/N)?Y|Who?2|Refreshing!", {"heal"},
         "50 100 50", "GPG"},
        {'C', {CharInput{"y"}, CharInput{"2"}}, "Drink (Y/N)?Y|Who?2|You feel better!", {"heal"},
         "50 50 50", "GGG"},
        {'C', {CharInput{"y"}, CharInput{"1"}}, "Drink (Y/N)?Y|Who?1|You feel better!", {"heal"},
         "50 50 50", "GPG"},
        {'P', {CharInput{"y"}, CharInput{"1"}}, "Drink (Y/N)?Y|Who?1|Bleck! Poison!", {"trap"},
         "49 50 50", "PPG"},
        {'A', {CharInput{"y"}, CharInput{"3"}}, "Drink (Y/N)?Y|Who?3|Bleck! Acid!", {"trap"},
         "50 50 49", "GPG"},
        {'F', {CharInput{"y"}, CharInput{"3"}}, "Drink (Y/N)?Y|Who?3|Hmm, no effect.", {}, "50 50 50",
         "GPG"},
        {'H', {CharInput{"n"}}, "Drink (Y/N)?N", {}, "50 50 50", "GPG"},
        {'H', {kConfirmInput}, "Drink (Y/N)?", {}, "50 50 50", "GPG"},
        {'H', {kCancelInput}, "Drink (Y/N)?", {}, "50 50 50", "GPG"},
        {'H', {CharInput{"y"}, kCancelInput}, "Drink (Y/N)?Y|Who?", {}, "50 50 50", "GPG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        TestModule m = quietModule({std::string(".") + c.cell + ".", "...", "..."});
        m.rules["constants"]["trapDamage"] = 1;
        enter(m, 1, 1);
        for (PartyMember& each : game->party.members)
            each.hp = 50;
        member(1).status = "P";
        press(DirectionInput{Direction::north});
        EXPECT_EQ(game->turn, 0);  // the prompt ends the turn
        EXPECT_EQ(sounds(), std::vector<std::string>{"step"});
        for (const GameInput& answer : c.answers)
            press(answer);
        EXPECT_EQ(logText(),
                  kPrompt + "Advance|A fountain!|" + c.log + "||" + kPrompt);
        EXPECT_EQ(sounds(), c.sounds);
        EXPECT_EQ(hps(), c.hps);
        EXPECT_EQ(statuses(), c.statuses);
        EXPECT_EQ(game->turn, 1);
        EXPECT_FALSE(game->pending);
        EXPECT_TRUE(instance().changes.empty());  // never used up
    }
}

TEST_F(Dungeons, AFountainAsksWhoEvenOfOneAndTheDeadCannotDrink) {
    TestModule m = quietModule({".H.", "...", "..."});
    m.info["party"]["members"] = json(R"([{"name": "Ayla", "class": "fighter"}])");
    enter(m, 1, 1);
    member(0).hp = 5;
    press(DirectionInput{Direction::north});
    // Y is the last key here: with one member Who? is printed but answers itself, so no number
    // follows it in the log.
    press(CharInput{"y"});
    EXPECT_EQ(logText(), kPrompt + "Advance|A fountain!|Drink (Y/N)?Y|Who?|Refreshing!||" + kPrompt);
    EXPECT_EQ(member(0).hp, 100);

    enter(quietModule({".H.", "...", "..."}), 1, 1);
    // The dead member can be named at the prompt, but the drink is refused and the hit points stay
    // 0.
    member(2).status = "D";
    member(2).hp = 0;
    press(DirectionInput{Direction::north});
    press(CharInput{"y"});
    press(CharInput{"3"});
    EXPECT_EQ(logText(),
              kPrompt + "Advance|A fountain!|Drink (Y/N)?Y|Who?3|Not able!||" + kPrompt);
    EXPECT_EQ(member(2).hp, 0);
}

// ----------------------------------------------------------------------
// The spells that change level

TEST_F(Dungeons, TheLevelSpellsLookWhereTheyLead) {
    struct Case {
        const char* effect;
        std::int64_t level, atX, atY;
        const char* log;
        std::vector<std::string> sounds;
        const char* where;
    } const cases[] = {
        {"xit", 1, 0, 0, "Leaving...", {"ladder"}, "map 2,2"},
        {"ascend", 0, 1, 1, "Leaving...", {"ladder"}, "map 2,2"},
        {"ascend", 1, 1, 1, "", {"portal"}, "0 1,1 north"},
        {"ascend", 1, 0, 1, "Failed!", {}, "1 0,1 north"},  // a wall above
        {"ascend", 1, 1, 0, "Failed!", {}, "1 1,0 north"},  // an energy field above
        {"descend", 0, 1, 1, "", {"portal"}, "1 1,1 north"},
        {"descend", 0, 2, 1, "Failed!", {}, "0 2,1 north"},  // a wall below
        {"descend", 1, 1, 1, "Failed!", {}, "1 1,1 north"},  // no level below
        {"light", 0, 1, 1, "", {}, "0 1,1 north"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + " " + c.where);
        // Unlike a ladder, a spell checks the cell it leads to. The wall at (0, 1) and the energy
        // field at (1, 0) of level 0 stop the way up, and the wall at (2, 1) of level 1 stops the
        // way down. Going up from level 0 leaves the dungeon, while going down from the last level
        // fails.
        TestModule m = quietModule({".e.", "#..", "..."});
        addLevel(m, {"...", "..#", "..."});
        enter(m, c.atX, c.atY, Direction::north, c.level);
        game->log.clear();
        // The result is false in each case, also where the party moved, and the call itself counts
        // no turn. The effect light does not change level, so here it neither logs nor moves.
        EXPECT_FALSE(game->_dungeonSpell(c.effect));
        EXPECT_EQ(logText(), c.log);
        EXPECT_EQ(sounds(), c.sounds);
        EXPECT_EQ(where(), c.where);
        EXPECT_EQ(game->turn, 0);
    }
}

}  // namespace
}  // namespace quillmoor::testing
