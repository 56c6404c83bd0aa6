/*
 * Presses command keys at a running Game and compares the log, the pending prompt, the sounds and
 * the turn count with what is expected. One table of letters drives three loops, which press its
 * keys in a plain town, in a fight and in a dungeon; the remaining tests follow single commands
 * through their further input. Expected log text uses "|" between lines, so a finished command
 * reads as label, answer, blank line and a new prompt. Games must be started before combat or a
 * dungeon is put into them, and freshLog() comes before the key whose output is compared.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "engine/core/prompt_kind.h"
#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

class Commands : public WorldTest {
  protected:
    // The module is taken by value, so a test can prepare its maps first and the three members are
    // added to that copy. With three members, commands that need a member have to ask which one.
    Game& startThree(TestModule m = TestModule()) {
        m.member("Ayla", "fighter", "female").member("Bran", "fighter").member("Cid", "fighter");
        return start(m);
    }
    // Puts the game into a fight directly, without an attack, so no turn has passed and no attack
    // text is in the log. It needs a started game, and has to be repeated after another start.
    void enterCombat() { game->combat = std::make_unique<Combat>(); }
};

// One row is checked in one of three ways: with a prompt, the log must stop at the label; with a
// rest, the whole log must match; with neither, just the first line is compared. A prompt takes
// precedence over a rest.
struct CommandCase {
    char key;
    const char* label;
    std::optional<PromptKind> prompt;  // the prompt the command opens, if any
    const char* rest;                  // the log after the label line, when this part decides it
    int turns = 0;                     // turns the command takes
};

// On foot in a plain town, with a party of three.
const CommandCase kCommandTable[] = {
    {'A', "Attack-", PromptKind::direction, nullptr},
    {'B', "Board", std::nullopt, "|Board what?||"},
    {'C', "Cast", std::nullopt, nullptr},
    {'D', "Descend", std::nullopt, "|Descend what?||"},
    {'E', "Enter", std::nullopt, "|Enter what?||"},
    {'F', "Fire-", std::nullopt, "|Not here!||"},
    {'G', "Get chest", std::nullopt, nullptr},
    {'H', "Hole up", std::nullopt, "|Not yet!||"},
    {'I', "Ignite torch", std::nullopt, "|Not here!||"},
    {'J', "Jimmy-", PromptKind::direction, nullptr},
    {'K', "Klimb", std::nullopt, "|Klimb what?||"},
    {'L', "Look-", PromptKind::direction, nullptr},
    {'M', "Mix", std::nullopt, nullptr},
    {'N', "New order", std::nullopt, nullptr},
    {'O', "Open-", PromptKind::direction, nullptr},
    {'P', "Peer", std::nullopt, nullptr, 1},  // outside dungeons no gem is needed
    {'Q', "Quit & save", std::nullopt, nullptr},
    {'R', "Ready for-", PromptKind::player, nullptr},
    {'S', "Search", std::nullopt, "|Nothing here!||", 1},  // searching takes the turn
    {'T', "Talk-", PromptKind::direction, nullptr},
    {'U', "Use", std::nullopt, nullptr},
    {'V', "Volume", std::nullopt, "|Sound off||"},
    {'W', "Wear for-", PromptKind::player, nullptr},
    {'X', "X-it", std::nullopt, "|X-it what?||"},
    {'Y', "Yell-", PromptKind::text, nullptr},
    {'Z', "Ztats for-", PromptKind::player, nullptr},
};

TEST_F(Commands, EachLetterShowsItsLabelAndStartsItsCommand) {
    for (const CommandCase& c : kCommandTable) {
        SCOPED_TRACE(std::string(1, c.key));
        // The game works on the fixture's settings, and V flips the sound in them, so they are
        // reset to keep one case from changing the next.
        settings = Settings{};
        startThree();
        freshLog();
        press(CommandInput{std::string(1, c.key)});
        // Stops here on an empty log, because front() on an empty vector is undefined.
        ASSERT_FALSE(lines().empty());
        if (c.prompt) {
            // The text must end right after the label: for A it is the prompt and "Attack-", with
            // no new prompt, since the direction is still to be written on that line.
            EXPECT_EQ(logText(), kPrompt + c.label);
            EXPECT_TRUE(game->log.keepOpen());
            ASSERT_TRUE(game->pending);
            EXPECT_EQ(game->pending->kind, *c.prompt);
        } else if (c.rest != nullptr) {
            // For B this gives "Board", "Board what?", a blank line and the next prompt, so the
            // command is over.
            EXPECT_EQ(logText(), kPrompt + c.label + c.rest + kPrompt);
        } else {
            EXPECT_EQ(lines().front(), kPrompt + c.label);
        }
        EXPECT_EQ(game->turn, c.turns);
    }
}

// A module's word replaces the text alone; whether the line waits for more follows from the
// built-in label. "Strike" has no hyphen, yet stays open as "Attack-" does, while "Embark-" ends
// in one and is still closed at once, like "Board".
TEST_F(Commands, TheModulesWordsNameTheCommandsButTheBuiltInLabelKeepsTheLineOpen) {
    TestModule m;
    m.info["terms"] = json(R"({"cmd.A": "Strike", "cmd.B": "Embark-", "cmd.E": "Go in"})");
    m.map("inn", {"..."});
    // The entrance lies where the party stands, so E finds something to enter and completes its
    // own line instead of answering "Enter what?".
    m.mapJson("town")["entrances"] = json(R"([{"x": 2, "y": 2, "target": "inn"}])");
    start(m);
    freshLog();
    press(CharInput{"a"});
    EXPECT_EQ(logText(), kPrompt + "Strike");
    press(DirectionInput{Direction::north});
    EXPECT_EQ(logText(), kPrompt + "StrikeNorth|Nothing to attack!||" + kPrompt);

    freshLog();
    press(CharInput{"b"});
    EXPECT_EQ(logText(), kPrompt + "Embark-|Board what?||" + kPrompt);

    freshLog();
    press(CharInput{"e"});
    EXPECT_EQ(lines().front(), kPrompt + "Go in town!");
}

// Covers a digit, punctuation, two letters at once, an empty key, a two-byte UTF-8 letter and "[",
// the character right after Z in ASCII. The log is not refreshed between keys, so output from any
// of them would still show at the end.
TEST_F(Commands, KeysOutsideTheTableDoNothing) {
    start();
    freshLog();
    for (const char* key : {"5", "!", "AB", "", "\xC3\x89", "["})
        press(CommandInput{key});
    EXPECT_EQ(logText(), kPrompt);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(Commands, AFightAllowsOnlySixCommands) {
    for (const CommandCase& c : kCommandTable) {
        SCOPED_TRACE(std::string(1, c.key));
        settings = Settings{};
        startThree();
        enterCombat();
        freshLog();
        press(CommandInput{std::string(1, c.key)});
        // The letters stand for Attack, Cast, Ready, Volume, Wear and Ztats.
        const bool allowed = std::string_view("ACRVWZ").find(c.key) != std::string_view::npos;
        if (allowed) {
            // Proves just that the command was not refused; what it does in a fight is not
            // compared here.
            EXPECT_NE(logText(), kPrompt + c.label + "|Not here!||" + kPrompt);
        } else {
            EXPECT_EQ(logText(), kPrompt + c.label + "|Not here!||" + kPrompt);
            EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
            // Matters for letters such as J or T, which open a prompt in town: a refusal prints
            // their label, hyphen included, but must not leave a question waiting.
            EXPECT_FALSE(game->pending);
        }
    }
    // The sound switch works in a fight.
    startThree();
    enterCombat();
    freshLog();
    // The loop ended on Z with settings reset for that case, so the sound is on again and this
    // press turns it off.
    press(CharInput{"v"});
    EXPECT_EQ(logText(), kPrompt + "Volume|Sound off||" + kPrompt);
}

TEST_F(Commands, ADungeonRefusesTheCommandsOfMapsAndGivesOthersTheirDungeonMeaning) {
    for (const CommandCase& c : kCommandTable) {
        SCOPED_TRACE(std::string(1, c.key));
        settings = Settings{};
        TestModule m;
        // Bare floor without ladders or chests, so the commands that look for one find nothing.
        m.dungeon("crypt", {"..", ".."});
        startThree(m);
        putInDungeon("crypt");
        freshLog();
        press(CommandInput{std::string(1, c.key)});
        const bool refused = std::string_view("BEFJLOTX").find(c.key) != std::string_view::npos;
        if (refused) {
            EXPECT_EQ(logText(), kPrompt + c.label + "|Not here!||" + kPrompt);
            EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
        } else {
            // Commands that are not refused keep their label as the first line; what follows is
            // compared just for the four letters below.
            EXPECT_EQ(lines().front(), kPrompt + c.label);
            // Searching, chests and ladders are the dungeon's own: on bare
            // floor each gives the dungeon's answer, not the map's.
            const std::map<char, std::string> own = {{'D', "Descend what?"},
                                                     {'G', "Not here!"},
                                                     {'K', "Klimb what?"},
                                                     {'S', "Nothing here!"}};
            if (const auto answer = own.find(c.key); answer != own.end()) {
                ASSERT_GE(lines().size(), 2u);
                EXPECT_EQ(lines()[1], answer->second);
            }
        }
    }
}

// ----------------------------------------------------------------------
// The commands whose whole work is done by the command keys

TEST_F(Commands, HoleUpIsNotYetAvailable) {
    start();
    freshLog();
    press(CharInput{"h"});
    EXPECT_EQ(logText(), kPrompt + "Hole up|Not yet!||" + kPrompt);
    // Unlike "Not here!" in a fight or dungeon, this answer comes without the error sound.
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(game->turn, 0);
}

TEST_F(Commands, VolumeSwitchesTheSoundAndHandsTheSettingsOn) {
    start();
    freshLog();
    press(CharInput{"v"});
    EXPECT_FALSE(settings.sound);
    EXPECT_EQ(logText(), kPrompt + "Volume|Sound off||" + kPrompt);
    std::vector<GameEvent> events = game->takeEvents();
    ASSERT_EQ(events.size(), 1u);
    // Asserted first, since std::get throws when the variant holds another type.
    ASSERT_TRUE(std::holds_alternative<SettingsEvent>(events[0]));
    EXPECT_FALSE(std::get<SettingsEvent>(events[0]).settings.sound);

    press(CharInput{"v"});
    EXPECT_TRUE(settings.sound);
    // The log now ends with "Sound on", a blank line and the new prompt, which puts the answer
    // third from the end.
    EXPECT_EQ(lines()[lines().size() - 3], "Sound on");
    EXPECT_EQ(game->turn, 0);
}

TEST_F(Commands, AYellIsSaidInCapitals) {
    start();
    freshLog();
    press(CharInput{"y"});
    type("hi");
    // While text is being typed, the pass key enters a space instead of passing the turn.
    press(kPassInput);
    type("there");
    press(kConfirmInput);
    EXPECT_EQ(logText(), kPrompt + "Yell-hi there|HI THERE||" + kPrompt);

    freshLog();
    press(CharInput{"y"});
    press(kConfirmInput);
    // An empty yell closes its line and leaves the blank one, with no spoken line between them.
    EXPECT_EQ(logText(), kPrompt + "Yell-||" + kPrompt);
    EXPECT_EQ(game->turn, 0);
}

TEST_F(Commands, ZtatsOpensAMembersPageOrTheInventory) {
    startThree();
    freshLog();
    press(CharInput{"z"});
    press(CharInput{"0"});
    // Sheets 0 to 2 belong to the three members, so 3, one past the last, is the inventory, chosen
    // with "0". Members are typed from 1: "2" below opens sheet 1.
    EXPECT_EQ(game->sheet, 3);
    EXPECT_EQ(logText(), kPrompt + "Ztats for-0");

    startThree();
    freshLog();
    press(CharInput{"z"});
    press(CharInput{"2"});
    EXPECT_EQ(game->sheet, 1);

    // A party of one needs no question.
    start();
    freshLog();
    press(CharInput{"z"});
    EXPECT_EQ(game->sheet, 0);
    // The log shows "1" as if it had been typed, and no new prompt follows while the sheet is
    // open.
    EXPECT_EQ(logText(), kPrompt + "Ztats for-1");
}

// ----------------------------------------------------------------------
// Attack

TEST_F(Commands, AttackingEmptyAirIsNoErrorAndTakesNoTurn) {
    start();
    freshLog();
    press(CharInput{"a"});
    press(DirectionInput{Direction::east});
    EXPECT_EQ(logText(), kPrompt + "Attack-East|Nothing to attack!||" + kPrompt);
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(game->turn, 0);
}

// The map wraps and is five cells wide: west of x = 0 is x = 4, where the rat stands. The party is
// then set to (2, 2) by hand, which puts Ann at (2, 1) directly north of it.
TEST_F(Commands, AttackingAMonsterOrAPersonTakesATurn) {
    TestModule m;
    m.map("town", {".....", ".....", ".....", ".....", "....."}, json(R"({"wrap": true})"));
    m.npc("town", json(R"({"id": "ann", "name": "Ann", "x": 2, "y": 1})"));
    m.start("town", 0, 2);
    start(m);
    addMonster("rat", 4, 2);  // across the wrapping edge
    press(CharInput{"a"});
    press(DirectionInput{Direction::west});
    EXPECT_EQ(game->turn, 1);

    game->x = 2;
    press(CharInput{"a"});
    press(DirectionInput{Direction::north});
    EXPECT_EQ(game->turn, 2);
    EXPECT_TRUE(game->npcs.front().attacked);
}

// Direction keys are relative to the facing here. The party at (0, 0) faces east and the rat is at
// (1, 0), so the east key aims at (0, 1) and misses, while the north key aims ahead and hits. Read
// as compass directions, the first press would have found the rat. The log still names the key
// pressed, and a miss gives the error sound, which it does not on a map.
TEST_F(Commands, InADungeonTheAttackCountsFromThePartysFacing) {
    TestModule m;
    m.dungeon("crypt", {"...", "...", "..."});
    start(m);
    putInDungeon("crypt", Direction::east, 0, 0);
    game->dungeon->instance->monsters.put(
        0, {Monster{.def = std::shared_ptr<const MonsterDef>(game->module,
                                                             game->module->monsters.find("rat")),
                    .x = 1,
                    .y = 0}});
    freshLog();
    press(CharInput{"a"});
    press(DirectionInput{Direction::east});  // to the party's right: south
    EXPECT_EQ(logText(), kPrompt + "Attack-East|Nothing to attack!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
    EXPECT_EQ(game->turn, 0);

    press(CharInput{"a"});
    press(DirectionInput{Direction::north});  // ahead: east
    EXPECT_EQ(game->turn, 1);
}

TEST_F(Commands, InAFightTheAttackIsTheActingMembers) {
    start();
    // The rat stands next to the party on the map, so an attack handled by the map would reach it
    // and cost a turn.
    addMonster("rat", 3, 2);
    enterCombat();
    press(CharInput{"a"});
    press(DirectionInput{Direction::east});
    // The fight's own attack, not the start of a new fight and its turn.
    EXPECT_EQ(game->turn, 0);
}

}  // namespace
}  // namespace quillmoor::testing
