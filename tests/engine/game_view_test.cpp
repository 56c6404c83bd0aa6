// The view model: the map view's tiles and sprites, the frame texts, the
// music cue, the idle pass, the full-screen pages, the title scene and the
// side panel.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/systems/shop_catalog.h"
#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

using Cell = std::optional<std::string>;

// The fixture's helpers read the running game afresh on each call, so a test may change a field of
// game and call tiles() or sprites() again to see the effect. Tests that need tiles and sprites of
// one and the same moment keep the grid and hand it to viewSprites themselves.
class View : public WorldTest {
  protected:
    // The entry of view column c and row r.
    static Cell at(const ViewGrid& grid, int n, int c, int r) {
        // Cells are stored row by row, so with n = 11 column 3 of row 5 is entry 5 * 11 + 3 = 58.
        // The side n has to be the one the grid was built with, since another value would silently
        // pick a different cell.
        return grid.at(static_cast<std::size_t>(r * n + c));
    }
    // An open field of the size, the party at (atX, atY).
    static TestModule field(int width, int height, std::int64_t atX, std::int64_t atY,
                            const Json& extra = Json()) {
        // Each row is a run of '.', which the view shows as "grass", so a test has to place only
        // the cells that matter to it.
        TestModule m;
        m.map("town",
              std::vector<std::string>(static_cast<std::size_t>(height),
                                       std::string(static_cast<std::size_t>(width), '.')),
              extra);
        m.start("town", atX, atY);
        return m;
    }
    ViewGrid tiles() const { return game->viewTiles(); }
    // Sprites are worked out from a tile grid, not from the map alone: a cell that the tiles leave
    // empty because it is out of sight hides the person standing there too.
    ViewGrid sprites() const { return game->viewSprites(game->viewTiles()); }
};

// ----------------------------------------------------------------------
// Map tiles

TEST_F(View, TheViewIsCentredOnThePartyAndEmptyOffTheMap) {
    // The party stands off centre on purpose, so that swapped axes or a wrong sign would show.
    // From (1, 3) the map ends one cell away to the west and to the south, but three cells away to
    // the east and north.
    TestModule m = field(5, 5, 1, 3);
    m.mapJson("town")["rows"] = json(R"([".....", ".~...", ".....", ".....", "....."])");
    start(m);
    // An even side has no true middle. With n = 12, half is 6, so the party is drawn in column 6
    // with six columns before it and five after. The size 1 leaves room for the party's own cell
    // alone.
    for (const int n : {11, 12, 1}) {
        SCOPED_TRACE(n);
        game->viewSize = n;
        const ViewGrid grid = tiles();
        ASSERT_EQ(grid.size(), static_cast<std::size_t>(n * n));
        const int half = n / 2;
        EXPECT_EQ(at(grid, n, half, half), "grass");  // the party's own cell
        // With one cell, half is 0, and the offsets checked below would lie outside the grid.
        if (n == 1) continue;
        EXPECT_EQ(at(grid, n, half, half - 2), "water");  // map (1, 1)
        EXPECT_EQ(at(grid, n, half, half - 3), "grass");  // map (1, 0)
        // Map (1, -1), the first row above the map. The map does not wrap, so the cell is empty
        // instead of repeating the bottom row.
        EXPECT_EQ(at(grid, n, half, half - 4), std::nullopt);
        EXPECT_EQ(at(grid, n, half - 2, half), std::nullopt);  // map (-1, 3)
        EXPECT_EQ(at(grid, n, half + 3, half), "grass");       // map (4, 3)
        EXPECT_EQ(at(grid, n, half + 4, half), std::nullopt);
        EXPECT_EQ(at(grid, n, half, half + 1), "grass");  // map (1, 4)
        EXPECT_EQ(at(grid, n, half, half + 2), std::nullopt);
    }
}

TEST_F(View, AWrappingMapWrapsIntoTheView) {
    TestModule m;
    std::string row(64, '.');
    // The single water column marks where the map has wrapped to. The party stands at x = 0 in
    // view column 5, so view column 3 is map column -2, which wraps to 64 - 2 = 62.
    row[62] = '~';
    m.map("world", {row, row, row}, json(R"({"kind": "world", "wrap": true})"));
    m.start("world", 0, 1);
    start(m);
    addMonster("rat", 62, 1);
    const ViewGrid grid = tiles();
    // Map columns 59 to 63 fill view columns 0 to 4.
    EXPECT_EQ(at(grid, 11, 3, 5), "water");
    // View row 0 is map row 1 - 5 = -4, which wraps to row 2 of the three.
    EXPECT_EQ(at(grid, 11, 3, 0), "water");  // three rows repeat up and down
    EXPECT_EQ(at(grid, 11, 2, 5), "grass");
    // The monster's own coordinate is 62, far outside the view when measured directly from the
    // party. Sprites have to wrap in the same way as tiles to land on the water column.
    EXPECT_EQ(at(game->viewSprites(grid), 11, 3, 5), "monster_rat");
}

TEST_F(View, ViewCellsListEveryPlaceACoordinateShows) {
    // The expected cells follow from coordinate - centre + n / 2, shifted by whole periods when
    // the map wraps, keeping those from 0 to n - 1. For 62 around 0 with period 64 that is 67,
    // then 67 - 64 = 3. For 1 around 0 with period 4 it is 6, and so also 2 and 10. Without
    // wrapping, 8 around 2 gives 11, one past the last cell, and the list is empty.
    struct Case {
        std::int64_t coordinate;
        std::int64_t centre;
        std::int64_t period;
        bool wrap;
        int n;
        std::vector<int> cells;
    } const cases[] = {
        {62, 0, 64, true, 11, {3}},     {1, 0, 4, true, 11, {2, 6, 10}},
        {0, 0, 4, true, 11, {1, 5, 9}}, {-3, 0, 4, true, 11, {2, 6, 10}},
        {7, 2, 10, false, 11, {10}},    {8, 2, 10, false, 11, {}},
        {-4, 2, 10, false, 11, {}},     {3, 0, 0, true, 11, {8}},  // no period: nothing to repeat
        {6, 6, 20, false, 12, {6}},     {0, 0, 5, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.coordinate) + " around " + std::to_string(c.centre));
        EXPECT_EQ(Game::viewCells(c.coordinate, c.centre, c.period, c.wrap, c.n), c.cells);
    }
}

