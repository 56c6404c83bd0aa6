// Using items: matching a typed name and the U command.

#include <gtest/gtest.h>

#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

class UseItems : public WorldTest {
  protected:
    // The party stands at 2, 2 of the town; a bell rung there wakes the
    // town's event instead of its own sound.
    static TestModule pack() {
        TestModule m;
        m.items = Json::array();
        for (const char* item : {
                 R"({"id": "short_sword", "name": "Short Sword", "kind": "weapon"})",
                 R"({"id": "short_bow", "name": "Short Bow", "kind": "weapon"})",
                 R"({"id": "axe", "name": "Axe", "kind": "weapon"})",
                 R"({"id": "lantern", "name": "Old Lamp", "kind": "special"})",
                 R"({"id": "potion", "name": "Healing Potion", "kind": "consumable",
                     "use": [{"message": "You feel better."}, {"take": "potion"}]})",
                 R"({"id": "bell", "name": "Bell", "kind": "special",
                     "use": [{"message": "Ding."}]})",
                 R"({"id": "rock", "name": "Rock", "kind": "special"})",
             }) {
            TestModule::add(m.items, json(item));
        }
        m.mapJson("town")["events"] = json(R"([
            {"trigger": "use_item", "item": "bell", "x": 2, "y": 2,
             "actions": [{"message": "The bell echoes."}]},
            {"trigger": "use_item", "item": "rock", "x": 0, "y": 0,
             "actions": [{"message": "Not here."}]}
        ])");
        m.dungeon("crypt", {"..", ".."});
        return m;
    }

    void use(const std::string& text) {
        press(CharInput{"u"});
        if (!text.empty())
            press(TextInput{text});
        else
            press(ConfirmInput{});
    }
};

TEST_F(UseItems, TypedTextMatchesNamesAndIdsByScore) {
    start(pack());
    game->party.items.put("short_sword", 1);
    game->party.items.put("short_bow", 0);  // an empty entry is not carried
    struct Case {
        const char* typed;
        std::optional<std::string> item;
    };
    const std::vector<Case> cases = {
        {"shor", "short_sword"},        // a carried prefix (3) beats one not carried (1)
        {"short bow", "short_bow"},     // an exact name, though not carried
        {"SHORTSWORD", "short_sword"},  // blanks, underscores and case never matter
        {" short_ sword ", "short_sword"},
        {"short_bow", "short_bow"},  // the id exactly
        {"sho", std::nullopt},       // three letters match only exactly
        {"axe", "axe"},              // ... as a three-letter name does
        {"lant", std::nullopt},      // an id is never matched by its start
        {"lantern", "lantern"},
        {"old l", "lantern"},  // four letters once the blank is gone
        {"heal", "potion"},
        {"", std::nullopt},
        {" _ ", std::nullopt},
        {"swords", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game->matchItem(c.typed), c.item) << '"' << c.typed << '"';
}

TEST_F(UseItems, AnExactNameBeatsAPrefixAndCarriedBeatsNotCarried) {
    TestModule m = pack();
    // "Short" is a whole name here and the start of two others.
    TestModule::add(m.items, json(R"({"id": "stub", "name": "Short", "kind": "special"})"));
    start(m);
    // Neither sword nor bow carried: the exact name (2) beats both prefixes (1).
    EXPECT_EQ(game->matchItem("short"), "stub");
    // Two prefixes, neither carried: the earlier item in the module wins.
    EXPECT_EQ(game->matchItem("shortb"), "short_bow");
    EXPECT_EQ(game->matchItem("shor"), "short_sword");
    // A carried prefix (3) beats an exact name not carried (2).
    game->party.items.put("short_bow", 1);
    EXPECT_EQ(game->matchItem("short"), "short_bow");
    // And an exact carried name (4) beats a carried prefix (3).
    game->party.items.put("stub", 2);
    EXPECT_EQ(game->matchItem("short"), "stub");
}

TEST_F(UseItems, RefusalsTakeNoTurn) {
    struct Case {
        const char* typed;
        const char* said;  // empty: the command just ends
        bool error;
    };
    const std::vector<Case> cases = {
        {"", "", false},
        {"feather", "Not a usable item!", true},
        {"short bow", "None owned!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        start(pack());
        freshLog();
        use(c.typed);
        const std::string answer = std::string("?") + c.typed;
        const std::string said = *c.said ? std::string("|") + c.said : "";
        EXPECT_EQ(logText(), kPrompt + "Use|Which item:|" + answer + said + "||" + kPrompt);
        EXPECT_EQ(sounds(),
                  c.error ? std::vector<std::string>{"error"} : std::vector<std::string>{});
        EXPECT_EQ(game->turn, 0);
        EXPECT_FALSE(game->pending);
    }
}

TEST_F(UseItems, CancelEndsTheCommandWithoutATurn) {
    start(pack());
    freshLog();
    press(CharInput{"u"});
    type("pot");
    press(CancelInput{});
    EXPECT_EQ(logText(), kPrompt + "Use|Which item:|?pot||" + kPrompt);
    EXPECT_EQ(game->turn, 0);
    EXPECT_FALSE(game->pending);
}

TEST_F(UseItems, UsingAnItemRunsAnEventHereElseItsOwnActions) {
    struct Case {
        const char* what;
        const char* item;
        bool inDungeon;
        const char* said;
        std::int64_t left;  // of the 2 carried
    };
    const std::vector<Case> cases = {
        {"spent by its own take", "healing potion", false, "You feel better.", 1},
        {"an event on the party's cell", "bell", false, "The bell echoes.", 2},
        {"no event inside a dungeon", "bell", true, "Ding.", 2},
        {"an event elsewhere does not count", "rock", false, "No effect!", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(pack());
        const std::optional<std::string> id = game->matchItem(c.item);
        ASSERT_TRUE(id);
        game->party.items.put(*id, 2);
        if (c.inDungeon) putInDungeon("crypt");
        freshLog();
        use(c.item);
        EXPECT_EQ(logText(),
                  kPrompt + "Use|Which item:|?" + c.item + "|" + c.said + "||" + kPrompt);
        EXPECT_EQ(sounds(), std::vector<std::string>{});
        EXPECT_EQ(game->countItem(*id), c.left);
        EXPECT_EQ(game->turn, 1);
    }
}

}  // namespace
}  // namespace quillmoor::testing
