/*
 * Drives the game's prompts one input at a time and checks what the player sees and what the
 * caller gets back. A test starts a game, opens a prompt with one of the _ask calls, feeds it
 * through press or type, and then reads the answer its callback captured. The open prompt lives in
 * pending, the answer being entered in typed, and both are checked against the message log.
 * Questions and labels are logged by the test before the prompt opens, because opening one writes
 * nothing itself.
 */
#include <gtest/gtest.h>

#include "tests/engine/game_fixture.h"

namespace quillmoor::testing {
namespace {

class Prompts : public GameTest {
  protected:
    // A player prompt answers itself when the party has one member, so tests that need it to stay
    // open start here. The three members have indexes 0 to 2.
    Game& startThree() {
        TestModule m;
        m.member("Ayla", "fighter", "female").member("Bran", "fighter").member("Cid", "fighter");
        return start(m);
    }
};

TEST_F(Prompts, ADirectionPromptWritesTheLabelBeforeItsAnswer) {
    start();
    game->log.append("Attack-", true);
    std::string seen;
    // The line is read inside the callback, so the match proves that the label was already in the
    // log when the callback ran.
    game->_askDirection([&](Direction d) { seen = lastLine() + "/" + std::string(label(d)); });
    EXPECT_EQ(game->pending->kind, PromptKind::direction);
    // Neither a letter nor Confirm is a direction, so both leave the prompt waiting.
    press(CharInput{"n"});
    press(kConfirmInput);
    EXPECT_TRUE(game->pending);
    press(DirectionInput{Direction::west});
    EXPECT_FALSE(game->pending);
    EXPECT_EQ(seen, kPrompt + "Attack-West/West");
}

TEST_F(Prompts, CancelWithoutACallbackEndsTheCommand) {
    start();
    game->log.append("Look-", true);
    bool answered = false;
    game->_askDirection([&](Direction) { answered = true; });
    press(kCancelInput);
    EXPECT_FALSE(game->pending);
    EXPECT_FALSE(answered);
    // The bars separate log lines: the unfinished command stays as it was, then come one blank
    // line and a fresh prompt.
    EXPECT_EQ(logText(), kPrompt + "Look-||" + kPrompt);
}

TEST_F(Prompts, CancelWithACallbackClosesTheLineOfTextKeyAndNumberPrompts) {
    for (PromptKind kind : {PromptKind::text, PromptKind::key, PromptKind::number}) {
        start();
        game->log.prompt("How many?");
        bool cancelled = false;
        auto onCancel = [&] {
            // These checks run inside the callback: the line is closed and pending is cleared
            // before it is called, which leaves it free to open another prompt.
            cancelled = true;
            EXPECT_FALSE(game->log.keepOpen());
            EXPECT_FALSE(game->pending);
        };
        if (kind == PromptKind::text) game->_askText([](const std::string&) {}, onCancel);
        if (kind == PromptKind::key) game->_askKey([](const std::string&) {}, onCancel);
        if (kind == PromptKind::number)
            game->_askNumber(
                5, [](std::int64_t) {}, onCancel);
        press(kCancelInput);
        EXPECT_TRUE(cancelled);
        // The question is still the last line. With a callback given, cancelling writes no new
        // prompt by itself.
        EXPECT_EQ(lastLine(), "How many?");
    }
}

TEST_F(Prompts, APlayerPromptWithOneMemberAnswersAtOnce) {
    start();
    const std::vector<std::string> before = lines();
    // The value -5 can't be mistaken for an answer, since indexes start at 0 and -1 means the
    // inventory.
    int answer = -5;
    game->_askPlayer([&](int index) { answer = index; });
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(game->pending);
    EXPECT_EQ(lines(), before);
}

TEST_F(Prompts, APlayerPromptTakesOnlyTheNumbersOfMembers) {
    startThree();
    int answer = -5;
    game->_askPlayer([&](int index) { answer = index; });
    // With three members, "9" is too high, and SelectInput counts from 0, so its 3 is one past the
    // last index. "0" is refused because this prompt doesn't allow the inventory.
    for (const GameInput& ignored :
         {GameInput{CharInput{"9"}}, GameInput{CharInput{"A"}}, GameInput{kConfirmInput},
          GameInput{DirectionInput{Direction::east}}, GameInput{CharInput{"0"}},
          GameInput{SelectInput{3}}, GameInput{CommandInput{"-1"}}, GameInput{kPassInput}}) {
        press(ignored);
        EXPECT_TRUE(game->pending);
    }
    EXPECT_EQ(answer, -5);
    // A typed number counts from 1, so "2" gives index 1, while SelectInput carries the index
    // itself.
    press(CharInput{"2"});
    EXPECT_EQ(answer, 1);
    game->_askPlayer([&](int index) { answer = index; });
    press(SelectInput{2});
    EXPECT_EQ(answer, 2);
    // With the inventory allowed, 0 is the party's own stock.
    game->_askPlayer([&](int index) { answer = index; }, {.inventory = true});
    EXPECT_TRUE(game->pending->inventory);
    // The same subtraction of one turns "0" into -1, the answer that stands for the inventory.
    press(CommandInput{"0"});
    EXPECT_EQ(answer, -1);
    EXPECT_FALSE(game->pending);
}

TEST_F(Prompts, APlayerPromptCancelCallsItsCallbackWithoutTouchingTheLine) {
    startThree();
    bool cancelled = false;
    game->_askPlayer([](int) {}, {.onCancel = [&] { cancelled = true; }});
    press(kCancelInput);
    EXPECT_TRUE(cancelled);
    // Unlike the text, key and number prompts, this one leaves the line open on cancel, so closing
    // it is up to the callback.
    EXPECT_EQ(logText(), kPrompt);
    EXPECT_TRUE(game->log.keepOpen());
}

TEST_F(Prompts, ATextPromptTakesFifteenCharacters) {
    start();
    game->log.prompt("Yell:");
    std::optional<std::string> answer;
    game->_askText([&](const std::string& text) {
        answer = text;
        EXPECT_FALSE(game->log.keepOpen());
    });
    // Sixteen letters are typed and the last, "p", is dropped.
    type("abcdefghijklmnop");
    EXPECT_EQ(game->typed, "abcdefghijklmno");
    EXPECT_EQ(lastLine(), "Yell:abcdefghijklmno");
    // Pass types a space in a text prompt, but here there is no room left for it.
    press(kPassInput);
    EXPECT_EQ(game->typed.size(), 15u);
    press(kBackspaceInput);
    press(kBackspaceInput);
    EXPECT_EQ(game->typed, "abcdefghijklm");
    EXPECT_EQ(lastLine(), "Yell:abcdefghijklm");
    EXPECT_FALSE(answer);
    press(kConfirmInput);
    EXPECT_EQ(answer, "abcdefghijklm");
}

TEST_F(Prompts, ATextPromptTrimsItsAnswerAndMayAnswerNothing) {
    start();
    std::optional<std::string> answer;
    game->_askText([&](const std::string& text) { answer = text; });
    press(kPassInput);
    press(CharInput{"h"});
    press(CharInput{"i"});
    press(kPassInput);
    // The spaces stay in typed while the player is entering text; trimming happens only when the
    // answer is handed over.
    EXPECT_EQ(game->typed, " hi ");
    press(kConfirmInput);
    EXPECT_EQ(answer, "hi");
    game->_askText([&](const std::string& text) { answer = text; });
    EXPECT_EQ(game->typed, "");
    press(kConfirmInput);
    EXPECT_EQ(answer, "");
    // A paste loses any white space at its ends.
    game->_askText([&](const std::string& text) { answer = text; });
    press(TextInput{"\t bo\f\v"});
    EXPECT_EQ(answer, "bo");
}

TEST_F(Prompts, APasteFillsTheRoomLeftAndAnswersAtOnce) {
    start();
    std::optional<std::string> answer;
    game->_askText([&](const std::string& text) { answer = text; });
    // Of the thirty characters pasted, the first fifteen are kept, and no Confirm is needed.
    press(TextInput{"abcdefghijklmnopqrstuvwxyz1234"});
    EXPECT_EQ(answer, "abcdefghijklmno");
    EXPECT_FALSE(game->pending);
    EXPECT_EQ(lastLine().substr(kPrompt.size()), "abcdefghijklmno");

    game->_askText([&](const std::string& text) { answer = text; });
    type("0123456789abcde");
    // The fifteen typed characters already fill the answer, so the paste adds nothing but still
    // submits it.
    press(TextInput{"more"});
    EXPECT_EQ(answer, "0123456789abcde");
}

TEST_F(Prompts, BackspaceRemovesAWholeCharacter) {
    start();
    std::optional<std::string> answer;
    game->_askText([&](const std::string& text) { answer = text; });
    press(CharInput{"a"});
    // One character of two bytes in UTF-8: removing a single byte would leave a broken sequence
    // behind.
    press(CharInput{"\xC3\xA9"});  // é
    press(kBackspaceInput);
    EXPECT_EQ(game->typed, "a");
    EXPECT_EQ(lastLine(), kPrompt + "a");
    press(kBackspaceInput);
    // A Backspace on an empty answer does nothing, so it can't eat into the prompt text before it.
    press(kBackspaceInput);
    EXPECT_EQ(game->typed, "");
    EXPECT_EQ(lastLine(), kPrompt);
}

// In the 15-column message area "Yell-hello world" wraps; Backspace must take
// back the typed characters, not the characters of the last line on screen.
TEST_F(Prompts, TheTypedAnswerIsRedrawnWholeAfterItsLineWraps) {
    logWidth = 15;
    start();
    ASSERT_EQ(logText(), kPrompt);
    press(CharInput{"y"});
    // "Yell-" and "hello world" make 16 characters, one more than the width allows.
    type("hello world");
    // The answer reaches the edge: it goes on the next row whole.
    EXPECT_EQ(logText(), kPrompt + "Yell-|hello world");
    // Seven of the eleven characters go, and the remaining "hell" fits beside its label again, so
    // it moves back up.
    for (int i = 0; i < 7; ++i)
        press(kBackspaceInput);
    EXPECT_EQ(game->typed, "hell");
    EXPECT_EQ(logText(), kPrompt + "Yell-hell");
    press(CharInput{"z"});
    EXPECT_EQ(logText(), kPrompt + "Yell-hellz");
    press(kConfirmInput);
    EXPECT_EQ(logText(), kPrompt + "Yell-hellz|HELLZ||" + kPrompt);

    // A question that wraps by itself, answered past the width and taken back.
    game->log.prompt("Which word opens the gate?");
    std::optional<std::string> answer;
    game->_askText([&](const std::string& text) { answer = text; });
    // Taken after the question has wrapped, so that erasing the whole answer must restore exactly
    // these rows.
    const std::vector<std::string> asked = lines();
    type("mellon friend");
    EXPECT_NE(lines(), asked);
    for (int i = 0; i < 13; ++i)
        press(kBackspaceInput);
    EXPECT_EQ(lines(), asked);
    press(TextInput{"open sesame now"});
    EXPECT_EQ(answer, "open sesame now");
    // The answer is exactly 15 characters wide and fills its row. One more row follows, so the
    // answer is the last but one.
    EXPECT_EQ(lines()[lines().size() - 2], "open sesame now");
}

TEST_F(Prompts, AKeyPromptAnswersOneKeyInCapitals) {
    start();
    game->log.prompt("Buy, Sell:");
    std::optional<std::string> answer;
    // The third argument is what sets digits on the pending prompt.
    game->_askKey([&](const std::string& key) { answer = key; }, nullptr, true);
    EXPECT_TRUE(game->pending->digits);
    press(DirectionInput{Direction::north});
    press(kPassInput);
    EXPECT_FALSE(answer);
    press(CharInput{"b"});
    EXPECT_EQ(answer, "B");
    EXPECT_EQ(lastLine(), "Buy, Sell:B");
    EXPECT_FALSE(game->log.keepOpen());

    game->log.prompt("Again:");
    game->_askKey([&](const std::string& key) { answer = key; }, nullptr);
    // Confirm counts as an answer here: the callback gets an empty string and nothing is written
    // after the question.
    press(kConfirmInput);
    EXPECT_EQ(answer, "");
    EXPECT_EQ(lastLine(), "Again:");
    EXPECT_FALSE(game->log.keepOpen());
}

TEST_F(Prompts, ANumberPromptTakesThreeDigitsWithoutLimitingThemToItsMaximum) {
    start();
    game->log.prompt("How many? ");
    std::optional<std::int64_t> answer;
    // The maximum of 5 doesn't bound typed digits: the fourth 9 is dropped for length, yet 999 is
    // handed over. A callback has to check the amount itself.
    game->_askNumber(
        5, [&](std::int64_t n) { answer = n; }, nullptr);
    EXPECT_EQ(game->pending->prior, "How many? ");
    type("9999");
    EXPECT_EQ(lastLine(), "How many? 999");
    press(kConfirmInput);
    EXPECT_EQ(answer, 999);
    EXPECT_FALSE(game->log.keepOpen());
}

TEST_F(Prompts, ANumberPromptStepsWithTheArrowsWithinItsMaximum) {
    struct Case {
        std::vector<GameInput> inputs;
        std::string shown;
        std::int64_t value;
    };
    // With a maximum of 5, east jumps to 5 and west to 0, while north and south step by one and
    // stop at those ends. A digit replaces a lone 0, so "0" then "7" shows 7. Typing 8 and
    // pressing north would give 9, which is cut to 5. Nothing typed answers 0.
    const std::vector<Case> cases = {
        {{DirectionInput{Direction::east}}, "5", 5},
        {{DirectionInput{Direction::east}, DirectionInput{Direction::south}}, "4", 4},
        {{DirectionInput{Direction::south}}, "0", 0},
        {{DirectionInput{Direction::north}, DirectionInput{Direction::north}}, "2", 2},
        {{DirectionInput{Direction::west}}, "0", 0},
        {{CharInput{"0"}, CharInput{"7"}}, "7", 7},
        {{CharInput{"4"}, CharInput{"2"}, kBackspaceInput}, "4", 4},
        {{CharInput{"x"}, kPassInput, CharInput{"-"}}, "", 0},
        {{CharInput{"8"}, DirectionInput{Direction::north}}, "5", 5},
    };
    for (const Case& c : cases) {
        start();
        game->log.prompt("Qty:");
        std::optional<std::int64_t> answer;
        game->_askNumber(
            5, [&](std::int64_t n) { answer = n; }, nullptr);
        for (const GameInput& input : c.inputs)
            press(input);
        EXPECT_EQ(game->typed, c.shown) << c.shown;
        press(kConfirmInput);
        EXPECT_EQ(answer, c.value) << c.shown;
    }
}

TEST_F(Prompts, ANegativeMaximumCountsAsZero) {
    start();
    std::optional<std::int64_t> answer;
    game->_askNumber(
        -3, [&](std::int64_t n) { answer = n; }, nullptr);
    // East jumps to the maximum, so it shows that -3 was raised to 0.
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->typed, "0");
    press(kConfirmInput);
    EXPECT_EQ(answer, 0);
}

TEST_F(Prompts, AnAnswerMayOpenTheNextPrompt) {
    start();
    std::vector<std::string> answers;
    game->_askKey(
        [&](const std::string& first) {
            answers.push_back(first);
            // The first prompt must be gone before its callback runs; clearing it afterwards would
            // wipe out this one.
            game->_askKey([&](const std::string& second) { answers.push_back(second); }, nullptr);
        },
        nullptr);
    press(CharInput{"y"});
    ASSERT_TRUE(game->pending);
    EXPECT_EQ(game->pending->kind, PromptKind::key);
    press(CharInput{"n"});
    EXPECT_EQ(answers, (std::vector<std::string>{"Y", "N"}));
    EXPECT_FALSE(game->pending);
}

TEST_F(Prompts, ACancelMayOpenTheNextPrompt) {
    start();
    bool second = false;
    game->_askText([](const std::string&) {},
                   [&] { game->_askKey([&](const std::string&) { second = true; }, nullptr); });
    press(kCancelInput);
    ASSERT_TRUE(game->pending);
    press(CharInput{"q"});
    EXPECT_TRUE(second);
}

TEST_F(Prompts, OpeningAPromptWritesNothingAndTakesNoTurn) {
    startThree();
    // Leftover text shows which prompts reset the buffer: direction, key and player prompts leave
    // it alone, and the text prompt empties it.
    game->typed = "left over";
    game->_askDirection([](Direction) {});
    game->_askKey([](const std::string&) {}, nullptr);
    game->_askPlayer([](int) {});
    EXPECT_EQ(game->typed, "left over");
    game->_askText([](const std::string&) {});
    EXPECT_EQ(game->typed, "");
    EXPECT_EQ(logText(), kPrompt);
    EXPECT_EQ(game->turn, 0);
}

TEST_F(Prompts, DoneOpensAQueuedShopOnlyWhenNothingElseIsOpen) {
    start();
    game->queuedShop = "smithy";
    game->_askKey([](const std::string&) {}, nullptr);
    // The key prompt is still pending, so the queued name has to survive this call.
    game->_done();
    EXPECT_EQ(game->queuedShop, "smithy");
    game->pending.reset();
    game->_done();
    EXPECT_FALSE(game->queuedShop);
    EXPECT_EQ(lastLine(), kPrompt);
    EXPECT_TRUE(game->log.keepOpen());
}

TEST_F(Prompts, DoneLeavesOneGapBeforeThePrompt) {
    start();
    game->log.add("Blocked!");
    game->_done();
    game->_done();
    // The first call puts a blank line and a prompt after "Blocked!". The second finds that prompt
    // as the last line and adds another blank line and prompt below it.
    EXPECT_EQ(logText(), kPrompt + "|Blocked!||" + kPrompt + "||" + kPrompt);
}

}  // namespace
}  // namespace quillmoor::testing
