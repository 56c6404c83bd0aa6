// Fights: the members' attacks and steps, the foes' blows and shots, damage
// and effects, and every way a fight ends with its experience and spoils.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "tests/engine/fight_fixture.h"

namespace quillmoor::testing {
namespace {

// Fixture for the tests below. A test starts a module, calls ready() for a fight set up by hand,
// adds its foes, then either presses inputs as a player would or calls one of the game's
// underscore methods directly. Draws are checked by saving the generator's state before the action
// and replaying it in a second Rng, so the tests pin down the order of draws as well as their
// results.
class Attacks : public FightTest {
  protected:
    // The fight module with weapons: a bow (range 3), a wand that always
    // hits (range 3), an axe (damage 6), a knife that is thrown, and plate.
    static TestModule armedModule() {
        TestModule m = fightModule();
        TestModule::add(m.items, json(R"({"id": "bow", "name": "Bow", "kind": "weapon",
                                          "damage": 4, "range": 3})"));
        TestModule::add(m.items, json(R"({"id": "wand", "name": "Wand", "kind": "weapon",
                                          "damage": 2, "range": 3, "alwaysHits": true})"));
        TestModule::add(m.items, json(R"({"id": "axe", "name": "Axe", "kind": "weapon",
                                          "damage": 6})"));
        // Damage 0 serves the lower bound: the die is then taken as 1, so the blow still deals 1
        // plus the strength bonus.
        TestModule::add(m.items, json(R"({"id": "nothing", "name": "Nothing", "kind": "weapon",
                                          "damage": 0})"));
        // No range is given, so the knife strikes the next cell like a blow. It is the consumed
        // flag that makes each attack cost one knife.
        TestModule::add(m.items, json(R"({"id": "knife", "name": "Knife", "kind": "weapon",
                                          "damage": 3, "consumed": true})"));
        TestModule::add(m.items, json(R"({"id": "plate", "name": "Plate", "kind": "armour",
                                          "defense": 40})"));
        return m;
    }

    // Ayla acts at (5, 9); Bran waits at (0, 10), so that her turn passes to
    // him and no foes' round follows.
    void ready() {
        // A module must have been started before this, since the fight is laid over the running
        // game. Foes come after it and are added by each test: none are there yet, and a test that
        // needs the fight to outlast a kill or a flight has to add one more.
        handFight();
        place(0, 5, 9);
        place(1, 0, 10);
        fight().actor = 0;
    }
    // The same two inputs serve in both places: in the arena they strike the next cell in that
    // direction, on the map they attack whoever stands there and so begin a fight, which the
    // ending tests rely on.
    void attack(Direction d) {
        press(CharInput{"a"});
        press(DirectionInput{d});
    }
};

// ----------------------------------------------------------------------
// The member's attack

TEST_F(Attacks, AMembersHitTestIsOneDrawWhateverTheChance) {
    // The largest dexterity and defence make any unchecked sum or product overflow. With the
    // divisor taken as 1, adding the base to this dexterity must stay at the top and hit; with -5
    // the bonus turns hugely negative, the defence drags it further down, and the chance must stay
    // at the bottom and miss.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* what;
        std::int64_t dex;
        std::int64_t defense;
        Json constants;
        const char* weapon;
        bool asleep;
        bool hits;
        int draws;
    } const cases[] = {
        {"5 + 50 - 60: never", 10, 20, Json::object(), nullptr, false, false, 1},
        {"5 + 95: always, still drawn", 10, 0, Json{{"hitBase", 95}}, nullptr, false, true, 2},
        {"a weapon that always hits draws no test", 10, 20, Json::object(), "wand", false, true, 1},
        {"a sleeping foe is always hit", 10, 20, Json::object(), nullptr, true, true, 1},
        {"a divisor of 0 counts as 1", kMax, 0, Json{{"hitDexDivisor", 0}}, nullptr, false, true,
         2},
        {"huge numbers saturate", kMax, kMax, Json{{"hitDexDivisor", -5}}, nullptr, false, false,
         1},
    };
    // The draws tell the paths apart. An ordinary miss costs 1, the hit test; an ordinary hit
    // costs 2, the test and the damage die. The wand and the sleeping foe skip the test and so
    // cost 1 for damage alone. In the first case dexterity 10 gives 5, the base 50, and defence 20
    // takes 60: the chance is -5, yet the test is still drawn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = armedModule();
        Json golem = json(R"({"id": "golem", "name": "Golem", "flags": ["peaceful", "immobile"]})");
        golem["defense"] = c.defense;
        TestModule::add(m.monsters, golem);
        m.rules["constants"] = c.constants;
        start(m);
        member(0).stats.put("dex", c.dex);
        if (c.weapon != nullptr) member(0).weapon = c.weapon;
        ready();
        // With 1000 hit points the golem survives any hit here, so it can still be looked up after
        // the attack and a hit shows as a loss of hit points.
        const std::uint64_t target = addFoe("golem", 5, 8, 1000);
        foe(target).asleep = c.asleep;
        foe(target).hidden = true;
        // Taken after all the setup, so that the count covers the attack alone.
        const std::uint32_t before = game->rng.state();
        attack(Direction::north);
        EXPECT_EQ(drawsBetween(before, game->rng.state()), c.draws);
        EXPECT_EQ(foe(target).hp < 1000, c.hits);
        // Being attacked wakes and reveals the foe even on a miss: the cases that never hit check
        // these two flags as well.
        EXPECT_FALSE(foe(target).asleep);
        EXPECT_FALSE(foe(target).hidden);
        EXPECT_EQ(fight().actor, 1);
    }
}

TEST_F(Attacks, DamageIsTheWeaponsDieAndTheStrengthBonus) {
    struct Case {
        const char* what;
        const char* weapon;
        std::int64_t str;
        Json constants;
        std::int64_t die;  // 1: no draw
        std::int64_t bonus;
    } const cases[] = {
        {"an axe of 6 and strength 14", "axe", 14, Json::object(), 6, 2},
        {"bare hands", nullptr, 12, Json::object(), 4, 2},
        {"a weapon of no damage deals at least 1", "nothing", 9, Json::object(), 1, 1},
        {"a divisor of 0 counts as 1", nullptr, 12, Json{{"damageStrDivisor", 0}}, 4, 12},
        {"the hands of the module", nullptr, 3, Json{{"handsDamage", 10}}, 10, 0},
    };
    // Worked case: the axe with strength 14 rolls 1 to 6 and adds 2, so a roll of 4 deals 6 and
    // leaves the rat at 94. Bare hands roll 1 to 4 unless handsDamage replaces the die. The bonus
    // is strength divided by damageStrDivisor, rounded down, so strength 3 adds nothing, and a
    // divisor of 0, taken as 1, adds all 12.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = armedModule();
        m.rules["constants"] = c.constants;
        // Set after the case's own constants, which would replace it. 200 makes the hit certain,
        // but its test is still drawn, so the replay has to skip one number before the damage die.
        m.rules["constants"]["hitBase"] = 200;
        start(m);
        member(0).stats.put("str", c.str);
        if (c.weapon != nullptr) member(0).weapon = c.weapon;
        ready();
        const std::uint64_t target = addFoe("rat", 5, 8, 100);
        const std::uint32_t before = game->rng.state();
        attack(Direction::north);
        Rng replay(before);
        replay.next();  // the hit test
        const std::int64_t dealt = replay.range(1, c.die) + c.bonus;
        EXPECT_EQ(foe(target).hp, 100 - dealt);
        // Equal states prove that nothing else was drawn: one number too many would leave the
        // damage right here and shift the rolls that come later.
        EXPECT_EQ(game->rng.state(), replay.state());
    }
}