TEST_F(View, AWallHidesWhatLiesBehindItOnALineOfSightMap) {
    // The map is as large as the view and the party stands in its middle, so each view cell falls
    // on the map. An empty cell can then only mean one that is out of sight, never one beyond the
    // edge.
    TestModule m = field(11, 11, 5, 5, json(R"({"lineOfSight": true})"));
    m.mapJson("town")["rows"][5] = "......#....";
    m.npc("town", Json{{"id", "bob"}, {"name", "Bob"}, {"x", 8}, {"y", 5}});
    start(m);
    // Offsets from the party as (dx, dy). The shadow of the wall at (1, 0) widens with distance:
    // one row at dx = 2, three rows from dx = 3, and five rows at dx = 5. It is the same above and
    // below the party's row.
    const std::set<std::pair<int, int>> hidden = {{2, 0},  {3, 0}, {4, 0}, {5, 0}, {3, -1}, {4, -1},
                                                  {5, -1}, {3, 1}, {4, 1}, {5, 1}, {5, -2}, {5, 2}};
    // The wall east of the party (offset 1, 0) is itself seen.
    const ViewGrid grid = tiles();
    // The loop visits the whole view, so it catches cells that are wrongly hidden as well as cells
    // that are wrongly shown.
    for (int dy = -5; dy <= 5; ++dy) {
        for (int dx = -5; dx <= 5; ++dx) {
            const Cell cell = at(grid, 11, dx + 5, dy + 5);
            EXPECT_EQ(cell.has_value(), !hidden.contains({dx, dy})) << dx << "," << dy;
        }
    }
    EXPECT_EQ(at(grid, 11, 6, 5), "wall");
    // Bob stands behind the wall: no sprite.
    EXPECT_EQ(at(game->viewSprites(grid), 11, 8, 5), std::nullopt);

    // Aloft, or on a map without line of sight, everything is seen.
    game->party.transport = Transport::balloon;
    game->party.aloft = true;
    EXPECT_EQ(at(tiles(), 11, 8, 5), "grass");
    // Bob was given no sprite of his own, which is why the general villager picture is expected.
    EXPECT_EQ(at(sprites(), 11, 8, 5), "npc_villager");
    // The transport is still the balloon here. What lifts the view over walls is being aloft, not
    // having the balloon.
    game->party.aloft = false;
    EXPECT_EQ(at(tiles(), 11, 8, 5), std::nullopt);
    // The line of sight setting belongs to the module, so the game is started again after the
    // change. The new game has the party on the ground, and the cell behind the wall must be seen
    // without any help from the balloon.
    m.mapJson("town")["lineOfSight"] = false;
    start(m);
    EXPECT_EQ(at(tiles(), 11, 8, 5), "grass");
}

TEST_F(View, ChestsAndGoldDropsShowAsChestsWhateverLiesBelow) {
    // The map is 5 wide and the view 11, so wrapping shows a map column more than once. With the
    // party at x = 2, map column 0 falls in view columns 3 and 8.
    TestModule m = field(5, 5, 2, 2, json(R"({"wrap": true})"));
    m.mapJson("town")["rows"][0] = "~....";
    m.object("town", json(R"({"type": "chest", "x": 0, "y": 0})"));
    start(m);
    // Gold drops are keyed by cell index, y * width + x, so 2 * 5 + 4 is the cell (4, 2). The view
    // has it in column 4 - 2 + 5 = 7, row 5.
    game->mapInstance->drops.put(2 * 5 + 4, 30);
    const ViewGrid grid = tiles();
    // The chest on water at (0, 0), seen also where the map repeats.
    EXPECT_EQ(at(grid, 11, 3, 3), "chest");
    EXPECT_EQ(at(grid, 11, 8, 3), "chest");
    EXPECT_EQ(at(grid, 11, 7, 5), "chest");  // the drop at (4, 2)
    EXPECT_EQ(at(grid, 11, 4, 3), "grass");
    // Opened, it shows its tile again.
    game->mapInstance->chests.insert(0);
    game->_refreshChests();
    // Water comes back, not grass: the chest only covered the tile in the view and did not replace
    // it on the map.
    EXPECT_EQ(at(tiles(), 11, 3, 3), "water");
}

TEST_F(View, InsideADungeonTheMapViewIsEmpty) {
    TestModule m;
    m.dungeon("crypt", {"..", ".."});
    start(m);
    putInDungeon("crypt");
    const ViewGrid grid = tiles();
    // The grid keeps its full 11 * 11 = 121 entries, all of them empty, so code that indexes it by
    // row and column still works while the party is in a dungeon.
    EXPECT_EQ(grid, ViewGrid(121));
    EXPECT_EQ(game->viewSprites(grid), ViewGrid(121));
}

// ----------------------------------------------------------------------
// Sprites

