// Fights: choosing the arena, placing members and foes, beginning a fight in
// each way, the view of the arena, and the rounds with the foes' behaviour.

#include <gtest/gtest.h>

#include <limits>

#include "tests/engine/fight_fixture.h"

namespace quillmoor::testing {
namespace {

class Fight : public FightTest {};

// ----------------------------------------------------------------------
// The arena

TEST_F(Fight, TheArenaIsTheDungeonsElseUnderfootElseTheFirstThatFits) {
    struct Case {
        const char* what;
        char partyTile;   // "." grass, "s" sand (arena "beach"), "m" moss (arena "cave")
        char roamerTile;  // the same; 0: no roamer
        const char* monster;
        bool inDungeon;
        const char* arena;  // none: no arena fits
    } const cases[] = {
        {"no arena underfoot: the module's first", '.', 0, "rat", false, "field"},
        {"the party's tile", 's', 0, "rat", false, "beach"},
        {"the roamer's tile after the party's", '.', 's', "rat", false, "beach"},
        {"the party's tile before the roamer's", 'm', 's', "rat", false, "cave"},
        {"a swimmer passes over dry arenas", 's', 0, "eel", false, "pond"},
        {"a dungeon's own arena", 's', 0, "rat", true, "cave"},
        {"a dungeon's arena that does not fit", '.', 0, "eel", true, "pond"},
        {"nothing fits", '.', 0, "kraken", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = fightModule();
        TestModule::add(m.tiles, json(R"({"id": "sand", "flags": ["walk"], "arena": "beach"})"));
        TestModule::add(m.tiles, json(R"({"id": "moss", "flags": ["walk"], "arena": "cave"})"));
        TestModule::add(m.tiles, json(R"({"id": "deep", "flags": ["swim"]})"));
        TestModule::add(m.arenas, arenaJson("beach", openRows(), {{5, 9}}, {{5, 1}}));
        TestModule::add(m.arenas, arenaJson("pond", std::vector<std::string>(11, "ddddddddddd"),
                                            {{5, 9}}, {{5, 1}}));
        TestModule::add(m.arenas, arenaJson("cave", openRows(), {{5, 9}}, {{5, 1}}));
        TestModule::add(m.monsters, json(R"({"id": "eel", "name": "Eel", "flags": ["swims"]})"));
        // Sailing needs a tile that no arena has.
        TestModule::add(m.monsters,
                        json(R"({"id": "kraken", "name": "Kraken", "flags": ["sails"]})"));
        std::string row = ".....";
        row[0] = c.partyTile;
        if (c.roamerTile != 0) row[1] = c.roamerTile;
        m.map("town", {row}, json(R"({"legend": {".": "grass", "s": "sand", "m": "moss"}})"));
        m.start("town", 0, 0);
        m.dungeon("crypt", {"..", ".."})["arena"] = "cave";
        start(m);
        if (c.inDungeon) putInDungeon("crypt");
        const Monster roamer{.def = monsterDef(c.monster), .x = 1, .y = 0};
        const std::shared_ptr<const ArenaDef> arena =
            game->_arenaFor(*monsterDef(c.monster), c.roamerTile != 0 ? &roamer : nullptr);
        if (c.arena == nullptr) {
            EXPECT_EQ(arena, nullptr);
        } else {
            ASSERT_NE(arena, nullptr);
            EXPECT_EQ(arena->id, c.arena);
        }
    }
}

TEST_F(Fight, AFreeCellIsTheNearestPassingOneAndTheFirstInRowOrderOnATie) {
    TestModule m = fightModule();
    std::vector<std::string> rows = openRows();
    rows[0][0] = '#';
    m.arenas = Json::array({arenaJson("field", rows, {{5, 9}}, {{5, 1}})});
    start(m);
    Combat& c = handFight();
    place(0, 5, 5);
    addFoe("rat", 2, 2);
    const auto walk = [](const TileDef* tile) { return tile != nullptr && tile->walk(); };
    auto cell = [&](GridPoint wanted, const std::set<std::int64_t>* within = nullptr) {
        const std::optional<GridPoint> found = game->_freeCell(c, wanted, walk, within);
        return found ? std::to_string(found->x) + "," + std::to_string(found->y) : "none";
    };
    EXPECT_EQ(cell({7, 7}), "7,7");
    EXPECT_EQ(cell({5, 5}), "5,4");  // a member's cell: the first of four at distance 1
    EXPECT_EQ(cell({2, 2}), "2,1");  // a foe's cell
    EXPECT_EQ(cell({0, 0}), "1,0");  // a wall
    EXPECT_EQ(cell({100, -50}), "10,0");
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(cell({max, max}), "10,10");
    const std::set<std::int64_t> corner{arenaKey(10, 10), arenaKey(5, 5)};
    EXPECT_EQ(cell({0, 0}, &corner), "10,10");
    const std::set<std::int64_t> none;
    EXPECT_EQ(cell({0, 0}, &none), "none");
}

// ----------------------------------------------------------------------
// Beginning a fight

TEST_F(Fight, MembersTakeThePartyCellsInOrderAndLaterOnesTheNearestFreeCells) {
    TestModule m = fightModule();
    m.member("Dara", "fighter").member("Eli", "fighter").member("Fen", "fighter");
    m.arenas =
        Json::array({arenaJson("field", openRows(), {{5, 9}, {4, 9}, {6, 9}, {5, 10}}, {{5, 1}})});
    start(m);
    ASSERT_TRUE(game->_beginCombat(*monsterDef("rat"), 1));
    EXPECT_EQ(memberCells(),
              (std::vector<std::string>{"0@5,9", "1@4,9", "2@6,9", "3@5,10", "4@4,10", "5@6,10"}));

    // The dead are never placed, and keep their numbers.
    start(fightModule());
    member(1).status = "D";
    member(2).status = "S";
    ASSERT_TRUE(game->_beginCombat(*monsterDef("rat"), 1));
    EXPECT_EQ(memberCells(), (std::vector<std::string>{"0@5,9", "2@6,9"}));
    EXPECT_EQ(fight().actor, 0);
}

TEST_F(Fight, FoesTakeTheMonsterCellsAsFarAsTheyGo) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> monsterCells;
        std::int64_t count;
        std::vector<std::string> foes;
    } const cases[] = {
        {"eight rolled against three cells", {{5, 1}, {4, 1}, {6, 1}}, 8, {"5,1", "4,1", "6,1"}},
        {"fewer than the cells", {{5, 1}, {4, 1}, {6, 1}}, 2, {"5,1", "4,1"}},
        {"a count below one", {{5, 1}, {4, 1}}, -3, {"5,1"}},
        {"no monster cells: one foe at the top", {}, 5, {"5,1"}},
        {"a cell listed twice", {{2, 2}, {2, 2}}, 2, {"2,2", "2,1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = fightModule();
        m.arenas = Json::array({arenaJson("field", openRows(), {{5, 9}}, c.monsterCells)});
        start(m);
        ASSERT_TRUE(game->_beginCombat(*monsterDef("rat"), c.count));
        EXPECT_EQ(foeCells(), c.foes);
    }
}

TEST_F(Fight, EachFoesHitPointsAreRolledOnlyFromARange) {
    TestModule m = fightModule();
    m.monsters = json(R"([{"id": "rat", "name": "Giant Rat", "hp": [3, 7]},
                          {"id": "ogre", "name": "Ogre", "hp": 12, "sprite": "big",
                           "flags": ["hides"]}])");
    start(m);
    std::uint32_t before = game->rng.state();
    ASSERT_TRUE(game->_beginCombat(*monsterDef("rat"), 3));
    EXPECT_EQ(drawsBetween(before, game->rng.state()), 3);
    Rng replay(before);
    for (const Foe& f : fight().foes) {
        EXPECT_EQ(f.hp, replay.range(3, 7));
        EXPECT_EQ(f.maxHp, f.hp);
        EXPECT_EQ(f.name, "Giant Rat");
        EXPECT_EQ(f.sprite, "monster_rat");
        EXPECT_FALSE(f.hidden);
    }

    game->combat.reset();
    before = game->rng.state();
    ASSERT_TRUE(game->_beginCombat(*monsterDef("ogre"), 1, {.name = "Grub", .sprite = "thug"}));
    EXPECT_EQ(game->rng.state(), before);
    const Foe& ogre = fight().foes.at(0);
    EXPECT_EQ(ogre.hp, 12);
    EXPECT_EQ(ogre.name, "Grub");
    EXPECT_EQ(ogre.sprite, "thug");
    // Hidden: it holds its cell but is not drawn.
    EXPECT_TRUE(ogre.hidden);
    EXPECT_TRUE(fight().occupied(5, 1));
    const ViewGrid sprites = game->_arenaSprites(fight());
    EXPECT_EQ(sprites[1 * 11 + 5], std::nullopt);
}

TEST_F(Fight, NoFightBeginsWithoutAnArenaACellForEachSideOrWhileOneRuns) {
    TestModule m = fightModule();
    TestModule::add(m.monsters, json(R"({"id": "eel", "name": "Eel", "flags": ["swims"],
                                         "hp": [1, 9]})"));

    // No arena has water: nothing is drawn, nothing begins.
    start(m);
    std::uint32_t before = game->rng.state();
    EXPECT_FALSE(game->_beginCombat(*monsterDef("eel"), 1));
    EXPECT_EQ(game->rng.state(), before);
    EXPECT_FALSE(game->combat);

    // Nobody alive to place: the foe's roll is all that happened.
    std::vector<std::string> rows = openRows();
    rows[1] = "~~~~~~~~~~~";
    TestModule::add(m.arenas, arenaJson("moat", rows, {{5, 9}}, {{5, 1}}));
    start(m);
    for (PartyMember& each : game->party.members)
        each.status = "D";
    before = game->rng.state();
    EXPECT_FALSE(game->_beginCombat(*monsterDef("eel"), 1));
    EXPECT_EQ(drawsBetween(before, game->rng.state()), 1);
    EXPECT_FALSE(game->combat);

    // A fight already runs.
    start(m);
    ASSERT_TRUE(game->_beginCombat(*monsterDef("rat"), 1));
    const Combat* running = game->combat.get();
    before = game->rng.state();
    EXPECT_FALSE(game->_beginCombat(*monsterDef("rat"), 1));
    EXPECT_EQ(game->combat.get(), running);
    EXPECT_EQ(game->rng.state(), before);
}

TEST_F(Fight, ASleepingPartyLetsTheFoesOpenUntilTheIdleRoundsRunOut) {
    TestModule m = fightModule();
    m.rules["constants"] = Json{{"sleepWakePct", 0}, {"combatMaxIdleRounds", 3}};
    start(m);
    for (PartyMember& each : game->party.members)
        each.status = "S";
    freshLog();
    ASSERT_TRUE(game->_beginCombat(*monsterDef("rat"), 1));
    // Three rounds of the rat closing in, then everyone wakes without a word.
    EXPECT_EQ(foeCells(), std::vector<std::string>{"5,4"});
    EXPECT_EQ(logText(), kPrompt);
    for (const PartyMember& each : game->party.members)
        EXPECT_EQ(each.status, "G");
    EXPECT_EQ(fight().actor, 0);

    // Woken by chance after the first foes' round, each with a word.
    m.rules["constants"] = Json{{"sleepWakePct", 100}, {"combatMaxIdleRounds", 3}};
    start(m);
    for (PartyMember& each : game->party.members)
        each.status = "S";
    freshLog();
    ASSERT_TRUE(game->_beginCombat(*monsterDef("rat"), 1));
    EXPECT_EQ(foeCells(), std::vector<std::string>{"5,2"});
    EXPECT_EQ(logText(), kPrompt + "|Ayla wakes up!|Bran wakes up!|Cid wakes up!");
    EXPECT_EQ(fight().actor, 0);
}

TEST_F(Fight, AttackingAMonsterOrAPersonBeginsTheFightAndShowsTheCombatPrompt) {
    TestModule m = fightModule();
    m.npc("town", json(R"({"id": "bandit", "name": "Bandit", "sprite": "thug", "x": 2,
                           "y": 1})"));
    start(m);
    freshLog();
    press(CharInput{"a"});
    press(DirectionInput{Direction::north});
    ASSERT_TRUE(game->combat);
    EXPECT_EQ(logText(), kPrompt + "Attack-North||Ayla|W:Hands|" + kPrompt);
    // The person's stand-in monster: its name and sprite, ten hit points.
    const Foe& bandit = fight().foes.at(0);
    EXPECT_EQ(bandit.name, "Bandit");
    EXPECT_EQ(bandit.sprite, "thug");
    EXPECT_EQ(bandit.hp, 10);
    EXPECT_EQ(fight().npc, game->npcs.at(0).def);
    EXPECT_EQ(game->turn, 1);
}

TEST_F(Fight, APersonNamingAMonsterFightsAsIt) {
    TestModule m = fightModule();
    TestModule::add(m.monsters, json(R"({"id": "brute", "name": "Brute", "hp": 30})"));
    m.npc("town", json(R"({"id": "bandit", "name": "Bandit", "monster": "brute", "x": 2,
                           "y": 1, "movement": "hostile"})"));
    start(m);
    game->_fightNpc(game->npcs.at(0));
    ASSERT_TRUE(game->combat);
    EXPECT_EQ(fight().foes.at(0).name, "Bandit");
    EXPECT_EQ(fight().foes.at(0).hp, 30);
    EXPECT_EQ(fight().foes.at(0).def->id, "brute");
}

// ----------------------------------------------------------------------
// The view of the arena

TEST_F(Fight, TheArenaIsCentredInTheViewWithTheRestEmpty) {
    TestModule m = fightModule();
    std::vector<std::string> rows = openRows();
    rows[0][0] = '#';
    rows[10][10] = '~';
    m.arenas = Json::array({arenaJson("field", rows, {{5, 9}}, {{5, 1}})});
    start(m);
    Combat& c = handFight();
    c.tiles.put(arenaKey(1, 0), "field_fire");

    struct Case {
        int view;
        int offset;
    } const cases[] = {{11, 0}, {13, 1}, {9, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.view);
        game->viewSize = k.view;
        const ViewGrid tiles = game->viewTiles();
        ASSERT_EQ(tiles.size(), static_cast<std::size_t>(k.view * k.view));
        auto at = [&](int column, int row) { return tiles[row * k.view + column]; };
        const int o = k.offset;
        if (k.view >= 11) {
            EXPECT_EQ(at(o, o), "wall");
            EXPECT_EQ(at(o + 1, o), "field_fire");
            EXPECT_EQ(at(o + 10, o + 10), "water");
        }
        EXPECT_EQ(at(o + 5, o + 5), "grass");
        std::size_t shown = 0;
        for (const auto& tile : tiles)
            shown += tile ? 1 : 0;
        EXPECT_EQ(shown, k.view >= 11 ? 121u : 81u);
        if (k.view == 13) {
            EXPECT_EQ(at(0, 0), std::nullopt);
            EXPECT_EQ(at(12, 6), std::nullopt);
        }
    }
}

// ----------------------------------------------------------------------
// Rounds

TEST_F(Fight, MembersActInPartyOrderThenTheFoesThenTheFirstAgain) {
    TestModule m = fightModule();
    m.monsters = json(R"([{"id": "rat", "name": "Giant Rat"}])");
    start(m);
    ASSERT_TRUE(game->_beginCombat(*monsterDef("rat"), 1));
    freshLog();
    press(kPassInput);
    EXPECT_EQ(logText(), kPrompt + "Pass||Bran|W:Hands|" + kPrompt);
    EXPECT_EQ(fight().actor, 1);
    press(kPassInput);
    EXPECT_EQ(fight().actor, 2);
    EXPECT_EQ(foeCells(), std::vector<std::string>{"5,1"});
    press(kPassInput);
    // The foes' round came between: the rat stepped closer.
    EXPECT_EQ(foeCells(), std::vector<std::string>{"5,2"});
    EXPECT_EQ(fight().actor, 0);

    // A sleeping member loses its turns.
    member(1).status = "S";
    press(kPassInput);
    EXPECT_EQ(fight().actor, 2);
    EXPECT_EQ(game->turn, 0);
}

TEST_F(Fight, QuicknessGivesFreeRoundsAfterTheFirstThirdAndFifthRounds) {
    start(fightModule());
    // One member on the arena, so that each pass is a whole party round.
    handFight();
    place(0, 5, 9);
    const std::uint64_t rat = addFoe("rat", 5, 0);
    fight().actor = 0;
    fight().quick = 6;
    std::vector<std::int64_t> rows;
    for (int round = 0; round < 7; ++round) {
        press(kPassInput);
        rows.push_back(foe(rat).y);
    }
    EXPECT_EQ(rows, (std::vector<std::int64_t>{0, 1, 1, 2, 2, 3, 4}));
    EXPECT_EQ(fight().quick, 0);
}

// One foe's turn: which draws it makes and what it does, for each step that
// can end it. The member stands at (5, 9); a blow would miss and say so.
TEST_F(Fight, AFoesTurnDrawsOnlyForTheStepsThatApply) {
    struct Case {
        const char* what;
        const char* flags;
        Json constants;
        std::int64_t hp;  // of 100
        bool asleep;
        bool negated;
        GridPoint at;
        int draws;
        std::string after;  // the foe's cell and hit points
    };
    const GridPoint beside{5, 8};
    const GridPoint far{5, 1};
    const std::vector<Case> cases = {
        {"regenerates up to its maximum", R"(["regenerates", "immobile"])",
         Json{{"regenerateHp", 5}}, 97, false, false, far, 0, "5,1 100"},
        {"regenerates even asleep", R"(["regenerates"])",
         Json{{"regenerateHp", 5}, {"sleepWakePct", 0}}, 50, true, false, beside, 0, "5,8 55"},
        {"asleep: a draw to wake, and no blow", "[]", Json{{"sleepWakePct", 50}}, 100, true, false,
         beside, 1, "5,8 100"},
        {"peaceful and immobile: nothing", R"(["peaceful", "immobile"])", Json::object(), 100,
         false, false, beside, 0, "5,8 100"},
        {"at 24 of 100 a certain flight", "[]", Json{{"fleeChancePct", 100}}, 24, false, false, far,
         0, "5,0 24"},
        {"at 25 of 100 no flight is drawn", "[]", Json{{"fleeChancePct", 50}}, 25, false, false,
         far, 1, "5,2 25"},
        {"the undead never flee", R"(["undead"])", Json{{"fleeChancePct", 100}}, 5, false, false,
         far, 1, "5,2 5"},
        {"a boss never flees", R"(["boss", "immobile"])", Json{{"fleeChancePct", 100}}, 5, false,
         false, far, 0, "5,1 5"},
        {"an immobile teleporter stays", R"(["teleports", "immobile"])", Json{{"teleportPct", 100}},
         100, false, false, far, 0, "5,1 100"},
        {"no teleport in a negated fight", R"(["teleports"])", Json{{"teleportPct", 100}}, 100,
         false, true, far, 1, "5,2 100"},
        {"a teleport chance below 1 draws nothing", R"(["teleports"])", Json{{"teleportPct", 0}},
         100, false, false, GridPoint{3, 1}, 0, "3,2 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = fightModule();
        Json rat = json(R"({"id": "rat", "name": "Giant Rat", "hit": 0})");
        rat["flags"] = json(c.flags);
        m.monsters = Json::array({rat});
        m.rules["constants"] = c.constants;
        start(m);
        handFight();
        place(0, 5, 9);
        const std::uint64_t serial = addFoe("rat", c.at.x, c.at.y, c.hp);
        foe(serial).maxHp = 100;
        foe(serial).asleep = c.asleep;
        fight().negated = c.negated;
        freshLog();
        const std::uint32_t before = game->rng.state();
        game->_foeAct(fight(), foe(serial));
        EXPECT_EQ(drawsBetween(before, game->rng.state()), c.draws);
        const Foe& after = foe(serial);
        EXPECT_EQ(std::to_string(after.x) + "," + std::to_string(after.y) + " " +
                      std::to_string(after.hp),
                  c.after);
        EXPECT_EQ(logText(), kPrompt) << "the foe neither struck nor shot";
    }
}

TEST_F(Fight, AnUncertainFlightIsDrawnAndEndsTheTurnWhenItSucceeds) {
    TestModule m = fightModule();
    m.rules["constants"] = Json{{"fleeChancePct", 50}};
    for (std::int64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        start(m, seed);
        handFight();
        place(0, 5, 9);
        const std::uint64_t rat = addFoe("rat", 5, 1, 5);
        foe(rat).maxHp = 100;
        const std::uint32_t before = game->rng.state();
        game->_foeAct(fight(), foe(rat));
        Rng replay(before);
        const bool flees = replay.chance(50);
        EXPECT_EQ(foeCells().at(0), flees ? "5,0" : "5,2");
        EXPECT_EQ(drawsBetween(before, game->rng.state()), flees ? 1 : 2);
    }
}

TEST_F(Fight, APeacefulFoeTakesItsDrawnStepWhenTheCellAllows) {
    TestModule m = fightModule();
    m.monsters = json(R"([{"id": "deer", "name": "Deer", "flags": ["peaceful"]}])");
    start(m);
    handFight();
    place(0, 5, 9);
    const std::uint64_t deer = addFoe("deer", 5, 5);
    const std::uint32_t before = game->rng.state();
    game->_foeAct(fight(), foe(deer));
    Rng replay(before);
    const Direction way = directionAt(replay.nextInt(4));
    EXPECT_EQ(foe(deer).x, 5 + dx(way));
    EXPECT_EQ(foe(deer).y, 5 + dy(way));
    EXPECT_EQ(game->rng.state(), replay.state());
}

TEST_F(Fight, ATeleporterLandsBesideAMemberWithPortalSound) {
    TestModule m = fightModule();
    m.monsters = json(R"([{"id": "imp", "name": "Imp", "flags": ["teleports"], "hit": 0}])");
    m.rules["constants"] = Json{{"teleportPct", 100}};
    start(m);
    handFight();
    place(0, 0, 10);  // a corner: two cells beside it
    const std::uint64_t imp = addFoe("imp", 10, 0);
    const std::uint32_t before = game->rng.state();
    game->_foeAct(fight(), foe(imp));
    Rng replay(before);
    // Scanned row by row: (0, 9) comes before (1, 10).
    EXPECT_EQ(foeCells().at(0), replay.nextInt(2) == 0 ? "0,9" : "1,10");
    EXPECT_EQ(eventsText(), "portal");
}

TEST_F(Fight, AFleeingFoeStepsAwayOrLeavesTheFightOverTheEdge) {
    TestModule m = fightModule();
    m.monsters = json(R"([{"id": "rat", "name": "Giant Rat", "xp": 7}])");
    m.rules["constants"] = Json{{"fleeChancePct", 100}};
    start(m);
    handFight();
    place(0, 3, 5);
    // Away along the larger axis first: east (2 along) before south (1).
    const std::uint64_t inside = addFoe("rat", 5, 6, 1);
    foe(inside).maxHp = 10;
    game->_foeAct(fight(), foe(inside));
    EXPECT_EQ(foeCells(), std::vector<std::string>{"6,6"});

    // On the edge, the way out is off the arena.
    fight().foes.clear();
    place(0, 9, 5);
    const std::uint64_t edge = addFoe("rat", 10, 5, 1);
    foe(edge).maxHp = 10;
    freshLog();
    game->_foeAct(fight(), foe(edge));
    EXPECT_TRUE(fight().foes.empty());
    EXPECT_EQ(logText(), kPrompt + "|Giant Rat flees!");
    EXPECT_EQ(fight().xpPool, 0);
}

TEST_F(Fight, FoesGoForTheNearestMemberTheLowerIndexOnATie) {
    TestModule m = fightModule();
    m.monsters = json(R"([{"id": "rat", "name": "Giant Rat"}])");
    start(m);
    handFight();
    // Placed in the other order: the index decides, not the placing.
    place(1, 7, 5);
    place(0, 3, 5);
    const std::uint64_t rat = addFoe("rat", 5, 5);
    const auto nearest = game->_nearestMember(fight(), foe(rat));
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->first, 0);
    game->_foeAct(fight(), foe(rat));
    EXPECT_EQ(foeCells(), std::vector<std::string>{"4,5"});
}

TEST_F(Fight, TheLineOfFireStopsAtTheFirstMemberAFoeOrAnOpaqueTile) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::int64_t, GridPoint>> members;
        std::vector<GridPoint> otherFoes;
        std::vector<GridPoint> walls;
        std::optional<std::int64_t> target;
        std::size_t between;
    } const cases[] = {
        {"straight down", {{0, {5, 5}}}, {}, {}, 0, 3},
        {"the member in front shields the one behind", {{0, {5, 7}}, {1, {5, 4}}}, {}, {}, 1, 2},
        {"a foe blocks", {{0, {5, 5}}}, {{5, 3}}, {}, std::nullopt, 0},
        {"a wall blocks", {{0, {5, 5}}}, {}, {{5, 2}}, std::nullopt, 0},
        {"the shorter line wins", {{0, {5, 8}}, {1, {2, 1}}}, {}, {}, 1, 2},
        {"the first direction on equal lines", {{0, {9, 1}}, {1, {1, 1}}}, {}, {}, 0, 3},
        {"not on a diagonal", {{0, {6, 2}}}, {}, {}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = fightModule();
        m.arenas = fieldWithWalls(c.walls);
        start(m);
        handFight();
        for (const auto& [index, cell] : c.members)
            place(index, cell.x, cell.y);
        const std::uint64_t archer = addFoe("rat", 5, 1);
        for (const GridPoint& other : c.otherFoes)
            addFoe("rat", other.x, other.y);
        const auto line = game->_lineTarget(fight(), foe(archer));
        if (!c.target) {
            EXPECT_FALSE(line);
            continue;
        }
        ASSERT_TRUE(line);
        EXPECT_EQ(line->first, *c.target);
        EXPECT_EQ(line->second.size(), c.between);
    }
}

TEST_F(Fight, ANegatedFightStopsMagicShotsButNotACannon) {
    struct Case {
        const char* effect;
        bool negated;
        const char* events;
    } const cases[] = {
        {"fire_field", true, ""},
        {"fire_field", false, "spell [fx_bolt@5,2 fx_bolt@5,3 fx_miss@5,4!]"},
        {"cannon", true, "cannon [fx_bolt@5,2 fx_bolt@5,3 fx_miss@5,4!]"},
        {"magic", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + (c.negated ? " negated" : ""));
        TestModule m = fightModule();
        m.monsters = Json::array({json(R"({"id": "imp", "name": "Imp", "flags": ["ranged"],
                                           "hit": 0})")});
        m.monsters[0]["rangedEffect"] = c.effect;
        m.rules["constants"] = Json{{"foeRangedPct", 100}};
        start(m);
        handFight();
        place(0, 5, 4);
        const std::uint64_t imp = addFoe("imp", 5, 1);
        fight().negated = c.negated;
        game->takeEvents();
        game->_foeAct(fight(), foe(imp));
        EXPECT_EQ(eventsText(), c.events);
        // A foe that may not shoot closes in instead.
        EXPECT_EQ(foeCells().at(0), std::string(c.events).empty() ? "5,2" : "5,1");
    }
}

TEST_F(Fight, AFoeApproachingStraightDrawsTheOrderOfItsTwoSideSteps) {
    struct Case {
        const char* what;
        GridPoint foeAt;
        GridPoint memberAt;
        std::vector<GridPoint> walls;
        int draws;
        std::vector<std::string> after;  // the cells it may end on
    } const cases[] = {
        {"straight: drawn though the main step succeeds", {5, 1}, {5, 9}, {}, 1, {"5,2"}},
        {"diagonal: two main steps, no side steps", {3, 1}, {5, 9}, {}, 0, {"3,2"}},
        {"wider than tall: across first", {1, 4}, {8, 5}, {}, 0, {"2,4"}},
        {"both main steps blocked: down then across", {3, 1}, {5, 9}, {{3, 2}, {4, 1}}, 0, {"3,1"}},
        {"the main step blocked: a side step", {5, 1}, {5, 9}, {{5, 2}}, 1, {"4,1", "6,1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = fightModule();
        m.arenas = fieldWithWalls(c.walls);
        start(m);
        handFight();
        place(0, c.memberAt.x, c.memberAt.y);
        const std::uint64_t rat = addFoe("rat", c.foeAt.x, c.foeAt.y);
        const std::uint32_t before = game->rng.state();
        game->_foeApproach(fight(), foe(rat), c.memberAt.x - c.foeAt.x, c.memberAt.y - c.foeAt.y);
        EXPECT_EQ(drawsBetween(before, game->rng.state()), c.draws);
        const std::string cell = foeCells().at(0);
        EXPECT_NE(std::find(c.after.begin(), c.after.end(), cell), c.after.end()) << cell;
    }
}

// A room whose foes are all gone keeps running while members stand on it; a
// party all asleep there must still come to act.
TEST_F(Fight, SleepersOnAClearedRoomWakeAtOnce) {
    TestModule m = fightModule();
    m.rules["constants"] = Json{{"sleepWakePct", 0}};
    start(m);
    DungeonRoom room;
    room.id = "hall";
    Combat& c = handFight();
    c.room = &room;
    c.cleared = true;
    place(0, 5, 9);
    place(1, 4, 9);
    member(0).status = "S";
    member(1).status = "S";
    member(2).status = "S";  // not on the arena: stays asleep
    freshLog();
    game->_foesUntilSomeoneActs(c);
    EXPECT_EQ(member(0).status, "G");
    EXPECT_EQ(member(1).status, "G");
    EXPECT_EQ(member(2).status, "S");
    EXPECT_EQ(c.actor, 0);
    EXPECT_EQ(logText(), kPrompt);

    // The same turn through a pass, and the command prompt names the actor.
    member(0).status = "S";
    member(1).status = "S";
    c.actor = 0;
    freshLog();
    press(kPassInput);
    ASSERT_TRUE(game->combat);
    EXPECT_EQ(fight().actor, 0);
    EXPECT_EQ(logText(), kPrompt + "Pass||Ayla|W:Hands|" + kPrompt);

    // Outside rooms a fight without foes is over; nobody is woken for it.
    start(fightModule());
    Combat& plain = handFight();
    place(0, 5, 9);
    member(0).status = "S";
    game->_foesUntilSomeoneActs(plain);
    EXPECT_EQ(member(0).status, "S");
    EXPECT_EQ(plain.actor, -1);
}

// A member who leaves the party mid-fight renumbers the rest; an actor who
// then cannot act passes the turn on instead of acting.
TEST_F(Fight, AnActorWhoCannotActPassesTheTurnOn) {
    TestModule m = fightModule();
    m.monsters = json(R"([{"id": "rat", "name": "Giant Rat", "flags": ["immobile"]}])");
    m.rules["constants"] = Json{{"sleepWakePct", 0}};
    start(m);
    member(2).npc = "cid";
    handFight();
    place(0, 5, 9);
    place(1, 4, 9);
    place(2, 6, 9);
    addFoe("rat", 5, 1);
    member(1).status = "S";
    fight().actor = 2;
    game->_leave("cid");
    EXPECT_EQ(fight().actor, 1);
    EXPECT_EQ(memberCells(), (std::vector<std::string>{"0@5,9", "1@4,9"}));

    for (const GameInput& input :
         {GameInput(DirectionInput{Direction::north}), GameInput(CharInput{"a"})}) {
        fight().actor = 1;
        freshLog();
        press(input);
        if (game->pending) press(DirectionInput{Direction::north});
        EXPECT_EQ(fight().actor, 0);
        EXPECT_EQ(memberCells(), (std::vector<std::string>{"0@5,9", "1@4,9"}));
        EXPECT_EQ(lines().back(), kPrompt);
        EXPECT_EQ(lines()[lines().size() - 3], "Ayla");
    }

    // An actor number past the party's end is never read.
    fight().actor = 7;
    press(kPassInput);
    EXPECT_EQ(fight().actor, 0);
}

}  // namespace
}  // namespace quillmoor::testing