TEST_F(Attacks, AThrownWeaponUsesItsSparesThenItself) {
    // Three knives in all: one in hand and two spares. The first attack leaves 1 spare, the second
    // takes the last, and the third, with no spare left, takes the knife in hand. Bran would be
    // next after each attack, so the turn is handed back to Ayla by hand.
    start(armedModule());
    member(0).weapon = "knife";
    game->giveItem("knife", 2);
    ready();
    // Hit or miss, at a foe or at nothing.
    addFoe("rat", 5, 8, 100);
    const std::int64_t* spares = nullptr;
    attack(Direction::north);
    spares = game->party.items.find("knife");
    ASSERT_NE(spares, nullptr);
    EXPECT_EQ(*spares, 1);
    fight().actor = 0;
    attack(Direction::east);
    // The entry itself goes with the last spare; a count of 0 must not stay behind in the items.
    EXPECT_FALSE(game->party.items.contains("knife"));
    EXPECT_EQ(member(0).weapon, "knife");
    fight().actor = 0;
    attack(Direction::east);
    EXPECT_EQ(member(0).weapon, std::nullopt);
    // Bare hands from now on.
    fight().actor = 0;
    freshLog();
    press(CommandInput{"V"});
    // The member's prompt is written again after the command, and the line before its last names
    // the weapon in hand. With the weapon gone it must read as hands, not as an empty name.
    EXPECT_EQ(lines()[lines().size() - 2], "W:Hands");
}

TEST_F(Attacks, EachAttackShowsItsFlightAndItsEnd) {
    struct Case {
        const char* what;
        const char* weapon;
        GridPoint from;
        Direction way;
        std::optional<GridPoint> foeAt;
        std::int64_t foeHp;
        std::vector<GridPoint> walls;
        std::int64_t hitBase;
        int view;
        const char* events;
        const char* said;
    };
    const GridPoint home{5, 9};
    // The order of effect and sound depends on the outcome. A hit shows its frames first and then
    // gives attack_hit, or monster_death in its place for a kill; a miss gives attack_miss first
    // and shows its frames after it. A base of 200 or -200 settles the outcome whatever is drawn,
    // except for the wand, which hits even at -200.
    const std::vector<Case> cases = {
        {"a bolt, then the hit",
         "bow",
         home,
         Direction::north,
         GridPoint{5, 7},
         100,
         {},
         200,
         11,
         "[fx_bolt@5,8 fx_hit@5,7!] attack_hit",
         "Giant Rat hit!"},
        {"a bolt, then the miss",
         "bow",
         home,
         Direction::north,
         GridPoint{5, 7},
         100,
         {},
         -200,
         11,
         "attack_miss [fx_bolt@5,8 fx_miss@5,7!]",
         "Missed!"},
        {"a blow: one flash",
         nullptr,
         home,
         Direction::north,
         GridPoint{5, 8},
         100,
         {},
         200,
         11,
         "[fx_hit@5,8!] attack_hit",
         "Giant Rat hit!"},
        {"a blow at nothing",
         nullptr,
         home,
         Direction::north,
         std::nullopt,
         100,
         {},
         200,
         11,
         "attack_miss [fx_miss@5,8!]",
         "Missed!"},
        {"straight off the arena",
         "bow",
         GridPoint{5, 10},
         Direction::south,
         std::nullopt,
         100,
         {},
         200,
         11,
         "attack_miss",
         "Missed!"},
        {"a bolt to the end of its range",
         "bow",
         home,
         Direction::north,
         std::nullopt,
         100,
         {},
         200,
         11,
         "attack_miss [fx_bolt@5,8 fx_bolt@5,7 fx_bolt@5,6 fx_miss@5,6!]",
         "Missed!"},
        {"a wall stops the bolt",
         "bow",
         home,
         Direction::north,
         GridPoint{5, 6},
         100,
         {{5, 7}},
         200,
         11,
         "attack_miss [fx_bolt@5,8 fx_bolt@5,7 fx_miss@5,7!]",
         "Missed!"},
        {"a wand's magic flies",
         "wand",
         home,
         Direction::north,
         GridPoint{5, 7},
         100,
         {},
         -200,
         11,
         "[fx_magic@5,8 fx_hit@5,7!] attack_hit",
         "Giant Rat hit!"},
        {"a wider view moves the frames",
         nullptr,
         home,
         Direction::north,
         GridPoint{5, 8},
         100,
         {},
         200,
         13,
         "[fx_hit@6,9!] attack_hit",
         "Giant Rat hit!"},
        {"a killing blow",
         nullptr,
         home,
         Direction::north,
         GridPoint{5, 8},
         1,
         {},
         200,
         11,
         "[fx_hit@5,8!] monster_death",
         "Giant Rat killed!"},
    };
    // Frames are in view cells. At a view of 11 they equal the arena's cells; at 13 the arena is
    // centred with (13 - 11) / 2 = 1 cell of margin, so a hit at (5, 8) shows at (6, 9). A bolt of
    // range 3 from (5, 9) passes (5, 8), (5, 7) and (5, 6) and misses on the last of them. A wall
    // ends it on the wall's own cell, short of the foe behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = armedModule();
        m.arenas = fieldWithWalls(c.walls);
        m.rules["constants"] = Json{{"hitBase", c.hitBase}};
        start(m);
        game->viewSize = c.view;
        if (c.weapon != nullptr) member(0).weapon = c.weapon;
        ready();
        // Moves Ayla again after ready() has put her at (5, 9); the case at the arena's edge needs
        // her at (5, 10), where a shot south has no cell to fly through and so shows no effect at
        // all.
        place(0, c.from.x, c.from.y);
        // One more foe, far away, so that the fight goes on.
        addFoe("rat", 0, 0);
        if (c.foeAt) addFoe("rat", c.foeAt->x, c.foeAt->y, c.foeHp);
        // Drops what starting the game and setting up the fight have queued, so that the text
        // holds the attack's events alone.
        game->takeEvents();
        attack(c.way);
        EXPECT_EQ(eventsText(), c.events);
        EXPECT_NE(std::find(lines().begin(), lines().end(), c.said), lines().end()) << logText();
        EXPECT_EQ(fight().actor, 1);
    }
}

