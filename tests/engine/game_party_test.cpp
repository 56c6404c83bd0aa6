// The party's commands: joining and leaving, New order, Ready and Wear, and
// the Ztats sheet.

#include <gtest/gtest.h>

#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

// Runs the party's commands against one small module and checks the members, the stock, the log,
// the sounds and the turn count. The roster supplies classes, items and people, with Ayla as the
// leader, and some tests put Bran and Cid behind her. From there a test either calls the joining
// and leaving methods directly or presses keys, one prompt after another. Member indices count
// from 0 while typed digits count from 1, so Cid is index 2 and digit 3.
class PartyCommands : public WorldTest {
  protected:
    // The order of these lists matters to the tests. Fighter comes first and so becomes the class
    // of a person who names none. Weapons and armour are mixed among the items, so a letter
    // differs from the position in the whole list: B is the mace among the weapons and the plate
    // among the armour.
    static TestModule roster() {
        TestModule m;
        m.classes = json(R"([
            {"id": "fighter", "name": "Fighter", "stats": {"str": 12, "dex": 9, "int": 4},
             "weapons": ["sword", "mace"], "armour": ["*"]},
            {"id": "mage", "name": "Mage", "stats": {"str": 3, "dex": 6, "int": 10},
             "mp": {"stat": "int", "mult": 1.5}, "weapons": ["staff"], "armour": ["robe"],
             "startLevel": 3}
        ])");
        m.items = json(R"([
            {"id": "sword", "name": "Sword", "kind": "weapon"},
            {"id": "leather", "name": "Leather Armor", "kind": "armour"},
            {"id": "mace", "name": "Mace", "kind": "weapon"},
            {"id": "staff", "name": "Staff", "kind": "weapon"},
            {"id": "plate", "name": "Plate Armor", "kind": "armour"},
            {"id": "robe", "name": "Robe", "kind": "armour"}
        ])");
        m.npc("town", json(R"({"id": "gwen", "name": "Gwen", "pronoun": " SHE ",
                               "joinClass": "mage", "x": 0, "y": 0})"));
        m.npc("town", json(R"({"id": "hal", "name": "Hal", "pronoun": "he", "x": 4, "y": 4})"));
        m.npc("town", json(R"({"id": "kit", "name": "Kit", "x": 0, "y": 4})"));
        m.map("far", {"..", ".."});
        m.npc("far", json(R"({"id": "zed", "name": "Zed", "pronoun": "It", "x": 1, "y": 1})"));
        m.member("Ayla", "fighter", "female");
        return m;
    }

    Game& startThree(TestModule m = roster()) {
        m.member("Bran", "fighter").member("Cid", "mage");
        return start(m);
    }

    PartyMember& member(std::size_t index) { return game->party.members.at(index); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const PartyMember& m : game->party.members)
            out.push_back(m.name);
        return out;
    }
};

// ----------------------------------------------------------------------
// Joining and leaving

TEST_F(PartyCommands, AnNpcJoinsWithItsClassNameAndPronoun) {
    struct Case {
        const char* npc;
        const char* classId;
        const char* sex;
        std::int64_t level;
    };
    const std::vector<Case> cases = {
        {"gwen", "mage", "female", 3},  // trimmed and lower-cased; the class's own start level
        {"hal", "fighter", "male", 1},  // no class of its own: the first class
        {"kit", "fighter", "other", 1},
        {"zed", "fighter", "other", 1},  // found on another map
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.npc);
        start(roster());
        freshLog();
        game->_join(c.npc, Null{});
        ASSERT_EQ(game->party.members.size(), 2u);
        const PartyMember& joined = member(1);
        EXPECT_EQ(joined.classId, c.classId);
        EXPECT_EQ(joined.sex, c.sex);
        EXPECT_EQ(joined.npc, c.npc);
        EXPECT_EQ(joined.level, c.level);
        EXPECT_EQ(joined.hp, 100 * c.level);
        EXPECT_EQ(logFrom(1), joined.name + " joins you!");
        EXPECT_EQ(sounds(), std::vector<std::string>{"level_up"});
        EXPECT_TRUE(game->_inParty(c.npc));
    }
}

