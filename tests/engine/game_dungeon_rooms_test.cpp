// Dungeon rooms, the spoils of dungeon monsters, and the views: the
// first-person view and the overhead view of Peer.

#include <gtest/gtest.h>

#include "tests/engine/dungeon_fixture.h"

namespace quillmoor::testing {
namespace {

// Builds small dungeon modules as JSON, plays them mostly through key presses and compares the
// resulting fight, log, sounds, position and random state with exact values. Rooms puts one room,
// hall, on a cell of the crypt; many of its tests call enter or stepIn, press a key and then read
// game->combat. Others call _enterRoom, _leaveRoom or _dungeonSpoils directly to reach a case
// without playing up to it. Views adds no helpers and compares dungeonView() and the PeerView left
// by _peer() with full cell lists. A module is finished before enter or start; light, roamers and
// cleared rooms are set afterwards.
class Rooms : public DungeonTest {
  protected:
    // A room of 11 rows of tiles ("." grass, "#" wall) on the crypt's cell
    // (2, 2), with the party's cells by side and the room's monsters, as
    // JSON texts.
    static Json roomJson(const std::vector<std::string>& rows, const char* party,
                         const char* monsters = "[]", const char* events = "[]") {
        // The id hall is more than a label: tests look it up in clearedRooms and in keys such as
        // crypt/hall#2. The text arguments are parsed here, so a test can write party cells,
        // monsters and events as raw JSON.
        Json room = Json::object();
        room["id"] = "hall";
        room["level"] = 0;
        room["x"] = 2;
        room["y"] = 2;
        room["legend"] = json(R"({".": "grass", "#": "wall"})");
        room["rows"] = rows;
        room["party"] = json(party);
        room["monsters"] = json(monsters);
        room["events"] = json(events);
        return room;
    }
    // The crypt of five by five floor cells with the room cell (2, 2).
    static TestModule roomModule(const Json& room) {
        // The R stands at column 2 of row 2 and must agree with the x and y that roomJson writes.
        // With sleepWakePct at 0 no sleeper wakes by chance, which the test of the sleeping party
        // relies on.
        TestModule m = dungeonModule({".....", ".....", "..R..", ".....", "....."});
        m.rules["constants"]["sleepWakePct"] = 0;
        crypt(m)["rooms"] = Json::array({room});
        return m;
    }
    static std::vector<std::string> grass() { return openRows(); }

    // The party at (1, 2) facing east steps into the room from its west
    // side.
    void stepIn(const TestModule& m) {
        enter(m, 1, 2, Direction::east);
        // Inside a dungeon the direction keys are relative to the facing, and north means ahead.
        // Facing east from (1, 2), the step ends on (2, 2), the room's cell.
        press(DirectionInput{Direction::north});
    }
    // Refers to the room inside the instance's definition, not to a copy, so its address can be
    // compared with Combat::room. The dungeon must have been entered first.
    const DungeonRoom& room() { return instance().def->rooms.at(0); }
};

// ----------------------------------------------------------------------
// Entering a room

TEST_F(Rooms, SteppingInSetsTheRoomsFightWithThePartyOnItsSide) {
    // Four members meet a west list of two cells. Members 0 and 1 take (0, 4) and (0, 6). The
    // cells one step from (0, 6) are (0, 5), (1, 6) and (0, 7); members 2 and 3 get the first two,
    // the upper row first. The north and any lists must stay unused.
    TestModule m = roomModule(roomJson(grass(), R"({"north": [{"x": 5, "y": 0}],
        "west": [{"x": 0, "y": 4}, {"x": 0, "y": 6}], "any": [{"x": 9, "y": 9}]})",
                                       R"([{"monster": "rat", "x": 8, "y": 5},
                                           {"monster": "nobody", "x": 8, "y": 6},
                                           {"monster": "rat", "x": 8, "y": 5}])"));
    m.member("Dara", "fighter");
    stepIn(m);
    ASSERT_TRUE(game->combat);
    const Combat& c = *game->combat;
    EXPECT_EQ(c.room, &room());
    EXPECT_EQ(c.roomFrom, (GridPoint{1, 2}));
    EXPECT_EQ(c.arena->id, "hall");
    // Members beyond the side's list stand nearest its last cell.
    EXPECT_EQ(memberCells(),
              (std::vector<std::string>{"0@0,4", "1@0,6", "2@0,5", "3@1,6"}));
    // An unknown monster is left out; the second rat takes the nearest cell.
    EXPECT_EQ(foeCells(), (std::vector<std::string>{"8,5", "8,4"}));
    EXPECT_EQ(c.foes[0].name, "Giant Rat");
    EXPECT_FALSE(c.cleared);
    EXPECT_EQ(c.actor, 0);
    // No line and no sound of its own: the step's, then the combat prompt.
    EXPECT_EQ(logText(), kPrompt + "Advance||Ayla|W:Hands|" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"step"});
    EXPECT_EQ(game->turn, 1);
    EXPECT_EQ(where(), "0 2,2 east");
}

