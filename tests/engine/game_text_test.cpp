// Authors' texts filled for the running party.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/text_fill.h"
#include "tests/engine/game_fixture.h"

namespace quillmoor::testing {
namespace {

// The tests call _fillName directly where they can, and go through message, read and sceneSay to
// see that those fill their texts by the same rules.
class TextFilling : public GameTest {
  protected:
    // Ayla is added first and so leads. Her class has an id unlike its name, which shows that
    // {class} prints the name. The motto's own text holds a token, so a second filling would show
    // as a changed word.
    static TestModule module(const std::string& heroSex) {
        TestModule m;
        m.add(m.classes, json(R"({"id": "mage", "name": "Battle Mage"})"));
        m.member("Ayla", "mage", heroSex).member("Bram", "fighter");
        m.variables = json(R"([{"id": "lamp_lit", "type": "bool"},
                               {"id": "motto", "type": "string", "initial": "Trust {name}"}])");
        return m;
    }
};

TEST_F(TextFilling, ThePartyFillsNamesClassAndWords) {
    start(module("female"));
    // A capital in the token carries over to the word, as in {He}. The party has two members, so
    // {name3} fills with nothing.
    EXPECT_EQ(game->_fillName("{Name} the {class} and {name2}; {He} said {his} piece to {name3}."),
              "Ayla the Battle Mage and Bram; She said her piece to .");
    start(module("other"));
    EXPECT_EQ(game->_fillName("{HE} is a {man}"), "THEY is a person");
    start(module("male"));
    EXPECT_EQ(game->_fillName("Good {sir}"), "Good sir");
}

TEST_F(TextFilling, TheHeroIsWhoeverLeadsNow) {
    start(module("female"));
    // The hero tokens follow members[0], not the member who was created first.
    std::swap(game->party.members[0], game->party.members[1]);
    EXPECT_EQ(game->_fillName("{name}, {he}, {class}"), "Bram, he, Fighter");
    // A class the module lacks has no name.
    game->party.members[0].classId = "bard";
    EXPECT_EQ(game->_fillName("[{class}]"), "[]");
    // With nobody to lead, the name and class are empty, but {sir} still gives a word.
    game->party.members.clear();
    EXPECT_EQ(game->_fillName("[{name}] [{class}] {sir}"), "[] [] sir");
}

TEST_F(TextFilling, VariablesReadLikeConditions) {
    start(module("female"));
    game->party.gold = 120;
    game->turn = 9;
    EXPECT_EQ(game->_fillName("{var:gold} gold on turn {VAR:turn}, lamp {var:lamp_lit}"),
              "120 gold on turn 9, lamp false");
    // An unknown variable fills with nothing, while a token that is itself unknown, or {var}
    // without a name, stays as written.
    EXPECT_EQ(game->_fillName("[{var:nothing}] {var} {foo}"), "[] {var} {foo}");
}

TEST_F(TextFilling, EveryFilledTextStopsAtItsBound) {
    TestModule m = module("female");
    // Two bytes short of the bound, so in a doubled text the cut falls two characters into the
    // second copy.
    TestModule::add(m.variables, Json{{"id", "big"},
                                      {"type", "string"},
                                      {"initial", std::string(kMaxFilledBytes - 2, 'x')}});
    start(m);
    const std::string twice = "{var:big}{var:big}";
    EXPECT_EQ(game->_fillName(twice), std::string(kMaxFilledBytes, 'x'));
    // Readers (and scene windows) fill each paragraph and the title.
    game->read(twice, {twice, "{name}"}, std::nullopt);
    ASSERT_EQ(game->readers.size(), 1u);
    EXPECT_EQ(game->readers.front().title.size(), kMaxFilledBytes);
    EXPECT_EQ(game->readers.front().paragraphs,
              (std::vector<std::string>{std::string(kMaxFilledBytes, 'x'), "Ayla"}));
    // A text without tokens is held to the bound as well.
    EXPECT_EQ(game->_fillName(std::string(kMaxFilledBytes + 9, 'y')).size(), kMaxFilledBytes);
}

TEST_F(TextFilling, TextsThePlayerNamedAreFilledOnlyOnce) {
    // Wide enough to keep the 47 characters of the filled message on one log line, which lastLine
    // compares whole.
    logWidth = 80;
    start(module("female"));
    // A name typed at creation that looks like a token stays as typed, in
    // every place that shows filled text.
    game->party.members[0].name = "{he}";
    game->party.members[1].name = "{var:gold}";
    // {motto} without the var prefix is no token and stays. {var:motto} gives the motto, whose own
    // {name} is left unfilled.
    game->message("{name} and {name2} meet {motto}? {var:motto}.");
    EXPECT_EQ(lastLine(), "{he} and {var:gold} meet {motto}? Trust {name}.");
    game->read("{name}", {"{name2}"}, std::nullopt);
    ASSERT_EQ(game->readers.size(), 1u);
    EXPECT_EQ(game->readers[0].title, "{he}");
    EXPECT_EQ(game->readers[0].paragraphs, std::vector<std::string>{"{var:gold}"});
    game->readers.clear();
    // The speaker is printed as passed, so the label keeps {name}. The spoken text is filled once,
    // to Ayla's typed name {he}.
    game->sceneSay("{name}", "Hello {name}");
    EXPECT_EQ(logText().substr(logText().rfind("{name} says:")), "{name} says:|Hello {he}|");
}

}  // namespace
}  // namespace quillmoor::testing