TEST_F(PartyCommands, JoiningTwiceAnUnknownNpcOrAFullPartyAddsNobody) {
    TestModule m = roster();
    // Two places in all, and Ayla has one of them. Gwen fills the other, and her second join
    // passes without a word although the party is now full, so membership is checked before the
    // limit. Hal is new and gets the message.
    m.rules["partyMax"] = 2;
    start(m);
    game->_join("nobody", Null{});
    game->_join("gwen", Null{});
    freshLog();
    game->_join("gwen", Null{});
    EXPECT_EQ(logText(), kPrompt);
    game->_join("hal", Null{});
    EXPECT_EQ(logText(), kPrompt + "|Your party is full!");
    EXPECT_EQ(sounds(), std::vector<std::string>{});
    EXPECT_EQ(names(), (std::vector<std::string>{"Ayla", "Gwen"}));
    EXPECT_FALSE(game->_inParty("hal"));
}

TEST_F(PartyCommands, JoiningAtTheLeadersLevelGainsEachLevelsStats) {
    TestModule m = roster();
    // Equal bounds leave one possible gain, so no draw is needed. Hal starts at level 1 and rises
    // four levels, which adds 4 x 2 = 8 to each stat: 12 to 20, 9 to 17 and 4 to 12.
    m.rules["constants"] = Json{{"levelStatGainMin", 2}, {"levelStatGainMax", 2}};
    start(m);
    member(0).level = 5;
    const std::uint32_t before = game->rng.state();
    game->_join("hal", std::string("leader"));
    const PartyMember& hal = member(1);
    EXPECT_EQ(hal.level, 5);
    EXPECT_EQ(hal.xp, 800);  // the table's entry for level 5
    EXPECT_EQ(hal.hp, 500);
    EXPECT_EQ(hal.maxHp, 500);
    // Four levels of exactly 2 each, with nothing drawn.
    EXPECT_EQ(hal.stat("str"), 20);
    EXPECT_EQ(hal.stat("dex"), 17);
    EXPECT_EQ(hal.stat("int"), 12);
    EXPECT_EQ(game->rng.state(), before);
}

TEST_F(PartyCommands, RaisingToALevelDrawsOncePerStatPerLevelAndNeverLowers) {
    // The cases share one game and the party grows from case to case, so the newest member is the
    // last in the list and draws are counted as a difference for each join.
    start(roster());
    struct Case {
        const char* npc;
        Value level;
        std::int64_t reached;
        int draws;
    };
    // Draws are levels gained times three stats: Hal goes from 1 to 3 for 2 x 3 = 6, Kit from 1 to
    // 8 for 7 x 3 = 21. The word boss names no level, so Zed stays at the start level.
    const std::vector<Case> cases = {
        {"hal", std::int64_t{3}, 3, 6},    // two levels, three stats
        {"gwen", std::int64_t{2}, 3, 0},   // below its start level
        {"kit", std::int64_t{99}, 8, 21},  // held to the highest level
        {"zed", std::string("boss"), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.npc);
        const std::uint32_t before = game->rng.state();
        game->_join(c.npc, c.level);
        const PartyMember& joined = game->party.members.back();
        EXPECT_EQ(joined.level, c.reached);
        EXPECT_EQ(drawsBetween(before, game->rng.state()), c.draws);
        // Full hit and magic points for the level reached.
        EXPECT_EQ(joined.hp, joined.maxHp);
        EXPECT_EQ(joined.mp, joined.maxMp(*game->module));
    }
}

TEST_F(PartyCommands, AJoinedMembersMagicIsNeverNegative) {
    TestModule m = roster();
    m.classes[1]["mp"]["mult"] = -2;  // a negative maximum
    // Three ways to a level are tried: none asked for, one below the mage's start level of 3, and
    // one above it that needs raising. Each must end with magic held at 0.
    for (const Value& level : {Value(Null{}), Value(std::int64_t{1}), Value(std::int64_t{5})}) {
        start(m);
        game->_join("gwen", level);
        EXPECT_EQ(member(1).mp, 0);
    }
}

