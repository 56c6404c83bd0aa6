// The services of fights, dungeons, magic, the cannon, endings and save slots
// that play on maps relies on, as far as they are complete before the fights,
// dungeons, magic, title and saving work.

#include <gtest/gtest.h>

#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

// Checks the parts of the game that map play calls on: the cannon, torches and gems, the start of
// fights, endings and the save slot panel. Tests of commands set up the party, its pack or its
// place by hand, press the keys and compare the log, sounds, turn count and what is left of the
// monsters or items. Tests of what is drawn or listed call the method that makes the lines or
// sprites and compare its result. Where chance matters, the state of the random generator is read
// before and after, so the number of draws is part of what is checked.
class Seams : public WorldTest {
  protected:
    // A party of three, so that member numbers mean something.
    Game& startThree(TestModule m = TestModule()) {
        // The module comes in by value, so the three members are added to a copy. A caller can
        // pass the same module again in a loop without the party growing.
        m.member("Ayla", "fighter", "female").member("Bran", "fighter").member("Cid", "fighter");
        return start(m);
    }
};

// ----------------------------------------------------------------------
// The ship's cannon

TEST_F(Seams, TheCannonHitsTheNearestMonsterInRangeOrBooms) {
    struct Case {
        const char* what;
        bool wrap;
        std::int64_t partyAt;                  // the party's column, firing east
        std::vector<std::int64_t> monstersAt;  // columns on the party's row
        std::int64_t hitPct;
        const char* said;
        std::vector<std::int64_t> left;  // columns still holding a monster
        std::vector<std::string> sounds;
    };
    // The shot reaches three cells: from column 1 that is 2 to 4, so a monster on 5 is out of
    // range. In the case of the nearest, the farther monster is added first, so taking the first
    // in the list would hit the wrong one.
    const std::vector<Case> cases = {
        {"nothing in the line", false, 1, {}, 100, "Boom!", {}, {"cannon"}},
        {"beyond the range", false, 1, {5}, 100, "Boom!", {5}, {"cannon"}},
        {"behind the party", false, 1, {0}, 100, "Boom!", {0}, {"cannon"}},
        {"the nearest is hit",
         false,
         1,
         {3, 2},
         100,
         "Giant Rat destroyed!",
         {3},
         {"cannon", "monster_death"}},
        {"a miss", false, 1, {2}, 0, "Missed!", {2}, {"cannon"}},
        {"over a wrapping edge",
         true,
         5,
         {0},
         100,
         "Giant Rat destroyed!",
         {},
         {"cannon", "monster_death"}},
        {"not over a plain edge", false, 5, {0}, 100, "Boom!", {0}, {"cannon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m;
        m.map("bay", {"~~~~~~~"}, c.wrap ? json(R"({"wrap": true})") : Json());
        m.start("bay", c.partyAt, 0);
        // A chance of 100 always hits and one of 0 never does, so no case hangs on the random
        // numbers.
        m.rules["constants"] = Json{{"cannonHitPct", c.hitPct}};
        // Targets that stay put: none attacks or moves at the turn's end.
        m.monsters = json(R"([{"id": "rat", "name": "Giant Rat", "flags": ["peaceful", "immobile"]}])");
        start(m);
        // From column 5 the shot reaches 6, then 0 and 1 only on a wrapping map.
        for (std::int64_t at : c.monstersAt)
            addMonster("rat", at, 0);
        // The ship faces north, which puts a shot to the east on its broadside.
        game->party.transport = Transport::ship;
        game->party.facing = Direction::north;
        freshLog();
        press(CharInput{"f"});
        press(DirectionInput{Direction::east});
        // The direction is written behind the command on the prompt's own line, then come the
        // result, a blank line and the new prompt.
        EXPECT_EQ(logText(), kPrompt + "Fire-East|" + c.said + "||" + kPrompt);
        EXPECT_EQ(sounds(), c.sounds);
        std::vector<std::int64_t> left;
        for (const Monster& monster : game->mapInstance->monsters)
            left.push_back(monster.x);
        EXPECT_EQ(left, c.left);
        // Firing takes a turn whether the shot hits, misses or finds nothing.
        EXPECT_EQ(game->turn, 1);
    }
}

TEST_F(Seams, TheCannonDrawsOnlyForAnUncertainHit) {
    TestModule m;
    m.map("bay", {"~~~~~~~"});
    m.start("bay", 1, 0);
    for (std::int64_t pct : {100, 75}) {
        // The same module is used twice with another chance; start() gives each pass a new game.
        m.rules["constants"] = Json{{"cannonHitPct", pct}};
        start(m);
        addMonster("rat", 2, 0);
        game->party.transport = Transport::ship;
        game->party.facing = Direction::north;
        // Read before both keys, so the count takes in all that the command draws, the end of the
        // turn included.
        const std::uint32_t before = game->rng.state();
        press(CharInput{"f"});
        press(DirectionInput{Direction::east});
        // A certain hit must not touch the generator, or the random numbers after it would shift.
        EXPECT_EQ(drawsBetween(before, game->rng.state()), pct == 100 ? 0 : 1) << pct;
        EXPECT_EQ(game->turn, 1);
    }
}

// ----------------------------------------------------------------------
// Torches and gems

TEST_F(Seams, ATorchLightsTheDungeonOnlyWhenOneIsCarried) {
    TestModule m;
    m.dungeon("crypt", {"..", ".."});
    // The lamp shares nothing with a torch but its effect, so the command must look for the effect
    // and not for one item's id.
    TestModule::add(
        m.items, json(R"({"id": "lamp", "name": "Lamp", "kind": "special", "effect": "light"})"));
    start(m);
    putInDungeon("crypt");
    freshLog();
    press(CharInput{"i"});
    EXPECT_EQ(logText(), kPrompt + "Ignite torch|No torches!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
    // A command that finds nothing to burn costs no turn.
    EXPECT_EQ(game->turn, 0);

    // The first light in the pack's order burns; an empty entry does not count.
    game->party.items.put("sword", 1);
    game->party.items.put("torch", 0);
    game->party.items.put("lamp", 1);
    game->party.light = 30;
    freshLog();
    press(CharInput{"i"});
    EXPECT_EQ(logText(), kPrompt + "Ignite torch||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"door"});
    // The entry goes when the last one is used; it does not stay behind with a count of 0.
    EXPECT_FALSE(game->party.items.contains("lamp"));
    // The turn that lighting takes burns one of the torch's turns.
    EXPECT_EQ(game->party.light, 99);
    EXPECT_EQ(game->turn, 1);

    // A torch never shortens a longer light.
    game->party.items.put("torch", 2);
    game->party.light = 150;
    press(CharInput{"i"});
    // The longer light of 150 stands and the turn takes one off. The torch is spent all the same,
    // leaving one of two.
    EXPECT_EQ(game->party.light, 149);
    EXPECT_EQ(*game->party.items.find("torch"), 1);
}

TEST_F(Seams, PeerNeedsAGemInDungeonsAndWhereTheRulesSaySo) {
    TestModule m;
    m.dungeon("crypt", {"..", ".."});
    TestModule::add(m.items,
                    json(R"({"id": "gem", "name": "Gem", "kind": "special", "effect": "view"})"));
    // On a map without the rule the view costs nothing but the turn.
    start(m);
    game->party.items.put("gem", 1);
    press(CharInput{"p"});
    EXPECT_TRUE(game->peer);
    EXPECT_EQ(game->turn, 1);
    EXPECT_EQ(*game->party.items.find("gem"), 1);
    press(kPassInput);  // only closes the view
    EXPECT_FALSE(game->peer);
    EXPECT_EQ(game->turn, 1);

    // The rule is on for the map and off for the dungeon, which shows that a dungeon asks for a
    // gem whatever the rule says.
    for (bool inDungeon : {true, false}) {
        SCOPED_TRACE(inDungeon);
        m.rules["peerNeedsItem"] = !inDungeon;
        start(m);
        if (inDungeon) putInDungeon("crypt");
        freshLog();
        press(CharInput{"p"});
        // Without a gem there is an error sound and the prompt returns, with no view opened and no
        // turn taken.
        EXPECT_EQ(logText(), kPrompt + "Peer|No gems!||" + kPrompt);
        EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
        EXPECT_FALSE(game->peer);
        EXPECT_EQ(game->turn, 0);

        game->party.items.put("gem", 1);
        press(CharInput{"p"});
        EXPECT_TRUE(game->peer);
        // The only gem is used up as the view opens, and its entry leaves the pack.
        EXPECT_FALSE(game->party.items.contains("gem"));
        EXPECT_EQ(game->turn, 1);
    }
}

// ----------------------------------------------------------------------
// Fights

TEST_F(Seams, AMonsterThatCannotBeFoughtIsRemovedAfterItsGroupRoll) {
    // A group given as a plain number needs no random draw; one given as a range needs one. The
    // draw is made even though no fight follows, so the random numbers after it stay the same.
    struct Case {
        const char* group;
        int draws;
    } const cases[] = {{"1", 0}, {"[2, 5]", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        TestModule m;
        // The rat left behind neither attacks nor moves at the turn's end.
        m.monsters = json(std::string(R"([{"id": "rat", "name": "Giant Rat", "group": )") +
                          c.group + R"(, "flags": ["peaceful", "immobile"]}])");
        start(m);
        // One rat stands on either side of the party. Only the one to the east is attacked, so the
        // rat at column 1 must be the one left.
        addMonster("rat", 3, 2);
        addMonster("rat", 1, 2);
        const std::uint32_t before = game->rng.state();
        press(CharInput{"a"});
        press(DirectionInput{Direction::east});
        EXPECT_EQ(drawsBetween(before, game->rng.state()), c.draws);
        ASSERT_EQ(game->mapInstance->monsters.size(), 1u);
        EXPECT_EQ(game->mapInstance->monsters[0].x, 1);
        EXPECT_FALSE(game->combat);
    }

    // In a dungeon the monster leaves its level's list.
    TestModule m;
    m.dungeon("crypt", {"...", "...", "..."});
    start(m);
    putInDungeon("crypt", Direction::north, 1, 1);
    // This pointer shares ownership of the whole module while pointing at one monster inside it,
    // so the definition lives as long as a monster refers to it.
    const auto rat =
        std::shared_ptr<const MonsterDef>(game->module, game->module->monsters.find("rat"));
    // The party is at (1, 1) and north is towards row 0, so the first rat is the target and the
    // second is out of the way.
    game->dungeon->instance->monsters.put(
        0, {Monster{.def = rat, .x = 1, .y = 0}, Monster{.def = rat, .x = 2, .y = 2}});
    press(CharInput{"a"});
    press(DirectionInput{Direction::north});
    const std::vector<Monster>& level = *game->dungeon->instance->monsters.find(0);
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0].x, 2);
}

TEST_F(Seams, TheCombatPromptNamesTheActingMemberAndWeapon) {
    struct Case {
        std::optional<std::string> weapon;
        const char* shown;
    } const cases[] = {
        {std::nullopt, "W:Hands"},
        {"sword", "W:Sword"},  // the short name is the name unless given
        {"dagger", "W:Dirk"},
        {"club", "W:club"},  // no such item: its id
    };
    TestModule m;
    TestModule::add(
        m.items, json(R"({"id": "dagger", "name": "Dagger", "short": "Dirk", "kind": "weapon"})"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The command in each pass switches the sound off, so the settings must be fresh or the
        // next pass would switch it back on.
        settings = Settings{};
        startThree(m);
        game->party.members[1].weapon = c.weapon;
        game->combat = std::make_unique<Combat>();
        // Member 1 is Bran: the position and the acting member use the same number as his place in
        // the party.
        game->combat->positions.put(1, GridPoint{5, 9});
        game->combat->actor = 1;
        freshLog();
        press(CharInput{"v"});  // the sound switch ends its command in the fight
        // The end of the command writes the member's name and the weapon on lines of their own,
        // before the prompt.
        EXPECT_EQ(logText(),
                  kPrompt + "Volume|Sound off||Bran|" + std::string(c.shown) + "|" + kPrompt);
    }
    // Without an acting member, or while a prompt is open, only the command
    // prompt shows.
    startThree(m);
    // A new Combat has no acting member, so there is no name or weapon to show.
    game->combat = std::make_unique<Combat>();
    freshLog();
    game->_done();
    EXPECT_EQ(logText(), kPrompt + "||" + kPrompt);
    game->combat->actor = 0;
    // The open question alone now keeps the name and weapon away, as member 0 has just been made
    // the acting one.
    game->_askKey([](const std::string&) {}, nullptr);
    freshLog();
    game->_done();
    EXPECT_EQ(logText(), kPrompt + "||" + kPrompt);
}

TEST_F(Seams, ArenaSpritesAreCentredWithMembersOverFoes) {
    TestModule m;
    m.classes[0]["sprite"] = "knight";
    startThree(m);
    // The third member gets a class that does not exist, which leaves the party's sprite to stand
    // for him.
    game->party.members[2].classId = "nobody";
    auto combat = std::make_unique<Combat>();
    // The rat shares its cell with member 0, who must be drawn over it, and the ghost is hidden
    // and must leave its cell empty.
    combat->foes = {Foe{.sprite = "rat", .x = 0, .y = 0},
                    Foe{.sprite = "ghost", .x = 5, .y = 5, .hidden = true},
                    Foe{.sprite = "bat", .x = 10, .y = 10}};
    combat->positions.put(0, GridPoint{0, 0});
    // Member 1 is given no position, so he takes no part in the picture.
    combat->positions.put(2, GridPoint{6, 5});
    game->combat = std::move(combat);

    struct Case {
        int viewSize;
        int offset;
    } const cases[] = {{11, 0}, {13, 1}, {9, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewSize);
        game->viewSize = c.viewSize;
        const ViewGrid sprites = game->_arenaSprites(*game->combat);
        ASSERT_EQ(sprites.size(), static_cast<std::size_t>(c.viewSize * c.viewSize));
        // Takes an arena cell and finds it in the view. A cell beyond the edge gives a word of its
        // own, so that it is not mistaken for an empty one: with a view of 9, arena 0 falls on -1
        // and arena 10 on 9.
        auto at = [&](int ax, int ay) -> std::optional<std::string> {
            const int col = ax + c.offset;
            const int row = ay + c.offset;
            if (col < 0 || row < 0 || col >= c.viewSize || row >= c.viewSize) return "(outside)";
            return sprites[static_cast<std::size_t>(row * c.viewSize + col)];
        };
        const bool corners = c.viewSize >= 11;
        EXPECT_EQ(at(0, 0), corners ? std::optional<std::string>("knight") : "(outside)");
        EXPECT_EQ(at(10, 10), corners ? std::optional<std::string>("bat") : "(outside)");
        EXPECT_EQ(at(5, 5), std::nullopt);  // the hidden foe
        EXPECT_EQ(at(6, 5), "party");       // a class the module lacks
        std::size_t shown = 0;
        for (const auto& sprite : sprites)
            shown += sprite ? 1 : 0;
        // The knight, the bat and the third member make three. In the view of 9 both corners fall
        // away and the third member is left.
        EXPECT_EQ(shown, corners ? 3u : 1u);
    }
}

// ----------------------------------------------------------------------
// Endings

TEST_F(Seams, EndingLinesTellTheStoryTheLeaderAndTheTurns) {
    TestModule m;
    m.info["endings"] = json(R"({"victory": {"text": ["The dragon sleeps for good.", "Home!"]},
                                 "defeat": {"title": "Lost"}})");
    m.member("Ayla", "fighter", "female");
    start(m);
    game->turn = 42;
    game->ending = "victory";
    // The width is 16. "The dragon sleeps" would take 17, so the text breaks before "sleeps", and
    // "sleeps for good." just fits. The leader's line is not broken but cut at 16, in the middle
    // of the class name.
    EXPECT_EQ(game->_endingLines(16, 20),
              (std::vector<std::string>{"The dragon", "sleeps for good.", "", "Home!", "",
                                        "Ayla, level 1 Fi", "Turns: 42", "", "Press any key."}));
    EXPECT_EQ(game->endingPages, 1);

    // An ending without text has no paragraphs; one the module lacks has its
    // own line. A class the module lacks shows its id.
    game->ending = "defeat";
    game->party.members[0].classId = "bard";
    EXPECT_EQ(game->_endingLines(36, 20),
              (std::vector<std::string>{"Ayla, level 1 bard", "Turns: 42", "", "Press any key."}));
    // This module describes no endings at all, so the first line is the built-in one for each
    // result.
    start(TestModule());
    game->ending = "victory";
    EXPECT_EQ(game->_endingLines(36, 20).front(), "Your quest is done.");
    game->ending = "defeat";
    EXPECT_EQ(game->_endingLines(36, 20).front(), "Your journey ends here.");
}

TEST_F(Seams, EndingPagesAreCountedAndThePageHeldToTheLast) {
    TestModule m;
    m.info["endings"] =
        json(R"({"victory": {"text": ["one", "two", "three", "four", "five", "six"]}})");
    start(m);
    game->ending = "victory";
    // Far beyond the last page on purpose. Making the lines counts the pages and also writes the
    // page back within range, so endingPage is changed by the call.
    game->endingPage = 9;
    const std::vector<std::string> last = game->_endingLines(36, 6);
    EXPECT_GT(game->endingPages, 1);
    EXPECT_EQ(game->endingPage, game->endingPages - 1);
    EXPECT_EQ(last.back(), "Press any key.");
    game->endingPage = 0;
    // The last line tells the pages apart: all but the last ask for a key to continue.
    EXPECT_EQ(game->_endingLines(36, 6).back(), "Press any key to continue.");
}

TEST_F(Seams, CancelTurnsEndingPagesBackButGoesOnFromTheFirst) {
    start();
    game->endGame("defeat");
    // The ending is opened with the first key after endGame(), and the pages start from 0.
    press(kPassInput);
    ASSERT_EQ(game->ending, "defeat");
    // Set by hand, as no lines are made in this test and the pages would otherwise not be counted.
    game->endingPages = 3;
    // On page 0 there is nothing to go back to, so Cancel goes on to page 1 like other keys.
    press(kCancelInput);
    EXPECT_EQ(game->endingPage, 1);
    press(kPassInput);
    EXPECT_EQ(game->endingPage, 2);
    press(kCancelInput);
    EXPECT_EQ(game->endingPage, 1);
    // The idle timer does not turn a page; the reader has to press a key.
    press(kIdlePassInput);
    EXPECT_EQ(game->endingPage, 1);
    press(CharInput{"x"});
    press(kCancelInput);
    EXPECT_EQ(game->endingPage, 1);
    EXPECT_FALSE(game->endingDone);
    // From page 1 the first key goes to page 2, the last of three, and the second ends the story
    // and asks for the title.
    press(kConfirmInput);
    press(kConfirmInput);
    EXPECT_TRUE(game->endingDone);
    EXPECT_EQ(game->takeEvents(), (std::vector<GameEvent>{kTitleEvent}));
}

// ----------------------------------------------------------------------
// Save slots

TEST_F(Seams, TheSlotPanelShowsEachSlotsLeaderAndLevel) {
    start();
    // Besides full slots there is an unused one, shown as "-", and a used one without a summary,
    // shown as "?".
    const std::vector<SaveSlot> slots = {
        {.used = true, .summary = SaveSummary{.leader = "Mira", .level = 3}},
        {},
        {.used = true, .summary = SaveSummary{.leader = "Bartholomew", .level = 12}},
        {.used = true, .summary = SaveSummary{.leader = "\xC3\x89lodie", .level = 100}},
        {.used = true},
    };
    // A name has eight places, so "Bartholomew" is cut to "Bartholo". Places are counted in
    // characters and not bytes: the accented letter takes two bytes, yet its name is padded as six
    // letters.
    EXPECT_EQ(game->_slotPanel(slots, 14),
              (std::vector<std::string>{"1 Mira      L3", "2 -", "3 Bartholo L12",
                                        "4 \xC3\x89lodie   L100", "5 ?"}));
    // This row holds plain ASCII letters, so its size in bytes is also its width on the panel.
    EXPECT_EQ(game->_slotPanel(slots, 14)[0].size(), 14u);
}

}  // namespace
}  // namespace quillmoor::testing
