// What conditions read of a running game.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/expr.h"
#include "tests/engine/game_fixture.h"

namespace quillmoor::testing {
namespace {

struct Case {
    std::string text;
    Value value;
};

// Each test gets a fresh game of the small module below, changes its state directly where needed,
// and then compares what expression texts evaluate to. Since the state is read at evaluation, a
// change made between two evaluations shows in the second.
class Vocabulary : public GameTest {
  protected:
    static TestModule module() {
        TestModule m;
        m.add(m.classes, json(R"({"id": "mage", "name": "Mage", "stats": {"int": 15}})"));
        // Members are numbered in the order they are added here: Ayla is 1 and Bram is 2 in
        // class_of, status and stat.
        m.member("Ayla", "fighter", "female").member("Bram", "mage");
        // The variable gold shares its name with the party's purse and holds a string, so a test
        // can tell which of the two an expression read.
        m.variables = json(R"([{"id": "door_open", "type": "bool", "initial": true},
                               {"id": "gold", "type": "string", "initial": "hidden"},
                               {"id": "keys", "type": "int", "initial": 2}])");
        m.info["party"]["items"] = json(R"({"key": 2, "torch": 1})");
        // Trammel's full cycle is 8 * 10 = 80 turns, Felucca's 3 * 1 = 3 turns.
        m.rules["moons"] = json(R"([{"name": "Trammel", "phases": 8, "turnsPerPhase": 10},
                                    {"name": "Felucca", "phases": 3, "turnsPerPhase": 1}])");
        m.map("world", {"....", "....", "...."}, json(R"({"kind": "world"})"));
        m.dungeon("crypt", {"...", "...", "..."});
        m.start("town", 3, 1);
        return m;
    }

    void SetUp() override { start(module()); }

    Value eval(const std::string& text) { return Expr::parse(text).eval(*game); }

    void expectValues(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            // Evaluated once and kept, so that the failure message shows the very value compared;
            // a second evaluation of a rand text would draw again.
            const Value got = eval(c.text);
            EXPECT_EQ(got, c.value) << c.text << " gave " << Expr::text(got);
        }
    }

    // Sets the dungeon state directly and leaves the party's place on the town map alone, so
    // resetting the dungeon brings town, 3 and 1 back.
    void enterCrypt(std::int64_t atX, std::int64_t atY) {
        // The pointer shares ownership of the whole module while pointing at the definition inside
        // it, so the definition lives as long as the dungeon state does.
        auto def =
            std::shared_ptr<const DungeonDef>(game->module, game->module->dungeons.find("crypt"));
        game->dungeon = DungeonState{
            .instance = std::make_shared<DungeonInstance>(def), .level = 0, .x = atX, .y = atY};
    }
};

TEST_F(Vocabulary, IdentifiersReadTheGame) {
    game->party.gold = 120;
    game->party.food = 7;
    game->turn = 42;
    game->party.members[0].level = 3;
    // A bare name reads the game's own values first and then the module's variables, while var()
    // reads variables alone: that is why var('map') is null though map is not. An unknown name
    // gives null rather than an error.
    expectValues({
        {"gold", std::int64_t{120}},  // the purse, not the variable gold
        {"food", std::int64_t{7}},
        {"party_size", std::int64_t{2}},
        {"turn", std::int64_t{42}},
        {"level", std::int64_t{3}},
        {"map", std::string("town")},
        {"x", std::int64_t{3}},
        {"y", std::int64_t{1}},
        {"door_open", true},
        {"keys", std::int64_t{2}},
        {"lamp_lit", Null{}},
        {"Gold", Null{}},  // names are case-sensitive
        {"var('gold')", std::string("hidden")},
        {"var('keys') + 1", std::int64_t{3}},
        {"var('map')", Null{}},
        {"var()", Null{}},
    });
}

TEST_F(Vocabulary, LevelOfAnEmptyPartyIsZero) {
    // With nobody to ask, level falls back to 0, but class_of still gives null as for any missing
    // member.
    game->party.members.clear();
    EXPECT_EQ(eval("level"), Value(std::int64_t{0}));
    EXPECT_EQ(eval("party_size"), Value(std::int64_t{0}));
    EXPECT_EQ(eval("class_of(1)"), Value());
}