TEST_F(Attacks, AnEffectShowsTheFoeItsBlowKills) {
    // An effect carries its own picture of the arena, taken before the dead foe is removed. Taken
    // later, the flash would fall on an empty cell. By the time the event is read the rat is gone
    // from the fight, so the sprite can come only from that picture.
    TestModule m = armedModule();
    m.rules["constants"] = Json{{"hitBase", 200}};
    start(m);
    ready();
    addFoe("rat", 0, 0);
    addFoe("rat", 5, 8, 1);
    game->takeEvents();
    attack(Direction::north);
    const std::vector<GameEvent> events = game->takeEvents();
    ASSERT_FALSE(events.empty());
    const auto* effect = std::get_if<EffectEvent>(&events.front());
    ASSERT_NE(effect, nullptr);
    // Sprites lie row by row in a view 11 wide: the rat at (5, 8) is entry 8 * 11 + 5 = 93, and
    // Ayla one row below is entry 104.
    EXPECT_EQ(effect->sprites.at(8 * 11 + 5), "monster_rat");
    EXPECT_EQ(effect->sprites.at(9 * 11 + 5), "class_fighter");
    EXPECT_EQ(fight().foes.size(), 1u);
}

// ----------------------------------------------------------------------
// The member's step

TEST_F(Attacks, AStepMovesTheMemberOrIsRefusedWithoutCost) {
    // A refused step keeps the turn: the log says Blocked!, then Ayla is prompted again and nobody
    // has moved. A step that succeeds ends her turn and the prompt names Bran.
    struct Case {
        const char* what;
        Direction way;
        const char* events;
        const char* log;  // after the prompt line
        std::int64_t actorAfter;
        std::vector<std::string> cells;
    };
    const std::vector<Case> cases = {
        {"onto grass", Direction::north, "step", "North||Bran|W:Hands|", 1, {"0@5,8", "1@0,10"}},
        {"into a wall",
         Direction::west,
         "blocked",
         "West|Blocked!||Ayla|W:Hands|",
         0,
         {"0@5,9", "1@0,10"}},
        {"onto a foe",
         Direction::east,
         "blocked",
         "East|Blocked!||Ayla|W:Hands|",
         0,
         {"0@5,9", "1@0,10"}},
        {"onto water",
         Direction::south,
         "blocked",
         "South|Blocked!||Ayla|W:Hands|",
         0,
         {"0@5,9", "1@0,10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = armedModule();
        std::vector<std::string> rows = openRows();
        // Rows are indexed by y and then x. Around Ayla at (5, 9) this puts a wall to the west at
        // (4, 9) and water to the south at (5, 10); the rat added below stands to the east at (6,
        // 9), and north stays open.
        rows[9][4] = '#';
        rows[10][5] = '~';
        m.arenas = Json::array({arenaJson("field", rows, {{5, 9}}, {{5, 1}})});
        start(m);
        ready();
        addFoe("rat", 6, 9);
        freshLog();
        press(DirectionInput{c.way});
        EXPECT_EQ(eventsText(), c.events);
        EXPECT_EQ(logText(), kPrompt + c.log + kPrompt);
        EXPECT_EQ(fight().actor, c.actorAfter);
        EXPECT_EQ(memberCells(), c.cells);
    }
}

TEST_F(Attacks, StepsOffTheArenaLeaveTheFight) {
    // Leaving takes the member out of the positions and records the direction, but the fight goes
    // on while others are still placed, here with Bran. The far rat keeps a foe in the fight, so
    // stepping out counts as fleeing and is said so.
    start(armedModule());
    ready();
    place(0, 5, 10);
    addFoe("rat", 0, 0);
    freshLog();
    press(DirectionInput{Direction::south});
    EXPECT_EQ(logText(), kPrompt + "South|Fled!||Bran|W:Hands|" + kPrompt);
    EXPECT_EQ(eventsText(), "step");
    EXPECT_EQ(memberCells(), std::vector<std::string>{"1@0,10"});
    EXPECT_EQ(fight().fled, Direction::south);

    // From a room already cleared, a member just walks out.
    start(armedModule());
    // The fight holds a pointer to this room and not a copy, so the room is declared at the level
    // of the whole test. No foe is added in this half: a cleared room may be walked through with
    // none, the fight still passes to Bran, and Fled! is not said although the direction is
    // recorded in the same way.
    DungeonRoom room;
    ready();
    fight().room = &room;
    fight().cleared = true;
    place(0, 0, 9);
    freshLog();
    press(DirectionInput{Direction::west});
    EXPECT_EQ(logText(), kPrompt + "West||Bran|W:Hands|" + kPrompt);
    EXPECT_EQ(fight().fled, Direction::west);
}

TEST_F(Attacks, AFieldActsOnTheMemberWhoStepsOntoIt) {
    struct Case {
        char field;
        const char* said;
        const char* status;
        bool hurt;
    } const cases[] = {
        {'f', "Ayla hit!", "G", true},
        {'p', "Ayla is poisoned!", "P", false},
        {'z', "Ayla is asleep!", "S", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TestModule m = armedModule();
        std::vector<std::string> rows = openRows();
        // The cell north of Ayla, so that one step puts her on the field.
        rows[8][5] = c.field;
        m.arenas = Json::array({arenaJson("field", rows, {{5, 9}}, {{5, 1}})});
        m.rules["constants"] = Json{{"fieldDamage", 5}};
        start(m);
        ready();
        addFoe("rat", 0, 0);
        const std::int64_t hp = member(0).hp;
        const std::uint32_t before = game->rng.state();
        freshLog();
        press(DirectionInput{Direction::north});
        EXPECT_EQ(lines().at(1), c.said);
        EXPECT_EQ(member(0).status, c.status);
        if (c.hurt) {
            // Stepping draws nothing itself, so the first number after the saved state is the
            // field's damage, from 1 to fieldDamage. Poison and sleep change the status and leave
            // the hit points alone.
            Rng replay(before);
            EXPECT_EQ(member(0).hp, hp - replay.range(1, 5));
            EXPECT_EQ(eventsText(), "step player_hurt");
        } else {
            EXPECT_EQ(member(0).hp, hp);
            EXPECT_EQ(eventsText(), "step");
        }
    }
}

// ----------------------------------------------------------------------
// The foes' blows and shots

TEST_F(Attacks, AFoesBlowFacesArmourAndProtection) {
    struct Case {
        const char* what;
        const char* flags;
        std::int64_t hit;
        const char* armour;
        std::int64_t protect;
        bool hits;
    } const cases[] = {
        {"a certain hit", "[]", 100, nullptr, 0, true},
        {"no chance", "[]", 0, nullptr, 0, false},
        {"plate of 40 against 100", "[]", 100, "plate", 0, false},
        {"magic ignores armour", R"(["magic"])", 100, "plate", 0, true},
        {"but not protection", R"(["magic"])", 100, "plate", 40, false},
        {"an undefined armour counts for nothing", "[]", 100, "tin", 0, true},
    };
    // Plate and protection each bring a certain hit down by 40, and the same 40 decides the fifth
    // case: magic passes the plate and is still stopped by protection. Armour named tin is in no
    // item list and has to count as 0 instead of failing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = armedModule();
        Json rat = json(R"({"id": "rat", "name": "Giant Rat", "damage": 3})");
        rat["flags"] = json(c.flags);
        rat["hit"] = c.hit;
        m.monsters = Json::array({rat});
        start(m);
        if (c.armour != nullptr) member(0).armour = c.armour;
        ready();
        fight().protect = c.protect;
        const std::uint64_t rat0 = addFoe("rat", 5, 8);
        foe(rat0).hidden = true;
        const std::int64_t hp = member(0).hp;
        freshLog();
        const std::uint32_t before = game->rng.state();
        // Called directly for member 0, so that no turn order, choice of target or other foe adds
        // draws or log lines.
        game->_foeMelee(fight(), foe(rat0), 0);
        EXPECT_FALSE(foe(rat0).hidden);
        if (c.hits) {
            EXPECT_EQ(eventsText(), "[fx_hit@5,9!] player_hurt");
            EXPECT_EQ(logText(), kPrompt + "|Ayla hit!");
            EXPECT_EQ(member(0).hp, hp - 3);
            // The single draw is the hit test, made even at a chance of 100. A foe's damage is not
            // rolled: the full 3 is taken each time, unlike a member's weapon die.
            EXPECT_EQ(drawsBetween(before, game->rng.state()), 1);
        } else {
            EXPECT_EQ(eventsText(), "attack_miss [fx_miss@5,9!]");
            EXPECT_EQ(logText(), kPrompt + "|Missed!");
            EXPECT_EQ(member(0).hp, hp);
        }
    }
}

TEST_F(Attacks, AFoesHitCarriesPoisonSleepAndTheft) {
    struct Case {
        const char* what;
        const char* flags;
        const char* statusBefore;
        std::int64_t hpBefore;
        std::int64_t gold;  // before, and after
        std::int64_t food;
        const char* said;  // after "Ayla hit!"
        const char* statusAfter;
        std::int64_t goldAfter;
        std::int64_t foodAfter;
    } const cases[] = {
        {"poison", R"(["poison"])", "G", 50, 100, 50, "Ayla is poisoned!", "P", 100, 50},
        {"sleep", R"(["sleep"])", "G", 50, 100, 50, "Ayla is asleep!", "S", 100, 50},
        {"no sleep for the poisoned", R"(["sleep"])", "P", 50, 100, 50, "", "P", 100, 50},
        {"no poison for the sleeping", R"(["poison"])", "S", 50, 100, 50, "", "S", 100, 50},
        {"nothing for the dead", R"(["poison", "sleep"])", "G", 2, 100, 50, "Ayla has died!", "D",
         100, 50},
        {"gold", R"(["steals_gold"])", "G", 50, 1, 50, "Thief steals 1 gold!", "G", 0, 50},
        {"no gold to steal", R"(["steals_gold"])", "G", 50, 0, 50, "", "G", 0, 50},
        {"food", R"(["steals_food"])", "G", 50, 100, 1, "Thief steals food!", "G", 100, 0},
        {"both, gold first", R"(["steals_food", "steals_gold"])", "G", 50, 1, 1,
         "Thief steals 1 gold!|Thief steals food!", "G", 0, 0},
    };
    // The status changes only from G, so poison and sleep never replace each other and neither
    // touches the dead. Gold is taken before food whatever the order of the flags, and no more
    // than the party has: with 1 gold held, exactly 1 goes. Where there is nothing to steal,
    // nothing is said.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = armedModule();
        Json thief = json(R"({"id": "thief", "name": "Thief", "hit": 100, "damage": 3})");
        thief["flags"] = json(c.flags);
        m.monsters = Json::array({thief});
        // At 100 both effects are certain, so a status left unchanged shows a rule at work and not
        // a lucky roll.
        m.rules["constants"] = Json{{"foePoisonPct", 100}, {"foeSleepPct", 100}};
        start(m);
        ready();
        member(0).status = c.statusBefore;
        // In the case of the dead, 2 hit points against a damage of 3 kill Ayla before poison and
        // sleep are looked at.
        member(0).hp = c.hpBefore;
        game->party.gold = c.gold;
        game->party.food = c.food;
        const std::uint64_t thief0 = addFoe("thief", 5, 8);
        freshLog();
        game->_foeMelee(fight(), foe(thief0), 0);
        const std::string said = std::string(c.said).empty() ? "" : std::string("|") + c.said;
        EXPECT_EQ(logText(), kPrompt + "|Ayla hit!" + said);
        EXPECT_EQ(member(0).status, c.statusAfter);
        EXPECT_EQ(game->party.gold, c.goldAfter);
        EXPECT_EQ(game->party.food, c.foodAfter);
    }
}

// A blow that kills still rolls its poison and its sleep, each a draw of its
// own whenever the chance lies between 1 and 99, though neither takes.
TEST_F(Attacks, AKillingBlowStillRollsPoisonAndSleep) {
    struct Case {
        std::int64_t poisonPct;
        std::int64_t sleepPct;
        int draws;  // the hit test and the chances drawn
    } const cases[] = {
        {50, 50, 3}, {1, 99, 3}, {99, 1, 3}, {100, 50, 2}, {0, 100, 1},
    };
    // Counting from the hit test: 50 and 50 give 1 + 1 + 1 = 3 draws, 100 and 50 give 2 because a
    // certain chance is not drawn, and 0 and 100 give 1. Leaving out the rolls for a dead member
    // would seem harmless, yet it would shift every number drawn after the blow.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.poisonPct) + " " + std::to_string(c.sleepPct));
        TestModule m = armedModule();
        m.monsters = json(R"([{"id": "spider", "name": "Spider", "hit": 100, "damage": 3,
                               "flags": ["poison", "sleep"]}])");
        m.rules["constants"] = Json{{"foePoisonPct", c.poisonPct}, {"foeSleepPct", c.sleepPct}};
        start(m);
        ready();
        member(0).hp = 2;
        const std::uint64_t spider = addFoe("spider", 5, 8);
        freshLog();
        const std::uint32_t before = game->rng.state();
        game->_foeMelee(fight(), foe(spider), 0);
        EXPECT_EQ(drawsBetween(before, game->rng.state()), c.draws);
        EXPECT_EQ(member(0).status, "D");
        EXPECT_FALSE(fight().positions.contains(0));
        EXPECT_EQ(logText(), kPrompt + "|Ayla hit!|Ayla has died!");
    }
}