TEST_F(View, SpritesStackVehiclesPeopleMonstersAndTheParty) {
    TestModule m = field(7, 3, 3, 1);
    m.npc("town", Json{{"id", "bob"}, {"name", "Bob"}, {"x", 1}, {"y", 1}, {"sprite", "bob"}});
    m.npc("town", Json{{"id", "ann"}, {"name", "Ann"}, {"x", 5}, {"y", 1}, {"sprite", "ann"}});
    m.npc("town", Json{{"id", "ghost"}, {"name", "Ghost"}, {"x", 4}, {"y", 0}, {"if", "false"}});
    start(m);
    // Two of the vehicles share a cell with someone who must be drawn over them: the ship with the
    // party at (3, 1) and a horse with Ann at (5, 1). The ship on the other map has coordinates
    // that lie within this view, so only the check of the map name keeps it out.
    game->vehicles = {
        Vehicle{.kind = Transport::ship, .map = "town", .x = 3, .y = 1, .facing = Direction::south},
        Vehicle{.kind = Transport::horse, .map = "town", .x = 5, .y = 1},
        Vehicle{.kind = Transport::horse, .map = "town", .x = 2, .y = 0},
        Vehicle{.kind = Transport::ship, .map = "elsewhere", .x = 2, .y = 2},
        Vehicle{.kind = Transport::balloon, .map = "town", .x = 6, .y = 2},
    };
    addMonster("rat", 1, 1);
    const ViewGrid grid = sprites();
    // Turns a map cell into a view cell: the party at (3, 1) is in the middle, at (5, 5). Map (1,
    // 1), for example, is view column 1 - 3 + 5 = 3, row 5.
    auto cell = [&](int mapX, int mapY) { return at(grid, 11, mapX - 3 + 5, mapY - 1 + 5); };
    EXPECT_EQ(cell(3, 1), "party");        // over the ship parked under the party
    EXPECT_EQ(cell(1, 1), "monster_rat");  // over Bob
    EXPECT_EQ(cell(5, 1), "ann");          // over the horse
    EXPECT_EQ(cell(2, 0), "horse_west");
    EXPECT_EQ(cell(2, 2), std::nullopt);  // parked on another map
    EXPECT_EQ(cell(4, 0), std::nullopt);  // an absent person
    EXPECT_EQ(cell(6, 2), "balloon");
    // Counting the filled cells catches stray sprites that the checks above do not look at. Five
    // remain: the party, the rat, Ann, the lone horse and the balloon. A covered sprite adds
    // nothing, since a cell holds a single name.
    std::size_t drawn = 0;
    for (const Cell& sprite : grid)
        drawn += sprite ? 1 : 0;
    EXPECT_EQ(drawn, 5u);
}