// The side is the one the party comes from: a step east enters from the west, a step north from
// the south. Without a list for that side the any list serves, then the first list, here east's
// (10, 1). With no list at all the member lands on (5, 5), the middle of 11 by 11.
TEST_F(Rooms, TheEntrySideIsOppositeTheStepAndFallsBackToAnyThenTheFirstList) {
    struct Case {
        Direction facing;  // the party steps ahead into the room from the cell before it
        const char* party;
        const char* cell;
    } const cases[] = {
        {Direction::east, R"({"north": [{"x": 5, "y": 0}], "west": [{"x": 0, "y": 5}]})", "0,5"},
        {Direction::west, R"({"east": [{"x": 10, "y": 5}], "west": [{"x": 0, "y": 5}]})", "10,5"},
        {Direction::south, R"({"north": [{"x": 5, "y": 0}], "any": [{"x": 9, "y": 9}]})", "5,0"},
        {Direction::north, R"({"north": [{"x": 5, "y": 0}], "any": [{"x": 9, "y": 9}]})", "9,9"},
        {Direction::north, R"({"east": [{"x": 10, "y": 1}], "west": [{"x": 0, "y": 1}]})",
         "10,1"},
        {Direction::north, "{}", "5,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.party);
        TestModule m = roomModule(roomJson(grass(), c.party));
        m.info["party"]["members"] = json(R"([{"name": "Ayla", "class": "fighter"}])");
        // Going one cell back from (2, 2) against the facing gives the start: (1, 2) for east, and
        // (2, 3) for north, where dy is -1.
        enter(m, 2 - dx(c.facing), 2 - dy(c.facing), c.facing);
        press(DirectionInput{Direction::north});
        ASSERT_TRUE(game->combat);
        EXPECT_EQ(memberCells(), std::vector<std::string>{std::string("0@") + c.cell});
        // No foes: the party walks the room's ground.
        EXPECT_TRUE(game->combat->cleared);
    }
}

// The walls decide which ground a member may use, and the wanted cell only picks the nearest part
// of it. Ground reached from the entry side comes first, then ground reached from any edge, then
// any ground at all.
TEST_F(Rooms, MembersStandWhereTheirSideReachesElseAnyEdgeElseAnywhere) {
    // The wall down column 5 cuts columns 6 to 10 off from the west edge. The wanted (8, 5) lies
    // on the far side, so the member stands at (4, 5), the closest cell that the west edge
    // reaches.
    std::vector<std::string> split = grass();
    for (std::string& row : split)
        row[5] = '#';
    // Walling column 0 too closes the west edge, but the other edges still have open cells. From
    // those (8, 5) can be reached, so the wanted cell itself is granted.
    std::vector<std::string> noWest = split;
    for (std::string& row : noWest)
        row[0] = '#';
    // Grass is left only in columns 4 to 6 of rows 4 to 6, so no edge reaches it. The member takes
    // the patch cell nearest to (0, 5), which is (4, 5).
    std::vector<std::string> box(11, "###########");
    for (int y = 4; y <= 6; ++y)
        box[std::size_t(y)] = "####...####";
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        const char* wanted;
        const char* cell;
    } const cases[] = {
        {"the side's region", split, R"({"west": [{"x": 8, "y": 5}]})", "0@4,5"},
        {"any edge when the side has no way in", noWest, R"({"west": [{"x": 8, "y": 5}]})",
         "0@8,5"},
        {"anywhere when no edge has one", box, R"({"west": [{"x": 0, "y": 5}]})", "0@4,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A foe keeps the fight on: a room without one that nobody can walk
        // out of is left at once.
        TestModule m = roomModule(
            roomJson(c.rows, c.wanted, R"([{"monster": "rat", "x": 6, "y": 5}])"));
        m.info["party"]["members"] = json(R"([{"name": "Ayla", "class": "fighter"}])");
        stepIn(m);
        ASSERT_TRUE(game->combat);
        EXPECT_EQ(memberCells(), std::vector<std::string>{c.cell});
    }
}

TEST_F(Rooms, ReachGrowsFromTheEdgeOverWalkableGround) {
    std::vector<std::string> rows(11, "###########");
    rows[0] = "#.#########";  // the way in from the north
    rows[1] = "#...#######";
    rows[5] = "#####.#####";  // cut off
    TestModule m = roomModule(roomJson(rows, "{}"));
    // The dungeon has to be entered before room() can read its definition from the instance.
    start(m);
    game->_enterDungeon("crypt");
    const DungeonRoom& hall = room();
    Combat fight(std::make_shared<const ArenaDef>(hall.arenaFrom("north")));
    // A reached cell is stored as row times 11 plus column: (3, 1) is 14, and 14 % 11 = 3, 14 / 11
    // = 1. The set is sorted by this number, so the texts come out row by row.
    auto keys = [](const std::set<std::int64_t>& reached) {
        std::vector<std::string> out;
        for (const std::int64_t key : reached)
            out.push_back(std::to_string(key % 11) + "," + std::to_string(key / 11));
        return out;
    };
    // The single open cell of the north edge is (1, 0); it leads down to (1, 1) and along to (3,
    // 1). The floor at (5, 5) has walls all round and is not reached.
    EXPECT_EQ(keys(game->_roomReach(fight, Direction::north)),
              (std::vector<std::string>{"1,0", "1,1", "2,1", "3,1"}));
    EXPECT_EQ(keys(game->_roomReach(fight, std::nullopt)),
              (std::vector<std::string>{"1,0", "1,1", "2,1", "3,1"}));
    // The south row is solid wall, so there is no cell to start from. The result is empty; trying
    // other edges is not done by this method itself.
    EXPECT_TRUE(game->_roomReach(fight, Direction::south).empty());
}

TEST_F(Rooms, NobodyPlacedLeavesAnOrdinaryCellAndAFightRunningAlreadyKeepsTheRoomShut) {
    // With wall everywhere, even the last resort of the placement finds no ground. No fight is
    // set, yet the step stands: the party is on (2, 2), the turn is counted and the log reads like
    // a step onto plain floor.
    TestModule m = roomModule(roomJson(std::vector<std::string>(11, "###########"), "{}",
                                       R"([{"monster": "rat", "x": 5, "y": 5}])"));
    stepIn(m);
    EXPECT_FALSE(game->combat);
    EXPECT_EQ(logText(), kPrompt + "Advance||" + kPrompt);
    EXPECT_EQ(where(), "0 2,2 east");
    EXPECT_EQ(game->turn, 1);

    TestModule open = roomModule(roomJson(grass(), "{}"));
    enter(open, 1, 2, Direction::east);
    handFight();
    // The running fight wins: the entry is refused with false, and the fight keeps its null room,
    // which shows that it was not replaced.
    EXPECT_FALSE(game->_enterRoom(state(), room(), Direction::east, GridPoint{1, 2}));
    EXPECT_EQ(game->combat->room, nullptr);
}

TEST_F(Rooms, RoomFoesStandWhereTheirMonsterCanAndHideWhenItDoes) {
    // The eel is listed first, on the same cell as the imp. It swims and the room is grass, so it
    // is left out, and the other two keep their order.
    TestModule m = roomModule(roomJson(grass(), "{}", R"([{"monster": "eel", "x": 8, "y": 5},
        {"monster": "imp", "x": 8, "y": 5}, {"monster": "ogre", "x": 1, "y": 1}])"));
    TestModule::add(m.monsters, json(R"({"id": "eel", "name": "Eel", "flags": ["swims"]})"));
    TestModule::add(m.monsters, json(R"({"id": "imp", "name": "Imp", "flags": ["hides"],
                                         "hp": [3, 9]})"));
    TestModule::add(m.monsters, json(R"({"id": "ogre", "name": "Ogre", "hp": 30})"));
    enter(m, 1, 2, Direction::east);
    // Copied after enter and before the step, so it foretells the step's draws. The imp's hit
    // points must be the first range drawn; a draw for the eel or for the step itself would shift
    // them.
    Rng expected(game->rng.state());
    const std::int64_t impHp = expected.range(3, 9);
    press(DirectionInput{Direction::north});
    ASSERT_TRUE(game->combat);
    const std::vector<Foe>& foes = game->combat->foes;
    ASSERT_EQ(foes.size(), 2u);
    EXPECT_EQ(foes[0].name, "Imp");
    EXPECT_TRUE(foes[0].hidden);
    EXPECT_EQ(foes[0].hp, impHp);
    EXPECT_EQ(foes[0].maxHp, impHp);
    EXPECT_EQ(foes[1].name, "Ogre");
    EXPECT_EQ(foes[1].hp, 30);
    EXPECT_FALSE(foes[1].asleep);
}

TEST_F(Rooms, EveryMemberAsleepLetsTheFoesOpenTheFight) {
    TestModule m = roomModule(roomJson(grass(), R"({"west": [{"x": 0, "y": 5}]})",
                                       R"([{"monster": "slug", "x": 9, "y": 9}])"));
    TestModule::add(m.monsters,
                    json(R"({"id": "slug", "name": "Slug", "flags": ["immobile"]})"));
    // With nobody awake no key is asked for, so the rounds run inside the one key press. This
    // limit is what ends them, because the sleepers cannot wake by chance here and the immobile
    // slug at (9, 9) cannot come to them.
    m.rules["constants"]["combatMaxIdleRounds"] = 3;
    enter(m, 1, 2, Direction::east);
    for (PartyMember& each : game->party.members)
        each.status = "S";
    press(DirectionInput{Direction::north});
    ASSERT_TRUE(game->combat);
    // The idle rounds ran out and woke everybody.
    EXPECT_EQ(statuses(), "GGG");
    EXPECT_EQ(game->combat->actor, 0);
}

// ----------------------------------------------------------------------
// The room's events

TEST_F(Rooms, StepEventsFireOnTheirCellsWithOnceKeysOfTheDungeonAndRoom) {
    // Event 0 covers the cell (1, 5), event 1 columns 1 to 2 of rows 4 to 6. Event 2 names no
    // cell, so it covers the whole room, and its condition holds with the 100 gold the party
    // starts with. Event 3 has another trigger, and event 4 asks for more gold than there is.
    TestModule m = roomModule(roomJson(grass(), R"({"west": [{"x": 0, "y": 5}]})", "[]",
                                       R"([
        {"id": "gate", "trigger": "step", "x": 1, "y": 5, "once": true,
         "actions": [{"message": "The gate!"}]},
        {"trigger": "step", "x": 1, "y": 4, "w": 2, "h": 3,
         "actions": [{"message": "Echoes."}]},
        {"trigger": "step", "once": true, "if": "gold >= 100",
         "actions": [{"message": "Rich!"}]},
        {"trigger": "enter", "actions": [{"message": "Never."}]},
        {"trigger": "step", "once": true, "if": "gold > 500",
         "actions": [{"message": "Never either."}]}])"));
    m.info["party"]["members"] = json(R"([{"name": "Ayla", "class": "fighter"}])");
    stepIn(m);
    freshLog();
    // In a room the keys are compass directions, and the member goes from (0, 5) to (1, 5). That
    // Rich! appears now, though it fires once and anywhere, shows that entering the room did not
    // count as a step.
    press(DirectionInput{Direction::east});
    EXPECT_EQ(logText(), kPrompt + "East|The gate!|Echoes.|Rich!||Ayla|W:Hands|" + kPrompt);
    // The key is the dungeon, a slash, the room, then # and either @ with the event's id or the
    // index counted from 0. Rich! has no id and is the third entry, hence #2; adding an entry
    // before it would change its key.
    EXPECT_TRUE(game->firedOnce.contains("crypt/hall#@gate"));
    EXPECT_TRUE(game->firedOnce.contains("crypt/hall#2"));
    // A once event whose condition fails is not used up: no key is stored.
    EXPECT_FALSE(game->firedOnce.contains("crypt/hall#4"));

    // Once events stay fired; the others fire on every step of their area.
    freshLog();
    // At (2, 5) the area of Echoes still holds, since x 1 with w 2 covers columns 1 and 2. The
    // step after it, to (3, 5), leaves the area.
    press(DirectionInput{Direction::east});
    EXPECT_EQ(logText(), kPrompt + "East|Echoes.||Ayla|W:Hands|" + kPrompt);
    freshLog();
    press(DirectionInput{Direction::east});
    EXPECT_EQ(logText(), kPrompt + "East||Ayla|W:Hands|" + kPrompt);
}

TEST_F(Rooms, AnEventThatEndsTheFightStopsTheRoomsLaterEvents) {
    // The first event's own action list runs to its end: the teleport drops the fight, and Away.
    // is still printed. The second event names no cell and would fire on this step, but it is
    // skipped because its fight is gone.
    TestModule m = roomModule(roomJson(grass(), R"({"west": [{"x": 0, "y": 5}]})", "[]",
                                       R"([
        {"id": "out", "trigger": "step", "once": true,
         "actions": [{"teleport": {"map": "town", "x": 1, "y": 1}}, {"message": "Away."}]},
        {"trigger": "step", "actions": [{"message": "Still here."}]}])"));
    m.info["party"]["members"] = json(R"([{"name": "Ayla", "class": "fighter"}])");
    stepIn(m);
    freshLog();
    press(DirectionInput{Direction::east});
    EXPECT_FALSE(game->combat);
    EXPECT_EQ(where(), "map 1,1");
    EXPECT_TRUE(game->firedOnce.contains("crypt/hall#@out"));
    EXPECT_EQ(logText(), kPrompt + "East|Away.||" + kPrompt);
}

// An ending asked for in a room, by a step event or by the end of a scene it
// starts, is the end of play: the fight stops there, and the ending's scene
// reads without a fight's prompt or an acting member after it.
TEST_F(Rooms, AnEndingAskedForInARoomEndsItsFightBeforeTheEndingsScene) {
    struct Case {
        const char* name;
        const char* actions;  // of the step event on the cell east of the party
        // Lines are joined with |, so || marks an empty line.
        std::string log;      // once the scenes have ended
    };
    const Case cases[] = {
        {"by the event", R"([{"message": "It breaks."}, {"end_game": "victory"}])",
         "East|It breaks.||Dawn comes.||" + kPrompt},
        // The scene begins while the fight goes on, after the next member's
        // prompt.
        {"by the end of its scene", R"([{"message": "It breaks."}, {"cutscene": "shatter"}])",
         "East|It breaks.||Bran|W:Hands||Glass everywhere.||Dawn comes.||" + kPrompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json events = Json::array();
        events.push_back(
            Json{{"trigger", "step"}, {"x", 1}, {"y", 5}, {"actions", json(c.actions)}});
        // roomJson takes the events as text, so the array is written out again. The string from
        // dump() is a temporary that lives until the end of this statement, long enough for
        // roomJson to parse it.
        TestModule m =
            roomModule(roomJson(grass(), R"({"west": [{"x": 0, "y": 5}]})",
                                R"([{"monster": "rat", "x": 9, "y": 9}])", events.dump().c_str()));
        // Two members are needed to tell the cases apart: after Ayla's step the turn passes to
        // Bran, and his prompt in the second log shows that the fight was still on when the scene
        // began.
        m.info["party"]["members"] =
            json(R"([{"name": "Ayla", "class": "fighter"}, {"name": "Bran", "class": "fighter"}])");
        m.info["endings"] =
            json(R"({"victory": {"title": "Won", "text": ["Well done."], "cutscene": "dawn"}})");
        // The ending is asked for in then, so it comes after the scene's last step. The ending in
        // turn names dawn, so a second scene follows the first.
        TestModule::add(m.cutscenes, json(R"({"id": "shatter", "stage": {"arena": "field"},
            "steps": [{"say": "", "text": "Glass everywhere."}], "then": [{"end_game": "victory"}]})"));
        TestModule::add(m.cutscenes, json(R"({"id": "dawn", "stage": {"arena": "field"},
            "steps": [{"say": "", "text": "Dawn comes."}]})"));
        stepIn(m);
        ASSERT_TRUE(game->combat);
        freshLog();
        press(DirectionInput{Direction::east});
        // The bound of five keys keeps a scene that does not end from hanging the test; the check
        // after the loop fails instead.
        for (int key = 0; key < 5 && game->cutscene; ++key)
            press(kPassInput);
        EXPECT_FALSE(game->cutscene);
        EXPECT_FALSE(game->combat);
        EXPECT_FALSE(game->tapCenter());
        EXPECT_EQ(game->pendingEnding, "victory");
        EXPECT_EQ(logText(), kPrompt + c.log);

        // The next key shows the ending.
        press(kPassInput);
        EXPECT_EQ(game->ending, "victory");
    }
}

// ----------------------------------------------------------------------
// Leaving a room

TEST_F(Rooms, AClearedRoomIsWalkedWithoutFoesAndLeftBeyond) {
    // The room still lists a rat, but hall is among the cleared rooms before the step, so the
    // fight opens without foes. The mark is set after enter, because an entry empties
    // clearedRooms.
    TestModule m = roomModule(roomJson(grass(), R"({"west": [{"x": 9, "y": 4}]})",
                                       R"([{"monster": "rat", "x": 5, "y": 5}])"));
    enter(m, 1, 2, Direction::east);
    instance().clearedRooms.insert("hall");
    press(DirectionInput{Direction::north});
    ASSERT_TRUE(game->combat);
    EXPECT_TRUE(game->combat->foes.empty());
    EXPECT_TRUE(game->combat->cleared);

    // Everybody steps off the east edge: no "Fled!" in a cleared room.
    fight().positions.put(0, GridPoint{10, 4});
    // Column 10 is the east edge, so one step east takes each of the three members out, and the
    // third step ends the fight.
    fight().positions.put(1, GridPoint{10, 5});
    fight().positions.put(2, GridPoint{10, 6});
    freshLog();
    for (int step = 0; step < 3; ++step)
        press(DirectionInput{Direction::east});
    EXPECT_FALSE(game->combat);
    EXPECT_EQ(logText().find("Fled!"), std::string::npos);
    EXPECT_EQ(where(), "0 3,2 east");
    EXPECT_TRUE(instance().clearedRooms.contains("hall"));
}

// Ground that reaches no edge of its room cannot be walked off: once no foe
// is left there, the party goes back out by the side it came in, also when
// it backed in.
TEST_F(Rooms, GroundThatReachesNoEdgeIsLeftByTheWayInOnceNoFoeIsLeft) {
    std::vector<std::string> patch(11, "###########");
    for (int y = 4; y <= 6; ++y)
        patch[std::size_t(y)] = "####...####";
    struct Case {
        const char* what;
        GridPoint at;
        Direction facing;
        Direction pressed;
        const char* monsters;
        // The party comes out facing the way it leaves. Going in eastward from (1, 2) means
        // leaving westward; backing in from (2, 1) means leaving northward, so the facing there
        // stays north.
        const char* where;
    } const cases[] = {
        {"advancing into a room without foes", {1, 2}, Direction::east, Direction::north, "[]",
         "0 1,2 west"},
        {"backing into it", {2, 1}, Direction::north, Direction::south, "[]", "0 2,1 north"},
        {"its last foe killed", {1, 2}, Direction::east, Direction::north,
         R"([{"monster": "rat", "x": 6, "y": 5}])", "0 1,2 west"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = roomModule(roomJson(patch, "{}", c.monsters));
        // The last case has a single attack to kill the rat with, so hitBase is raised to make it
        // land and the rat is cut to 1 hit point.
        m.rules["constants"]["hitBase"] = 200;
        enter(m, c.at.x, c.at.y, c.facing);
        press(DirectionInput{c.pressed});
        // Without foes the room has already been left during the step, so there is no fight to
        // finish.
        if (game->combat) {
            // Ayla stands at (5, 5), beside the foe.
            ASSERT_EQ(fight().foes.size(), 1u);
            fight().foes.at(0).hp = 1;
            press(CharInput{"a"});
            press(DirectionInput{Direction::east});
        }
        EXPECT_FALSE(game->combat);
        EXPECT_EQ(where(), c.where);
        EXPECT_TRUE(instance().clearedRooms.contains("hall"));
        EXPECT_EQ(lastLine(), kPrompt);
    }
}

TEST_F(Rooms, LeavingGoesBeyondTheRoomElseBackElseStays) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;  // the room at (2, 2)
        // The edge walked off, if any. It gives the direction tried first and the new facing: in
        // the first case the party faces north, flees east and ends on (3, 2) facing east.
        std::optional<Direction> fled;
        Direction facing;
        std::optional<GridPoint> monster;
        // The cell the party came from, the fallback when the cell beyond is a wall, an energy
        // field, another room or holds a monster. It is refused in turn when a monster stands on
        // it, and then the party stays on the room's cell.
        std::optional<GridPoint> from;
        const char* where;
    } const cases[] = {
        {"beyond", {".....", ".....", "..R..", ".....", "....."}, Direction::east,
         Direction::north, std::nullopt, GridPoint{1, 2}, "0 3,2 east"},
        {"beyond the edge, wrapped", {".....", ".....", ".....", ".....", "..R.."},
         Direction::south, Direction::north, std::nullopt, GridPoint{1, 2}, "0 2,0 south"},
        {"back past a wall", {".....", ".....", "..R#.", ".....", "....."}, Direction::east,
         Direction::east, std::nullopt, GridPoint{1, 2}, "0 1,2 east"},
        {"back past an energy field", {".....", ".....", "..Re.", ".....", "....."},
         Direction::east, Direction::east, std::nullopt, GridPoint{1, 2}, "0 1,2 east"},
        {"back past another room", {".....", ".....", "..RR.", ".....", "....."},
         Direction::east, Direction::east, std::nullopt, GridPoint{2, 1}, "0 2,1 east"},
        {"back past a monster", {".....", ".....", "..R..", ".....", "....."}, Direction::east,
         Direction::east, GridPoint{3, 2}, GridPoint{1, 2}, "0 1,2 east"},
        {"no way back: stays", {".....", ".....", "..R#.", ".....", "....."}, Direction::east,
         Direction::east, std::nullopt, std::nullopt, "0 2,2 east"},
        // A monster has stepped onto the cell the party came from.
        {"a monster where it came from: stays", {".....", ".....", "..R#.", ".....", "....."},
         Direction::east, Direction::east, GridPoint{1, 2}, GridPoint{1, 2}, "0 2,2 east"},
        {"nobody fled: behind the party", {".....", ".....", "..R..", ".....", "....."},
         std::nullopt, Direction::north, std::nullopt, GridPoint{2, 3}, "0 2,3 south"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = dungeonModule(c.rows);
        Json room = roomJson(grass(), "{}");
        // The definition must sit on the R of the case's rows. That is (2, 2) except in the
        // wrapping case, where it is (2, 4) and going south from row 4 of 5 leads to row 0.
        for (int y = 0; y < 5; ++y) {
            const std::size_t x = c.rows[std::size_t(y)].find('R');
            if (x != std::string::npos) {
                room["x"] = x;
                room["y"] = y;
                break;
            }
        }
        crypt(m)["rooms"] = Json::array({room});
        const GridPoint at{room["x"].get<std::int64_t>(), room["y"].get<std::int64_t>()};
        enter(m, at.x, at.y, c.facing);
        // Added after enter, as an entry starts with no monsters on the level.
        if (c.monster) addRoamer("rat", c.monster->x, c.monster->y);
        Combat fight;
        // The this-> is needed because the local JSON value named room hides the method.
        fight.room = &this->room();
        fight.roomFrom = c.from;
        fight.fled = c.fled;
        game->_leaveRoom(fight);
        EXPECT_EQ(where(), c.where);
    }
}

TEST_F(Rooms, AReturnAfterLeavingTheDungeonMeetsTheRoomsFoesAgainButNotItsOnceEvents) {
    TestModule m = roomModule(roomJson(grass(), R"({"west": [{"x": 0, "y": 5}]})",
                                       R"([{"monster": "rat", "x": 8, "y": 5}])", R"([
        {"id": "gate", "trigger": "step", "once": true, "actions": [{"message": "The gate!"}]}])"));
    enter(m, 1, 2, Direction::east);
    // Both marks are set by hand, as if the room had been won and its event used. Leaving and
    // entering again empties clearedRooms, which belongs to one visit, while firedOnce belongs to
    // the game and is kept.
    instance().clearedRooms.insert("hall");
    game->firedOnce.insert("crypt/hall#@gate");
    game->_leaveDungeon();
    game->_enterDungeon("crypt", {.at = GridPoint{1, 2}, .facing = Direction::east});
    press(DirectionInput{Direction::north});
    ASSERT_TRUE(game->combat);
    EXPECT_EQ(foeCells(), std::vector<std::string>{"8,5"});
    freshLog();
    press(DirectionInput{Direction::east});
    EXPECT_EQ(logText().find("The gate!"), std::string::npos);
}

// After room entry the dungeon's turn runs with the fight set: a monster
// beside the room holds back, the monsters after it stay, and none appears.
TEST_F(Rooms, AMonsterBesideTheRoomHoldsBackWhileItsFightRuns) {
    TestModule m = roomModule(roomJson(grass(), R"({"west": [{"x": 0, "y": 5}]})",
                                       R"([{"monster": "rat", "x": 8, "y": 5}])"));
    // With both chances at 100 the rats would surely act and a new one appear if the running fight
    // did not prevent it, so the result cannot be luck.
    m.rules["constants"]["monsterMovePct"] = 100;
    crypt(m)["encounterPct"] = 100;
    crypt(m)["encounters"] = json(R"(["rat"])");
    enter(m, 1, 2, Direction::east);
    // (2, 1) touches the room's cell from the north, so this rat is the one that would attack.
    addRoamer("rat", 2, 1);
    addRoamer("rat", 4, 4);
    press(DirectionInput{Direction::north});
    ASSERT_TRUE(game->combat);
    EXPECT_FALSE(game->combat->roamer);
    EXPECT_EQ(logText().find("Attacked by"), std::string::npos);
    EXPECT_EQ(sounds(), std::vector<std::string>{"step"});
    EXPECT_EQ(roamerCells(), (std::vector<std::string>{"2,1", "4,4"}));
}

// ----------------------------------------------------------------------
// Spoils

TEST_F(Rooms, ABeatenMonsterLeavesItsGoldInAChestOnBareFloorOnly) {
    struct Case {
        const char* what;
        const char* gold;
        std::int64_t atX;  // on row 0: floor, floor, ladder, chest
        // How many random numbers the spoils may use. A range such as [5, 9] takes one even when a
        // ladder leaves no place for a chest; a fixed amount takes none.
        int draws;
        bool chest;
    } const cases[] = {
        {"on the floor", "[5, 9]", 0, 1, true},
        {"a fixed purse draws nothing", "7", 1, 0, true},
        {"on a ladder the roll is spent", "[5, 9]", 2, 1, false},
        {"on a chest", "7", 3, 0, false},
        {"an empty purse", "0", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = dungeonModule({"..<$", "....", "....", "...."});
        TestModule::add(m.monsters, json(std::string(R"({"id": "thief", "name": "Thief",
                                                          "gold": )") +
                                         c.gold + "}"));
        enter(m, 1, 2);
        // The monster's cell is given one whole level off, x + 4 and y - 4 on a level of four, so
        // the chest must land on (atX, 0) after wrapping.
        const Monster thief{.def = monsterDef("thief"), .x = c.atX + 4, .y = -4};
        Rng expected(game->rng.state());
        const std::int64_t gold = c.draws > 0 ? expected.range(5, 9) : 7;
        game->_dungeonSpoils(state(), thief);
        EXPECT_EQ(game->rng.state(), expected.state());
        if (c.chest) {
            EXPECT_EQ(instance().cellAt(0, c.atX, 0), "chest");
            // Changes are stored under level,x,y. For 7 gold at x 1, the key 0,1,0 holds chest,
            // and the same key inside drops holds 7.
            EXPECT_EQ(instance().toJson(),
                      json("{\"0," + std::to_string(c.atX) + ",0\": \"chest\", \"drops\": {\"0," +
                           std::to_string(c.atX) + ",0\": " + std::to_string(gold) + "}}"));
        } else {
            // Nothing may be recorded: the ladder stays, the chest that was there gets no drop,
            // and an empty purse makes no chest even on bare floor.
            EXPECT_EQ(instance().toJson(), Json::object());
        }
    }
}

TEST_F(Rooms, AWonFightAgainstADungeonMonsterEndsInAChestGetChestPaysExactly) {
    TestModule m = dungeonModule({"....", "....", "....", "...."});
    TestModule::add(m.monsters, json(R"({"id": "thief", "name": "Thief", "gold": 33})"));
    // Without a trap the chest only pays, and with one member nobody has to be chosen, so G alone
    // opens it.
    m.rules["constants"]["dropChestTrapPct"] = 0;
    m.info["party"]["members"] = json(R"([{"name": "Ayla", "class": "fighter"}])");
    enter(m, 1, 1, Direction::north);
    addRoamer("thief", 1, 0);
    press(CharInput{"a"});
    press(DirectionInput{Direction::north});
    ASSERT_TRUE(game->combat);
    game->_endCombat(*game->combat, true);
    EXPECT_TRUE(roamerCells().empty());
    EXPECT_EQ(instance().cellAt(0, 1, 0), "chest");

    press(DirectionInput{Direction::north});
    press(CharInput{"g"});
    // The 100 gold of the start plus the thief's 33. The drop's entry is removed as it is paid.
    EXPECT_EQ(game->party.gold, 133);
    EXPECT_TRUE(instance().drops.empty());
}

// ----------------------------------------------------------------------
// The first-person view

class Views : public DungeonTest {};

TEST_F(Views, TheViewShowsRowsAheadToTheFirstWallOrDoor) {
    // Facing east from (0, 1), the right hand is south: row r, lane l is the
    // cell (r, 1 + l).
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::int64_t light;
        // The key is the lit flag, the texture name or null, then the cells row by row from left
        // to right, three to a row. A cell is tile/object/monster with missing parts left blank,
        // and null stands for a cell behind the wall or door that ends the view.
        const char* key;
    } const cases[] = {
        {"a door three ahead",
         {"#####", "...+.", "#.#.#", ".....", "....."},
         9,
         "true|null|wall//,.//,wall//,wall//,.//,.//,wall//,.//,wall//,wall//,door//,.//"},
        {"a wall right ahead",
         {"#####", ".#...", ".....", ".....", "....."},
         9,
         "true|null|wall//,.//,.//,wall//,wall//,.//,null,null,null,null,null,null"},
        {"no light: one row ahead",
         {"#####", "...+.", "#.#.#", ".....", "....."},
         0,
         "false|null|wall//,.//,wall//,wall//,.//,.//"},
        {"a secret door is a wall face",
         {".....", ".s...", ".....", ".....", "....."},
         9,
         "true|null|.//,.//,.//,.//,wall//,.//,null,null,null,null,null,null"},
        {"a field does not stop sight",
         {".....", ".ef+.", ".....", ".....", "....."},
         9,
         "true|null|.//,.//,.//,.//,./field_energy/,.//,.//,./field_fire/,.//,.//,door//,.//"},
        {"objects of the own cell and the others",
         {".$_o.", "=H^R.", "<>Ap.", ".....", "....."},
         9,
         "true|null|.//,./ladder_both/,./ladder_up/,./chest/,./fountain/,./ladder_down/,"
         "./altar/,.//,./fountain/,./orb/,.//,./field_poison/"},
    };
    // In the last case the pit at (2, 1) and the room cell at (3, 1) come out as plain floor, so
    // the view gives neither away. A secret door reads as a wall and ends the view like one. An
    // energy field bars a step but not the sight.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(dungeonModule(c.rows), 0, 1, Direction::east);
        game->party.light = c.light;
        const std::optional<DungeonView> view = game->dungeonView();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->key(), c.key);
        EXPECT_EQ(view->lit, c.light > 0);
        // The list keeps its length when a wall cuts the view short: a depth of 3 gives four rows
        // of three, 12 entries, some of them null.
        EXPECT_EQ(view->cells.size(), std::size_t(view->depth + 1) * 3);
    }
}

