// The spells with a path or a place of their own: bolts, dispelling fields,
// opening doors, blinking and gates.

#include <gtest/gtest.h>

#include <limits>

#include "tests/engine/magic_fixture.h"

namespace quillmoor::testing {
namespace {

// ----------------------------------------------------------------------
// Bolts

class Bolts : public MagicTest {
  protected:
    // The three foes differ by what a bolt test needs: the imp carries 7 xp so that a kill shows
    // up in the fight's pool, the shade starts out of sight, and the lich's boss flag makes it
    // resist the kill effect.
    static TestModule boltModule() {
        TestModule m = magicModule();
        TestModule::add(m.monsters, json(R"({"id": "imp", "name": "Imp", "xp": 7,
                                             "flags": ["peaceful", "immobile"]})"));
        TestModule::add(m.monsters, json(R"({"id": "shade", "name": "Shade",
                                             "flags": ["hides", "peaceful", "immobile"]})"));
        TestModule::add(m.monsters, json(R"({"id": "lich", "name": "Lich",
                                             "flags": ["boss", "peaceful", "immobile"]})"));
        spell(m, "bolt", "B", "damage", json(R"({"target": "direction", "power": 1})"));
        spell(m, "doom", "D", "kill", json(R"({"target": "direction"})"));
        return m;
    }
};

// In the expected text an entry such as fx_magic@5,8 is a sprite and its cell, and the "!" stands
// on the last frame, the hit or the miss. A miss is drawn on the last cell the bolt reached: from
// 2,1 going north that is 2,0, so the cell gets a travel frame and then the miss. A hit cell gets
// no travel frame, which is why a foe beside the caster gives a single entry.
TEST_F(Bolts, FramesAndLinesAlongThePath) {
    struct Case {
        const char* what;
        GridPoint caster;
        Direction d;
        std::vector<std::pair<const char*, GridPoint>> foes;
        std::vector<GridPoint> walls;
        std::optional<GridPoint> bystander;  // Bran
        std::string events;
        std::string line;
    } const cases[] = {
        {"from the edge toward it: no path, no frames",
         {5, 10},
         Direction::south,
         {},
         {},
         {},
         "",
         "Missed!"},
        {"to the edge",
         {2, 1},
         Direction::north,
         {},
         {},
         {},
         "[fx_magic@2,0 fx_miss@2,0!]",
         "Missed!"},
        {"an opaque tile ends it and takes the miss",
         {5, 9},
         Direction::north,
         {},
         {{5, 6}},
         {},
         "[fx_magic@5,8 fx_magic@5,7 fx_magic@5,6 fx_miss@5,6!]",
         "Missed!"},
        {"past a foe standing aside",
         {5, 9},
         Direction::north,
         {{"imp", {4, 7}}},
         {{5, 7}},
         {},
         "[fx_magic@5,8 fx_magic@5,7 fx_miss@5,7!]",
         "Missed!"},
        {"the first foe ends it",
         {5, 9},
         Direction::north,
         {{"imp", {5, 6}}, {"imp", {5, 4}}},
         {},
         {},
         "[fx_magic@5,8 fx_magic@5,7 fx_hit@5,6!] attack_hit",
         "Imp hit!"},
        {"a member on the way does not stop it",
         {5, 9},
         Direction::north,
         {{"imp", {5, 6}}},
         {},
         GridPoint{5, 7},
         "[fx_magic@5,8 fx_magic@5,7 fx_hit@5,6!] attack_hit",
         "Imp hit!"},
        {"a foe beside the caster",
         {5, 9},
         Direction::west,
         {{"imp", {4, 9}}},
         {},
         {},
         "[fx_hit@4,9!] attack_hit",
         "Imp hit!"},
        {"across the whole arena",
         {0, 3},
         Direction::east,
         {{"imp", {10, 3}}},
         {},
         {},
         "[fx_magic@1,3 fx_magic@2,3 fx_magic@3,3 fx_magic@4,3 fx_magic@5,3 fx_magic@6,3 "
         "fx_magic@7,3 fx_magic@8,3 fx_magic@9,3 fx_hit@10,3!] attack_hit",
         "Imp hit!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = boltModule();
        // The walls belong to the arena's ground, so they must be in the module before the game
        // starts from it.
        m.arenas = fieldWithWalls(c.walls);
        start(m);
        handFight();
        place(0, c.caster.x, c.caster.y);
        // Members stand off the arena until they are placed by hand, so without a bystander Bran
        // cannot be in the bolt's way.
        if (c.bystander) place(1, c.bystander->x, c.bystander->y);
        fight().actor = 0;
        for (const auto& [id, at] : c.foes)
            addFoe(id, at.x, at.y);
        // Setting up the fight may leave text of its own; the comparison below is to hold the
        // bolt's output and nothing earlier.
        freshLog();
        // Calling the bolt directly skips the cast command, so the events carry no "spell" sound
        // in front of the frames. The next test goes through the keys and does expect it.
        game->_boltSpell(fight(), spellDef("bolt"), 0, c.d);
        EXPECT_EQ(eventsText(), c.events);
        EXPECT_EQ(lastLine(), c.line);
    }
}

// The same bolt by way of the keyboard. In a fight the command asks for no player, since the
// acting member is the caster: the keys are C and B where a cast on a map needs C, 1 and the
// letter.
TEST_F(Bolts, CastInAFightItTakesTheMembersTurn) {
    start(boltModule());
    handFight();
    place(0, 5, 9);
    // Bran needs a cell in the fight so that the turn has someone to pass to; the log ends with
    // his prompt. The far corner keeps him out of the bolt's column.
    place(1, 0, 10);
    fight().actor = 0;
    const std::uint64_t imp = addFoe("imp", 5, 5);
    ready("bolt", 1);
    freshLog();
    keys("CB");
    press(DirectionInput{Direction::north});
    EXPECT_EQ(logText(), "¢Cast|Spell:B|Bolt|Dir:North|Imp hit!||Bran|W:Hands|¢");
    EXPECT_EQ(eventsText(),
              "spell [fx_magic@5,8 fx_magic@5,7 fx_magic@5,6 fx_hit@5,5!] attack_hit");
    EXPECT_EQ(foe(imp).hp, 9);
}

// The foe must be revealed before the effect's picture is made, or the player would see a hit on
// an empty cell. The test therefore looks at the sprites stored in the event as well as at the foe
// afterwards.
TEST_F(Bolts, AHiddenFoeIsRevealedAndShownStruck) {
    start(boltModule());
    handFight();
    place(0, 5, 9);
    fight().actor = 0;
    const std::uint64_t shade = addFoe("shade", 5, 7);
    // Checks the setup: with a shade that was visible from the start, the later checks would prove
    // nothing.
    ASSERT_TRUE(foe(shade).hidden);
    game->_boltSpell(fight(), spellDef("bolt"), 0, Direction::north);
    EXPECT_FALSE(foe(shade).hidden);
    EXPECT_EQ(foe(shade).hp, 9);
    const std::vector<GameEvent> events = game->takeEvents();
    ASSERT_FALSE(events.empty());
    // The effect has to be the first event here, as the direct call sends no cast sound ahead of
    // it.
    const auto* effect = std::get_if<EffectEvent>(&events.front());
    ASSERT_NE(effect, nullptr);
    // The sprites are a flat list, row by row, eleven cells to a row: the shade's cell 5,7 is
    // entry 7 * 11 + 5 = 82.
    EXPECT_EQ(effect->sprites.at(7 * 11 + 5), std::optional<std::string>("monster_shade"));
}

// The chance comes from the killSpellPct constant. At 0 and 100 the outcome is settled without
// touching the random generator, and a boss is turned away before the chance counts; only a value
// in between costs a draw. The draw count matters because an extra draw would shift later random
// results in the game.
TEST_F(Bolts, Kill) {
    struct Case {
        const char* what;
        const char* foe;
        std::int64_t pct;
        std::int64_t hp;
        const char* line;
        bool gone;
        int draws;
    } const cases[] = {
        {"a boss resists without a roll", "lich", 100, 30, "Failed!", false, 0},
        {"a sure kill", "imp", 100, 30, "Imp killed!", true, 0},
        {"a kill that never works", "imp", 0, 30, "Failed!", false, 0},
        {"a foe of no hit points still dies", "imp", 100, 0, "Imp killed!", true, 0},
        {"one roll", "imp", 75, 30, nullptr, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = boltModule();
        // The constant is part of the rules, so it has to be set before the game starts with the
        // module.
        m.rules["constants"] = Json{{"killSpellPct", c.pct}};
        start(m);
        handFight();
        place(0, 5, 9);
        fight().actor = 0;
        // The serial is kept instead of a reference, because a killed foe leaves the fight and can
        // then only be asked for by number.
        const std::uint64_t serial = addFoe(c.foe, 5, 8, c.hp);
        freshLog();
        // Taken right before the spell, so that draws made while setting up the fight are not
        // counted.
        const std::uint32_t before = game->rng.state();
        game->_boltSpell(fight(), spellDef("doom"), 0, Direction::north);
        EXPECT_EQ(drawsBetween(before, game->rng.state()), c.draws);
        // With a chance of 75 the result hangs on the generator's state, so that case checks the
        // number of draws and leaves the outcome open.
        if (c.line == nullptr) continue;
        EXPECT_EQ(lastLine(), c.line);
        EXPECT_EQ(fight().foe(serial) == nullptr, c.gone);
        if (c.gone) {
            // The imp's 7 xp go to the fight's pool at the moment of the kill.
            EXPECT_EQ(fight().xpPool, 7);
        } else {
            // A failed kill does no damage either: the foe keeps exactly the hit points it was
            // given.
            EXPECT_EQ(foe(serial).hp, c.hp);
        }
    }
}

// ----------------------------------------------------------------------
// Dispelling and the plain tile

class Dispel : public MagicTest {
  protected:
    // Adds a second plain tile "deep" (drawn "d" on arenas), a road, a door
    // and a fire field to the maps' legend.
    static TestModule dispelModule() {
        TestModule m = magicModule();
        TestModule::add(m.tiles, json(R"({"id": "deep", "flags": ["walk"]})"));
        TestModule::add(m.tiles, json(R"({"id": "road", "flags": ["walk"]})"));
        // The door can be walked on here, so it is its special and not a missing walk flag that
        // must keep it from counting as a plain neighbour.
        TestModule::add(m.tiles, json(R"({"id": "door", "flags": ["walk"], "special": "door",
                                          "opensTo": "road"})"));
        spell(m, "dispel", "X", "dispel", json(R"({"target": "direction"})"));
        return m;
    }
    // Handed to a map so that its rows can use the added tiles. The arenas draw "deep" with a
    // letter that this legend does not have.
    static Json legend() {
        return json(R"({".": "grass", "#": "wall", "~": "water", ",": "swamp", "^": "peak",
                        "r": "road", "D": "door", "f": "field_fire", "p": "field_poison"})");
    }
};

// Neighbours are counted north, east, south, west, and a tie goes to the tile met first. With
// road, grass, grass, road both have two, and road wins because it lies to the north; with grass
// in the north the same counts give grass.
TEST_F(Dispel, ThePlainTileIsTheNeighboursMostCommon) {
    struct Case {
        const char* what;
        std::array<const char*, 4> around;  // north, east, south, west; nullptr: nothing there
        const char* tile;
    } const cases[] = {
        {"three grass, one road", {"grass", "road", "grass", "grass"}, "grass"},
        {"two and two: the first counted", {"road", "grass", "grass", "road"}, "road"},
        {"two and two, grass first", {"grass", "road", "road", "grass"}, "grass"},
        {"only one plain neighbour", {"water", "wall", "deep", nullptr}, "deep"},
        {"slow ground is plain", {"swamp", "water", "water", "water"}, "swamp"},
        {"doors and fields are not plain", {"door", "field_fire", "door", "field_fire"}, "grass"},
        {"nothing around", {nullptr, nullptr, nullptr, nullptr}, "grass"},
    };
    start(dispelModule());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto lookup = [&c](std::int64_t atX, std::int64_t atY) -> std::optional<std::string> {
            // Turns a cell next to 5,5 into its place in the case's list. Asking for 5,5 itself
            // matches none of the tests and gives -1, which fails the check below: the field being
            // removed must not vote on its own replacement.
            const int index = atY == 4 ? 0 : atX == 6 ? 1 : atY == 6 ? 2 : atX == 4 ? 3 : -1;
            EXPECT_NE(index, -1) << atX << "," << atY;
            // A failed EXPECT does not stop the test, so the index is checked again before it is
            // used on the array.
            const char* id = index >= 0 ? c.around[static_cast<std::size_t>(index)] : nullptr;
            return id != nullptr ? std::optional<std::string>(id) : std::nullopt;
        };
        EXPECT_EQ(game->_plainTile(lookup, 5, 5), c.tile);
    }
}

// With no neighbours to count, the choice falls to the tile table in its own order, so both halves
// of the test depend on which tile stands first.
TEST_F(Dispel, ThePlainTileFallsBackOnTheTileTable) {
    auto none = [](std::int64_t, std::int64_t) { return std::optional<std::string>(); };
    // The first tile that can be walked and does no harm, a door among them.
    TestModule m = dispelModule();
    m.tiles.insert(m.tiles.begin(), json(R"({"id": "gate", "flags": ["walk"], "special": "door",
                            "opensTo": "grass"})"));
    // Inserted after the gate but again at the front, so the table begins lava, gate. Lava can be
    // walked but burns and is passed over, which leaves the gate.
    m.tiles.insert(m.tiles.begin(), json(R"({"id": "lava", "flags": ["walk"],
                                             "damage": "fire"})"));
    start(m);
    EXPECT_EQ(game->_plainTile(none, 0, 0), "gate");

    // None such: the first tile of the table.
    TestModule bare = dispelModule();
    // Lava is the only tile here with the walk flag, and it does harm, so the search finds nothing
    // suitable and the first entry is taken as it is.
    bare.tiles = Json::array({json(R"({"id": "lava", "flags": ["walk"], "damage": "fire"})"),
                              json(R"({"id": "grass"})"), json(R"({"id": "wall"})"),
                              json(R"({"id": "water"})"), json(R"({"id": "swamp"})"),
                              json(R"({"id": "peak"})")});
    startAnyway(bare);
    EXPECT_EQ(game->_plainTile(none, 0, 0), "lava");
}

// The party stands at 2,2 with the field to its east at 3,2. The change must go into the map's
// temporary tiles and not the lasting ones, so that the field can come back.
TEST_F(Dispel, OnAMapAFieldGivesWayToThePlainTileForAWhile) {
    TestModule m = dispelModule();
    m.map("town", {".....", "...r.", "...fr", ".....", "....."}, Json{{"legend", legend()}});
    start(m);
    // Two mixtures for two casts; the check at the end that none are left shows that the cast
    // without effect used one up too.
    ready("dispel", 2);
    freshLog();
    keys("C1X");
    press(DirectionInput{Direction::east});
    EXPECT_EQ(logText(), "¢Cast|Player:1|Spell:X|Dispel|Dir:East|Dispelled!||¢");
    // Two roads and two grass around it: the road, met first to the north.
    EXPECT_EQ(game->mapInstance->tileAt(3, 2), "road");
    // Temporary tiles are keyed by row times width plus column: 2 * 5 + 3 = 13 on this map of five
    // columns.
    EXPECT_TRUE(game->mapInstance->temp.contains(2 * 5 + 3));
    // An entry here would make the dispelled field gone for good.
    EXPECT_TRUE(game->mapInstance->tiles.empty());

    // Nothing to dispel: the cast is spent all the same.
    keys("C1X");
    press(DirectionInput{Direction::north});
    EXPECT_EQ(lastLine(), kPrompt);
    EXPECT_EQ(logFrom(lines().size() - 3), "No effect!||" + kPrompt);
    EXPECT_TRUE(game->party.mixtures.empty());
    // One turn for each cast, with or without an effect.
    EXPECT_EQ(game->turn, 2);
}

// A fight has two layers: the arena's ground, which stays as drawn, and the fight's own tiles laid
// over it. Dispelling covers a field of the ground with a plain tile, but takes a field of the
// upper layer away if the ground below is fit to show.
TEST_F(Dispel, InAFight) {
    TestModule m = dispelModule();
    std::vector<std::string> rows = openRows();
    rows[4] = ".....d.....";
    rows[5] = "....dp.....";
    rows[2] = ".p..d......";
    rows[1] = "..d........";
    m.arenas = Json::array({arenaJson("field", rows, {{5, 9}}, {{5, 1}})});
    start(m);
    handFight();
    place(0, 5, 6);
    fight().actor = 0;

    // A field of the arena's ground: the neighbours' plain tile (deep, two
    // against grass's two, met first to the north) covers it for the fight.
    EXPECT_TRUE(game->_dispel(Direction::north));
    // The cell 5,5 has deep at 5,4 and 4,5 and grass at 6,5 and 5,6.
    EXPECT_EQ(*fight().tileAt(5, 5), "deep");
    // The ground itself still holds the poison, as the arena's drawing must not be changed by one
    // fight.
    EXPECT_EQ(*fight().arena->grid.idAt(5, 5), "field_poison");

    // A fight's own field over plain ground leaves the ground.
    fight().tiles.put(arenaKey(6, 6), "field_fire");
    EXPECT_TRUE(game->_dispel(Direction::east));
    // The entry has to be gone altogether; grass laid over grass would look the same on the next
    // line.
    EXPECT_FALSE(fight().tiles.contains(arenaKey(6, 6)));
    EXPECT_EQ(*fight().tileAt(6, 6), "grass");

    // A fight's own field over a field of the ground: the plain tile.
    fight().tiles.put(arenaKey(1, 2), "field_fire");
    // From 1,3 the cell to the north is 1,2, where the ground is poison. Taking away only the fire
    // would bring that poison to light, so a plain tile must replace it. The deep tile at 2,1
    // touches the cell only at a corner and does not count.
    place(0, 1, 3);
    EXPECT_TRUE(game->_dispel(Direction::north));
    EXPECT_EQ(*fight().tileAt(1, 2), "grass");

    // Not a field, or off the arena.
    EXPECT_FALSE(game->_dispel(Direction::south));
    place(0, 0, 3);
    EXPECT_FALSE(game->_dispel(Direction::west));
    // It is the acting member's neighbour that counts.
    fight().actor = 1;
    EXPECT_FALSE(game->_dispel(Direction::north)) << "Bran is not on the arena";
}

// ----------------------------------------------------------------------
// Opening

class OpenSpell : public MagicTest {
  protected:
    // A closed door leads to open_door, a locked one only to the closed door, and the stuck one
    // names nothing to open to. They lie side by side in row 2, so a party in row 1 reaches each
    // by facing south. Bob waits at 4,4, away from the doors, until a case moves him into one.
    static TestModule doorModule() {
        TestModule m = magicModule();
        TestModule::add(m.tiles, json(R"({"id": "door", "flags": ["opaque"], "special": "door",
                                          "opensTo": "open_door"})"));
        TestModule::add(m.tiles, json(R"({"id": "open_door", "flags": ["walk"]})"));
        TestModule::add(m.tiles,
                        json(R"({"id": "locked", "flags": ["opaque"], "special": "locked_door",
                                 "opensTo": "door"})"));
        TestModule::add(m.tiles, json(R"({"id": "stuck", "flags": ["opaque"],
                                          "special": "door"})"));
        m.map("town", {".....", ".....", "SLDD.", ".....", "....."},
              Json{{"legend", json(R"({".": "grass", "D": "door", "L": "locked",
                                       "S": "stuck"})")}});
        m.start("town", 2, 1);
        m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 4, "y": 4})"));
        spell(m, "open", "O", "open", json(R"({"target": "direction"})"));
        return m;
    }
};

// Two doors are opened a turn apart, one by the spell and one by the command, and must both show 4
// turns left after the turn that opened them. The later one is then still open when the first one
// shuts.
TEST_F(OpenSpell, ADoorStaysOpenAsLongAsTheOpenCommandKeepsIt) {
    start(doorModule());
    ready("open", 1);
    freshLog();
    keys("C1O");
    press(DirectionInput{Direction::south});
    EXPECT_EQ(logText(), "¢Cast|Player:1|Spell:O|Open|Dir:South|Opened!||¢");
    EXPECT_EQ(sounds(), (std::vector<std::string>{"spell", "door"}));
    EXPECT_EQ(game->mapInstance->tileAt(2, 2), "open_door");
    const DoorState* door = game->mapInstance->doors.find(2 * 5 + 2);
    ASSERT_NE(door, nullptr);
    // The record remembers the tile to put back when the time runs out.
    EXPECT_EQ(door->closed, "door");

    // The cast's own turn has counted it down once: it is left as the Open
    // command leaves a door after its turn.
    EXPECT_EQ(door->turns, 4);
    // Puts the party in front of the second door at 3,2 without using up a turn, which keeps the
    // count of turns below exact.
    game->_goTo("town", 3, 1);
    keys("O");
    press(DirectionInput{Direction::south});
    const DoorState* opened = game->mapInstance->doors.find(2 * 5 + 3);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->turns, 4);