TEST_F(View, ThePartyIsDrawnAsItTravels) {
    // Facing matters only to some transports. The ship's picture is named after its direction, the
    // horse facing north uses the east picture, and on foot or in the balloon the name has no
    // direction at all.
    struct Case {
        Transport transport;
        Direction facing;
        const char* sprite;
    } const cases[] = {
        {Transport::foot, Direction::east, "party"},
        {Transport::horse, Direction::west, "horse_west"},
        {Transport::horse, Direction::north, "horse_east"},
        {Transport::ship, Direction::south, "ship_south"},
        {Transport::balloon, Direction::east, "balloon"},
    };
    start(field(3, 3, 1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        game->party.transport = c.transport;
        game->party.facing = c.facing;
        EXPECT_EQ(at(sprites(), 11, 5, 5), c.sprite);
    }
    // Off a plain map, where no tile is seen, the party still stands in the
    // middle of the view.
    game->x = 7;
    // The party still travels by balloon from the last case of the loop, which is why the balloon
    // is expected below. At x = 7 the middle of the view lies outside the 3 by 3 map.
    const ViewGrid grid = tiles();
    EXPECT_EQ(at(grid, 11, 5, 5), std::nullopt);
    EXPECT_EQ(at(game->viewSprites(grid), 11, 5, 5), "balloon");
}

TEST_F(View, ANarrowWrappingMapShowsAPersonAtEveryRepeat) {
    // The width of 4 is less than the view's 11, so columns repeat, while the height of 11 equals
    // it and Bob's row appears once. Bob is one cell east of the party, in view column 6, and
    // again 4 columns to each side, in 2 and 10.
    TestModule m = field(4, 11, 0, 5, json(R"({"wrap": true})"));
    m.npc("town", Json{{"id", "bob"}, {"name", "Bob"}, {"x", 1}, {"y", 5}, {"sprite", "bob"}});
    start(m);
    const ViewGrid grid = sprites();
    std::vector<int> columns;
    for (int c = 0; c < 11; ++c) {
        if (at(grid, 11, c, 5) == "bob") columns.push_back(c);
    }
    EXPECT_EQ(columns, (std::vector<int>{2, 6, 10}));
}

TEST_F(View, FightsShowTheirArena) {
    TestModule m;
    m.classes[0]["sprite"] = "knight";
    start(m);
    game->combat = std::make_unique<Combat>();
    // Arena positions are view cells already: member 0 at (4, 6) is expected in column 4, row 6,
    // with no shift by the party's place on the map.
    game->combat->positions.put(0, GridPoint{4, 6});
    game->combat->foes = {Foe{.sprite = "orc", .x = 2, .y = 2}};
    const ViewGrid grid = game->viewSprites(tiles());
    // While a fight is on, viewSprites answers with the arena alone, so neither the people of the
    // map nor the party's map sprite are mixed in.
    EXPECT_EQ(grid, game->_arenaSprites(*game->combat));
    EXPECT_EQ(at(grid, 11, 4, 6), "knight");
}

// ----------------------------------------------------------------------
// Music

TEST_F(View, TheMusicCueFollowsWhatIsShownAndWhere) {
    // Each case starts from the same tune table, lets module change it before the game starts, and
    // then lets play change the running game. An empty function means no change. A cue of nullopt
    // stands for silence, which differs from falling back to another tune.
    struct Case {
        const char* what;
        std::function<void(TestModule&)> module;  // before the game starts
        std::function<void(Game&)> play;          // afterwards
        Cell cue;
    };
    // The combat keeps only a pointer to the room, so the room must outlive it, and the fixture's
    // game may live on after the test body ends. Being static also lets the lambdas below use the
    // room without capturing it.
    static DungeonRoom room;
    const std::vector<Case> cases = {
        {"a town", nullptr, nullptr, "town_tune"},
        {"a town's own music", [](TestModule& m) { m.mapJson("town")["music"] = "harbour"; },
         nullptr, "harbour"},
        {"the override over the town's music",
         [](TestModule& m) { m.mapJson("town")["music"] = "harbour"; },
         [](Game& g) { g.music = "storm"; }, "storm"},
        {"the world", [](TestModule& m) { m.mapJson("town")["kind"] = "world"; }, nullptr,
         "world_tune"},
        {"sailing the world, over the override",
         [](TestModule& m) { m.mapJson("town")["kind"] = "world"; },
         [](Game& g) {
             // Both are set to show the order: sailing the world wins over the override, although
             // the override wins over a map's own music.
             g.party.transport = Transport::ship;
             g.music = "storm";
         },
         "sailing_tune"},
        {"a ship in a town hears no sailing tune", nullptr,
         [](Game& g) { g.party.transport = Transport::ship; }, "town_tune"},
        {"sailing without a sailing tune",
         [](TestModule& m) {
             m.mapJson("town")["kind"] = "world";
             // The entry is removed, not set to null. A missing entry passes on to the world's
             // tune, whereas a null one would end the search in silence.
             m.info["music"].erase("sailing");
         },
         [](Game& g) { g.party.transport = Transport::ship; }, "world_tune"},
        {"a fight", nullptr, [](Game& g) { g.combat = std::make_unique<Combat>(); }, "combat_tune"},
        {"a fight without a fight tune", [](TestModule& m) { m.info["music"].erase("combat"); },
         [](Game& g) { g.combat = std::make_unique<Combat>(); }, "town_tune"},
        {"a dungeon", nullptr, [](Game& g) { (void)g; }, "dungeon_tune"},
        {"a dungeon's own music",
         [](TestModule& m) { m.dungeons[0].second["music"] = "crypt_tune"; }, nullptr,
         "crypt_tune"},
        {"the override in a dungeon",
         [](TestModule& m) { m.dungeons[0].second["music"] = "crypt_tune"; },
         [](Game& g) { g.music = "storm"; }, "storm"},
        {"a room whose foes are gone", nullptr,
         [](Game& g) {
             g.combat = std::make_unique<Combat>();
             // An empty list of foes ends the fight's tune only when the combat has a room. The
             // plain fights above have no foes either and still play the combat tune.
             g.combat->room = &room;
         },
         "dungeon_tune"},
        {"a room with foes left", nullptr,
         [](Game& g) {
             g.combat = std::make_unique<Combat>();
             g.combat->room = &room;
             g.combat->foes.push_back(Foe{});
         },
         "combat_tune"},
        {"the title menu", nullptr, [](Game& g) { g.menuPage = MenuPage::load; }, "title_tune"},
        {"character creation", nullptr,
         [](Game& g) { g.creation = std::make_unique<CharacterCreation>(g.module); }, "title_tune"},
        {"an ending's own music",
         [](TestModule& m) { m.info["endings"] = json(R"({"victory": {"music": "fanfare"}})"); },
         [](Game& g) { g.ending = "victory"; }, "fanfare"},
        {"an ending by its id", nullptr, [](Game& g) { g.ending = "victory"; }, "victory_tune"},
        {"an ending without music", nullptr, [](Game& g) { g.ending = "defeat"; }, "title_tune"},
        {"a scene's own cue", nullptr,
         [](Game& g) {
             // The scene's cue is set on the player itself and wins over the place. In the case
             // after the next, with no cue set, the music of the place simply goes on.
             g.cutscene = std::make_unique<CutscenePlayer>();
             g.cutscene->music = "scene_tune";
         },
         "scene_tune"},
        {"a scene without a cue", nullptr,
         [](Game& g) { g.cutscene = std::make_unique<CutscenePlayer>(); }, "town_tune"},
        // An entry given as null or a number means silence there, in every
        // situation alike; only a missing entry passes to the next rule.
        {"a null entry is silence", [](TestModule& m) { m.info["music"]["town"] = nullptr; },
         nullptr, std::nullopt},
        {"a fight with a null tune is silent",
         [](TestModule& m) { m.info["music"]["combat"] = nullptr; },
         [](Game& g) { g.combat = std::make_unique<Combat>(); }, std::nullopt},
        {"sailing with a number for a tune is silent",
         [](TestModule& m) {
             m.mapJson("town")["kind"] = "world";
             m.info["music"]["sailing"] = 7;
         },
         [](Game& g) { g.party.transport = Transport::ship; }, std::nullopt},
        {"an ending with a null tune is silent",
         [](TestModule& m) { m.info["music"]["victory"] = nullptr; },
         [](Game& g) { g.ending = "victory"; }, std::nullopt},
        {"the title with a null tune is silent",
         [](TestModule& m) { m.info["music"]["title"] = nullptr; },
         [](Game& g) { g.menuPage = MenuPage::load; }, std::nullopt},
        {"a dungeon with a null tune is silent",
         [](TestModule& m) { m.info["music"]["dungeon"] = nullptr; }, nullptr, std::nullopt},
        {"no music at all", [](TestModule& m) { m.info.erase("music"); }, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m;
        // The dungeon is added for all cases, in or out of it, so that the module functions can
        // edit m.dungeons[0].
        m.dungeon("crypt", {"..", ".."});
        // The table has to be in place before c.module runs, because several cases erase or
        // overwrite single entries of it.
        m.info["music"] = json(R"({"title": "title_tune", "combat": "combat_tune",
                                   "sailing": "sailing_tune", "world": "world_tune",
                                   "town": "town_tune", "dungeon": "dungeon_tune",
                                   "victory": "victory_tune"})");
        if (c.module) c.module(m);
        start(m);
        // The label decides where the party is: a case whose text contains "dungeon" or "room" is
        // played inside the crypt. Rewording a label can therefore change what the case checks.
        if (std::string(c.what).find("dungeon") != std::string::npos ||
            std::string(c.what).find("room") != std::string::npos)
            putInDungeon("crypt");
        // This comes after entering the dungeon, so that a room's combat is laid over a party that
        // is already inside.
        if (c.play) c.play(*game);
        EXPECT_EQ(game->musicCue(), c.cue);
    }
}

// ----------------------------------------------------------------------
// Taps, the dungeon view and the frame

TEST_F(View, TheTapCentreIsTheActingMembersArenaCell) {
    // The arena is 11 cells wide and is centred in views of other sizes, which shifts the cell (3,
    // 4) by (viewSize - 11) / 2. A view of 15 adds 2 and gives (5, 6), a view of 9 subtracts 1 and
    // gives (2, 3), and for 12 the half cell is dropped, so nothing moves.
    struct Case {
        int viewSize;
        std::optional<GridPoint> centre;
    } const cases[] = {
        {11, GridPoint{3, 4}}, {12, GridPoint{3, 4}}, {15, GridPoint{5, 6}}, {9, GridPoint{2, 3}}};
    start();
    EXPECT_EQ(game->tapCenter(), std::nullopt);
    game->combat = std::make_unique<Combat>();
    game->combat->positions.put(0, GridPoint{3, 4});
    EXPECT_EQ(game->tapCenter(), std::nullopt);  // nobody acts
    // The actor is the member's index, and it must match a key in positions for there to be a cell
    // to measure taps from.
    game->combat->actor = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewSize);
        game->viewSize = c.viewSize;
        EXPECT_EQ(game->tapCenter(), c.centre);
    }
    // The fight and its actor are left in place, so it is the scene alone that takes the centre
    // away.
    game->cutscene = std::make_unique<CutscenePlayer>();
    EXPECT_EQ(game->tapCenter(), std::nullopt);
}