TEST_F(Attacks, TheftTakesADrawnAmountUpToItsMost) {
    TestModule m = armedModule();
    m.monsters = json(R"([{"id": "thief", "name": "Thief", "hit": 100, "damage": 0,
                           "flags": ["steals_gold"]}])");
    // The party's 100 gold is more than this most, so the amount is the plain draw from 1 to 30
    // and is not cut down to what the party holds.
    m.rules["constants"] = Json{{"stealGoldMax", 30}};
    // The stolen amount is named with the module's own word for gold, so the last line must say
    // crowns.
    m.info["terms"] = Json{{"word.gold", "crowns"}};
    start(m);
    ready();
    game->party.gold = 100;
    const std::uint64_t thief = addFoe("thief", 5, 8);
    freshLog();
    const std::uint32_t before = game->rng.state();
    game->_foeMelee(fight(), foe(thief), 0);
    Rng replay(before);
    replay.next();  // the hit test
    // The theft is drawn straight after the hit test, with no draw for damage between them. A
    // stolen 12, for instance, leaves 88.
    const std::int64_t stolen = replay.range(1, 30);
    EXPECT_EQ(game->party.gold, 100 - stolen);
    EXPECT_EQ(lastLine(), "Thief steals " + std::to_string(stolen) + " crowns!");
}