TEST_F(PartyCommands, AMemberLeavesWithItsGearAndTheOthersMoveUp) {
    start(roster());
    game->_join("hal", Null{});
    game->_join("gwen", Null{});
    member(1).weapon = "sword";
    member(1).armour = "leather";
    game->party.items.put("sword", 2);
    game->combat = std::make_unique<Combat>();
    // Positions and the acting member are kept by index in the party, so taking out Hal at index 1
    // must shift Gwen's entry from 2 to 1 along with her. Otherwise the fight would point at a
    // place in the party that no longer exists.
    game->combat->positions.put(0, GridPoint{1, 1});
    game->combat->positions.put(1, GridPoint{2, 2});
    game->combat->positions.put(2, GridPoint{3, 3});
    game->combat->actor = 2;
    game->sheet = 1;
    freshLog();

    game->_leave("hal");
    EXPECT_EQ(names(), (std::vector<std::string>{"Ayla", "Gwen"}));
    // Two swords in stock and the one Hal held make 3. The leather was not in stock at all, so his
    // own piece makes 1.
    EXPECT_EQ(game->countItem("sword"), 3);
    EXPECT_EQ(game->countItem("leather"), 1);
    EXPECT_EQ(*game->combat->positions.find(1), (GridPoint{3, 3}));
    EXPECT_EQ(game->combat->positions.size(), 2u);
    EXPECT_EQ(game->combat->actor, 1);
    EXPECT_FALSE(game->sheet);
    EXPECT_EQ(logFrom(1), "Hal leaves you.");

    // Nobody of that id, and never the leader.
    member(0).npc = "ayla";
    // The leader carries an id of her own by now, so the refusal of ayla rests on her place at the
    // head and not on a failed search.
    game->_leave("hal");
    game->_leave("ayla");
    EXPECT_EQ(names(), (std::vector<std::string>{"Ayla", "Gwen"}));
    EXPECT_EQ(logFrom(1), "Hal leaves you.");
}

// ----------------------------------------------------------------------
// New order

TEST_F(PartyCommands, NewOrderSwapsTwoMembersButNeverTheLeader) {
    struct Case {
        const char* keys;  // digits, "!" for Esc
        const char* log;
        std::vector<std::string> order;
        bool error;
    };
    // A refusal comes at the digit that names the leader: with 1 the second question is not asked,
    // with 31 it is. Exchanging 2 with itself is allowed and changes nothing. Esc stops at either
    // question without the error sound.
    const std::vector<Case> cases = {
        {"32", "New order|Exchange #3|with #2", {"Ayla", "Cid", "Bran"}, false},
        {"22", "New order|Exchange #2|with #2", {"Ayla", "Bran", "Cid"}, false},
        {"1", "New order|Exchange #1|Not the leader!", {"Ayla", "Bran", "Cid"}, true},
        {"31", "New order|Exchange #3|with #1|Not the leader!", {"Ayla", "Bran", "Cid"}, true},
        {"!", "New order|Exchange #", {"Ayla", "Bran", "Cid"}, false},
        {"2!", "New order|Exchange #2|with #", {"Ayla", "Bran", "Cid"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        startThree();
        freshLog();
        press(CharInput{"n"});
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '!') {
                press(CancelInput{});
            } else {
                press(CharInput{std::string(1, *k)});
            }
        }
        EXPECT_EQ(logText(), kPrompt + c.log + "||" + kPrompt);
        EXPECT_EQ(names(), c.order);
        EXPECT_EQ(sounds(),
                  c.error ? std::vector<std::string>{"error"} : std::vector<std::string>{});
        EXPECT_FALSE(game->pending);
    }
}