TEST_F(Vocabulary, FunctionsReadThePartyAndThePlaces) {
    // in_party compares this id, not the member's name, so 'bram' is found and 'Bram' is not.
    game->party.members[1].npc = "bram";
    game->party.members[1].status = "P";
    game->party.members[0].hp = 31;
    game->party.members[0].maxHp = 40;
    game->party.members[0].mp = 5;
    game->party.members[0].xp = 250;
    game->party.members[0].stats.put("HP", 9);
    // Only the crypt is entered by hand; the town counts as visited from the start of the game.
    game->visited.insert("crypt");
    // A missing member or argument gives null, but a stat the member lacks gives 0, as 'luck'
    // shows. A member number may also be written as a string, as in class_of('2').
    expectValues({
        {"visited('town')", true},
        {"visited('crypt')", true},
        {"visited('world')", false},
        {"has_item('key')", true},
        {"has_item('sword')", false},
        {"count_item('key')", std::int64_t{2}},
        {"count_item('sword')", std::int64_t{0}},
        {"class_of(1)", std::string("fighter")},
        {"class_of('2')", std::string("mage")},
        {"class_of(0)", Null{}},
        {"class_of(3)", Null{}},
        {"in_party('bram')", true},
        {"in_party('Bram')", false},
        {"in_party()", false},
        {"status(1)", std::string("G")},
        {"status(2)", std::string("P")},
        {"status(-1)", Null{}},
        {"stat(1, 'hp')", std::int64_t{31}},
        {"stat(1, 'maxhp')", std::int64_t{40}},
        {"stat(1, 'mp')", std::int64_t{5}},
        {"stat(1, 'level')", std::int64_t{1}},
        {"stat(1, 'xp')", std::int64_t{250}},
        {"stat(1, 'str')", std::int64_t{12}},
        {"stat(2, 'int')", std::int64_t{15}},
        {"stat(1, 'HP')", std::int64_t{9}},  // a stat of that id, not hp
        {"stat(1, 'luck')", std::int64_t{0}},
        {"stat(1)", Null{}},
        {"stat(9, 'hp')", Null{}},
        {"nothing(1)", Null{}},
    });
}

TEST_F(Vocabulary, MapAndCellComeFromTheDungeonWhileThePartyIsInOne) {
    enterCrypt(2, 1);
    EXPECT_EQ(eval("map"), Value(std::string("crypt")));
    EXPECT_EQ(eval("x * 10 + y"), Value(std::int64_t{21}));
    // Both moons exist in the module, yet neither has a phase to read while the party is in a
    // dungeon.
    EXPECT_EQ(eval("moon(0)"), Value());
    EXPECT_EQ(eval("moon(1)"), Value());
    game->dungeon.reset();
    // Adding to a string joins from left to right: "town" and 3 give "town3", then 1 gives
    // "town31"; the numbers are not summed to 4 first.
    EXPECT_EQ(eval("map + x + y"), Value(std::string("town31")));
}

TEST_F(Vocabulary, MoonsStepThroughTheirPhases) {
    struct MoonCase {
        std::int64_t turn;
        Value first;
        Value second;
    };
    // A phase is reported on a scale of eight whatever the moon's own count. At turn 85 Trammel is
    // 5 turns into its cycle, 5 / 10 = 0, and Felucca is at 85 mod 3 = 1, scaled to 1 * 8 / 3 = 2.
    for (const MoonCase& c : std::vector<MoonCase>{
             {0, std::int64_t{0}, std::int64_t{0}},
             {79, std::int64_t{7}, std::int64_t{2}},  // 79 mod 3 = 1: phase 8 / 3
             {80, std::int64_t{0}, std::int64_t{5}},  // 80 mod 3 = 2: phase 16 / 3
             {85, std::int64_t{0}, std::int64_t{2}},
         }) {
        game->turn = c.turn;
        EXPECT_EQ(eval("moon(0)"), c.first) << c.turn;
        EXPECT_EQ(eval("moon(1)"), c.second) << c.turn;
        EXPECT_EQ(eval("moon(2)"), Value()) << c.turn;
        EXPECT_EQ(eval("moon(-1)"), Value()) << c.turn;
    }
    EXPECT_EQ(game->moonPhases().size(), 2u);
}

TEST_F(Vocabulary, RandDrawsFromTheGamesGenerator) {
    struct RandCase {
        std::string text;
        int draws;
    };
    // A range of 1 or less gives 0 without a draw. The gold cases rely on the party starting with
    // more than no gold, which makes the left side true for > and false for <.
    for (const RandCase& c : std::vector<RandCase>{
             {"rand(0)", 0},
             {"rand(1)", 0},
             {"rand(-5)", 0},
             {"rand(6)", 1},
             {"rand(6) + rand(6)", 2},
             {"gold > 0 || rand(6)", 0},  // the left side decides
             {"gold < 0 && rand(6)", 0},
             {"gold > 0 && rand(6) >= 0", 1},
         }) {
        // Both generators start from the same state in each case, so no case depends on the draws
        // of an earlier one.
        game->rng.setState(12345);
        Rng expected(12345);
        std::int64_t value = 0;
        for (int i = 0; i < c.draws; ++i)
            value += expected.nextInt(6);
        const Value got = eval(c.text);
        // The states agree only if the expression drew as often as expected, which the value alone
        // could not show: a skipped right side and a drawn one can give the same result.
        EXPECT_EQ(game->rng.state(), expected.state()) << c.text;
        // The conditions that begin with gold yield a truth value, not the sum of the draws, so
        // only their draws are checked.
        if (c.text.starts_with("rand")) {
            EXPECT_EQ(got, Value(value)) << c.text;
        }
    }
}

}  // namespace
}  // namespace quillmoor::testing