TEST_F(View, TheDungeonViewShowsOnlyInADungeonOutsideFightsAndScenes) {
    TestModule m;
    m.dungeon("crypt", {"..", ".."});
    start(m);
    EXPECT_FALSE(game->dungeonView());
    putInDungeon("crypt");
    EXPECT_TRUE(game->dungeonView());
    game->combat = std::make_unique<Combat>();
    EXPECT_FALSE(game->dungeonView());
    // The fight is removed before the scene is set, so that each of the two is shown to hide the
    // dungeon view by itself.
    game->combat.reset();
    game->cutscene = std::make_unique<CutscenePlayer>();
    EXPECT_FALSE(game->dungeonView());
}

TEST_F(View, TheFrameTellsLevelWindPlaceAndCell) {
    // On a world map the level text shows the wind, with a different sign for each direction. It
    // stays empty when the module's wind has a changePct of 0, and in a town even with a changePct
    // of 20.
    struct Case {
        const char* what;
        const char* kind;
        std::int64_t windPct;
        Direction wind;
        std::string level;
    } const cases[] = {
        {"wind from the north blows south", "world", 20, Direction::north, "\xC2\xB1"},
        {"from the south", "world", 20, Direction::south, "\xC2\xB0"},
        {"from the east", "world", 20, Direction::east, "\xC2\xB2"},
        {"from the west", "world", 20, Direction::west, "\xC2\xB3"},
        {"a still world", "world", 0, Direction::north, ""},
        {"a town", "town", 20, Direction::north, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = field(5, 5, 2, 3);
        m.mapJson("town")["kind"] = c.kind;
        m.mapJson("town")["name"] = "Emberford";
        m.rules["wind"] = Json{{"changePct", c.windPct}};
        start(m);
        // The wind is set on the running game after the start, so the case does not depend on the
        // wind a new game begins with.
        game->wind = c.wind;
        EXPECT_EQ(game->levelText(), c.level);
        EXPECT_EQ(game->coordXText(), "2");
        EXPECT_EQ(game->coordYText(), "3");
        EXPECT_EQ(game->locationText(), "Emberford");
    }

    TestModule m = field(5, 5, 2, 3);
    m.mapJson("town")["displayName"] = "The Ford";
    m.dungeon("crypt", {"...", "...", "..."});
    start(m);
    EXPECT_EQ(game->locationText(), "The Ford");
    // Inside a dungeon the location text gives the facing instead of a place name. The direction
    // is padded on the left to five letters, so the text keeps its length of ten characters while
    // the party turns.
    struct Facing {
        Direction facing;
        const char* location;
    } const facings[] = {{Direction::north, "DIR: NORTH"},
                         {Direction::east, "DIR:  EAST"},
                         {Direction::south, "DIR: SOUTH"},
                         {Direction::west, "DIR:  WEST"}};
    for (const Facing& f : facings) {
        putInDungeon("crypt", f.facing, 1, 2);
        EXPECT_EQ(game->locationText(), f.location);
    }
    // Levels count from 0 inside the game and from 1 on the frame, so level 2 reads as L3. The
    // coordinates below come from the column 1 and row 2 passed to putInDungeon above.
    game->dungeon->level = 2;
    EXPECT_EQ(game->levelText(), "L3");
    EXPECT_EQ(game->coordXText(), "1");
    EXPECT_EQ(game->coordYText(), "2");

    // A scene owns the frame.
    game->cutscene = std::make_unique<CutscenePlayer>();
    EXPECT_EQ(game->levelText(), "");
    EXPECT_EQ(game->coordXText(), "");
    EXPECT_EQ(game->coordYText(), "");
    EXPECT_EQ(game->locationText(), "");  // inside a dungeon, a scene without a stage
}

TEST_F(View, AnIdleTurnPassesOnlyWhenNothingWaitsForThePlayer) {
    struct Case {
        const char* what;
        std::function<void(Game&)> setUp;
    };
    // Each entry sets up one thing that waits for the player, on a game that would otherwise
    // accept the idle pass. A new kind of prompt or page that should stop idle turns belongs in
    // this list.
    const std::vector<Case> cases = {
        {"a scene", [](Game& g) { g.cutscene = std::make_unique<CutscenePlayer>(); }},
        {"a queued scene", [](Game& g) { g.sceneQueue.push_back("intro"); }},
        {"a prompt", [](Game& g) { g._askKey([](const std::string&) {}, nullptr); }},
        {"the sheet", [](Game& g) { g.sheet = 0; }},
        {"the peer view", [](Game& g) { g.peer = std::make_unique<PeerView>(); }},
        {"a reader", [](Game& g) { g.read("Note", {"Hello."}, std::nullopt); }},
        {"creation", [](Game& g) { g.creation = std::make_unique<CharacterCreation>(g.module); }},
        {"a title page", [](Game& g) { g.menuPage = MenuPage::title; }},
        {"help", [](Game& g) { g._openHelp(true); }},
        {"the log scrolled back",
         [](Game& g) {
             // The lines come first so that there is something to scroll back over.
             for (int i = 0; i < 30; ++i)
                 g.log.add("line");
             g.log.scroll(true);
         }},
        {"a page of the log unseen",
         [](Game& g) {
             g.log.setPaged(true);
             g.log.setHold(true);  // a held log still waits
             for (int i = 0; i < 30; ++i)
                 g.log.add("line");
         }},
        {"an ending", [](Game& g) { g.endGame("victory"); }},
        {"game over", [](Game& g) { g.gameOver = true; }},
    };
    start();
    // The starting point for the cases: an untouched game lets the turn pass, so a refusal below
    // can only come from what the case set up.
    EXPECT_TRUE(game->acceptsIdlePass());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new game for each case, since a blocker left over from the case before would hide a
        // missing check.
        start();
        c.setUp(*game);
        EXPECT_FALSE(game->acceptsIdlePass());
    }
    // A paged log whose lines have all been seen lets the turn pass.
    start();
    game->log.setPaged(true);
    for (int i = 0; i < 30; ++i)
        game->log.add("line");
    // The only difference from the unseen page above, apart from the hold, is this call. Paging as
    // such does not stop idle turns; lines that have not been seen do.
    game->log.markSeen();
    EXPECT_TRUE(game->acceptsIdlePass());
}

