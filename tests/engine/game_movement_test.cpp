/*
 * Plays small modules through key and direction presses and checks where the party ends up, what
 * the log and the sounds say, and whether a turn was spent. A test builds its module, starts it,
 * sets transport, wind or position on the running game, clears the log and then presses. Tests of
 * chance copy the generator's state before the press and replay the draws in the order the game
 * must make them, so an added or moved draw shows at once. Map changes share the return stack:
 * entering a map pushes the cell left behind, and walking off an edge without an exit goes back to
 * the top entry.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

class Movement : public WorldTest {};

// Tiles beyond the test module's defaults, drawn with these characters.
void addTravelTiles(TestModule& m) {
    // Road and mud share a slowness of 100, so only the horse flag tells them apart: a rider
    // passes the road freely and is held in the mud, while a party on foot is held on both. The
    // shoal has the same slowness to show that ships ignore it.
    TestModule::add(m.tiles, json(R"({"id": "road", "flags": ["walk", "horse"], "slow": 100})"));
    TestModule::add(m.tiles, json(R"({"id": "mud", "flags": ["walk"], "slow": 100})"));
    TestModule::add(m.tiles, json(R"({"id": "meadow", "flags": ["walk", "fly"]})"));
    TestModule::add(m.tiles, json(R"({"id": "shoal", "flags": ["sail"], "slow": 100})"));
    TestModule::add(m.tiles, json(R"({"id": "cave", "name": "Cave Mouth", "flags": ["walk"]})"));
}

// These letters mean something only on maps made here, and addTravelTiles must have added the
// tiles to the same module. The returned reference is the map's own Json, so a caller can still
// point a letter at another tile.
Json& travelMap(TestModule& m, const std::string& id, std::vector<std::string> rows,
                const Json& extra = Json()) {
    Json& map = m.map(id, std::move(rows), extra);
    map["legend"]["="] = "road";
    map["legend"][";"] = "mud";
    map["legend"]["m"] = "meadow";
    map["legend"]["s"] = "shoal";
    map["legend"]["c"] = "cave";
    return map;
}

// ----------------------------------------------------------------------
// One step per transport and tile

struct StepCase {
    const char* name;
    Transport transport;
    Direction facing;
    bool aloft;
    char tile;  // every neighbour of the party's cell
    Direction direction;
    Direction wind;
    const char* log;  // what follows the direction's label
    std::vector<std::string> sounds;
    // Moving and spending a turn are separate results. A slowed step stays put but costs a turn,
    // as does a ship that only turns; a blocked or refused step costs none.
    bool moved;
    int turns;
    Direction facingAfter;
};

TEST_F(Movement, OneStepPerTransportAndTile) {
    using enum Direction;
    using T = Transport;
    // Facing follows the transport. On foot it never changes; a horse takes east or west even when
    // the step is then blocked, and keeps its side for north and south; a ship must face the way
    // it goes before it moves.
    const StepCase cases[] = {
        {"foot on grass", T::foot, west, false, '.', east, west, "||", {"step"}, true, 1, west},
        {"foot into a wall",
         T::foot,
         west,
         false,
         '#',
         east,
         west,
         "|Blocked!||",
         {"blocked"},
         false,
         0,
         west},
        {"foot into water",
         T::foot,
         west,
         false,
         '~',
         east,
         west,
         "|Blocked!||",
         {"blocked"},
         false,
         0,
         west},
        {"foot onto a peak",
         T::foot,
         west,
         false,
         '^',
         east,
         west,
         "|Blocked!||",
         {"blocked"},
         false,
         0,
         west},
        {"foot in mud",
         T::foot,
         west,
         false,
         ';',
         east,
         west,
         "|Slow progress!||",
         {"slow"},
         false,
         1,
         west},
        {"foot on a road",
         T::foot,
         west,
         false,
         '=',
         east,
         west,
         "|Slow progress!||",
         {"slow"},
         false,
         1,
         west},
        {"horse on a road", T::horse, west, false, '=', east, west, "||", {"step"}, true, 1, east},
        {"horse in mud",
         T::horse,
         east,
         false,
         ';',
         west,
         north,
         "|Slow progress!||",
         {"slow"},
         false,
         1,
         west},
        {"horse into a wall turns first",
         T::horse,
         west,
         false,
         '#',
         east,
         west,
         "|Blocked!||",
         {"blocked"},
         false,
         0,
         east},
        {"horse north keeps its side",
         T::horse,
         east,
         false,
         '.',
         north,
         west,
         "||",
         {"step"},
         true,
         1,
         east},
        {"horse into water",
         T::horse,
         west,
         false,
         '~',
         south,
         west,
         "|Blocked!||",
         {"blocked"},
         false,
         0,
         west},
        {"ship on water", T::ship, east, false, '~', east, west, "||", {"splash"}, true, 1, east},
        {"ship turning only", T::ship, north, false, '~', east, west, "||", {}, false, 1, east},
        {"ship onto grass",
         T::ship,
         east,
         false,
         '.',
         east,
         west,
         "|Blocked!||",
         {"blocked"},
         false,
         0,
         east},
        {"ship on a slow shoal",
         T::ship,
         east,
         false,
         's',
         east,
         west,
         "||",
         {"splash"},
         true,
         1,
         east},
        {"ship into the wind",
         T::ship,
         east,
         false,
         '~',
         east,
         east,
         "|Slow progress!||",
         {"slow"},
         false,
         1,
         east},
        {"balloon grounded",
         T::balloon,
         west,
         false,
         'm',
         east,
         west,
         "|Klimb first!||",
         {"error"},
         false,
         0,
         west},
        {"balloon aloft",
         T::balloon,
         west,
         true,
         'm',
         east,
         west,
         "|Drift only!||",
         {"error"},
         false,
         0,
         west},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule m;
        addTravelTiles(m);
        const std::string t(1, c.tile);
        // Only the four straight neighbours are the case's tile. The party's own cell stays grass,
        // even under a ship, so the outcome depends on the cell stepped onto and not on the one
        // left.
        travelMap(m, "field", {"." + t + ".", t + "." + t, "." + t + "."});
        m.start("field", 1, 1);
        // At 100 every head wind slows the ship without a draw, which keeps the table free of
        // chance.
        m.rules["constants"] = json(R"({"shipIntoWindSlowPct": 100})");
        start(m);
        game->party.transport = c.transport;
        game->party.facing = c.facing;
        game->party.aloft = c.aloft;
        // The wind is named by the side it blows from: a ship sailing east is slowed by an east
        // wind, not by a west one.
        game->wind = c.wind;
        freshLog();

        press(DirectionInput{c.direction});
        EXPECT_EQ(logText(), kPrompt + std::string(label(c.direction)) + c.log + kPrompt);
        EXPECT_EQ(sounds(), c.sounds);
        // A step that is not taken must leave the party on (1, 1) exactly; one that is taken adds
        // a single cell in the pressed direction.
        const GridPoint expected =
            c.moved ? GridPoint{1 + dx(c.direction), 1 + dy(c.direction)} : GridPoint{1, 1};
        EXPECT_EQ(GridPoint(game->x, game->y), expected);
        EXPECT_EQ(game->turn, c.turns);
        EXPECT_EQ(game->party.facing, c.facingAfter);
        EXPECT_EQ(game->party.transport, c.transport);
    }
}

// The first press turns the ship from north to east and spends a turn without moving; the second
// sails from 1 to 2. That makes two turns for one cell. The wind is from the west, so the step
// east cannot be slowed.
TEST_F(Movement, ATurnedShipMovesOnTheNextPress) {
    TestModule m;
    m.map("bay", {"~~~", "~~~", "~~~"});
    m.start("bay", 1, 1);
    start(m);
    game->party.transport = Transport::ship;
    game->party.facing = Direction::north;
    game->wind = Direction::west;
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->x, 1);
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->x, 2);
    EXPECT_EQ(game->turn, 2);
}

TEST_F(Movement, SlowRollsDrawOnlyForChancesBetweenOneAndNinetyNine) {
    for (int slow : {0, 1, 50, 99, 100}) {
        SCOPED_TRACE(slow);
        TestModule m;
        // The swamp is picked by its place in the default tile list, so a change to the order of
        // that list would slow another tile here.
        m.tiles[3]["slow"] = slow;  // the swamp
        m.map("marsh", {",,,", ",,,", ",,,"});
        m.start("marsh", 1, 1);
        start(m);
        const std::uint32_t before = game->rng.state();
        Rng mirror(before);
        // The mirror uses the same chance call as the expectation for the game, so it too draws
        // nothing at 0 or 100 and gives the fixed answers "not slowed" and "slowed".
        const bool slowed = mirror.chance(slow);
        press(DirectionInput{Direction::east});
        EXPECT_EQ(drawsBetween(before, game->rng.state()), slow > 0 && slow < 100 ? 1 : 0);
        EXPECT_EQ(game->x, slowed ? 1 : 2);
        // The turn is spent whether or not the party got through.
        EXPECT_EQ(game->turn, 1);
    }
}

TEST_F(Movement, OnlySlowGroundAndHeadWindsRoll) {
    // Every chance here is 50: a step draws one number exactly when its
    // slowness is rolled at all. The wind never turns, so it draws nothing.
    struct Case {
        const char* name;
        Transport transport;
        const char* row;  // the party at 0, stepping east onto the next cell
        Direction wind;
        int draws;
    };
    // Tile slowness is rolled on foot, and on horseback where the tile lacks the horse flag. A
    // step onto a parked horse skips it, and a ship rolls only for the wind, so the shoal costs
    // nothing.
    const Case cases[] = {
        {"foot onto swamp", Transport::foot, ",,", Direction::north, 1},
        {"foot onto grass", Transport::foot, "..", Direction::north, 0},
        {"foot onto a parked horse in swamp", Transport::foot, ",H", Direction::north, 0},
        {"horse onto swamp", Transport::horse, ",,", Direction::north, 1},
        {"horse onto a swampy road", Transport::horse, ",=", Direction::north, 0},
        {"ship across the wind", Transport::ship, "~~", Direction::north, 0},
        {"ship into the wind", Transport::ship, "~~", Direction::east, 1},
        {"ship over a slow shoal", Transport::ship, "~s", Direction::north, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule m;
        addTravelTiles(m);
        // The road's slowness of 100 never draws, so with it a roll and no roll would look alike.
        // This tile has the same flags at 50, where a roll always shows as one draw.
        TestModule::add(m.tiles,
                        json(R"({"id": "bridle", "flags": ["walk", "horse"], "slow": 50})"));
        m.tiles[3]["slow"] = 50;  // the swamp
        // The shoal goes from 100 to 50 for the same reason.
        for (Json& tile : m.tiles) {
            if (tile["id"] == "shoal") tile["slow"] = 50;
        }
        Json& map = travelMap(m, "field", {c.row});
        map["legend"]["="] = "bridle";
        // The letter H is a swamp cell, and the horse standing on it is added as an object below.
        // The slow ground is really there; only the parked horse excuses the step.
        map["legend"]["H"] = "swamp";
        if (std::string(c.row).ends_with('H'))
            m.object("field", json(R"({"type": "horse", "x": 1, "y": 0})"));
        m.rules["constants"] = json(R"({"shipIntoWindSlowPct": 50})");
        m.start("field", 0, 0);
        start(m);
        game->party.transport = c.transport;
        // A ship facing another way would only turn, and the step under test would not happen.
        game->party.facing = Direction::east;
        game->wind = c.wind;
        const std::uint32_t before = game->rng.state();
        press(DirectionInput{Direction::east});
        EXPECT_EQ(drawsBetween(before, game->rng.state()), c.draws);
        EXPECT_EQ(game->turn, 1);
    }
}

TEST_F(Movement, TheSlowRollComesBeforeTheWindRoll) {
    TestModule m;
    // Six steps from column 0 reach column 6 at most, so the ship cannot run into the edge of the
    // eight columns.
    m.map("bay", {"~~~~~~~~", "~~~~~~~~", "~~~~~~~~"});
    m.start("bay", 0, 1);
    m.rules["wind"] = json(R"({"changePct": 50})");
    start(m, 99);
    game->party.transport = Transport::ship;
    game->party.facing = Direction::east;
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        // The wind may have turned at the end of the last step. Setting it back makes every step a
        // head wind and so every step a roll.
        game->wind = Direction::east;
        Rng mirror(game->rng.state());
        // The module sets no shipIntoWindSlowPct, so the 50 here must match the value that holds
        // without one.
        const bool slowed = mirror.chance(50);
        Direction wind = Direction::east;
        // A changing wind costs two draws, the chance and then the direction, and the direction
        // drawn may be the old one. An unchanged wind costs only the first.
        if (mirror.chance(50)) wind = directionAt(mirror.nextInt(4));
        const std::int64_t fromX = game->x;
        press(DirectionInput{Direction::east});
        EXPECT_EQ(game->x, slowed ? fromX : fromX + 1);
        EXPECT_EQ(game->wind, wind);
        // The expected moves could also come about by luck after draws in the wrong order, but
        // equal states on six steps pin down how many were made.
        EXPECT_EQ(game->rng.state(), mirror.state());
    }
}

// ----------------------------------------------------------------------
// Parked vehicles, people and monsters in the way

TEST_F(Movement, APartyOnFootWalksOntoAParkedVehicleWhateverTheTile) {
    TestModule m;
    addTravelTiles(m);
    // The ship lies on water and the horse stands in mud, two cells that would block or slow a
    // party on foot if nothing were parked there.
    travelMap(m, "coast", {".~;"});
    m.object("coast", json(R"({"type": "ship", "x": 1, "y": 0})"));
    m.object("coast", json(R"({"type": "horse", "x": 2, "y": 0})"));
    m.start("coast", 0, 0);
    start(m);
    freshLog();
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->x, 1);
    EXPECT_EQ(sounds(), std::vector<std::string>{"step"});
    EXPECT_EQ(game->turn, 1);
    // The horse stands in mud, but a boarding step is never slowed.
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->x, 2);
    EXPECT_EQ(game->turn, 2);

    // Boarding takes the horse out of the list, leaving the ship as its only entry, and costs no
    // turn. The horse faces west because its object names no facing.
    press(CharInput{"b"});
    EXPECT_EQ(game->party.transport, Transport::horse);
    EXPECT_EQ(game->party.facing, Direction::west);
    EXPECT_EQ(game->vehicles.size(), 1u);
    EXPECT_EQ(game->turn, 2);
    // Riding, the parked ship is no longer a way onto the water.
    press(DirectionInput{Direction::west});
    EXPECT_EQ(game->x, 2);
    // The log now ends with the message, an empty line and the new prompt, so the message is third
    // from the end.
    EXPECT_EQ(lines()[lines().size() - 3], "Blocked!");
}

TEST_F(Movement, PeopleAndMonstersBlockEvenABoardingStep) {
    TestModule m;
    m.map("coast", {"...", ".~.", "..."});
    m.object("coast", json(R"({"type": "ship", "x": 1, "y": 1})"));
    m.npc("coast", json(R"({"id": "ann", "name": "Ann", "x": 2, "y": 1})"));
    m.start("coast", 1, 0);
    start(m);
    // The rat shares the cell with the ship. On foot the ship alone would make the water a way in,
    // so the refusal comes from the monster.
    addMonster("rat", 1, 1);
    freshLog();
    // The food is read before the first press and compared after both refused ones: a blocked step
    // ends no turn and so eats nothing.
    const int food = static_cast<int>(game->party.food);
    press(DirectionInput{Direction::south});
    EXPECT_EQ(logText(), kPrompt + "South|Blocked!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"blocked"});
    EXPECT_EQ(game->y, 0);

    game->mapInstance->monsters.clear();
    // The party is set down just north of Ann, so the next press south runs into a person instead
    // of a monster.
    game->x = 2;
    game->y = 0;
    press(DirectionInput{Direction::south});
    EXPECT_EQ(game->y, 0);
    EXPECT_EQ(game->turn, 0);
    EXPECT_EQ(game->party.food, food);

    // Someone absent is no obstacle.
    game->npcs.front().present = false;
    press(DirectionInput{Direction::south});
    EXPECT_EQ(game->y, 1);
}

// ----------------------------------------------------------------------
// Edges and wrapping

TEST_F(Movement, WrappingMapsWrapAndOthersStopAtTheEdge) {
    TestModule m;
    // The globe is 5 wide and 3 high. West from column 0 leads to 4 and north from row 0 to 2, and
    // the other two presses lead back to (0, 0). Each step over the edge costs a turn like any
    // other.
    m.map("globe", {".....", ".....", "....."}, json(R"({"kind": "world", "wrap": true})"));
    m.start("globe", 0, 0);
    start(m);
    press(DirectionInput{Direction::west});
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(4, 0));
    press(DirectionInput{Direction::north});
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(4, 2));
    press(DirectionInput{Direction::east});
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(0, 2));
    press(DirectionInput{Direction::south});
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(0, 0));
    EXPECT_EQ(game->turn, 4);

    // A town of its own, without an exit or anywhere to return to.
    start();
    game->x = 0;
    freshLog();
    press(DirectionInput{Direction::west});
    EXPECT_EQ(logText(), kPrompt + "West|Blocked!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"blocked"});
    EXPECT_EQ(game->turn, 0);
}

TEST_F(Movement, NoCellOffTheMapIsEverRead) {
    // Wherever a module or a teleport puts the party, every command and step
    // stays within the map (the sanitizers watch the reads).
    TestModule m;
    m.map("globe", {"...", "..."}, json(R"({"kind": "world", "wrap": true})"));
    m.map("town", {"...", "..."});
    m.mapJson("town")["entrances"] = json(R"([{"x": 1, "y": 1, "target": "globe"}])");
    m.start("town", 1, 1);
    start(m);
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    // The places are just left of the map, one past its far corner, and at the ends of the 64-bit
    // range, where adding or subtracting one without care would overflow.
    const GridPoint places[] = {{-1, 0}, {3, 2}, {big, big}, {-big, 5}, {0, -big}};
    for (const char* map : {"town", "globe"}) {
        for (const GridPoint& at : places) {
            SCOPED_TRACE(std::string(map) + " " + std::to_string(at.x) + "," +
                         std::to_string(at.y));
            // The list runs on a map that wraps and on one that does not, since the two take
            // different ways to find the cell a coordinate stands for.
            game->teleport(map, at.x, at.y);
            for (Direction d : kDirections)
                press(DirectionInput{d});
            // The four steps may have moved the party or taken it off to another map, so it is put
            // back before the commands are tried.
            game->teleport(map, at.x, at.y);
            for (const char* key : {"e", "d", "k", "x", "b", "g", "s", "h"})
                press(CharInput{key});
            // This command waits for a direction, so the press after it must be one. The final
            // pass then has to find no command left waiting.
            press(CharInput{"a"});
            press(DirectionInput{Direction::west});
            press(kPassInput);
            EXPECT_FALSE(game->pending);
        }
    }
    // Vehicles parked by actions near such cells stay on the map too.
    game->placeVehicle("horse", "town", -big, big, "north");
    // The place (3, 2) is one past the corner of a map of 3 by 2. The search around it comes first
    // to (2, 1), the only neighbour on the map, and without a given facing the horse looks west.
    game->placeVehicle("horse", "town", 3, 2, std::nullopt);
    ASSERT_FALSE(game->vehicles.empty());
    EXPECT_EQ(
        game->vehicles.back(),
        (Vehicle{
            .kind = Transport::horse, .map = "town", .x = 2, .y = 1, .facing = Direction::west}));
}

// ----------------------------------------------------------------------
// Leaving over the edge and the return stack

class MapChanges : public WorldTest {
  protected:
    // A world with a town entrance at (1, 1) and a cave entrance at (2, 1).
    static TestModule worldWithTown() {
        TestModule m;
        addTravelTiles(m);
        travelMap(m, "world", {"....", ".Tc.", "...."}, json(R"({"kind": "world"})"));
        // The T is plain grass with its own letter, so the entrance is easy to find in the rows.
        // Only (1, 1) is given an entrance here; tests that need one on the cave tile at (2, 1)
        // replace the list.
        m.mapJson("world")["legend"]["T"] = "grass";
        m.map("town", {".....", ".....", ".....", ".....", "....."},
              json(R"({"name": "Emberford"})"));
        // The party arrives on (0, 2), the town's western edge, so a single step west is enough to
        // leave again.
        m.mapJson("world")["entrances"] =
            json(R"([{"x": 1, "y": 1, "target": "town", "tx": 0, "ty": 2}])");
        m.start("world", 1, 1);
        return m;
    }
};

TEST_F(MapChanges, EnteringATownAndWalkingOutReturnsToTheEntrance) {
    start(worldWithTown());
    game->x = 1;
    game->y = 1;
    freshLog();
    press(CharInput{"e"});
    // The name has 9 letters and the log is 40 wide: (40 - 9) / 2 rounds down to 15 spaces before
    // it.
    EXPECT_EQ(logText(),
              kPrompt + "Enter town!||" + std::string(15, ' ') + "Emberford||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"portal"});
    EXPECT_EQ(game->mapInstance->def->id, "town");
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(0, 2));
    // The point kept is the entrance cell on the old map, not the place of arrival in the town.
    EXPECT_EQ(game->returnStack, (std::vector<ReturnPoint>{{"world", 1, 1}}));
    ASSERT_NE(game->returnTo(), nullptr);
    EXPECT_EQ(game->returnTo()->map, "world");
    // Entering is free, while the step that leaves the town below costs a turn.
    EXPECT_EQ(game->turn, 0);

    freshLog();
    press(DirectionInput{Direction::west});
    EXPECT_EQ(logText(), kPrompt + "West|Leaving...||" + kPrompt);
    EXPECT_EQ(game->mapInstance->def->id, "world");
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(1, 1));
    // The entry is gone after the way back, and with it the place returnTo would name, so it gives
    // null again.
    EXPECT_TRUE(game->returnStack.empty());
    EXPECT_EQ(game->returnTo(), nullptr);
    EXPECT_EQ(game->turn, 1);
}

TEST_F(MapChanges, AnExitWinsOverTheReturnStackAndLeavesItAlone) {
    TestModule m = worldWithTown();
    m.map("inn", {"...", "..."});
    // The exit sits beside a return stack that already holds the world. It decides where the edge
    // leads, but the stack keeps its entry because the inn is not a world.
    m.mapJson("town")["exit"] = json(R"({"map": "inn", "x": 2, "y": 1})");
    start(m);
    press(CharInput{"e"});
    ASSERT_EQ(game->mapInstance->def->id, "town");
    press(DirectionInput{Direction::west});
    EXPECT_EQ(game->mapInstance->def->id, "inn");
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(2, 1));
    EXPECT_EQ(game->returnStack, (std::vector<ReturnPoint>{{"world", 1, 1}}));

    // Off the inn's edge the stack leads back; the world then empties it.
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->mapInstance->def->id, "world");
    EXPECT_TRUE(game->returnStack.empty());
}

TEST_F(MapChanges, AnExitToAnUnknownMapIsABlockedEdge) {
    TestModule m = worldWithTown();
    // The stack holds a way back, yet it is not used in place of the bad exit: the edge blocks,
    // the entry stays and no turn passes.
    m.mapJson("town")["exit"] = json(R"({"map": "nowhere", "x": 0, "y": 0})");
    startAnyway(m);
    press(CharInput{"e"});
    freshLog();
    press(DirectionInput{Direction::west});
    EXPECT_EQ(logText(), kPrompt + "West|Blocked!||" + kPrompt);
    EXPECT_EQ(game->mapInstance->def->id, "town");
    EXPECT_EQ(game->returnStack.size(), 1u);
    EXPECT_EQ(game->turn, 0);
}

TEST_F(MapChanges, NineTownsDeepKeepOnlyTheLastEightReturnPoints) {
    TestModule m;
    m.map("world", {"..."}, json(R"({"kind": "world"})"));
    m.mapJson("world")["entrances"] = json(R"([{"x": 1, "y": 0, "target": "t1"}])");
    for (int i = 1; i <= 9; ++i) {
        const std::string id = "t" + std::to_string(i);
        // The start at (1, 1) is where the party arrives when an entrance names no place. It is
        // also the cell of the next entrance, so the key can be pressed again at once.
        m.map(id, {"...", "...", "..."}, json(R"({"start": {"x": 1, "y": 1}})"));
        m.mapJson(id)["entrances"] =
            Json::array({Json{{"x", 1}, {"y", 1}, {"target", "t" + std::to_string(i + 1)}}});
    }
    // The loop gave the last town an entrance to a tenth that does not exist; clearing it ends the
    // chain.
    m.mapJson("t9")["entrances"] = Json::array();
    m.start("world", 1, 0);
    start(m);
    for (int i = 0; i < 9; ++i)
        press(CharInput{"e"});
    EXPECT_EQ(game->mapInstance->def->id, "t9");
    // Nine entries are pushed, the world and t1 to t8. The ninth push drops the oldest, so the
    // world can no longer be reached by walking out.
    ASSERT_EQ(game->returnStack.size(), 8u);
    EXPECT_EQ(game->returnStack.front(), (ReturnPoint{"t1", 1, 1}));
    EXPECT_EQ(game->returnStack.back(), (ReturnPoint{"t8", 1, 1}));

    // Walking out goes back one town at a time.
    press(DirectionInput{Direction::west});
    press(DirectionInput{Direction::west});
    EXPECT_EQ(game->mapInstance->def->id, "t8");
    EXPECT_EQ(game->returnStack.size(), 7u);
}

TEST_F(MapChanges, ArrivingOnAWorldEmptiesAStackOfAnyDepth) {
    TestModule m;
    m.map("world", {"..."}, json(R"({"kind": "world"})"));
    m.mapJson("world")["entrances"] = json(R"([{"x": 1, "y": 0, "target": "t1"}])");
    m.map("t1", {"...", "...", "..."}, json(R"({"start": {"x": 1, "y": 1}})"));
    m.mapJson("t1")["entrances"] = json(R"([{"x": 1, "y": 1, "target": "t2"}])");
    // Arriving on (0, 1), at the edge, the party needs a single step west to take the exit.
    m.map("t2", {"...", "...", "..."}, json(R"({"start": {"x": 0, "y": 1}})"));
    m.mapJson("t2")["exit"] = json(R"({"map": "world", "x": 2, "y": 0})");
    m.map("t3", {"..."});
    m.start("world", 1, 0);
    start(m);

    // Through the map's exit: both return points go.
    press(CharInput{"e"});
    press(CharInput{"e"});
    ASSERT_EQ(game->returnStack, (std::vector<ReturnPoint>{{"world", 1, 0}, {"t1", 1, 1}}));
    // The exit itself takes nothing from the stack. Both entries go because the map it leads to is
    // a world, from which there is nowhere further out to return.
    press(DirectionInput{Direction::west});
    EXPECT_EQ(game->mapInstance->def->id, "world");
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(2, 0));
    EXPECT_TRUE(game->returnStack.empty());

    // Through the top of the stack: the entries beneath it go as well.
    game->teleport("t3", 0, 0);
    // The top entry is the last one in the list, so the step off the edge leads to the world. The
    // two town entries beneath it are never visited.
    game->returnStack = {{"t1", 1, 1}, {"t2", 1, 1}, {"world", 0, 0}};
    press(DirectionInput{Direction::west});
    EXPECT_EQ(game->mapInstance->def->id, "world");
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(0, 0));
    EXPECT_TRUE(game->returnStack.empty());
}

TEST_F(MapChanges, AStackLongerThanEightFromASaveIsCutAtTheNextPush) {
    TestModule m;
    m.map("world", {"..."}, json(R"({"kind": "world"})"));
    m.mapJson("world")["entrances"] = json(R"([{"x": 1, "y": 0, "target": "town"}])");
    m.map("town", {"..."});
    m.start("world", 1, 0);
    start(m);
    // A saved game may hold more than eight; nothing trims it until a push.
    for (int i = 0; i < 12; ++i)
        game->returnStack.push_back({"town", i, 0});
    // Two steps on the world go out and back to the entrance cell. Neither arrives on a new map,
    // so the long stack stays as it is.
    press(DirectionInput{Direction::east});
    press(DirectionInput{Direction::west});
    EXPECT_EQ(game->returnStack.size(), 12u);
    press(CharInput{"e"});
    ASSERT_EQ(game->returnStack.size(), 8u);
    // The push makes 13 entries and the oldest five, 0 to 4, are cut. Left are 5 to 11 and the
    // world, which is 7 + 1 = 8.
    EXPECT_EQ(game->returnStack.front(), (ReturnPoint{"town", 5, 0}));
    EXPECT_EQ(game->returnStack[6], (ReturnPoint{"town", 11, 0}));
    EXPECT_EQ(game->returnStack.back(), (ReturnPoint{"world", 1, 0}));
}

TEST_F(MapChanges, EntrancesPlaceWordsAndRefusals) {
    struct Case {
        const char* name;
        Json entrances;
        Transport transport;
        const char* log;  // after the label
        std::vector<std::string> sounds;
        const char* mapAfter;
        std::size_t returnPoints;  // entering a map remembers the way back, even into a world
    };
    // The word after "Enter" comes from the target: a town and a dungeon have their own, while a
    // world takes the name of the tile in small letters. Of two entrances on a cell the later
    // counts. The checks run in order: an entrance on this cell, then the transport, then the
    // target, so a ship at an entrance to nowhere hears "Only on foot!". A dungeon leaves the map
    // and the stack as they were.
    const Case cases[] = {
        {"a town on foot",
         json(R"([{"x": 2, "y": 1, "target": "town"}])"),
         Transport::foot,
         " town!||               Emberford||",
         {"portal"},
         "town",
         1},
        {"the later of two entrances",
         json(R"([{"x": 2, "y": 1, "target": "town"}, {"x": 2, "y": 1, "target": "vale"}])"),
         Transport::foot,
         " cave mouth!||                  Vale||",
         {"portal"},
         "vale",
         1},
        {"on horseback",
         json(R"([{"x": 2, "y": 1, "target": "vale"}])"),
         Transport::horse,
         " cave mouth!||                  Vale||",
         {"portal"},
         "vale",
         1},
        {"a dungeon",
         json(R"([{"x": 2, "y": 1, "target": "crypt"}])"),
         Transport::foot,
         " dungeon!||             The Old Crypt||",
         {"ladder"},
         "world",
         0},
        {"an entrance elsewhere",
         json(R"([{"x": 3, "y": 1, "target": "town"}])"),
         Transport::foot,
         "|Enter what?||",
         {"error"},
         "world",
         0},
        {"by ship",
         json(R"([{"x": 2, "y": 1, "target": "nowhere"}])"),
         Transport::ship,
         "|Only on foot!||",
         {"error"},
         "world",
         0},
        {"by balloon",
         json(R"([{"x": 2, "y": 1, "target": "town"}])"),
         Transport::balloon,
         "|Only on foot!||",
         {"error"},
         "world",
         0},
        {"by ship where there is no entrance",
         json(R"([{"x": 3, "y": 1, "target": "town"}])"),
         Transport::ship,
         "|Enter what?||",
         {"error"},
         "world",
         0},
        {"nowhere",
         json(R"([{"x": 2, "y": 1, "target": "nowhere"}])"),
         Transport::foot,
         "|Enter what?||",
         {"error"},
         "world",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule m = worldWithTown();
        m.mapJson("world")["entrances"] = c.entrances;
        m.map("vale", {"..", ".."}, json(R"({"kind": "world", "name": "Vale"})"));
        m.dungeon("crypt", {"..", ".."})["name"] = "The Old Crypt";
        // Some cases lead to a map that does not exist, so the game is started in spite of what
        // the module's check reports.
        startAnyway(m);
        // Only the column changes, which puts the party on the cave tile at (2, 1), whose name the
        // world entrances show.
        game->x = 2;
        game->party.transport = c.transport;
        freshLog();
        press(CharInput{"e"});
        EXPECT_EQ(logText(), kPrompt + "Enter" + c.log + kPrompt);
        EXPECT_EQ(sounds(), c.sounds);
        EXPECT_EQ(game->mapInstance->def->id, c.mapAfter);
        EXPECT_EQ(game->returnStack.size(), c.returnPoints);
        EXPECT_EQ(game->turn, 0);
    }

    // Under a tile the module does not define, a world is just "world".
    TestModule m = worldWithTown();
    m.map("vale", {"..", ".."}, json(R"({"kind": "world", "name": "Vale"})"));
    m.mapJson("world")["entrances"] = json(R"([{"x": 2, "y": 1, "target": "vale"}])");
    start(m);
    game->x = 2;
    // The temporary tile changes only the running map, not the module. Its id has no definition,
    // so there is no name to show.
    game->mapInstance->setTemp(2, 1, "mystery");
    freshLog();
    press(CharInput{"e"});
    EXPECT_EQ(lines().front(), kPrompt + "Enter world!");
}

TEST_F(MapChanges, TheTargetsNameIsCentredInTheLogsWidth) {
    struct Case {
        int width;
        const char* name;
        const char* shown;
    };
    // The indent is half of the free width, rounded down and never below zero: 40 - 9 = 31 gives
    // 15, 11 - 9 = 2 gives 1 and 10 - 9 = 1 gives 0. The last name is two UTF-16 units long, so 16
    // - 2 = 14 gives 7; counted as three bytes it would give 6.
    const Case cases[] = {
        {40, "Emberford", "               Emberford"},
        {11, "Emberford", " Emberford"},
        {10, "Emberford", "Emberford"},
        {9, "Emberford", "Emberford"},
        {16, "\xC3\x89l", "       \xC3\x89l"},  // counted in UTF-16 units
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TestModule m = worldWithTown();
        m.mapJson("town")["name"] = c.name;
        start(m);
        // The width is set on the running game's log, before the log is cleared and the name is
        // written.
        game->log.setWidth(c.width);
        EXPECT_EQ(game->_center(c.name), c.shown);
        freshLog();
        press(CharInput{"e"});
        EXPECT_EQ(lines()[lines().size() - 3], c.shown);
    }
    // A name wider than the log is wrapped like any text.
    TestModule m = worldWithTown();
    m.mapJson("town")["name"] = "The Town Of Many Bells";
    start(m);
    game->log.setWidth(12);
    freshLog();
    press(CharInput{"e"});
    // The name has 22 characters, more than the 12 of the log, so it gets no indent and breaks
    // after "Of".
    EXPECT_EQ(logText(), kPrompt + "Enter town!||The Town Of|Many Bells||" + kPrompt);
}

TEST_F(MapChanges, EntersRunEnterEventsOfTheNewMap) {
    TestModule m = worldWithTown();
    m.mapJson("town")["events"] = json(R"([{"trigger": "enter", "once": true, "actions": []}])");
    start(m);
    // The event does nothing and is seen only by its mark: a "once" event without an id is noted
    // under its map and its place in the list. The game starts on the world, so the town's event
    // cannot have run yet.
    EXPECT_FALSE(game->firedOnce.contains("town#0"));
    press(CharInput{"e"});
    EXPECT_TRUE(game->firedOnce.contains("town#0"));
}

TEST_F(MapChanges, AStepEventActsBeforeTheTurnAndItsEffectIsSeen) {
    TestModule m;
    // The step event lies one cell east of where the party starts. Its gold lifts the party from
    // 100 to 105, which the turn event's test for more than 100 can see only if step events run
    // first.
    m.mapJson("town")["events"] = json(R"([
        {"trigger": "step", "x": 3, "y": 2, "once": true,
         "actions": [{"message": "A coin!"}, {"add": "gold", "value": 5},
                     {"set_tile": {"x": 4, "y": 2, "tile": "wall"}}]},
        {"trigger": "turn", "if": "gold > 100", "actions": [{"message": "Rich."}]}
    ])");
    start(m);
    freshLog();
    press(DirectionInput{Direction::east});
    // Both messages stand under the label of the one step, before the empty line that closes the
    // turn.
    EXPECT_EQ(logText(), kPrompt + "East|A coin!|Rich.||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"step"});
    EXPECT_EQ(game->party.gold, 105);
    EXPECT_EQ(game->turn, 1);
    // The new wall stands in the way at once.
    freshLog();
    press(DirectionInput{Direction::east});
    EXPECT_EQ(logText(), kPrompt + "East|Blocked!||" + kPrompt);
    EXPECT_EQ(game->x, 3);
}

TEST_F(MapChanges, AStepEventThatTeleportsEndsTheStepOnTheNewMap) {
    TestModule m = worldWithTown();
    m.map("cave", {"...", "..."});
    // Both step events lie on (1, 2), the cell east of the arrival place. The first moves the
    // party away, so the second must not fire; it has an id and a "once" so that a firing would
    // leave a mark.
    m.mapJson("town")["events"] = json(R"([
        {"trigger": "step", "x": 1, "y": 2,
         "actions": [{"teleport": {"map": "cave", "x": 2, "y": 1}}]},
        {"trigger": "step", "x": 1, "y": 2, "id": "late", "once": true, "actions": []},
        {"trigger": "turn", "id": "town", "once": true, "actions": []}
    ])");
    m.mapJson("cave")["events"] = json(R"([
        {"trigger": "enter", "actions": [{"message": "Dark here."}]},
        {"trigger": "turn", "id": "cave", "once": true, "actions": []}
    ])");
    start(m);
    press(CharInput{"e"});
    freshLog();
    press(DirectionInput{Direction::east});
    EXPECT_EQ(logText(), kPrompt + "East|Dark here.||" + kPrompt);
    EXPECT_EQ(game->mapInstance->def->id, "cave");
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(2, 1));
    // The turn ends on the new map; the town's later events are not looked at.
    EXPECT_EQ(game->turn, 1);
    // An event with an id is noted under that id after "#@". Exactly one mark means that neither
    // the town's second step event nor its turn event ran, and that the cave's turn event did.
    EXPECT_EQ(std::vector<std::string>(game->firedOnce.begin(), game->firedOnce.end()),
              std::vector<std::string>{"cave#@cave"});
    // The teleport adds nothing to the stack. The way out of the cave is still the way out of the
    // town.
    EXPECT_EQ(game->returnStack, (std::vector<ReturnPoint>{{"world", 1, 1}}));
}

TEST_F(MapChanges, TeleportsGoToMapsOrDungeonsAndNothingElse) {
    TestModule m = worldWithTown();
    m.dungeon("crypt", {"..", ".."});
    start(m);
    press(CharInput{"e"});
    ASSERT_EQ(game->returnStack.size(), 1u);

    // An empty fight is enough here, since the test only asks whether the teleport throws it away.
    game->combat = std::make_unique<Combat>();
    game->teleport("nowhere", 3, 3);
    // An unknown target is refused before anything is touched: the fight, the map and the place
    // all stay.
    EXPECT_TRUE(game->combat);
    EXPECT_EQ(game->mapInstance->def->id, "town");

    // A teleport within the same map counts as a real one. It ends the fight and moves the party,
    // but keeps the stack.
    game->teleport("town", 4, 4);
    EXPECT_FALSE(game->combat);
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(4, 4));
    EXPECT_EQ(game->returnStack.size(), 1u);

    game->combat = std::make_unique<Combat>();
    game->teleport("crypt", 1, 0);
    EXPECT_FALSE(game->combat);

    game->teleport("world", 0, 0);
    EXPECT_EQ(game->mapInstance->def->id, "world");
    // The arrival on a world by teleport empties the stack just as walking there does, and none of
    // the teleports spent a turn.
    EXPECT_TRUE(game->returnStack.empty());
    EXPECT_EQ(game->turn, 0);
}

// A teleport keeps the coordinates it was given, even off a wrapping map's
// grid; the party stands on the wrapped cell all the same, so its entrance
// takes it in and a vehicle left there can be boarded again.
TEST_F(MapChanges, ATeleportedPartyUsesTheWrappedCellItStandsOn) {
    TestModule m;
    m.map("globe", {"....", "....", "...."}, json(R"({"kind": "world", "wrap": true})"));
    m.mapJson("globe")["entrances"] = json(R"([{"x": 3, "y": 1, "target": "town"}])");
    m.map("town", {"...", "...", "..."}, json(R"({"name": "Emberford"})"));
    m.start("town", 1, 1);
    start(m);

    // On a globe 4 wide and 3 high, -1 wraps to column 3 and 4 to row 1.
    game->teleport("globe", -1, 4);  // the cell (3, 1)
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(-1, 4));
    freshLog();
    press(CharInput{"e"});
    EXPECT_EQ(lines().front(), kPrompt + "Enter town!");
    EXPECT_EQ(game->mapInstance->def->id, "town");
    // The return point keeps the raw place as well, so going back would restore it unwrapped.
    EXPECT_EQ(game->returnStack, (std::vector<ReturnPoint>{{"globe", -1, 4}}));

    // A horse left where a teleport put the party is parked on the cell shown,
    // and can be boarded from the raw place as from the wrapped one.
    game->teleport("globe", 8, -2);  // the cell (0, 1)
    game->party.transport = Transport::horse;
    game->party.facing = Direction::east;
    freshLog();
    press(CharInput{"x"});
    EXPECT_EQ(logText(), kPrompt + "X-it||" + kPrompt);
    EXPECT_EQ(game->vehicles, (std::vector<Vehicle>{{.kind = Transport::horse,
                                                     .map = "globe",
                                                     .x = 0,
                                                     .y = 1,
                                                     .facing = Direction::east}}));
    press(CharInput{"x"});
    EXPECT_EQ(game->vehicles.size(), 1u);  // still on foot: "X-it what?"
    press(CharInput{"b"});
    EXPECT_EQ(game->party.transport, Transport::horse);
    EXPECT_TRUE(game->vehicles.empty());
    // Parked from the raw place, the horse stands on (0, 1). A step east and one back turn the
    // party's own coordinates into wrapped ones, so the second boarding compares two places
    // already on the grid.
    press(CharInput{"x"});
    press(DirectionInput{Direction::east});
    press(DirectionInput{Direction::west});  // on foot onto the horse, now at (0, 1)
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(0, 1));
    freshLog();
    press(CharInput{"b"});
    EXPECT_EQ(logText(), kPrompt + "Board|Horse!||" + kPrompt);

    // Off a map that does not wrap the raw cell is all there is.
    game->teleport("town", 5, 1);
    game->party.transport = Transport::horse;
    press(CharInput{"x"});
    EXPECT_EQ(game->vehicles.back().x, 5);
    press(CharInput{"b"});
    EXPECT_EQ(game->party.transport, Transport::horse);
}

// ----------------------------------------------------------------------
// Boarding, leaving and parking vehicles

TEST_F(Movement, BoardAndXitWithTheirRefusals) {
    TestModule m;
    // The module's own word replaces the name shown when boarding; the kind of vehicle stays a
    // horse.
    m.info["terms"] = json(R"({"vehicle.horse": "Mare"})");
    m.map("field", {"...", "..."});
    m.object("field", json(R"({"type": "horse", "x": 1, "y": 0})"));
    m.start("field", 0, 0);
    start(m);
    freshLog();

    // On foot there is nothing to leave. The same key works only for a party that rides or sails.
    press(CharInput{"x"});
    EXPECT_EQ(logText(), kPrompt + "X-it|X-it what?||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
    freshLog();
    press(CharInput{"b"});
    EXPECT_EQ(logText(), kPrompt + "Board|Board what?||" + kPrompt);

    game->x = 1;
    freshLog();
    press(CharInput{"b"});
    EXPECT_EQ(logText(), kPrompt + "Board|Mare!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"step"});
    EXPECT_EQ(game->party.transport, Transport::horse);
    // A ridden horse exists only as the party's transport. It comes back into the list when the
    // party leaves it.
    EXPECT_TRUE(game->vehicles.empty());

    freshLog();
    press(CharInput{"b"});
    EXPECT_EQ(logText(), kPrompt + "Board|X-it first!||" + kPrompt);

    // Another vehicle on the cell: nowhere to leave this one.
    game->vehicles.push_back(Vehicle{.kind = Transport::ship, .map = "field", .x = 1, .y = 0});
    freshLog();
    press(CharInput{"x"});
    EXPECT_EQ(logText(), kPrompt + "X-it|Not here!||" + kPrompt);
    game->vehicles.clear();

    // The facing is changed while riding to show that the parked horse keeps the party's latest
    // one, not the one it had when boarded.
    game->party.facing = Direction::east;
    freshLog();
    press(CharInput{"x"});
    EXPECT_EQ(logText(), kPrompt + "X-it||" + kPrompt);
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(game->party.transport, Transport::foot);
    EXPECT_EQ(game->vehicles, (std::vector<Vehicle>{{.kind = Transport::horse,
                                                     .map = "field",
                                                     .x = 1,
                                                     .y = 0,
                                                     .facing = Direction::east}}));
    // No board or leave command, done or refused, costs a turn.
    EXPECT_EQ(game->turn, 0);
}

TEST_F(Movement, BoardingAShipSplashes) {
    TestModule m;
    m.map("bay", {"~~"});
    m.object("bay", json(R"({"type": "ship", "x": 0, "y": 0})"));
    m.start("bay", 0, 0);
    start(m);
    freshLog();
    press(CharInput{"b"});
    EXPECT_EQ(logText(), kPrompt + "Board|Ship!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"splash"});
    // The ship takes on its parked facing, and since its object names none it looks west. That is
    // why the press east below only turns it.
    EXPECT_EQ(game->party.facing, Direction::west);
    press(DirectionInput{Direction::east});  // a ship facing west only turns
    EXPECT_EQ(game->x, 0);
    EXPECT_EQ(game->party.facing, Direction::east);
}

TEST_F(Movement, VehiclesParkOnTheFirstFreeCellInRingOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool wrap;
        const char* kind;
        GridPoint at;
        std::optional<GridPoint> parked;
    };
    // The search goes out in square rings from the wanted cell, each ring by rows from the top and
    // by columns from the left. From (3, 3) the cell (4, 3) beats (2, 4) because row 3 comes
    // first, and in ring two (5, 1) beats (1, 3). A wrap would make (4, 4) a neighbour of (0, 0),
    // yet (2, 2) is taken. A ship needs water, and a balloon passes over grass for a peak.
    const Case cases[] = {
        {"the cell itself", {"~~~", "~.~", "~~~"}, false, "horse", {1, 1}, GridPoint{1, 1}},
        {"row before column in ring one",
         {"~~~~~~~", "~~~~~~~", "~~~~~~~", "~~~~.~~", "~~.~~~~", "~~~~~~~", "~~~~~~~"},
         false,
         "horse",
         {3, 3},
         GridPoint{4, 3}},
        {"the upper row of ring two first",
         {"~~~~~~~", "~~~~~.~", "~~~~~~~", "~.~~~~~", "~~~~~~~", "~~~~~~~", "~~~~~~~"},
         false,
         "horse",
         {3, 3},
         GridPoint{5, 1}},
        {"ring four at most",
         {".~~~~~~~~", "~~~~~~~~~", "~~~~~~~~~", "~~~~~~~~~", "~~~~~~~~~"},
         false,
         "horse",
         {4, 4},
         GridPoint{0, 0}},
        {"none within four",
         {"~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~", "~~~~~~~~~~"},
         false,
         "horse",
         {5, 5},
         std::nullopt},
        {"no wrapping on a wrapping map",
         {"~~~~~", "~~~~~", "~~.~~", "~~~~~", "~~~~."},
         true,
         "horse",
         {0, 0},
         GridPoint{2, 2}},
        {"a ship on water", {"...", ".~."}, false, "ship", {0, 0}, GridPoint{1, 1}},
        {"a balloon on a peak", {"..^"}, false, "balloon", {0, 0}, GridPoint{2, 0}},
        {"feet are no vehicle", {"..."}, false, "foot", {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule m;
        m.map("coast", c.rows, json(c.wrap ? R"({"wrap": true})" : "{}"));
        m.start("coast", 0, 0);
        start(m);
        game->placeVehicle(c.kind, "coast", c.at.x, c.at.y, "north");
        // Where no cell will do, the request is dropped without a vehicle.
        if (!c.parked) {
            EXPECT_TRUE(game->vehicles.empty());
            continue;
        }
        ASSERT_EQ(game->vehicles.size(), 1u);
        EXPECT_EQ(GridPoint(game->vehicles[0].x, game->vehicles[0].y), *c.parked);
        EXPECT_EQ(game->vehicles[0].facing, Direction::north);
        EXPECT_EQ(transportName(game->vehicles[0].kind), c.kind);
    }
}

TEST_F(Movement, ParkingSkipsOccupiedCellsAndMakesTheMapsInstance) {
    TestModule m;
    // Only (1, 1) and (2, 1) are land, so there is room for two horses.
    m.map("coast", {"~~~", "~..", "~~~"});
    m.map("isle", {"~.~"});
    m.object("isle", json(R"({"type": "ship", "x": 0, "y": 0})"));
    m.start("coast", 0, 0);
    start(m);
    // A facing that is no direction and a missing one both leave the default. The second horse
    // finds the first cell taken and moves on to (2, 1); the third, though its facing is good,
    // finds no land left and is not parked.
    game->placeVehicle("horse", "coast", 1, 1, "sideways");
    game->placeVehicle("horse", "coast", 1, 1, std::nullopt);
    game->placeVehicle("horse", "coast", 1, 1, "east");
    ASSERT_EQ(game->vehicles.size(), 2u);
    EXPECT_EQ(game->vehicles[0],
              (Vehicle{.kind = Transport::horse, .map = "coast", .x = 1, .y = 1}));
    EXPECT_EQ(game->vehicles[1],
              (Vehicle{.kind = Transport::horse, .map = "coast", .x = 2, .y = 1}));

    // A map not met yet gets its instance, with its own ship, first.
    game->placeVehicle("horse", "isle", 0, 0, "south");
    EXPECT_TRUE(game->maps.contains("isle"));
    ASSERT_EQ(game->vehicles.size(), 4u);
    EXPECT_EQ(game->vehicles[2].kind, Transport::ship);
    EXPECT_EQ(
        game->vehicles[3],
        (Vehicle{.kind = Transport::horse, .map = "isle", .x = 1, .facing = Direction::south}));
    // An unknown map gets neither an instance nor a vehicle.
    game->placeVehicle("horse", "nowhere", 0, 0, std::nullopt);
    EXPECT_EQ(game->vehicles.size(), 4u);
}

// ----------------------------------------------------------------------
// The balloon, ladders and the cannon

TEST_F(Movement, TheBalloonKlimbsLandsAndRefuses) {
    TestModule m;
    addTravelTiles(m);
    // The party starts over the peak at column 1, where a balloon can rise but not land; the
    // meadow at column 0 allows landing.
    travelMap(m, "sky", {"m^"});
    m.start("sky", 1, 0);
    start(m);
    game->party.transport = Transport::balloon;
    struct Step {
        const char* key;
        const char* log;
        std::vector<std::string> sounds;
        bool aloft;
    };
    // The steps build on each other and must stay in this order: the second puts the balloon in
    // the air and the three after it are refused for that reason or for the ground below.
    const Step steps[] = {
        {"d", "Descend|Descend what?", {"error"}, false},
        {"k", "Klimb|Up we go!", {}, true},
        {"k", "Klimb|Already aloft!", {"error"}, true},
        {"x", "X-it|Land first!", {"error"}, true},
        {"d", "Descend|Not here!", {"error"}, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        freshLog();
        press(CharInput{s.key});
        EXPECT_EQ(logText(), kPrompt + s.log + "||" + kPrompt);
        EXPECT_EQ(sounds(), s.sounds);
        EXPECT_EQ(game->party.aloft, s.aloft);
    }
    // Over the meadow the same key that was refused over the peak now lands the balloon.
    game->x = 0;
    freshLog();
    press(CharInput{"d"});
    EXPECT_EQ(logText(), kPrompt + "Descend|Landed.||" + kPrompt);
    EXPECT_FALSE(game->party.aloft);
    EXPECT_EQ(game->turn, 0);
}

TEST_F(Movement, LaddersRunTheirEventsAndTakeATurn) {
    TestModule m;
    m.map("tower", {"..."});
    // The events have no actions. Their being on the cell is what makes a ladder, so the key works
    // and costs a turn even when nothing else happens.
    m.mapJson("tower")["events"] = json(R"([{"trigger": "klimb", "x": 1, "y": 0, "actions": []},
                                            {"trigger": "descend", "x": 2, "y": 0, "actions": []}])");
    m.start("tower", 1, 0);
    start(m);
    freshLog();
    press(CharInput{"k"});
    EXPECT_EQ(logText(), kPrompt + "Klimb||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"ladder"});
    EXPECT_EQ(game->turn, 1);
    freshLog();
    // The party is still on column 1, whose ladder only leads up. Each key looks for its own kind
    // of event.
    press(CharInput{"d"});
    EXPECT_EQ(logText(), kPrompt + "Descend|Descend what?||" + kPrompt);
    game->x = 2;
    press(CharInput{"d"});
    EXPECT_EQ(game->turn, 2);
    freshLog();
    press(CharInput{"k"});
    EXPECT_EQ(logText(), kPrompt + "Klimb|Klimb what?||" + kPrompt);

    // A balloon on the ground has no ladders.
    game->party.transport = Transport::balloon;
    freshLog();
    press(CharInput{"d"});
    EXPECT_EQ(logText(), kPrompt + "Descend|Descend what?||" + kPrompt);
    EXPECT_EQ(game->turn, 2);
}

TEST_F(Movement, TheBalloonDriftsAwayFromTheWindUntilStopped) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int windPct;
        std::int64_t stopsAt;
    };
    // A west wind pushes the balloon east, one cell each turn. It ends on column 3 of four, or on
    // 1 with a wall on 2. With a change chance of 0 it does not drift at all.
    const Case cases[] = {
        {"at the edge", {"mmmm"}, 1, 3},
        {"before a wall", {"mm#m"}, 1, 1},
        {"without a changing wind", {"mmmm"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule m;
        addTravelTiles(m);
        travelMap(m, "sky", c.rows);
        m.start("sky", 0, 0);
        m.rules["wind"] = Json{{"changePct", c.windPct}};
        start(m);
        game->party.transport = Transport::balloon;
        game->party.aloft = true;
        game->wind = Direction::west;
        // A fixed state makes the rolls of 1 percent come out the same on every run, so the wind
        // does not turn while the balloon is on its way.
        game->rng.setState(12345);
        std::vector<std::int64_t> path;
        for (int turn = 0; turn < 5; ++turn) {
            // The mirror repeats the wind's roll before each turn. If other draws ever came first,
            // this check could stop the test before a changed wind confused the path.
            Rng mirror(game->rng.state());
            ASSERT_FALSE(mirror.chance(c.windPct)) << "the wind must hold for this test";
            press(kPassInput);
            path.push_back(game->x);
        }
        EXPECT_EQ(path.back(), c.stopsAt);
        // The drift begins with the very first turn: the balloon is on column 1 after it, or still
        // on 0 where nothing moves it.
        EXPECT_EQ(path.front(), std::min<std::int64_t>(1, c.stopsAt));
        EXPECT_EQ(game->y, 0);
    }
}

TEST_F(Movement, TheCannonFiresBroadsidesOnly) {
    TestModule m;
    m.map("bay", {"~~~"});
    m.start("bay", 1, 0);
    start(m);
    freshLog();
    // On foot the command is refused before it asks for a direction, so nothing is left waiting.
    // On the ship it does wait, and the next press answers it.
    press(CharInput{"f"});
    EXPECT_EQ(logText(), kPrompt + "Fire-|Not here!||" + kPrompt);
    EXPECT_FALSE(game->pending);

    game->party.transport = Transport::ship;
    game->party.facing = Direction::east;
    // Facing east, the ship has its bow and stern on this line, and both are refused without
    // costing a turn. North lies across it and fires, which does cost one.
    for (Direction d : {Direction::east, Direction::west}) {
        freshLog();
        press(CharInput{"f"});
        ASSERT_TRUE(game->pending);
        press(DirectionInput{d});
        EXPECT_EQ(logText(),
                  kPrompt + "Fire-" + std::string(label(d)) + "|Broadsides only!||" + kPrompt);
        EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
    }
    EXPECT_EQ(game->turn, 0);
    freshLog();
    press(CharInput{"f"});
    press(DirectionInput{Direction::north});
    EXPECT_EQ(logText(), kPrompt + "Fire-North|Boom!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"cannon"});
    EXPECT_EQ(game->turn, 1);
}

}  // namespace
}  // namespace quillmoor::testing