TEST_F(Attacks, AFoesShotFliesAlongItsLineThenStrikes) {
    struct Case {
        const char* effect;  // "" for none
        const char* flags;
        std::int64_t hit;
        const char* events;
        const char* said;
        const char* status;
        const char* fieldTile;  // left under the member
    } const cases[] = {
        {"", R"(["ranged"])", 100,
         "spell [fx_bolt@5,2 fx_bolt@5,3 fx_bolt@5,4 fx_hit@5,5!] player_hurt", "Ayla hit!", "G",
         nullptr},
        {"", R"(["ranged"])", 0, "spell [fx_bolt@5,2 fx_bolt@5,3 fx_bolt@5,4 fx_miss@5,5!]",
         "Missed!", "G", nullptr},
        {"cannon", R"(["ranged"])", 100,
         "cannon [fx_bolt@5,2 fx_bolt@5,3 fx_bolt@5,4 fx_hit@5,5!] player_hurt", "Ayla hit!", "G",
         nullptr},
        {"", R"(["ranged", "magic"])", 100,
         "spell [fx_magic@5,2 fx_magic@5,3 fx_magic@5,4 fx_hit@5,5!] player_hurt", "Ayla hit!", "G",
         nullptr},
        {"sleep", R"(["ranged"])", 100,
         "spell [fx_magic@5,2 fx_magic@5,3 fx_magic@5,4 fx_hit@5,5!]", "Ayla is asleep!", "S",
         nullptr},
        {"poison", R"(["ranged"])", 100,
         "spell [fx_magic@5,2 fx_magic@5,3 fx_magic@5,4 fx_hit@5,5!] player_hurt",
         "Ayla hit!|Ayla is poisoned!", "P", nullptr},
        // A field's shot flies as a bolt, though negation counts it as magic.
        {"fire_field", R"(["ranged"])", 100,
         "spell [fx_bolt@5,2 fx_bolt@5,3 fx_bolt@5,4 fx_hit@5,5!] player_hurt", "Ayla hit!", "G",
         "field_fire"},
        {"sleep_field", R"(["ranged"])", 100,
         "spell [fx_bolt@5,2 fx_bolt@5,3 fx_bolt@5,4 fx_hit@5,5!]", "Ayla is asleep!", "S",
         "field_sleep"},
        {"frost_field", R"(["ranged"])", 100,
         "spell [fx_bolt@5,2 fx_bolt@5,3 fx_bolt@5,4 fx_hit@5,5!]", "", "G", nullptr},
    };
    // From (5, 1) to (5, 5) the shot crosses three cells and flashes on the fourth, hit or miss.
    // The effect decides what follows: none or cannon deals damage, sleep sends to sleep without
    // damage, poison does damage and poisons, and a field stays on the struck cell and acts at
    // once on whoever stands there. A field of no known kind flies and strikes, but leaves no tile
    // and does nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + " " + c.flags + " " + std::to_string(c.hit));
        TestModule m = armedModule();
        Json imp = json(R"({"id": "imp", "name": "Imp", "damage": 2})");
        imp["flags"] = json(c.flags);
        imp["hit"] = c.hit;
        if (!std::string(c.effect).empty()) imp["rangedEffect"] = c.effect;
        m.monsters = Json::array({imp});
        // The foe chooses its own action in _foeAct; at 100 it shoots whenever it can, which makes
        // the choice certain.
        m.rules["constants"] = Json{{"foeRangedPct", 100}};
        start(m);
        ready();
        // Puts Ayla in the imp's column with open cells between them, so that the shot has a
        // straight line to fly along.
        place(0, 5, 5);
        const std::uint64_t imp0 = addFoe("imp", 5, 1);
        foe(imp0).hidden = true;
        game->takeEvents();
        freshLog();
        game->_foeAct(fight(), foe(imp0));
        EXPECT_EQ(eventsText(), c.events);
        EXPECT_EQ(logText(), std::string(c.said).empty() ? kPrompt : kPrompt + "|" + c.said);
        EXPECT_EQ(member(0).status, c.status);
        EXPECT_FALSE(foe(imp0).hidden);
        // The lookup gives null when no tile was laid on the cell, which is compared as the word
        // none.
        const std::string* left = fight().tiles.find(arenaKey(5, 5));
        EXPECT_EQ(left != nullptr ? *left : std::string("none"),
                  c.fieldTile != nullptr ? c.fieldTile : "none");
    }
}

TEST_F(Attacks, AMemberKilledByAFoeLeavesTheArena) {
    TestModule m = armedModule();
    m.monsters = json(R"([{"id": "rat", "name": "Giant Rat", "hit": 100, "damage": 50}])");
    start(m);
    ready();
    // 10 hit points against 50. The hurt is reported before the death, and the body leaves the
    // arena at once, so that Bran alone is still placed.
    member(0).hp = 10;
    const std::uint64_t rat = addFoe("rat", 5, 8);
    freshLog();
    game->_foeMelee(fight(), foe(rat), 0);
    EXPECT_EQ(logText(), kPrompt + "|Ayla hit!|Ayla has died!");
    EXPECT_EQ(eventsText(), "[fx_hit@5,9!] player_hurt player_death");
    EXPECT_EQ(memberCells(), std::vector<std::string>{"1@0,10"});
}

// ----------------------------------------------------------------------
// Damage and experience