TEST_F(PartyCommands, NewOrderNeedsThreeMembers) {
    TestModule m = roster();
    // With two members, the one behind the leader has nobody to change places with, so the command
    // ends before it asks anything.
    m.member("Bran", "fighter");
    start(m);
    freshLog();
    press(CharInput{"n"});
    EXPECT_EQ(logText(), kPrompt + "New order|Nobody to swap!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
}

// ----------------------------------------------------------------------
// Ready and Wear

TEST_F(PartyCommands, ReadyAndWearFollowLettersStockAndClass) {
    struct Case {
        const char* what;
        char command;                           // 'r' or 'w'
        std::size_t member;                     // 0: Ayla the fighter; 2: Cid the mage
        std::optional<std::string> key;         // none: Enter
        std::optional<std::string> heldBefore;  // in that slot
        std::string said;
        std::optional<std::string> heldAfter;
        std::vector<std::pair<std::string, std::int64_t>>
            stockAfter;  // sword, mace, plate, leather
        bool error;
    };
    // The stock before: 1 sword, 1 mace, 1 plate; no leather.
    const std::vector<Case> cases = {
        {"ready",
         'r',
         0,
         "B",
         std::nullopt,
         "Mace readied.",
         "mace",
         {{"sword", 1}, {"mace", 0}, {"plate", 1}, {"leather", 0}},
         false},
        {"swap weapons",
         'r',
         0,
         "a",
         "mace",
         "Sword readied.",
         "sword",
         {{"sword", 0}, {"mace", 2}, {"plate", 1}, {"leather", 0}},
         false},
        {"put away",
         'r',
         0,
         std::nullopt,
         "mace",
         "Weapon put away.",
         std::nullopt,
         {{"sword", 1}, {"mace", 2}, {"plate", 1}, {"leather", 0}},
         false},
        {"nothing to put away",
         'r',
         0,
         std::nullopt,
         std::nullopt,
         "",
         std::nullopt,
         {{"sword", 1}, {"mace", 1}, {"plate", 1}, {"leather", 0}},
         false},
        {"none held",
         'r',
         0,
         "C",
         "mace",
         "None left!",
         "mace",
         {{"sword", 1}, {"mace", 1}, {"plate", 1}, {"leather", 0}},
         true},
        {"past the last weapon",
         'r',
         0,
         "D",
         std::nullopt,
         "None left!",
         std::nullopt,
         {{"sword", 1}, {"mace", 1}, {"plate", 1}, {"leather", 0}},
         true},
        {"not for the class",
         'r',
         2,
         "A",
         std::nullopt,
         "Not for a Mage!",
         std::nullopt,
         {{"sword", 1}, {"mace", 1}, {"plate", 1}, {"leather", 0}},
         true},
        {"wear over old armour",
         'w',
         0,
         "B",
         "leather",
         "Plate Armor worn.",
         "plate",
         {{"sword", 1}, {"mace", 1}, {"plate", 0}, {"leather", 1}},
         false},
        {"armour removed",
         'w',
         0,
         std::nullopt,
         "leather",
         "Armor removed.",
         std::nullopt,
         {{"sword", 1}, {"mace", 1}, {"plate", 1}, {"leather", 1}},
         false},
        {"armour letters are the armour's own",
         'w',
         0,
         "A",
         std::nullopt,
         "None left!",
         std::nullopt,
         {{"sword", 1}, {"mace", 1}, {"plate", 1}, {"leather", 0}},
         true},
        {"armour not for the class",
         'w',
         2,
         "B",
         std::nullopt,
         "Not for a Mage!",
         std::nullopt,
         {{"sword", 1}, {"mace", 1}, {"plate", 1}, {"leather", 0}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startThree();
        // The whole stock is replaced and both slots are cleared, so the counts and the slot
        // checked below depend on the case alone. What a member holds is not part of the stock: a
        // mace in hand and 1 in the pack make 2 once it is put away.
        game->party.items = Counts();
        for (const char* id : {"sword", "mace", "plate"})
            game->party.items.put(id, 1);
        const bool weapon = c.command == 'r';
        PartyMember& who = member(c.member);
        who.weapon.reset();
        who.armour.reset();
        (weapon ? who.weapon : who.armour) = c.heldBefore;
        freshLog();

        press(CharInput{std::string(1, c.command)});
        press(CharInput{std::to_string(c.member + 1)});
        EXPECT_EQ(game->panelKind, weapon ? "weapon" : "armour");
        if (c.key) {
            press(CharInput{*c.key});
        } else {
            press(ConfirmInput{});
        }
        const std::string label = weapon ? "Ready for-" : "Wear for-";
        const std::string asked = weapon ? "Weapon:" : "Armor:";
        // The log shows the letter in upper case even when a small one was typed. The result of
        // toupper is undefined for negative values other than EOF, so each char goes through
        // unsigned char first.
        std::string key = c.key.value_or("");
        for (char& k : key)
            k = static_cast<char>(std::toupper(static_cast<unsigned char>(k)));
        const std::string said = c.said.empty() ? "" : "|" + c.said;
        EXPECT_EQ(logText(), kPrompt + label + std::to_string(c.member + 1) + "|" + asked + key +
                                 said + "||" + kPrompt);
        EXPECT_EQ(weapon ? who.weapon : who.armour, c.heldAfter);
        for (const auto& [id, count] : c.stockAfter)
            EXPECT_EQ(game->countItem(id), count) << id;
        EXPECT_EQ(sounds(),
                  c.error ? std::vector<std::string>{"error"} : std::vector<std::string>{});
        EXPECT_FALSE(game->panelKind);
        EXPECT_EQ(game->turn, 0);
    }
}

TEST_F(PartyCommands, EscapeAtTheItemPromptChangesNothing) {
    TestModule m = roster();
    m.info["terms"] = Json{{"prompt.armour", "Armour:"}};
    start(m);  // a party of one: no member prompt
    member(0).armour = "leather";
    freshLog();
    press(CharInput{"w"});
    EXPECT_EQ(game->panelKind, "armour");
    EXPECT_EQ(lastLine(), "Armour:");
    // Esc differs from Enter here: Enter without a letter would take the leather off and return it
    // to stock, while Esc leaves it worn.
    press(CancelInput{});
    EXPECT_EQ(logText(), kPrompt + "Wear for-1|Armour:||" + kPrompt);
    EXPECT_EQ(member(0).armour, "leather");
    EXPECT_FALSE(game->panelKind);
    EXPECT_FALSE(game->pending);
}

TEST_F(PartyCommands, AClassTheModuleLacksMayUseAnything) {
    start(roster());
    // Ayla's class id now matches no class in the module, so there is no list of weapons to refuse
    // by. As a fighter she could not ready the staff, which is the third weapon and so letter c.
    member(0).classId = "ghost";
    game->party.items.put("staff", 1);
    press(CharInput{"r"});
    press(CharInput{"c"});
    EXPECT_EQ(member(0).weapon, "staff");
    EXPECT_EQ(game->countItem("staff"), 0);
}

// ----------------------------------------------------------------------
// The Ztats sheet

TEST_F(PartyCommands, TheSheetTurnsPagesAndClosesOnAnythingElse) {
    // Three members and two inventory pages (weapons and armour): pages 0 to 4.
    struct Case {
        int from;
        GameInput input;
        std::optional<int> to;  // none: the sheet closes
    };
    // Pages 0 to 2 are the members, 3 the weapons and 4 the armour. Arrows turn one page and wrap,
    // so east from 4 gives 0. Scrolling jumps between the two groups: 1 goes to 3, while 3 and 4
    // go to 0. Digits count members from 1, and 0 opens the first inventory page; SelectInput
    // counts from 0. Digit 4 and SelectInput 3 name no member, so they close the sheet although a
    // page 3 exists.
    const std::vector<Case> cases = {
        {4, DirectionInput{Direction::east}, 0},
        {0, DirectionInput{Direction::west}, 4},
        {2, DirectionInput{Direction::south}, 3},
        {3, DirectionInput{Direction::north}, 2},
        {1, ScrollInput{.up = false}, 3},
        {3, ScrollInput{.up = true}, 0},
        {4, ScrollInput{.up = false}, 0},
        {4, CharInput{"2"}, 1},
        {1, CharInput{"0"}, 3},
        {0, CommandInput{"3"}, 2},
        {0, SelectInput{2}, 2},
        {0, CharInput{"7"}, std::nullopt},
        {0, CharInput{"4"}, std::nullopt},
        {0, CharInput{"a"}, std::nullopt},
        {0, ConfirmInput{}, std::nullopt},
        {0, CancelInput{}, std::nullopt},
        {0, PassInput{}, std::nullopt},
        {0, SelectInput{3}, std::nullopt},
        {0, SelectInput{-1}, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        startThree();
        game->party.items = Counts();
        game->party.items.put("plate", 1);
        game->party.items.put("sword", 1);
        ASSERT_EQ(game->_sheetPageCount(), 5);
        game->sheet = c.from;
        freshLog();
        press(c.input);
        EXPECT_EQ(game->sheet, c.to);
        // Turning a page writes nothing to the log. Closing ends the command with an empty line
        // and a new prompt, and neither takes a turn.
        EXPECT_EQ(logText(), c.to ? kPrompt : kPrompt + "||" + kPrompt);
        EXPECT_EQ(game->turn, 0);
    }
}

TEST_F(PartyCommands, ZtatsOpensAMembersPageOrTheFirstInventoryPage) {
    startThree();
    game->party.items = Counts();  // an empty pack still has its one page
    ASSERT_EQ(game->_inventoryPages().size(), 1u);
    freshLog();
    press(CharInput{"z"});
    // Three members and the one empty inventory page make pages 0 to 3, so 0 opens page 3 and a
    // step east from there wraps to Ayla's page.
    press(CharInput{"0"});
    EXPECT_EQ(game->sheet, 3);
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->sheet, 0);
    press(CharInput{"x"});
    EXPECT_FALSE(game->sheet);
    EXPECT_EQ(logText(), kPrompt + "Ztats for-0||" + kPrompt);
}

}  // namespace
}  // namespace quillmoor::testing