// ----------------------------------------------------------------------
// Pages

TEST_F(View, FullScreenPagesAndTheirTitles) {
    TestModule m;
    m.info["title"] = "The Ember Crown";
    start(m);
    // No page is open during plain play, so there are no lines, while the title still falls back
    // to the module's own.
    EXPECT_EQ(game->pageLines(30, 10), std::nullopt);
    EXPECT_EQ(game->pageTitle(), "The Ember Crown");
    EXPECT_FALSE(game->titleView());

    // Help records the page size it is laid out for, whatever its page is.
    game->_openHelp(false);
    (void)game->pageLines(28, 14);
    // These fields were set by the call of pageLines while help was open, whose returned lines are
    // dropped on purpose. Help needs the size to split its text into pages.
    EXPECT_EQ(game->pageCols, 28);
    EXPECT_EQ(game->pageRows, 14);
    EXPECT_EQ(game->pageTitle(), "How to play");
    // The last argument picks the About text instead of the instructions, within the same help
    // page.
    game->_openHelp(false, true);
    EXPECT_EQ(game->pageTitle(), "About");
    game->help.reset();
    EXPECT_EQ(game->helpOverlay(), std::nullopt);
    // Closing help leaves the last recorded size as it was.
    EXPECT_EQ(game->pageCols, 28);

    // The title menu: its first page is drawn from the title view.
    game->menuPage = MenuPage::title;
    // Nothing comes back as text although a menu page is open, because the first page is drawn
    // from titleView. A caller has to ask for both.
    EXPECT_EQ(game->pageLines(30, 10), std::nullopt);
    ASSERT_TRUE(game->titleView());
    EXPECT_EQ(game->titleView()->name, "The Ember Crown");
    game->_openHelp(true);
    // The menu page is still the title one underneath. Open help covers it, so the title view must
    // be gone until help is reset.
    EXPECT_FALSE(game->titleView());
    game->help.reset();
    game->menuPage = MenuPage::load;
    EXPECT_FALSE(game->titleView());
    game->menuPage.reset();

    // The ending comes before everything else.
    game->_openHelp(true);
    // Help is left open here, so the lines and the title below show that the ending wins over it.
    game->ending = "victory";
    const auto lines = game->pageLines(30, 20);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->front(), "Your quest is done.");
    EXPECT_EQ(game->pageTitle(), "Victory!");
}

TEST_F(View, TheReaderIsTheFirstWaitingText) {
    start();
    EXPECT_EQ(game->reader(), nullptr);
    game->read("One", {"First."}, std::nullopt);
    game->read("Two", {"Second."}, std::nullopt);
    ASSERT_NE(game->reader(), nullptr);
    // The addresses are compared, so reader() must point at the entry in readers itself. The
    // pointer is good only as long as that first entry stays in place.
    EXPECT_EQ(game->reader(), &game->readers.front());
}