TEST_F(Attacks, DamageWakesAFoeAndAKillAddsItsExperience) {
    TestModule m = armedModule();
    m.monsters = json(R"([{"id": "rat", "name": "Giant Rat", "xp": 5}])");
    start(m);
    ready();
    // The id is kept and the foe looked up again for each call, because the killing blow takes the
    // foe out of the list and a kept reference would not outlive it.
    const std::uint64_t rat = addFoe("rat", 5, 5, 10);
    foe(rat).asleep = true;
    freshLog();
    game->_damageFoe(fight(), foe(rat), 3);
    EXPECT_EQ(foe(rat).hp, 7);
    EXPECT_FALSE(foe(rat).asleep);
    // Exactly the 7 hit points left: reaching 0 is death, not survival. The experience goes into
    // the fight's pool and is not given to anyone until the fight ends.
    game->_damageFoe(fight(), foe(rat), 7);
    EXPECT_TRUE(fight().foes.empty());
    EXPECT_EQ(fight().xpPool, 5);
    EXPECT_EQ(logText(), kPrompt + "|Giant Rat hit!|Giant Rat killed!");
    EXPECT_EQ(eventsText(), "attack_hit monster_death");
}

TEST_F(Attacks, ExperienceIsSharedByTheLivingTheFirstGettingTheRest) {
    struct Case {
        const char* what;
        std::int64_t pool;
        const char* dead;  // statuses: D for dead
        std::vector<std::int64_t> gains;
    } const cases[] = {
        {"10 among three", 10, "GGG", {4, 3, 3}},
        {"a dead member has no share", 10, "GDG", {5, 0, 5}},
        {"nothing to share", 0, "GGG", {0, 0, 0}},
        {"placed or not", 2, "GGG", {1, 1, 0}},
    };
    // The pool is divided by the living, and the remainder goes out one point at a time in party
    // order: 10 among three is 3 each with 1 over, giving 4, 3, 3. With 2 among three the share is
    // 0 and the first two get 1 each.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(armedModule());
        handFight();
        // Only Ayla is placed, yet the others gain too: being alive counts for a share, not still
        // standing in the arena.
        place(0, 5, 9);
        for (std::size_t i = 0; i < 3; ++i)
            member(i).status = std::string(1, c.dead[i]);
        fight().xpPool = c.pool;
        std::vector<std::int64_t> before;
        for (std::size_t i = 0; i < 3; ++i)
            before.push_back(member(i).xp);
        game->_shareXp(fight());
        std::vector<std::int64_t> gains;
        for (std::size_t i = 0; i < 3; ++i)
            gains.push_back(member(i).xp - before[i]);
        EXPECT_EQ(gains, c.gains);
    }
}

// ----------------------------------------------------------------------
// The end of a fight

class Endings : public Attacks {
  protected:
    // A fight begun with A against the monster east of the party at (2, 2)
    // on the town; then Ayla faces its one foe, which a blow kills.
    void fightRoamerEast() {
        // The first attack happens on the map and begins the fight. The foe is then moved by hand
        // to the cell north of Ayla and cut to 1 hit point, because where the arena first put it
        // does not suit a single blow. An attack to the north by the caller then ends the fight as
        // won.
        freshLog();
        attack(Direction::east);
        ASSERT_TRUE(game->combat);
        fight().foes.at(0).x = 5;
        fight().foes.at(0).y = 8;
        fight().foes.at(0).hp = 1;
    }
    static TestModule endingsModule(const char* monster) {
        TestModule m = armedModule();
        m.monsters = Json::array({json(monster)});
        // Replaces the module's constants as a whole. With a base of 200, the blow that is to end
        // the fight cannot miss and leave the test in the middle of a round.
        m.rules["constants"] = Json{{"hitBase", 200}};
        return m;
    }
};

TEST_F(Endings, AWonFightLeavesTheRoamersGoldWhereItStood) {
    start(endingsModule(R"({"id": "rat", "name": "Giant Rat", "gold": 7, "xp": 3})"));
    addMonster("rat", 3, 2);
    fightRoamerEast();
    attack(Direction::north);
    EXPECT_FALSE(game->combat);
    EXPECT_TRUE(game->mapInstance->monsters.empty());
    ASSERT_EQ(game->mapInstance->drops.size(), 1u);
    // Drops are keyed by y * width + x. The town is 5 cells wide and the rat stood at (3, 2), so
    // its key is 2 * 5 + 3 = 13. The 3 experience are shared as 1 for each of the three members.
    EXPECT_EQ(*game->mapInstance->drops.find(2 * 5 + 3), 7);
    EXPECT_EQ(member(0).xp, 1);
    EXPECT_EQ(member(1).xp, 1);
    EXPECT_EQ(member(2).xp, 1);
    // The map again, with the command prompt.
    EXPECT_EQ(lastLine(), kPrompt);
    EXPECT_EQ(lines()[lines().size() - 3], "Giant Rat killed!");
    // The view is 11 wide with the party at its centre, (5, 5). The gold lies one cell east of the
    // party, so it shows as a chest at column 6 of row 5.
    EXPECT_EQ(game->viewTiles()[5 * 11 + 6], "chest");
}

TEST_F(Endings, GoldGoesToThePartysCellWhenTheRoamersIsTaken) {
    struct Case {
        const char* what;
        bool chestUnderRoamer;
        bool dropUnderParty;
        std::optional<std::int64_t> cell;  // where the gold lies
    } const cases[] = {
        {"a chest under the roamer", true, false, 2 * 5 + 2},
        {"both cells taken", true, true, std::nullopt},
    };
    // Gold falls on the roamer's cell first and on the party's cell, 2 * 5 + 2 = 12, when a chest
    // is already under the roamer. With both cells taken it is lost: the drop under the party
    // keeps its 1 and the 7 are not added to it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = endingsModule(R"({"id": "rat", "name": "Giant Rat", "gold": 7})");
        if (c.chestUnderRoamer) m.object("town", json(R"({"type": "chest", "x": 3, "y": 2})"));
        start(m);
        if (c.dropUnderParty) game->mapInstance->drops.put(2 * 5 + 2, 1);
        addMonster("rat", 3, 2);
        fightRoamerEast();
        attack(Direction::north);
        EXPECT_FALSE(game->combat);
        if (c.cell) {
            EXPECT_EQ(*game->mapInstance->drops.find(*c.cell), 7);
            EXPECT_EQ(game->mapInstance->drops.size(), 1u);
        } else {
            EXPECT_EQ(*game->mapInstance->drops.find(2 * 5 + 2), 1);
            EXPECT_EQ(game->mapInstance->drops.size(), 1u);
        }
    }
}