TEST_F(Views, MonstersShowOnOpenCellsButNeverTheParty) {
    TestModule m = dungeonModule({".....", ".....", ".H...", ".....", "....."});
    crypt(m)["textures"] = "crypt";
    // Facing north from (1, 3), the left lane is column 0 and the row ahead is row 2. Without
    // light the view has two rows, the party's own and the next, so six cells.
    enter(m, 1, 3, Direction::north);
    game->party.light = 0;
    addRoamer("rat", 0, 3);  // left of the party
    addRoamer("rat", 1, 2);  // on the fountain ahead
    addRoamer("rat", 1, 3);  // on the party's own cell: never shown
    EXPECT_EQ(game->dungeonView()->key(),
              "false|crypt|.//monster_rat,.//,.//,.//,./fountain/monster_rat,.//");
}

TEST_F(Views, BuildingTheViewMakesNoMonsterListAndTheDepthIsTheRulesWithinBounds) {
    // Each pair is the rule's value and the depth it gives, held between 0 and 32. So -4 gives 0,
    // with the party's own row alone, and 1000000 gives 32, which is 33 rows or 99 cells.
    for (const auto& [depth, shown] :
         std::vector<std::pair<int, int>>{{1, 1}, {5, 5}, {0, 0}, {-4, 0}, {1000000, 32}}) {
        SCOPED_TRACE(depth);
        TestModule m = dungeonModule(std::vector<std::string>(4, "...."));
        m.rules["constants"]["dungeonViewDepth"] = depth;
        enter(m, 0, 0);
        game->party.light = 1;
        const std::optional<DungeonView> view = game->dungeonView();
        EXPECT_EQ(view->depth, shown);
        EXPECT_EQ(view->cells.size(), std::size_t(shown + 1) * 3);
        // Reading the view must not create the level's monster list as a side effect.
        EXPECT_TRUE(instance().monsters.empty());
    }
}