TEST_F(View, TheTitleSceneShowsTheTitleMapAroundItsFocus) {
    TestModule m;
    TestModule::add(m.tiles, json(R"({"id": "lava", "image": "lava_anim", "flags": ["walk"]})"));
    // The map carries its own start cell, and the scene is centred there when titleScreen names a
    // map without giving x and y.
    m.map("coast", {"~.L.", "...."}, json(R"({"wrap": true, "start": {"x": 1, "y": 1}})"));
    m.mapJson("coast")["legend"]["L"] = "lava";
    m.mapJson("coast")["legend"]["?"] = "unknown_rock";
    // The second row uses a tile id that the module does not define. The scene then shows the id
    // itself, while lava, which is defined, shows under its image name.
    m.mapJson("coast")["rows"][1] = "..?.";
    m.info["titleScreen"] = json(R"({"map": "coast"})");
    startAnyway(m);
    // Around the coast's own start (1, 1), 4 by 3, wrapping both ways.
    ViewGrid scene = game->titleScene(4, 3, 0);
    // Four columns around x = 1 begin at 1 - 4 / 2 = -1, so they are map columns 3, 0, 1 and 2.
    // Three rows around y = 1 are rows 0 and 1, then 2, which wraps to 0.
    EXPECT_EQ(scene, (ViewGrid{"grass", "water", "grass", "lava_anim",     // row 0
                               "grass", "grass", "grass", "unknown_rock",  // row 1
                               "grass", "water", "grass", "lava_anim"}));  // row 0 again
    // The scroll pans sideways and wraps around.
    scene = game->titleScene(4, 1, 1);
    // A scroll of 1 shifts the columns to 0, 1, 2 and 3 of map row 1. The scroll of 5 below gives
    // the same scene, since the map repeats every 4 columns.
    EXPECT_EQ(scene, (ViewGrid{"grass", "grass", "unknown_rock", "grass"}));
    scene = game->titleScene(4, 1, 5);
    EXPECT_EQ(scene, (ViewGrid{"grass", "grass", "unknown_rock", "grass"}));
    // Play does not change the title map.
    game->_instance("coast")->setTile(0, 1, "wall");
    // A scroll of -1 pans from column 1 to column 0, the very cell changed to a wall just now.
    // Grass shows that the scene reads the module's map and not the instance being played.
    EXPECT_EQ(game->titleScene(1, 1, -1).front(), "grass");

    // The title screen's own cell; a map that does not wrap shows nothing
    // beyond its edge and does not scroll.
    m.info["titleScreen"] = json(R"({"map": "town", "x": 0, "y": 0})");
    startAnyway(m);
    // Around x = 0 the columns are -1, 0 and 1, and the first is off the map. If the scroll of 7
    // were applied, all three would lie beyond the edge.
    scene = game->titleScene(3, 1, 7);
    EXPECT_EQ(scene, (ViewGrid{std::nullopt, "grass", "grass"}));

    // The start map centres on the module's start cell.
    m.info.erase("titleScreen");
    // With no titleScreen entry the start map is used. Around its corner cell (4, 4) the view
    // covers columns and rows 3 to 5, so the last column and the last row are empty.
    m.start("town", 4, 4);
    startAnyway(m);
    scene = game->titleScene(3, 3, 0);
    EXPECT_EQ(scene, (ViewGrid{"grass", "grass", std::nullopt, "grass", "grass", std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt}));
    // A scene without columns is an empty grid, not an error.
    EXPECT_TRUE(game->titleScene(0, 5, 0).empty());
}

// ----------------------------------------------------------------------
// The side panel