TEST_F(Endings, ABeatenSailorLeavesItsShipAndNoGold) {
    TestModule m =
        endingsModule(R"({"id": "pirate", "name": "Pirate", "flags": ["sails"], "gold": 50})");
    std::vector<std::string> rows = openRows();
    // The foe's starting cell (5, 1) lies in this row, so the pirate stands on water in the arena
    // as it did on the map.
    rows[1] = "~~~~~~~~~~~";
    m.arenas = Json::array({arenaJson("harbour", rows, {{5, 9}}, {{5, 1}})});
    m.map("town", {"..~.."});
    m.start("town", 1, 0);
    start(m);
    addMonster("pirate", 2, 0);
    freshLog();
    attack(Direction::east);
    ASSERT_TRUE(game->combat);
    // Ayla goes just below the pirate's starting cell and is given the turn, so that a single blow
    // to the north reaches it.
    place(0, 5, 2);
    fight().foes.at(0).hp = 1;
    fight().actor = 0;
    // Counted before the blow, since the game may hold vehicles already; the ship left behind must
    // be exactly one more, at the end of the list, on the cell of the map where the pirate was
    // attacked.
    const std::size_t parked = game->vehicles.size();
    attack(Direction::north);
    EXPECT_FALSE(game->combat);
    ASSERT_EQ(game->vehicles.size(), parked + 1);
    const Vehicle& ship = game->vehicles.back();
    EXPECT_EQ(ship.kind, Transport::ship);
    EXPECT_EQ(ship.map, "town");
    EXPECT_EQ(ship.x, 2);
    EXPECT_EQ(ship.y, 0);
    EXPECT_TRUE(game->mapInstance->drops.empty());
}

TEST_F(Endings, TheLastMemberSteppingOffEndsTheFightUnwon) {
    start(endingsModule(R"({"id": "rat", "name": "Giant Rat", "gold": 7, "xp": 4})"));
    addMonster("rat", 3, 2);
    addMonster("rat", 0, 0);
    // The first rat is the one fought, the second only stands on the map, to show that ending a
    // fight removes its own roamer and no other.
    fightRoamerEast();
    // Ayla alone on the arena's edge, two foes killed before.
    fight().positions.erase(1);
    fight().positions.erase(2);
    place(0, 5, 10);
    // Experience from kills made before the flight is still paid: 6 among three is 2 each, for
    // those already out of the arena as well. The rat left standing was not killed, so its 4 are
    // no part of it.
    fight().xpPool = 6;
    press(DirectionInput{Direction::south});
    EXPECT_FALSE(game->combat);
    EXPECT_EQ(lines()[lines().size() - 4], kPrompt + "South");
    EXPECT_EQ(lines()[lines().size() - 3], "Fled!");
    EXPECT_EQ(lastLine(), kPrompt);
    // The roamer is gone without spoils; the other rat stays.
    ASSERT_EQ(game->mapInstance->monsters.size(), 1u);
    EXPECT_EQ(game->mapInstance->monsters[0].x, 0);
    EXPECT_TRUE(game->mapInstance->drops.empty());
    EXPECT_EQ(member(0).xp, 2);
    EXPECT_EQ(member(1).xp, 2);
    EXPECT_EQ(member(2).xp, 2);
}

TEST_F(Endings, ThePartyFallingEndsTheFight) {
    TestModule m = endingsModule(R"({"id": "rat", "name": "Giant Rat", "hit": 100,
                                     "damage": 500, "flags": ["immobile"]})");
    start(m);
    addMonster("rat", 3, 2);
    fightRoamerEast();
    // Undoes the single hit point given by fightRoamerEast(), so that the rat is a sturdy foe in
    // this fight.
    fight().foes.at(0).hp = 100;
    fight().foes.at(0).x = 5;
    fight().foes.at(0).y = 8;
    // Only Ayla beside the rat: the others fall first, outside the rounds,
    // and leave the arena as they die.
    game->_hurt(member(1), 1000);
    game->_hurt(member(2), 1000);
    EXPECT_EQ(memberCells(), std::vector<std::string>{"0@5,9"});
    press(kPassInput);
    EXPECT_FALSE(game->combat);
    EXPECT_NE(std::find(lines().begin(), lines().end(), "The party has fallen."), lines().end());
    // The roamer left the map with the fight.
    EXPECT_TRUE(game->mapInstance->monsters.empty());
}

// The A command that begins a fight ends the turn, whose poison or hunger
// may kill: the dead leave the arena at once and the prompt goes on to the
// next member who can act.
TEST_F(Endings, AMemberKilledOutsideTheRoundsLeavesTheArenaAndTheTurnPasses) {
    struct Case {
        const char* what;
        std::function<void(Game&)> doom;
    } const cases[] = {
        {"poison",
         [](Game& g) {
             g.party.members[0].status = "P";
             g.party.members[0].hp = 1;
         }},
        {"hunger",
         [](Game& g) {
             g.party.food = 0;
             // One move short of a unit of food, so that the very turn ended by the attack is the
             // one that needs food, and there is none.
             g.foodMoves = g.module->rules.foodMovesPerUnit - 1;
             g.party.members[0].hp = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(endingsModule(R"({"id": "rat", "name": "Giant Rat", "hit": 100, "damage": 1,
                               "flags": ["immobile"]})"));
        addMonster("rat", 3, 2);
        // The doom is set before the attack. The fight is built with Ayla still alive in it, then
        // the turn ends and kills her, so the actor and the positions have to be put right after
        // the fight was begun.
        c.doom(*game);
        freshLog();
        attack(Direction::east);
        ASSERT_TRUE(game->combat);
        EXPECT_EQ(member(0).status, "D");
        EXPECT_FALSE(fight().positions.contains(0));
        EXPECT_EQ(fight().actor, 1);
        EXPECT_EQ(logFrom(lines().size() - 3), "Bran|W:Hands|" + kPrompt);

        // The foes' round strikes only the living.
        const std::int64_t hp = member(0).hp;
        // The rat stands next to Bran, and its hit is certain. Two passes, for Bran and the third
        // member, bring on the foes' round. Afterwards the turn must come back to member 1,
        // skipping the dead member 0.
        fight().foes.at(0).x = 0;
        fight().foes.at(0).y = 0;
        place(1, 0, 1);
        press(kPassInput);
        press(kPassInput);
        EXPECT_EQ(member(0).hp, hp);
        EXPECT_NE(std::find(lines().begin(), lines().end(), "Bran hit!"), lines().end());
        EXPECT_EQ(fight().actor, 1);
    }
}

// A party that falls outside the rounds is revived with its fight over,
// wherever it wakes: the fight is not won, the roamer leaves its own map, and
// nothing is left anywhere.
TEST_F(Endings, ThePartyFallingOutsideTheRoundsEndsTheFightUnwon) {
    struct Case {
        const char* what;
        Json death;
        const char* wakesOn;
    } const cases[] = {
        {"on the fight's own map", Json::object(), "town"},
        {"on another map", json(R"({"map": "camp", "x": 1, "y": 0})"), "camp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = endingsModule(R"({"id": "rat", "name": "Giant Rat", "gold": 7,
                                         "flags": ["immobile"]})");
        // With a single member, her death by poison at the end of the turn is the fall of the
        // whole party.
        m.info["party"]["members"] = json(R"([{"name": "Ayla", "class": "fighter"}])");
        m.map("camp", {"...", "..."});
        m.rules["death"] = c.death;
        start(m);
        addMonster("rat", 3, 2);
        member(0).status = "P";
        member(0).hp = 1;
        freshLog();
        attack(Direction::east);
        EXPECT_FALSE(game->combat);
        // An empty death rule wakes the party on the map it fell on; one that names a map moves it
        // there before the fight is cleared away. The fight therefore has to find its roamer
        // through its own map and not through the one the party is on now.
        EXPECT_EQ(game->mapInstance->def->id, c.wakesOn);
        EXPECT_EQ(member(0).status, "G");
        EXPECT_EQ(logFrom(lines().size() - 4),
                  std::string("The party has fallen.|You awaken in ") +
                      game->mapInstance->def->name + ".||" + kPrompt);
        const std::shared_ptr<MapInstance> town = *game->maps.find("town");
        EXPECT_TRUE(town->monsters.empty());
        // Looks through every map the game has made so far, so gold left on the wrong one would be
        // caught as well as gold left in the town.
        for (const auto& [id, map] : game->maps)
            EXPECT_TRUE(map->drops.empty()) << id;
    }
}

// A turn event that teleports the party ends the fight the command began as
// a flight would: the roamer leaves its own map, and nothing is left.
TEST_F(Endings, APartyMovedOffItsMapLeavesTheFightUnwon) {
    TestModule m = endingsModule(R"({"id": "rat", "name": "Giant Rat", "gold": 7, "xp": 3,
                                     "flags": ["immobile"]})");
    m.map("camp", {"...", "..."});
    // The event fires in the turn that the attack ends, just after the fight was begun, so the
    // party is off the map before anyone has acted in the arena.
    m.mapJson("town")["events"] = json(R"([{"trigger": "turn", "once": true,
        "actions": [{"teleport": {"map": "camp", "x": 1, "y": 0}}]}])");
    start(m);
    addMonster("rat", 3, 2);
    // Being immobile, this second rat is still at x 0 after the turn has passed, and that is how
    // it is told from the one fought.
    addMonster("rat", 0, 0);
    attack(Direction::east);
    EXPECT_FALSE(game->combat);
    EXPECT_EQ(game->mapInstance->def->id, "camp");
    const std::shared_ptr<MapInstance> town = *game->maps.find("town");
    ASSERT_EQ(town->monsters.size(), 1u);
    EXPECT_EQ(town->monsters[0].x, 0);
    EXPECT_TRUE(town->drops.empty());
    EXPECT_TRUE(game->mapInstance->drops.empty());
}

