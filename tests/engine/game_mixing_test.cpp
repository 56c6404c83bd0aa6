// Mixing reagents: the dialogue with its keys, lines and sounds, the judgement
// of the reagents chosen, what is used and what is made, and the side panel.

#include <gtest/gtest.h>

#include "tests/engine/magic_fixture.h"

namespace quillmoor::testing {
namespace {

// Plays the M command from a string of keys to its outcome and compares what the player sees and
// owns afterwards. The dialogue runs in stages: a spell letter, reagent letters until Enter, then
// a number if the choice was right. The cases leave it at each stage by Enter, Esc or a wrong key.
// In them the party's reagents change only with "Success!" or "Failed!"; the other endings leave
// them as they were. Each test starts its own game and stocks the party before it sends keys.
class Mixing : public MagicTest {
  protected:
    // Heal (H) needs ash and moss; Void (V) needs nothing.
    static TestModule mixModule() {
        TestModule m = magicModule();
        // The second ash adds nothing: one A completes the set, and five mixtures take five ash,
        // not ten.
        spell(m, "heal", "H", "heal", json(R"({"reagents": ["ash", "moss", "ash"]})"));
        // With an empty list no choice can be right: choosing nothing ends in "Not mixed." and
        // choosing anything in "Failed!".
        spell(m, "void", "V", "light", json(R"({"reagents": []})"));
        return m;
    }
};

TEST_F(Mixing, TheDialogueByKeys) {
    // Reagent letters do not depend on what is held. C is still a reagent with no pearl in the
    // party and answers "None left!", while D names nothing and answers "Not a reagent!".
    const CountMap held{{"ash", 10}, {"moss", 6}};
    // The log up to the first reagent prompt, shared by the cases that choose H; "|" parts the
    // lines.
    const std::string open = "¢Mix|For spell:H|Heal|";
    struct Case {
        const char* what;
        // "\n" is Enter and "\x1b" is Esc. Esc comes last in each literal, because a hex digit
        // after it would be read as part of the escape.
        std::string keys;
        CountMap items;
        CountMap mixtures;
        std::string log;
        // Empty means silence. A bad spell letter sounds "error", but a bad reagent letter, "Not
        // mixed." and "No room!" make no sound.
        std::vector<std::string> sounds;
        // A reagent that runs out is absent here, not listed with 0: one ash spent from one ash
        // and six moss leaves moss alone.
        CountMap itemsAfter;
        CountMap mixturesAfter;
    } const cases[] = {
        {"Enter at the spell prompt",
         "M\n",
         held,
         {},
         "¢Mix|For spell:|None!||¢",
         {"error"},
         held,
         {}},
        {"a letter that names no spell",
         "Mq",
         held,
         {},
         "¢Mix|For spell:Q|No such spell!||¢",
         {"error"},
         held,
         {}},
        {"Esc at the spell prompt says nothing",
         "M\x1b",
         held,
         {},
         "¢Mix|For spell:||¢",
         {},
         held,
         {}},
        {"five of the right set",
         "MhAb\n5\n",
         held,
         {},
         open + "Reagent:A|Sulfurous Ash|Reagent:B|Blood Moss|Reagent:|How many?5|Success!||¢",
         {"spell"},
         {{"ash", 5}, {"moss", 1}},
         {{"heal", 5}}},
        {"order never matters",
         "MHBA\n2\n",
         held,
         {{"heal", 3}},
         open + "Reagent:B|Blood Moss|Reagent:A|Sulfurous Ash|Reagent:|How many?2|Success!||¢",
         {"spell"},
         {{"ash", 8}, {"moss", 4}},
         {{"heal", 5}}},
        {"the same reagent twice",
         "MHAA\x1b",
         held,
         {},
         open + "Reagent:A|Sulfurous Ash|Reagent:A|None left!|Reagent:|Not mixed.||¢",
         {},
         held,
         {}},
        {"a reagent not held",
         "MHC\x1b",
         held,
         {},
         open + "Reagent:C|None left!|Reagent:|Not mixed.||¢",
         {},
         held,
         {}},
        {"a letter past the reagents",
         "MHD5\x1b",
         held,
         {},
         open + "Reagent:D|Not a reagent!|Reagent:5|Not a reagent!|Reagent:|Not mixed.||¢",
         {},
         held,
         {}},
        {"one more than the spell needs spoils all three",
         "MHABC\n",
         {{"ash", 10}, {"moss", 6}, {"pearl", 2}},
         {},
         open + "Reagent:A|Sulfurous Ash|Reagent:B|Blood Moss|Reagent:C|Black Pearl|Reagent:|"
                "Failed!||¢",
         {"spell_fail"},
         {{"ash", 9}, {"moss", 5}, {"pearl", 1}},
         {}},
        {"one too few spoils the one",
         "MHA\n",
         {{"ash", 1}, {"moss", 6}},
         {},
         open + "Reagent:A|Sulfurous Ash|Reagent:|Failed!||¢",
         {"spell_fail"},
         {{"moss", 6}},
         {}},
        {"nothing chosen", "MH\n", held, {}, open + "Reagent:|Not mixed.||¢", {}, held, {}},
        {"Esc after a choice",
         "MHA\x1b",
         held,
         {},
         open + "Reagent:A|Sulfurous Ash|Reagent:|Not mixed.||¢",
         {},
         held,
         {}},
        {"99 held: no room, nothing used",
         "MHAB\n",
         held,
         {{"heal", 99}},
         open + "Reagent:A|Sulfurous Ash|Reagent:B|Blood Moss|Reagent:|No room!||¢",
         {},
         held,
         {{"heal", 99}}},
        {"typed digits are held to the most: room 4, moss 3",
         "MHAB\n999\n",
         {{"ash", 10}, {"moss", 3}},
         {{"heal", 95}},
         open + "Reagent:A|Sulfurous Ash|Reagent:B|Blood Moss|Reagent:|How many?999|Success!||¢",
         {"spell"},
         {{"ash", 7}},
         {{"heal", 98}}},
        {"zero",
         "MHAB\n0\n",
         held,
         {},
         open + "Reagent:A|Sulfurous Ash|Reagent:B|Blood Moss|Reagent:|How many?0|Not mixed.||¢",
         {},
         held,
         {}},
        {"Esc at how many",
         "MHAB\n\x1b",
         held,
         {},
         open + "Reagent:A|Sulfurous Ash|Reagent:B|Blood Moss|Reagent:|How many?|Not mixed.||¢",
         {},
         held,
         {}},
        {"a spell without reagents: nothing chosen",
         "MV\n",
         held,
         {},
         "¢Mix|For spell:V|Void|Reagent:|Not mixed.||¢",
         {},
         held,
         {}},
        {"a spell without reagents: any choice is wrong",
         "MVA\n",
         held,
         {},
         "¢Mix|For spell:V|Void|Reagent:A|Sulfurous Ash|Reagent:|Failed!||¢",
         {"spell_fail"},
         {{"ash", 9}, {"moss", 6}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(mixModule());
        // Removes whatever items a new game gives the party, since the counts below must match the
        // case exactly.
        game->party.items.clear();
        for (const auto& [id, count] : c.items)
            game->party.items.put(id, count);
        for (const auto& [id, count] : c.mixtures)
            game->party.mixtures.put(id, count);
        // Taken before the first key, to show below that the dialogue draws no random number:
        // success and failure follow from the chosen reagents alone.
        const std::uint32_t rng = game->rng.state();
        freshLog();
        keys(c.keys);
        // The log keeps the digits as typed even when fewer are made: "How many?999" makes three,
        // the least of room 99 - 95 = 4, ash 10 and moss 3.
        EXPECT_EQ(logText(), c.log);
        EXPECT_EQ(sounds(), c.sounds);
        // A failed mix costs one of each reagent chosen, right or wrong; a successful one costs
        // the number made of each.
        EXPECT_EQ(counts(game->party.items), c.itemsAfter);
        EXPECT_EQ(counts(game->party.mixtures), c.mixturesAfter);
        // Mixing never takes a turn, and leaves no panel or prompt behind.
        EXPECT_EQ(game->turn, 0);
        EXPECT_EQ(game->rng.state(), rng);
        // However the dialogue ended, the next key must reach the command prompt and not a
        // leftover question.
        EXPECT_FALSE(game->pending.has_value());
        EXPECT_FALSE(game->showMixtures);
        EXPECT_FALSE(game->panelKind.has_value());
    }
}

// Without spells the command ends before it asks for one, so no key is left waiting and the panel
// never opens.
TEST_F(Mixing, AModuleWithoutSpellsHasNothingToMix) {
    start(magicModule());
    freshLog();
    keys("M");
    EXPECT_EQ(logText(), "¢Mix|Not here!||¢");
    EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
    EXPECT_FALSE(game->showMixtures);
    EXPECT_EQ(game->turn, 0);
}

// The panel follows the stage of the dialogue, so the keys are sent in pieces and the panel is
// read between them.
TEST_F(Mixing, TheSidePanelShowsMixturesThenReagents) {
    start(mixModule());
    game->party.items.put("ash", 10);
    game->party.items.put("moss", 6);
    game->party.mixtures.put("heal", 2);
    keys("M");
    EXPECT_EQ(game->panelTitle(), "MIXTURES");
    // A row is the letter, the count in two digits and the name. Void is not listed, as the party
    // has none.
    EXPECT_EQ(game->panelLines(16), std::vector<std::string>{"H-02 Heal"});
    keys("H");
    EXPECT_EQ(game->panelTitle(), "REAGENTS");
    // "A-10 Sulfurous Ash" is 18 characters although 16 are asked for, so these rows are not cut
    // to the width.
    EXPECT_EQ(game->panelLines(16),
              (std::vector<std::string>{"A-10 Sulfurous Ash", "B-06 Blood Moss"}));
    keys("AB\n");
    EXPECT_EQ(game->panelTitle(), "REAGENTS") << "still while the number is asked";
    // The number ends the dialogue and the panel with it: an empty title, and no value at all
    // rather than an empty list.
    keys("3\n");
    EXPECT_EQ(game->panelTitle(), "");
    EXPECT_EQ(game->panelLines(16), std::nullopt);

    game->showMixtures = true;
    // Opened by the flag alone, without a dialogue, the panel shows the 2 mixtures held at the
    // start plus the 3 just made.
    EXPECT_EQ(game->panelLines(16), std::vector<std::string>{"H-05 Heal"});
}

TEST_F(Mixing, TheModulesWordsTakeThePromptsAndMessages) {
    TestModule m = mixModule();
    // Just these four texts are replaced; "Mix" and "Not mixed." have no term here and stay as
    // they are.
    m.info["terms"] = json(R"({"prompt.forSpell": "Welcher?", "prompt.reagent": "Zutat:",
                               "msg.notReagent": "Keine Zutat!",
                               "msg.noSuchSpell": "Gibt es nicht!"})");
    start(m);
    game->party.items.put("ash", 1);
    freshLog();
    // A wrong spell letter ends the command, so the next M starts a new one. A wrong reagent
    // letter, as in the second string, only asks again and needs Esc to leave.
    keys("MZ");
    keys("MHZ\x1b");
    EXPECT_EQ(logText(),
              "¢Mix|Welcher?Z|Gibt es nicht!||¢Mix|Welcher?H|Heal|Zutat:Z|Keine Zutat!|Zutat:|"
              "Not mixed.||¢");
}

}  // namespace
}  // namespace quillmoor::testing
