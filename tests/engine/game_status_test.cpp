// The status rules: levels, poison, sleep and magic points on each turn,
// starving, and the party's defeat.

#include <gtest/gtest.h>

#include <limits>

#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

// Checks how levels, poison, sleep, magic points, hunger and defeat change the party. A test
// adjusts the module from land(), starts a game and writes member fields directly; then it either
// presses a pass to run a whole turn or calls one engine step, such as _levelUp, _statusTick or
// _checkDefeat, by itself. Results are read from the members, the message log, the sounds and the
// random generator's state. Where the log is compared, freshLog comes after the setup and before
// the action, because the expected text counts from the prompt it leaves.
class Status : public WorldTest {
  protected:
    // A town of 5 by 5 (party at 2, 2), a hall whose own start is 1, 0, and
    // a bay; food is never eaten unless a test says so.
    static TestModule land() {
        TestModule m;
        // The mage's maximum of magic points is int times mult: 10 * 1.5 = 15. Later checks rely
        // on that 15, and on 18 once int has risen to 12.
        TestModule::add(m.classes, json(R"({"id": "mage", "name": "Mage",
            "stats": {"str": 3, "dex": 6, "int": 10}, "mp": {"stat": "int", "mult": 1.5}})"));
        m.map("hall", {"...", "..."}, json(R"({"name": "Great Hall", "start": {"x": 1, "y": 0}})"));
        m.map("bay", {"~~~", "~~~"}, json(R"({"name": "The Bay"})"));
        m.mapJson("town")["name"] = "Emberford";
        m.rules["foodMovesPerUnit"] = 0;
        m.member("Ayla", "fighter", "female").member("Bran", "mage");
        return m;
    }

    // Indexes follow the order of the module's member calls: Ayla is 0, Bran is 1, and those a
    // test adds start at 2.
    PartyMember& member(std::size_t index) { return game->party.members.at(index); }
    // Writes the fields directly, so no death line or sound appears and defeat is not tested until
    // the test calls _checkDefeat itself.
    void killAll() {
        for (PartyMember& m : game->party.members) {
            m.hp = 0;
            m.status = "D";
        }
    }
};

// ----------------------------------------------------------------------
// Levels

TEST_F(Status, TheNextLevelNeedsTheTablesEntryUntilTheTop) {
    TestModule m = land();
    m.rules["maxLevel"] = 6;
    start(m);
    // The cost doubles with the level: 100 at 1, 200 at 2, and 100 * 16 = 1600 at 5. With the top
    // set to 6, that level and those above it have no next level, hence the empty optional.
    const std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> cases = {
        {1, 100}, {2, 200}, {5, 1600}, {6, std::nullopt}, {8, std::nullopt}, {20, std::nullopt},
    };
    for (const auto& [level, needed] : cases)
        EXPECT_EQ(game->_nextLevelXp(level), needed) << level;
}

TEST_F(Status, LevelUpRaisesEachLivingMemberAsFarAsItsExperienceAllows) {
    TestModule m = land();
    m.member("Cid", "fighter").member("Dana", "fighter").member("Eve", "fighter");
    start(m);
    // 450 covers the entries 100, 200 and 400 but not 800, so one call takes Ayla through three
    // levels. The entries are thresholds on the total, not prices that are added up.
    member(0).xp = 450;   // to level 4
    member(1).xp = 50;    // needs 50
    member(2).level = 8;  // at the top, whatever it has
    member(2).xp = 9000;
    member(3).xp = 5000;  // dead: passed over
    member(3).status = "D";
    member(4).xp = 100;  // exactly enough for level 2
    freshLog();
    const std::uint32_t before = game->rng.state();
    game->_levelUp();
    // A member gets one line with the final level, however many levels were gained, and Dana,
    // being dead, gets none.
    EXPECT_EQ(logFrom(1),
              "Ayla is now level 4!|Bran needs 50 more experience.|"
              "Cid is at the highest level.|Eve is now level 2!");
    // Two members rise, yet the sound plays once for the whole call.
    EXPECT_EQ(sounds(), std::vector<std::string>{"level_up"});
    // Three levels and one, three stats each, one draw per stat per level.
    EXPECT_EQ(drawsBetween(before, game->rng.state()), 12);
    EXPECT_EQ(member(0).level, 4);
    EXPECT_EQ(member(0).hp, 400);
    EXPECT_EQ(member(0).maxHp, 400);
    EXPECT_EQ(member(0).xp, 450);  // experience is never spent
    EXPECT_EQ(member(3).level, 1);
    EXPECT_EQ(member(4).level, 2);
}

