// Variables, the purse and provisions, and the items the party carries.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#include "tests/engine/game_fixture.h"

namespace quillmoor::testing {
namespace {

// Each test starts a new game with an int, a bool without an initial value, a string that holds a
// number, and three torches but no sword.
class Variables : public GameTest {
  protected:
    void SetUp() override {
        TestModule m;
        m.variables = json(R"([{"id": "count", "type": "int", "initial": 3},
                               {"id": "flag", "type": "bool"},
                               {"id": "word", "type": "string", "initial": "7"}])");
        m.info["party"]["items"] = json(R"({"torch": 3})");
        start(m);
    }

    // Hands out the live pack by reference, so a test can also put in entries that giveItem would
    // not leave there.
    Counts& items() { return game->party.items; }
};

TEST_F(Variables, GoldAndFoodStayWithinTheirLimits) {
    struct Case {
        const char* name;
        Value value;
        std::int64_t stored;
    };
    // Values become integers first and are then held between 0 and 9999. Text is read as a number,
    // with spaces around it and a hex prefix accepted, so " 0x10 " gives 16; text that is no
    // number and null give 0.
    for (const Case& c : std::vector<Case>{
             {"gold", std::int64_t{12000}, 9999},
             {"gold", std::int64_t{-5}, 0},
             {"gold", std::string("250"), 250},
             {"gold", std::string("abc"), 0},
             {"gold", true, 1},
             {"food", std::string(" 0x10 "), 16},
             {"food", Null{}, 0},
             {"food", std::int64_t{INT64_MAX}, 9999},
         }) {
        game->setVariable(c.name, c.value);
        const std::int64_t held =
            std::string(c.name) == "gold" ? game->party.gold : game->party.food;
        EXPECT_EQ(held, c.stored) << c.name << " " << Expr::text(c.value);
    }
}

TEST_F(Variables, AddingToGoldAndFoodClampsTheSum) {
    game->party.food = 20;
    // The sum is clamped, not the amount: 20 - 50 is -30 and becomes 0, and 9000 + 20000 below
    // becomes 9999.
    game->addTo("food", -50);
    EXPECT_EQ(game->party.food, 0);
    game->party.gold = 9000;
    game->addTo("gold", 20000);
    EXPECT_EQ(game->party.gold, 9999);
    // A sum past the integers saturates before the clamp.
    game->addTo("gold", INT64_MAX);
    EXPECT_EQ(game->party.gold, 9999);
    game->addTo("gold", INT64_MIN);
    EXPECT_EQ(game->party.gold, 0);
}

TEST_F(Variables, OtherNamesGoToTheModulesVariablesByType) {
    // Each result is stored in the variable's declared type. The text "12" becomes the int 12, the
    // unset flag plus 2 becomes true, and "7" plus 5 is added as a number and kept as the text
    // "12".
    game->setVariable("count", std::string("12"));
    game->addTo("flag", 2);
    game->addTo("word", 5);
    EXPECT_EQ(game->vars.toJson().dump(), R"({"count":12,"flag":true,"word":"12"})");
    // True counts as 1, so adding -1 gives 0 and false. Had the flag kept the 2 from before, 1
    // would remain and it would still be true.
    game->addTo("flag", -1);
    EXPECT_EQ(game->vars["flag"], Value(false));

    const Json before = game->vars.toJson();
    game->setVariable("undeclared", std::int64_t{4});
    game->addTo("undeclared", 4);
    EXPECT_EQ(game->vars.toJson(), before);
    EXPECT_FALSE(game->vars.values().contains("undeclared"));
}

TEST_F(Variables, GivingAndTakingItems) {
    game->giveItem("sword", 2);
    EXPECT_EQ(*items().find("sword"), 2);
    game->giveItem("nothing_defined", 1);  // ids are not checked
    EXPECT_EQ(*items().find("nothing_defined"), 1);
    game->takeItem("torch", 1);
    EXPECT_EQ(*items().find("torch"), 2);
    // Taking more than the pack holds, 5 of 2, removes the entry instead of leaving 0 or a
    // negative count. Taking from a missing entry, as below, creates none.
    game->takeItem("torch", 5);
    EXPECT_FALSE(items().contains("torch"));
    game->takeItem("torch", 1);
    EXPECT_FALSE(items().contains("torch"));
    // The pack already holds 2 swords, so this sum would overflow; it stops at the largest
    // integer.
    game->giveItem("sword", INT64_MAX);
    EXPECT_EQ(*items().find("sword"), INT64_MAX);
}

TEST_F(Variables, ACountBelowOneNeitherGivesNorTakes) {
    // The pack never shows or saves an entry below 1.
    for (std::int64_t count : {std::int64_t{0}, std::int64_t{-2}, std::int64_t{INT64_MIN}}) {
        game->giveItem("sword", count);
        EXPECT_FALSE(items().contains("sword")) << count;
        game->giveItem("torch", count);
        EXPECT_EQ(*items().find("torch"), 3) << count;
        game->takeItem("torch", count);
        EXPECT_EQ(*items().find("torch"), 3) << count;
        game->takeItem("sword", count);
        EXPECT_FALSE(items().contains("sword")) << count;
    }
    EXPECT_EQ(game->party.toJson()["items"].dump(), R"({"torch":3})");
}

TEST_F(Variables, GivingToAnEntryRestoredBelowOneLeavesNoneBelowOne) {
    // An old save may hold such entries.
    items().put("sword", -5);
    // The sum decides: -5 + 2 is -3, so the entry is removed, while -5 + 7 further down leaves 2.
    // The old debt is counted, not reset to 0 first.
    game->giveItem("sword", 2);
    EXPECT_FALSE(items().contains("sword"));
    items().put("sword", -5);
    game->giveItem("sword", 7);
    EXPECT_EQ(*items().find("sword"), 2);
}

}  // namespace
}  // namespace quillmoor::testing