// ----------------------------------------------------------------------
// Peer

TEST_F(Views, PeerInADungeonShowsTheWholeLevelWithoutMonstersOrLight) {
    TestModule m = dungeonModule({"#s+$.", "HCPAF", "^*wR_", "pfze=", "<>o.."});
    enter(m, 3, 4, Direction::south);
    addRoamer("rat", 4, 4);
    game->_peer();
    ASSERT_TRUE(game->peer);
    const PeerView& peer = *game->peer;
    EXPECT_EQ(peer.kind, "dungeon");
    EXPECT_EQ(peer.size, 5);
    EXPECT_EQ(peer.partyX, 3);
    EXPECT_EQ(peer.partyY, 4);
    EXPECT_EQ(peer.sprite, "party");
    // The secret door on row 0 is listed as wall, and the three traps and the room cell on row 2
    // as floor, so Peer does not reveal them. The last cell is floor although a rat stands there.
    const std::vector<std::optional<std::string>> expected = {
        "wall",         "wall",       "door",       "chest",        "floor",
        "fountain",     "fountain",   "fountain",   "fountain",     "fountain",
        "floor",        "floor",      "floor",      "floor",        "altar",
        "field_poison", "field_fire", "field_sleep", "field_energy", "ladder_both",
        "ladder_up",    "ladder_down", "orb",       "floor",        "floor"};
    EXPECT_EQ(peer.cells, expected);
}