// Spoils land only where the monster was fought, even when a win is decided
// with the party standing elsewhere.
TEST_F(Endings, SpoilsLandOnlyOnTheRoamersOwnMap) {
    TestModule m = endingsModule(R"({"id": "rat", "name": "Giant Rat", "gold": 7})");
    // As large as the town, so the cell (3, 2) exists here too and gold put on the current map by
    // mistake would find a place and show up in the last check.
    m.map("camp", {".....", ".....", "....."});
    start(m);
    addMonster("rat", 3, 2);
    fightRoamerEast();
    const std::shared_ptr<MapInstance> town = game->mapInstance;
    // Swaps the map under a running fight and then declares it won. The town is held in a pointer
    // of its own, to be looked at after the game has moved on.
    game->mapInstance = game->_instance("camp");
    game->_endCombat(fight(), true);
    EXPECT_TRUE(town->monsters.empty());
    EXPECT_TRUE(town->drops.empty());
    EXPECT_TRUE(game->mapInstance->drops.empty());
}

TEST_F(Endings, APersonBeatenIsGoneAndOneLeftStaysAttacked) {
    // Unlike a roaming monster, which is gone from the map even after a flight, a person the party
    // flees from stays there. The two outcomes share the attacked mark and differ in defeated and
    // present.
    for (const bool win : {true, false}) {
        SCOPED_TRACE(win ? "won" : "fled");
        TestModule m = endingsModule(R"({"id": "rat", "name": "Giant Rat"})");
        m.npc("town", json(R"({"id": "ann", "name": "Ann", "x": 0, "y": 0})"));
        m.npc("town", json(R"({"id": "bandit", "name": "Bandit", "x": 3, "y": 2,
                               "movement": "hostile"})"));
        start(m);
        fightRoamerEast();
        // Someone leaves the map's people mid-fight; the bandit is still found.
        game->removeNpc("ann", false);
        if (win) {
            attack(Direction::north);
        } else {
            fight().positions.erase(1);
            fight().positions.erase(2);
            place(0, 5, 10);
            press(DirectionInput{Direction::south});
        }
        EXPECT_FALSE(game->combat);
        // A beaten person keeps an entry in the list and is marked as not present, so the count is
        // 1 in both outcomes.
        ASSERT_EQ(game->npcs.size(), 1u);
        const Npc& bandit = game->npcs[0];
        EXPECT_TRUE(bandit.attacked);
        EXPECT_EQ(bandit.defeated, win);
        EXPECT_EQ(bandit.present, !win);
    }
}

// A turn passes on the map with the fight set: monsters far away vanish and
// new ones appear, and the fight must still take its own roamer away.
TEST_F(Endings, TheRoamerIsFoundAgainThoughItsListChanged) {
    TestModule m =
        endingsModule(R"({"id": "rat", "name": "Giant Rat", "gold": 0, "terrains": ["any"]})");
    // Large enough, at 30 by 21, for a monster to stand 14 cells from the party; an encounter
    // chance of 100 makes a new one appear in the turn.
    m.map("town", std::vector<std::string>(21, std::string(30, '.')),
          json(R"({"encounterPct": 100})"));
    m.start("town", 10, 10);
    start(m);
    addMonster("rat", 24, 10);  // 14 away: it vanishes in the turn
    addMonster("rat", 11, 10);
    // The serial is noted while the roamer is at index 1. After the turn the far rat has gone and
    // the new one was added at the end, so the roamer is at 0 and index 1 is the newcomer.
    const std::uint64_t roamer = game->mapInstance->monsters[1].serial;
    freshLog();
    attack(Direction::east);
    ASSERT_TRUE(game->combat);
    ASSERT_EQ(game->mapInstance->monsters.size(), 2u);
    EXPECT_EQ(game->mapInstance->monsters[0].serial, roamer);
    const std::uint64_t spawned = game->mapInstance->monsters[1].serial;
    // The serial stays the same while positions in the list shift, which makes it the thing to
    // find the roamer by. Going by the old index, the win would remove the newcomer and leave the
    // beaten rat on the map.
    EXPECT_EQ(fight().roamer->serial, roamer);

    fight().foes.at(0).x = 5;
    fight().foes.at(0).y = 8;
    fight().foes.at(0).hp = 1;
    attack(Direction::north);
    EXPECT_FALSE(game->combat);
    ASSERT_EQ(game->mapInstance->monsters.size(), 1u);
    EXPECT_EQ(game->mapInstance->monsters[0].serial, spawned);
}

}  // namespace
}  // namespace quillmoor::testing