TEST_F(Status, LevelUpWithoutARiseMakesNoSound) {
    start(land());
    freshLog();
    game->_levelUp();
    EXPECT_EQ(logFrom(1), "Ayla needs 100 more experience.|Bran needs 100 more experience.");
    EXPECT_EQ(sounds(), std::vector<std::string>{});
}

TEST_F(Status, StatGainsFollowTheConstantsAndStopAtTheCap) {
    TestModule m = land();
    // With equal bounds the gain is a fixed 2 and needs no random number, which is why the
    // generator's state must be unchanged after the call.
    m.rules["constants"] = Json{{"levelStatGainMin", 2}, {"levelStatGainMax", 2}};
    m.rules["stats"][0]["cap"] = 15;
    start(m);
    member(0).xp = 400;  // level 1 to 4
    // The first gain would make 16 and is held at 15; the two later levels add nothing. Uncapped
    // by this rule, dex goes from 9 to 15.
    member(0).stats.put("str", 14);
    member(0).mp = 3;  // a fighter's maximum is 0: held there, never refilled
    member(1).xp = 100;
    member(1).mp = 2;
    const std::uint32_t before = game->rng.state();
    game->_levelUp();
    EXPECT_EQ(game->rng.state(), before);
    EXPECT_EQ(member(0).stat("str"), 15);
    EXPECT_EQ(member(0).stat("dex"), 9 + 6);
    EXPECT_EQ(member(0).stat("int"), 4 + 6);
    EXPECT_EQ(member(0).mp, 0);
    EXPECT_EQ(member(1).stat("int"), 12);
    EXPECT_EQ(member(1).mp, 2);  // below the mage's new 18, and left there
}

// ----------------------------------------------------------------------
// The turn's tick