TEST_F(Views, PeerOnAMapCentresAnySmallTownAndFollowsThePartyElsewhere) {
    TestModule m = dungeonModule({"..", ".."});
    // The town is 20 columns by 15 rows, smaller than the square of 44, so it is centred: (44 -
    // 20) / 2 = 12 empty columns on the left and (44 - 15) / 2 = 14, rounded down, empty rows
    // above.
    m.map("burg", std::vector<std::string>(15, "...................#"));
    m.map("world", std::vector<std::string>(64, std::string(64, '~')), json(R"({"kind": "world"})"));
    // The id is lake and the image water_art, so the checks below tell which of the two Peer
    // lists: the image.
    TestModule::add(m.tiles, json(R"({"id": "lake", "image": "water_art", "flags": ["sail"]})"));
    m.mapJson("world")["legend"]["~"] = "lake";
    m.start("burg", 3, 4);
    start(m);
    game->_peer();
    ASSERT_TRUE(game->peer);
    EXPECT_EQ(game->peer->kind, "tiles");
    EXPECT_EQ(game->peer->size, 44);
    // Columns -12 to 31 and rows -14 to 29.
    EXPECT_EQ(game->peer->partyX, 15);
    EXPECT_EQ(game->peer->partyY, 18);
    // Reads game->peer anew at each call, so it also serves the second Peer below.
    auto at = [&](int column, int row) {
        return game->peer->cells[std::size_t(row * 44 + column)];
    };
    EXPECT_EQ(at(11, 13), std::nullopt);
    EXPECT_EQ(at(12, 14), "grass");
    EXPECT_EQ(at(31, 28), "wall");
    EXPECT_EQ(at(32, 28), std::nullopt);
    EXPECT_EQ(at(31, 29), std::nullopt);

    // Here the party is kept at column and row 22. From (1, 62) the square runs from column -21 to
    // 22 and from row 40 to 83, so both corners checked lie outside the 64 by 64 map and still
    // show water.
    game->teleport("world", 1, 62);
    game->party.transport = Transport::horse;
    game->party.facing = Direction::west;
    game->_peer();
    EXPECT_EQ(game->peer->partyX, 22);
    EXPECT_EQ(game->peer->partyY, 22);
    EXPECT_EQ(game->peer->sprite, "horse_west");
    EXPECT_EQ(at(0, 0), "water_art");
    EXPECT_EQ(at(43, 43), "water_art");
}