TEST_F(View, TheSidePanelShowsWhatIsOpenElseTheRoster) {
    // The title and the lines are checked separately because they are chosen separately. Lines of
    // nullopt mean that the panel has no text of its own and the roster is drawn instead. An
    // expected list beginning with "sheet" is a marker that the loop below replaces.
    struct Case {
        const char* what;
        std::function<void(Game&)> setUp;
        std::string title;
        std::optional<std::vector<std::string>> lines;  // "sheet": the member sheet
    };
    TestModule m;
    // Three members make the sheet numbers readable: 0 to 2 are members, and 3, one past the last,
    // is the first inventory page.
    m.member("Ayla", "fighter", "female").member("Bran", "fighter").member("Cid", "fighter");
    TestModule::add(m.shops, json(R"({"id": "rest", "kind": "inn", "name": "The Rest"})"));
    auto sheetOf = [](int member) {
        return std::vector<std::string>{"sheet", std::to_string(member)};
    };
    const std::vector<Case> cases = {
        {"nothing", nullptr, "", std::nullopt},
        {"a member's sheet", [](Game& g) { g.sheet = 1; }, "PLR-2", sheetOf(1)},
        {"the first inventory page", [](Game& g) { g.sheet = 3; }, "WEAPONS",
         std::vector<std::string>{"None"}},
        {"the sheet before a kind being chosen",
         [](Game& g) {
             // Both are set, and the member's sheet wins over the kind being chosen.
             g.sheet = 0;
             g.panelKind = "armour";
         },
         "PLR-1", sheetOf(0)},
        {"armour being chosen", [](Game& g) { g.panelKind = "armour"; }, "ARMOR",
         std::vector<std::string>{"None"}},
        {"reagents being chosen", [](Game& g) { g.panelKind = "reagent"; }, "REAGENTS",
         std::vector<std::string>{"None"}},
        {"mixtures", [](Game& g) { g.showMixtures = true; }, "MIXTURES",
         std::vector<std::string>{"None"}},
        {"save slots in play",
         [](Game& g) {
             // An unused slot shows only its number and a dash. A used one fills the panel's 12
             // columns, with the name on the left and the level at the right edge. Slots are
             // numbered from 1.
             g.slots = std::vector<SaveSlot>{
                 {}, {.used = true, .summary = SaveSummary{.leader = "Mira", .level = 2}}};
         },
         "SAVE", std::vector<std::string>{"1 -", "2 Mira    L2"}},
        {"save slots on the title's load page",
         [](Game& g) {
             // The same slots as in play, but on the title's load page the side panel must leave
             // them alone and stay without title or lines.
             g.slots = std::vector<SaveSlot>{{}};
             g.menuPage = MenuPage::load;
         },
         "", std::nullopt},
        {"an inn",
         [](Game& g) {
             g.shop = std::make_shared<ShopCatalog>(g.module, *g.module->shops.find("rest"));
         },
         "INN", std::nullopt},
        {"a speaker with a portrait",
         [](Game& g) {
             // The speaker takes over only the title. The mixtures stay open underneath and still
             // supply the lines.
             g.cutscene = std::make_unique<CutscenePlayer>();
             g.cutscene->speaker = "Old Tam";
             g.cutscene->portrait = "tam";
             g.showMixtures = true;
         },
         "Old Tam", std::vector<std::string>{"None"}},
        {"a speaker without a portrait",
         [](Game& g) {
             // The name alone is not enough: without a portrait the title stays empty.
             g.cutscene = std::make_unique<CutscenePlayer>();
             g.cutscene->speaker = "Old Tam";
         },
         "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(m);
        if (c.setUp) c.setUp(*game);
        EXPECT_EQ(game->panelTitle(), c.title);
        std::optional<std::vector<std::string>> expected = c.lines;
        // The expected sheet can be built only here, since sheetLines needs the running game. The
        // marker's last entry is the member's index.
        if (expected && expected->front() == "sheet")
            expected = game->sheetLines(std::stoi(expected->back()), 12);
        EXPECT_EQ(game->panelLines(12), expected);
    }
}

TEST_F(View, AMembersSheetPage) {
    TestModule m;
    TestModule::add(m.items, json(R"({"id": "mail", "name": "Chain Mail", "short": "Chain",
                                      "kind": "armour"})"));
    m.member("Ayla", "fighter", "female");
    startAnyway(m);
    // A reference into the party, so the changes below reach the game directly, and each call of
    // sheetLines sees the values as they are then.
    PartyMember& ayla = game->party.members[0];
    ayla.mp = 5;
    ayla.level = 3;
    // The values lie outside what the sheet has room for. A stat of 150 is shown as 99 and one of
    // -4 as 00, and experience of 12345 stops at 9999. Small numbers are padded with zeros, as in
    // Dex:09 and HP:0012.
    ayla.stats.put("str", 150);
    ayla.stats.put("dex", 9);
    ayla.stats.put("int", -4);
    ayla.hp = 12;
    ayla.maxHp = 300;
    ayla.xp = 12345;
    ayla.weapon = "sword";
    ayla.armour = "mail";
    // The sheet has eight rows. The name is centred in the 12 columns, and the status letter
    // stands at the right edge. The sign before the class takes two bytes but counts as one
    // column. The armour row uses the item's short name, not "Chain Mail".
    EXPECT_EQ(game->sheetLines(0, 12), (std::vector<std::string>{
                                           "    Ayla    ",
                                           "\xC2\xB5 Fighter  G",
                                           " MP:05  LV:3",
                                           "Str:99  HP:0012",
                                           "Dex:09  HM:0300",
                                           "Int:00  EX:9999",
                                           "W:Sword",
                                           "A:Chain",
                                       }));

    // Bare hands and skin, a class and gear the module lacks, a name wider
    // than the panel, a male and one of neither sex.
    ayla.name = "Bartholomew";
    ayla.classId = "bard";
    ayla.sex = "male";
    ayla.status = "P";
    ayla.weapon.reset();
    ayla.armour.reset();
    std::vector<std::string> lines = game->sheetLines(0, 8);
    // The name has 11 letters and the panel 8 columns, and the row is neither cut nor padded.
    EXPECT_EQ(lines[0], "Bartholomew");
    // The module has no class "bard", so the id itself is shown. Sign, space, class, space and
    // status fill the 8 columns exactly.
    EXPECT_EQ(lines[1], "\xC2\xB4 bard P");
    EXPECT_EQ(lines[6], "W:Hands");
    EXPECT_EQ(lines[7], "A:Skin");
    ayla.sex = "other";
    ayla.weapon = "club";
    lines = game->sheetLines(0, 8);
    // Without a sign for this sex a blank takes its place, so the class name stays in the same
    // column.
    EXPECT_EQ(lines[1], "  bard P");
    // The module lacks this weapon, so its id stands in for a name. Only a weapon that is not set
    // at all reads as Hands.
    EXPECT_EQ(lines[6], "W:club");
    // A panel of one column holds only the status letter.
    EXPECT_EQ(game->sheetLines(0, 0)[1], "P");
}

TEST_F(View, ASheetShowsTheRulesFirstThreeStats) {
    TestModule m;
    // The stats come from the rules, here only two. Their names are fitted to three letters, so
    // "St" gets a blank and "Fortune" is cut to "For".
    m.rules["stats"] = json(R"([{"id": "str", "name": "St"}, {"id": "luck", "name": "Fortune"}])");
    m.classes = json(R"([{"id": "fighter", "name": "Fighter", "stats": {"str": 7, "luck": 3}}])");
    m.member("Ayla", "fighter", "female");
    start(m);
    const std::vector<std::string> lines = game->sheetLines(0, 12);
    EXPECT_EQ(lines[3], "St :07  HP:0100");
    EXPECT_EQ(lines[4], "For:03  HM:0100");
    // With no third stat its part of the row stays blank at full width, which keeps the experience
    // aligned under the hit points.
    EXPECT_EQ(lines[5], "        EX:0000");
    // There is no member 5. The answer is eight empty rows, the height of a normal sheet, so a
    // caller can draw it without checking the index first.
    EXPECT_EQ(game->sheetLines(5, 12), std::vector<std::string>(8));
}

}  // namespace
}  // namespace quillmoor::testing