TEST_F(Status, PoisonHurtsEachTurnAndCanKill) {
    TestModule m = land();
    m.rules["constants"] = Json{{"poisonDamage", 3}, {"mpRegenTurns", 1}};
    start(m);
    member(0).status = "P";
    // At 3 points a turn, 5 goes to 2 and then to 0, not to -1. Bran's 50 falls to 41 over three
    // turns, which shows that the tick still runs for the living after a death.
    member(0).hp = 5;
    member(1).status = "P";
    member(1).hp = 50;
    member(1).mp = 0;
    freshLog();
    press(PassInput{});
    EXPECT_EQ(member(0).hp, 2);
    EXPECT_EQ(member(1).mp, 1);  // poisoned, and still regains
    EXPECT_EQ(sounds(), std::vector<std::string>{});
    press(PassInput{});
    EXPECT_EQ(member(0).hp, 0);
    EXPECT_EQ(member(0).status, "D");
    EXPECT_EQ(member(0).mp, 0);  // no point for one who died this turn
    // Skips the two lines of the first turn, its command and the blank one, to start at the second
    // turn's prompt.
    EXPECT_EQ(logFrom(2), kPrompt + "Pass|Ayla has died!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"player_death"});
    press(PassInput{});
    EXPECT_EQ(member(0).hp, 0);  // the dead are left alone
    EXPECT_EQ(member(1).hp, 41);
}

TEST_F(Status, SleepersWakeByChance) {
    struct Case {
        std::int64_t pct;
        int draws;
        bool wakes;
    };
    // Chances below 0 or above 100 act like the nearest end, and a certain outcome takes no draw.
    // A needless draw here would shift the random numbers that follow it.
    for (const Case& c :
         std::vector<Case>{{0, 0, false}, {-5, 0, false}, {100, 0, true}, {250, 0, true}}) {
        SCOPED_TRACE(c.pct);
        TestModule m = land();
        m.rules["constants"] = Json{{"sleepWakePct", c.pct}};
        start(m);
        member(1).status = "S";
        freshLog();
        const std::uint32_t before = game->rng.state();
        game->_statusTick();
        EXPECT_EQ(drawsBetween(before, game->rng.state()), c.draws);
        EXPECT_EQ(member(1).status, c.wakes ? "G" : "S");
        EXPECT_EQ(logFrom(1), c.wakes ? "Bran wakes up!" : "");
    }
    // A real chance draws once per sleeper.
    start(land());
    member(0).status = "S";
    member(1).status = "S";
    const std::uint32_t before = game->rng.state();
    game->_statusTick();
    EXPECT_EQ(drawsBetween(before, game->rng.state()), 2);
}

TEST_F(Status, MagicPointsReturnOnEveryRegenerationTurn) {
    struct Case {
        std::int64_t regenTurns;
        std::int64_t mpAfter12;
    };
    // The turn is counted before its number is tested against the interval: 5 gives points on
    // turns 5 and 10, so 2 in all, and 20 gives none in twelve turns. Testing first would let turn
    // 0 count. Zero and negative intervals switch the return off.
    for (const Case& c : std::vector<Case>{{4, 3}, {1, 12}, {5, 2}, {0, 0}, {-3, 0}, {20, 0}}) {
        SCOPED_TRACE(c.regenTurns);
        TestModule m = land();
        m.rules["constants"] = Json{{"mpRegenTurns", c.regenTurns}};
        start(m);
        member(1).mp = 0;  // of 15
        member(0).mp = 0;  // of 0: a fighter never gains any
        for (int i = 0; i < 12; ++i)
            press(PassInput{});
        EXPECT_EQ(member(1).mp, c.mpAfter12);
        EXPECT_EQ(member(0).mp, 0);
    }
    // Never beyond the maximum.
    start(land());
    member(1).mp = 15;
    // _endTurn counts this as turn 4, with the interval left as the fixture has it.
    game->turn = 3;
    game->_endTurn();
    EXPECT_EQ(member(1).mp, 15);
}

// ----------------------------------------------------------------------
// Starving

TEST_F(Status, ThePartyStarvesOnlyAtTheMealAfterTheFoodRanOut) {
    TestModule m = land();
    m.rules["foodMovesPerUnit"] = 1;
    m.rules["constants"] = Json{{"starveDamage", 4}};
    m.member("Cid", "fighter");
    start(m);
    // With one move per unit, a meal falls due on each turn. The first pass eats the last unit
    // without harm; the second finds none and costs 4 hit points.
    game->party.food = 1;
    member(2).status = "D";
    member(2).hp = 0;
    member(1).hp = 3;
    freshLog();
    press(PassInput{});
    EXPECT_EQ(game->party.food, 0);
    EXPECT_EQ(member(0).hp, 100);
    EXPECT_EQ(sounds(), std::vector<std::string>{});
    freshLog();
    press(PassInput{});
    EXPECT_EQ(logText(), kPrompt + "Pass|Starving!!!|Bran has died!||" + kPrompt);
    // The hurt sound comes once for the party, before the sound of Bran's death. Cid, already
    // dead, adds neither a line nor a sound.
    EXPECT_EQ(sounds(), (std::vector<std::string>{"player_hurt", "player_death"}));
    EXPECT_EQ(member(0).hp, 96);
    EXPECT_EQ(member(1).hp, 0);
    EXPECT_EQ(member(2).hp, 0);
}

// ----------------------------------------------------------------------
// Defeat

TEST_F(Status, DefeatIsTestedOnlyWhenEveryMemberHasFallen) {
    start(land());
    member(0).status = "D";
    freshLog();
    game->_checkDefeat();
    EXPECT_EQ(logText(), kPrompt);
    // An empty party has nobody alive, yet it must not count as defeated.
    game->party.members.clear();
    game->_checkDefeat();
    EXPECT_EQ(logText(), kPrompt);
}

TEST_F(Status, AResurrectedPartyWakesAtTheRevivalPlaceWithLessGold) {
    struct Case {
        const char* what;
        Json death;
        const char* map;
        GridPoint at;
        const char* mapName;
        std::int64_t gold;  // of 75
    };
    // The gold lost is rounded down: 50 percent of 75 is 37.5, so 37 goes and 38 stays; 10 percent
    // is 7.5, so 7 goes and 68 stays.
    const std::vector<Case> cases = {
        {"the start by default", json("{}"), "town", {2, 2}, "Emberford", 75},
        {"the death place",
         json(R"({"map": "hall", "x": 2, "y": 1, "goldPenaltyPct": 50})"),
         "hall",
         {2, 1},
         "Great Hall",
         38},
        {"the death map's own start",
         json(R"({"map": "hall", "goldPenaltyPct": 100})"),
         "hall",
         {1, 0},
         "Great Hall",
         0},
        {"the start map's start cell, not its own",
         json(R"({"map": "town", "goldPenaltyPct": 10})"),
         "town",
         {2, 2},
         "Emberford",
         68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = land();
        m.rules["death"] = c.death;
        // Moves the town map's own start away from the party's start cell at 2, 2. Otherwise the
        // last case could not tell which of the two was used.
        m.mapJson("town")["start"] = Json{{"x", 0}, {"y", 4}};
        start(m);
        game->party.gold = 75;
        game->_goTo("bay", 1, 1);
        game->party.transport = Transport::ship;
        game->party.facing = Direction::south;
        // A way back left over from before the fall must be dropped, or it would still lead out of
        // a place the party no longer stands in.
        game->returnStack.push_back(ReturnPoint{"town", 2, 2});
        killAll();
        member(1).mp = 0;
        freshLog();
        game->_checkDefeat();

        EXPECT_EQ(logFrom(1),
                  std::string("The party has fallen.|You awaken in ") + c.mapName + ".");
        EXPECT_EQ(sounds(), std::vector<std::string>{"heal"});
        EXPECT_EQ(game->mapInstance->def->id, c.map);
        EXPECT_EQ((GridPoint{game->x, game->y}), c.at);
        EXPECT_EQ(game->party.gold, c.gold);
        for (const PartyMember& revived : game->party.members) {
            EXPECT_EQ(revived.status, "G");
            EXPECT_EQ(revived.hp, revived.maxHp);
        }
        EXPECT_EQ(member(1).mp, 15);
        // The ship stays where the party fell; the party wakes on foot.
        EXPECT_EQ(game->party.transport, Transport::foot);
        // Has to stop the test on failure, since back() on an empty list is undefined.
        ASSERT_FALSE(game->vehicles.empty());
        EXPECT_EQ(game->vehicles.back(), (Vehicle{Transport::ship, "bay", 1, 1, Direction::south}));
        EXPECT_TRUE(game->returnStack.empty());
        EXPECT_FALSE(game->gameOver);
    }
}

TEST_F(Status, AnUnknownDeathMapRevivesAtTheStart) {
    TestModule m = land();
    m.rules["death"] = json(R"({"map": "nowhere", "x": 1, "y": 1})");
    startAnyway(m);
    // Leaves the town first, so that ending up there proves a move. The death rule's 1, 1 is
    // dropped along with its unknown map.
    game->_goTo("hall", 0, 0);
    killAll();
    game->_checkDefeat();
    EXPECT_EQ(game->mapInstance->def->id, "town");
    EXPECT_EQ((GridPoint{game->x, game->y}), (GridPoint{2, 2}));
}

TEST_F(Status, FallingInADungeonLeavesItWithoutParkingAnything) {
    TestModule m = land();
    m.dungeon("crypt", {"..", ".."});
    start(m);
    putInDungeon("crypt");
    game->party.transport = Transport::horse;
    // The count is compared because the horse, unlike the ship on the bay, must not be left behind
    // as a vehicle.
    const std::size_t parked = game->vehicles.size();
    killAll();
    game->_checkDefeat();
    EXPECT_FALSE(game->dungeon);
    EXPECT_EQ(game->vehicles.size(), parked);
    EXPECT_EQ(game->mapInstance->def->id, "town");
}

TEST_F(Status, GameOverEndsInDefeatUnlessAnotherEndingWaits) {
    for (const bool victoryWaits : {false, true}) {
        SCOPED_TRACE(victoryWaits);
        TestModule m = land();
        m.rules["death"] = json(R"({"mode": "game_over", "goldPenaltyPct": 50})");
        start(m);
        if (victoryWaits) game->pendingEnding = "victory";
        // The 50 percent penalty belongs to revival: in this mode the 80 stays whole and the
        // members stay dead.
        game->party.gold = 80;
        killAll();
        freshLog();
        game->_checkDefeat();
        EXPECT_TRUE(game->gameOver);
        EXPECT_EQ(game->pendingEnding, victoryWaits ? "victory" : "defeat");
        EXPECT_EQ(logFrom(1), "The party has fallen.|Game over.");
        EXPECT_EQ(game->party.gold, 80);
        EXPECT_EQ(member(0).status, "D");
        // A second test does nothing.
        game->pendingEnding.reset();
        // The ending was cleared just before, so a second run of the defeat steps would show up as
        // a new "defeat" here and as repeated lines.
        game->_checkDefeat();
        EXPECT_EQ(logFrom(1), "The party has fallen.|Game over.");
        EXPECT_FALSE(game->pendingEnding);
    }
}

TEST_F(Status, APartyPoisonedToDeathFallsInTheSameTurn) {
    TestModule m = land();
    m.rules["death"] = json(R"({"mode": "game_over"})");
    start(m);
    member(0).status = "D";
    member(0).hp = 0;
    // Ayla is already dead, so the poison tick that takes Bran's last point must also lead to the
    // defeat test before the turn's closing prompt.
    member(1).status = "P";
    member(1).hp = 1;
    freshLog();
    press(PassInput{});
    EXPECT_EQ(logText(),
              kPrompt + "Pass|Bran has died!|The party has fallen.|Game over.||" + kPrompt);
    EXPECT_TRUE(game->gameOver);
    // The ending takes the next input.
    press(PassInput{});
    EXPECT_EQ(game->ending, "defeat");
}

TEST_F(Status, ANegativeHealHurtsAsDamageDoes) {
    TestModule m = land();
    m.rules["death"] = json(R"({"mode": "game_over"})");
    start(m);
    member(0).hp = 5;
    member(1).hp = 40;
    freshLog();
    game->heal(Value(std::int64_t{-5}));
    // Brought to 0, a member dies with its line and sound; the others lose
    // as much and live on.
    EXPECT_EQ(member(0).hp, 0);
    EXPECT_EQ(member(0).status, "D");
    EXPECT_EQ(member(1).hp, 35);
    EXPECT_EQ(member(1).status, "G");
    EXPECT_EQ(logFrom(1), "Ayla has died!");
    EXPECT_EQ(sounds(), std::vector<std::string>{"player_death"});
    EXPECT_FALSE(game->gameOver);

    // The dead are left alone; the last living member's fall is the
    // party's, tested at once.
    game->heal(Value(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(member(1).hp, 0);
    EXPECT_EQ(member(1).status, "D");
    EXPECT_EQ(logFrom(1), "Ayla has died!|Bran has died!|The party has fallen.|Game over.");
    EXPECT_TRUE(game->gameOver);
}

}  // namespace
}  // namespace quillmoor::testing