// A wrapping map narrower than the square repeats across it, still counted
// from the party's cell: the party stands at column and row 22.
TEST_F(Views, PeerOnAWrappingMapNarrowerThanTheSquareRepeatsItAroundTheParty) {
    TestModule m = dungeonModule({"..", ".."});
    // Water marks column 0 and peaks row 0 of a world of 10 by 6.
    std::vector<std::string> rows(6, "~.........");
    // Row 0 keeps water in its first column, so the expectation below has to test the column
    // before the row.
    rows[0] = "~^^^^^^^^^";
    m.map("isle", rows, json(R"({"kind": "world", "wrap": true})"));
    m.start("isle", 3, 2);
    start(m);
    game->_peer();
    ASSERT_TRUE(game->peer);
    const PeerView& peer = *game->peer;
    EXPECT_EQ(peer.size, 44);
    EXPECT_EQ(peer.partyX, 22);
    EXPECT_EQ(peer.partyY, 22);
    // Square column j shows map column (j - 19) mod 10, row i map row
    // (i - 20) mod 6; no cell is off the map.
    for (int row = 0; row < 44; ++row) {
        for (int column = 0; column < 44; ++column) {
            SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
            // C++ gives a negative remainder for a negative number, so 10 is added before the
            // second modulo: column 0 gives -19 % 10 = -9, then 1, which is map column 1.
            const int mapX = ((column - 19) % 10 + 10) % 10;
            const int mapY = ((row - 20) % 6 + 6) % 6;
            const char* tile = mapX == 0 ? "water" : mapY == 0 ? "peak" : "grass";
            ASSERT_EQ(peer.cells[std::size_t(row * 44 + column)], tile);
        }
    }
}

}  // namespace
}  // namespace quillmoor::testing