    // Cast on turn 1: open after turns 2, 3 and 4, shut at the end of turn 5.
    for (int i = 0; i < 2; ++i)
        press(kPassInput);
    EXPECT_EQ(game->turn, 4);
    EXPECT_EQ(game->mapInstance->tileAt(2, 2), "open_door");
    // The first door stood at 4 after turn 1 and loses one each turn, so it reaches 0 on turn 5.
    // The second had 4 after turn 2 and still has 1.
    press(kPassInput);
    EXPECT_EQ(game->mapInstance->tileAt(2, 2), "door");
    EXPECT_EQ(game->mapInstance->tileAt(3, 2), "open_door");
}

// The spell is called directly, so the sounds hold only what the opening itself makes. None of
// these cases may leave a record of an open door: unlocking is lasting and must not be undone by
// the countdown, and the others change nothing.
TEST_F(OpenSpell, WhatItOpens) {
    struct Case {
        const char* what;
        GridPoint party;
        Direction d;
        std::function<void(Game&)> set;
        const char* line;
        std::vector<std::string> sounds;
        std::optional<std::string> tile;
        bool door;
    } const cases[] = {
        {"a locked door unlocks for good",
         {1, 1},
         Direction::south,
         {},
         "Unlocked!",
         {"unlock"},
         "door",
         false},
        {"a door with someone in it",
         {2, 1},
         Direction::south,
         [](Game& g) {
             g.npcs.at(0).x = 2;
             g.npcs.at(0).y = 2;
         },
         "No effect!",
         {},
         "door",
         false},
        {"a door that opens to nothing",
         {0, 1},
         Direction::south,
         {},
         "No effect!",
         {},
         "stuck",
         false},
        {"grass", {2, 1}, Direction::north, {}, "No effect!", {}, "grass", false},
        {"off the map", {0, 0}, Direction::west, {}, "No effect!", {}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(doorModule());
        // Set directly, so that the party gets to its cell without a move or a turn, in which Bob
        // might act.
        game->x = c.party.x;
        game->y = c.party.y;
        // Cases without a change of their own hold an empty function, and calling that would
        // throw.
        if (c.set) c.set(*game);
        freshLog();
        game->_openSpell(c.d);
        EXPECT_EQ(lastLine(), c.line);
        EXPECT_EQ(sounds(), c.sounds);
        const GridPoint target{c.party.x + dx(c.d), c.party.y + dy(c.d)};
        // Off the map there is no tile, and the expected value is then nullopt: from 0,0 going
        // west the target is -1,0.
        EXPECT_EQ(game->mapInstance->tileAt(target.x, target.y), c.tile);
        EXPECT_EQ(game->mapInstance->doors.empty(), !c.door);
    }

    // Inside a dungeon there is nothing to open.
    TestModule m = doorModule();
    m.dungeon("crypt", {"..", ".."});
    start(m);
    putInDungeon("crypt");
    freshLog();
    game->_openSpell(Direction::north);
    EXPECT_EQ(lastLine(), "No effect!");
}

// ----------------------------------------------------------------------
// Blinking

class Blink : public MagicTest {
  protected:
    // A map one row high drawn with the row; the party at column `at`.
    void line(const std::string& row, std::int64_t at, bool wrap = false) {
        // With a single row, a blink east or west can be told by its column alone.
        TestModule m = magicModule();
        m.map("line", {row}, Json{{"wrap", wrap}});
        m.start("line", at, 0);
        spell(m, "blink", "K", "blink", json(R"({"target": "direction"})"));
        start(m);
    }
    // Builds the spell by hand, so that a power of 0 or of the largest integer reaches the blink
    // without passing through a module. The returned column is the starting one if the blink
    // failed.
    std::int64_t blink(std::int64_t power, Direction d = Direction::east) {
        SpellDef spell;
        spell.effect = "blink";
        spell.power = power;
        game->_blink(spell, d);
        return game->x;
    }
};

// The blink tries its full distance first and comes nearer until a cell takes the party, stopping
// at two steps. With power 6 and water at six, it lands on five. Column numbers wrap around where
// the map does: from 10 on twelve cells, six steps east give 16, which is column 4.
TEST_F(Blink, TheFarthestCellThatTakesTheParty) {
    // Counting down from this distance one cell at a time on a plain map would practically never
    // end, so these cases finish only if the stretch beyond the edge is skipped. Wrapped distances
    // must also keep their remainder by the map's width.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* what;
        std::string row;
        std::int64_t at;
        bool wrap;
        std::int64_t power;
        Direction d;
        std::int64_t lands;  // -1: fails
    } const cases[] = {
        {"across water, six", ".~~~~~.~~~~~", 0, false, 6, Direction::east, 6},
        {"six is water, five", ".~~~~.~~~~~~", 0, false, 6, Direction::east, 5},
        {"no power: six", "............", 0, false, 0, Direction::east, 6},
        {"power 1 never blinks", "............", 0, false, 1, Direction::east, -1},
        {"one step is never tried", ".~.~~~~~~~~~", 0, false, 6, Direction::east, 2},
        {"nothing but water", ".~~~~~~~~~~~", 0, false, 6, Direction::east, -1},
        {"off a plain map: the last cell on it", "............", 8, false, 6, Direction::east, 11},
        {"west", "............", 8, false, 4, Direction::west, 4},
        {"a huge power on a plain map", ".~~~~~~~~~~.", 0, false, kMax, Direction::east, 11},
        {"a huge power going west", ".~~~~~~~~~~.", 11, false, kMax, Direction::west, 0},
        {"around a wrapping map", "............", 10, true, 6, Direction::east, 4},
        {"a wrapping map west", "~.~.~", 0, true, 2, Direction::west, 3},
        // On a wrapping map of five cells a jump of 10^18 (0 mod 5) meets
        // water at 0 and 4, then grass at 3; one of 10^18 + 2 meets 2, then
        // grass at 1; the largest power is 2 mod 5 as well.
        {"a huge power around: one class", "~.~.~", 0, true, 1000000000000000000, Direction::east,
         3},
        {"a huge power around: another class", "~.~.~", 0, true, 1000000000000000002,
         Direction::east, 1},
        {"the largest power around", "~.~.~", 0, true, kMax, Direction::east, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line(c.row, c.at, c.wrap);
        freshLog();
        const std::int64_t landed = blink(c.power, c.d);
        // A failure leaves the party in place, says so and makes no portal sound.
        if (c.lands < 0) {
            EXPECT_EQ(landed, c.at);
            EXPECT_EQ(lastLine(), "Failed!");
            EXPECT_EQ(sounds(), std::vector<std::string>{});
        } else {
            EXPECT_EQ(landed, c.lands);
            EXPECT_EQ(lastLine(), kPrompt) << "a blink says nothing";
            EXPECT_EQ(sounds(), std::vector<std::string>{"portal"});
        }
        EXPECT_EQ(game->y, 0);
    }
}

// Bob holds column 6, the rat 5 and the parked horse 4, so a jump of six is cut down to the free
// cell at 3. The ground is grass throughout, which leaves the occupants as the only reason.
TEST_F(Blink, PeopleMonstersAndVehiclesKeepTheirCells) {
    TestModule m = magicModule();
    m.map("line", {"............"});
    m.start("line", 0, 0);
    m.npc("line", json(R"({"id": "bob", "name": "Bob", "x": 6, "y": 0})"));
    start(m);
    ASSERT_NE(game->npcAt(6, 0), nullptr);
    addMonster("rat", 5, 0);
    game->vehicles.push_back(Vehicle{.kind = Transport::horse, .map = "line", .x = 4, .y = 0});
    EXPECT_EQ(blink(6), 3);
}

// For a ship the fitting ground is water: columns 6 and 5 are land and are refused, and 4 is the
// first water on the way back. A party on foot would have landed on 6.
TEST_F(Blink, ATransportNeedsItsOwnGround) {
    line("~.~~~..~", 0);
    game->party.transport = Transport::ship;
    EXPECT_EQ(blink(6), 4);
}

// The map's step event would log "Stepped!" if arriving counted as a step; the full log shows that
// it does not run.
TEST_F(Blink, ACastTakesItsTurnAndStepsOnNothing) {
    TestModule m = magicModule();
    m.map("line", {"............"}, Json{{"events", json(R"([{"trigger": "step",
        "actions": [{"message": "Stepped!"}]}])")}});
    m.start("line", 0, 0);
    // No power is given, so the jump is the six cells that a power of 0 stands for.
    spell(m, "blink", "K", "blink", json(R"({"target": "direction"})"));
    start(m);
    ready("blink", 1);
    // With one member left there is nobody to choose between, and the cast goes straight from C to
    // the spell's letter.
    game->party.members.resize(1);
    freshLog();
    keys("CK");
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->x, 6);
    EXPECT_EQ(logText(), "¢Cast|Spell:K|Blink|Dir:East||¢");
    EXPECT_EQ(game->turn, 1);
}

// ----------------------------------------------------------------------
// Gates

class Gate : public MagicTest {
  protected:
    // A world of grass with water on its top row, the town and a keep; gates
    // to each.
    static TestModule gateModule() {
        TestModule m = magicModule();
        m.map("world", {"~~~~~", ".....", ".....", ".....", "....."}, json(R"({"kind": "world"})"));
        m.map("keep", {".....", ".....", "....."});
        spell(m, "home", "H", "gate", json(R"({"to": {"map": "town", "x": 1, "y": 3}})"));
        spell(m, "out", "O", "gate", json(R"({"to": {"map": "world", "x": 2, "y": 2}})"));
        spell(m, "sea", "S", "gate", json(R"({"to": {"map": "world", "x": 3, "y": 0}})"));
        spell(m, "keep", "K", "gate", json(R"({"to": {"map": "keep", "x": 0, "y": 0}})"));
        // This gate's map does not exist, and it is there for the failing case.
        spell(m, "void", "V", "gate", json(R"({"to": {"map": "nowhere", "x": 0, "y": 0}})"));
        m.start("world", 3, 3);
        return m;
    }
    // Readies one mixture and casts as the first player. It needs a started game, since the letter
    // is looked up in the running module, and the letter must belong to a spell there because the
    // result is used unchecked.
    void castGate(const std::string& letter) {
        ready(spellId(letter), 1);
        keys("C1" + letter);
    }
    std::string spellId(const std::string& letter) { return game->_spellByLetter(letter)->id; }
};

// The return stack says where leaving a place leads. Going from the world into a town starts it
// anew with the cell left, so the old keep entry is dropped; arriving in the world empties it;
// passing from one town map to another keeps it, as the way out to the world is still the same.
TEST_F(Gate, ReturnStacks) {
    struct Case {
        const char* what;
        std::string from;
        const char* letter;
        std::vector<ReturnPoint> before;
        std::string to;
        std::vector<ReturnPoint> after;
    } const cases[] = {
        {"world to town: the world's cell left",
         "world",
         "H",
         {{"keep", 1, 1}},
         "town",
         {{"world", 3, 3}}},
        {"town to world: none", "town", "O", {{"world", 0, 1}, {"world", 4, 4}}, "world", {}},
        {"town to town: as it was", "town", "K", {{"world", 0, 1}}, "keep", {{"world", 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAnyway(gateModule());
        game->_goTo(c.from, 3, 3);
        // Set after the move, so that whatever going there does to the stack cannot disturb the
        // case.
        game->returnStack = c.before;
        freshLog();
        castGate(c.letter);
        EXPECT_EQ(game->mapInstance->def->id, c.to);
        EXPECT_EQ(game->returnStack, c.after);
        // The first two lines, the command and the player, are the same for each case and are
        // skipped.
        EXPECT_EQ(logFrom(2), std::string("Spell:") + c.letter + "|" +
                                  spellDef(spellId(c.letter)).name +
                                  "|The world turns around you!||¢");
        EXPECT_EQ(sounds(), (std::vector<std::string>{"spell", "portal"}));
        EXPECT_EQ(game->turn, 1) << "one turn, the gate's own";
    }
}

// A gate takes the party along with its transport, so the target must be ground the transport can
// be on. The balloon is refused even when landed, the horse comes along to grass, and the ship
// gets through only to the water at 3,0.
TEST_F(Gate, WhenTheGateFails) {
    struct Case {
        const char* what;
        const char* letter;
        Transport transport;
        bool aloft;
        bool reaches;
    } const cases[] = {
        {"aloft", "H", Transport::balloon, true, false},
        {"a balloon landed", "H", Transport::balloon, false, false},
        {"a ship to land", "H", Transport::ship, false, false},
        {"a ship to the sea", "S", Transport::ship, false, true},
        {"on horseback", "O", Transport::horse, false, true},
        {"no such map", "V", Transport::foot, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startAnyway(gateModule());
        game->party.transport = c.transport;
        game->party.aloft = c.aloft;
        freshLog();
        castGate(c.letter);
        // Holds for the successful cases too, since both of their gates lead back to the world the
        // party is on.
        EXPECT_EQ(game->mapInstance->def->id, "world");
        // The party starts at column 3 and must still be there after a failure.
        EXPECT_EQ(game->x, c.reaches ? spellDef(spellId(c.letter)).to->at.x : 3);
        if (!c.reaches) {
            EXPECT_EQ(logFrom(lines().size() - 3), "Failed!||¢");
        }
        EXPECT_TRUE(game->party.mixtures.empty()) << "paid for all the same";
        EXPECT_EQ(game->turn, 1);
    }
}

// The wolf lacks the peaceful flag that the bolt tests give their foes, so it attacks when the
// gate sets the party down at 2,2, right above it. If the cast were then counted as an action in
// the new fight, the first member would lose the opening turn.
TEST_F(Gate, AFightMetOnArrivalOpensWithTheFirstMember) {
    TestModule m = gateModule();
    TestModule::add(m.monsters, json(R"({"id": "wolf", "name": "Wolf", "flags": ["immobile"]})"));
    startAnyway(m);
    // A wolf waits next to the gate's cell on the world; the gate's own turn
    // lets it attack.
    addMonster("wolf", 2, 3);
    // The wolf is added while the party is on the world and stays behind there; the gate then
    // brings the party back to it from the town.
    game->_goTo("town", 3, 3);
    castGate("O");
    ASSERT_NE(game->combat, nullptr);
    EXPECT_EQ(game->combat->actor, 0) << "the cast was no fight's action";
    EXPECT_EQ(logFrom(lines().size() - 3), "Ayla|W:Hands|¢");
}

// What a gate accepts is judged by the map's definition and not by changes made during play. The
// live tile is grass, which a ship could not enter, yet the gate works because the drawing has
// water there.
TEST_F(Gate, TheTargetGroundIsTheMapAsDrawn) {
    startAnyway(gateModule());
    // The sea's cell was filled in for good; a ship goes by the drawing.
    std::shared_ptr<MapInstance> world = game->mapInstance;
    world->setTile(3, 0, "grass");
    game->party.transport = Transport::ship;
    castGate("S");
    // The row tells the outcome: the party starts at 3,3 and the gate leads to 3,0, so the column
    // is 3 either way.
    EXPECT_EQ(game->y, 0);
}

}  // namespace
}  // namespace quillmoor::testing
