// The reader in front of play: keys that scroll, page and close it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/game_fixture.h"

namespace quillmoor::testing {
namespace {

class ReaderInput : public GameTest {
  protected:
    // A reader of n lines at the default 14 rows.
    void readLines(int n) {
        // The line breaks go between the lines and not after the last, so a text of n holds
        // exactly n lines and the footers' totals can be compared with n directly.
        std::string text;
        for (int i = 1; i <= n; ++i)
            text += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
        game->read("Book", {text}, std::nullopt);
    }
    // The front of the queue is the reader that takes the keys. front() on an empty queue is
    // undefined, so tests assert the size first where a reader may have closed.
    Reader& reader() { return game->readers.front(); }
};

TEST_F(ReaderInput, AnyKeyButTheLineKeysClosesAOnePageText) {
    start();
    const std::vector<GameInput> closing = {
        kPassInput,
        kConfirmInput,
        CharInput{"a"},
        CharInput{"7"},
        DirectionInput{Direction::east},
        ScrollInput{false},
        SelectInput{1},
        TextInput{"pasted"},
        CommandInput{"T"},
    };
    for (const GameInput& input : closing) {
        readLines(10);
        // Ten lines fit into 14 rows, so the line keys have nowhere to go. They and the idle pass
        // must leave the reader open, or the closing below could not be put down to the input
        // under test.
        press(DirectionInput{Direction::north});
        press(DirectionInput{Direction::south});
        press(kIdlePassInput);
        ASSERT_EQ(game->readers.size(), 1u);
        press(input);
        EXPECT_TRUE(game->readers.empty()) << input.index();
    }
    // Going back on the first page keeps the reader open.
    for (const GameInput& input : std::vector<GameInput>{DirectionInput{Direction::west},
                                                         kBackspaceInput, ScrollInput{true}}) {
        readLines(10);
        press(input);
        EXPECT_EQ(game->readers.size(), 1u) << input.index();
        // The reader is still open here. Left in the queue, it would make the next round's size 2.
        game->readers.clear();
    }
}

TEST_F(ReaderInput, PagesForwardAndBackThenClosesAfterTheLast) {
    start();
    readLines(40);
    EXPECT_EQ(reader().footer(), "1-14 of 40  Any key: more");
    press(kPassInput);
    EXPECT_EQ(reader().footer(), "14-27 of 40  Any key: more");
    press(DirectionInput{Direction::west});
    EXPECT_EQ(reader().top, 0);
    press(ScrollInput{false});
    press(CharInput{"x"});
    EXPECT_EQ(reader().footer(), "27-40 of 40  Any key: close");
    press(kBackspaceInput);
    EXPECT_EQ(reader().top, 13);
    press(ScrollInput{true});
    EXPECT_EQ(reader().top, 0);
    press(kConfirmInput);
    press(kConfirmInput);
    ASSERT_EQ(game->readers.size(), 1u);
    press(kConfirmInput);
    EXPECT_TRUE(game->readers.empty());
}

TEST_F(ReaderInput, LineKeysStopAtTheEdges) {
    start();
    readLines(20);
    press(DirectionInput{Direction::north});
    EXPECT_EQ(reader().top, 0);
    // The furthest top is 20 - 14 = 6, so four of the ten presses change nothing. One step back
    // then gives 5, which shows that the surplus was not counted up.
    for (int i = 0; i < 10; ++i)
        press(DirectionInput{Direction::south});
    EXPECT_EQ(reader().top, 6);
    press(DirectionInput{Direction::north});
    EXPECT_EQ(reader().top, 5);
}

TEST_F(ReaderInput, CancelClosesAtOnceAndTheNextReaderFollows) {
    start();
    readLines(40);
    game->read("Second", {"Short."}, std::nullopt);
    press(kCancelInput);
    ASSERT_EQ(game->readers.size(), 1u);
    EXPECT_EQ(reader().title, "Second");
    // The reader took the key: no command ran.
    const std::size_t lineCount = lines().size();
    press(CharInput{"a"});
    EXPECT_TRUE(game->readers.empty());
    EXPECT_EQ(lines().size(), lineCount);
}

TEST_F(ReaderInput, AReaderQueuesOnlyWithTextOrAPicture) {
    start();
    game->read("Empty", {}, std::nullopt);
    EXPECT_TRUE(game->readers.empty());
    game->read("", {}, "map_pic");
    ASSERT_EQ(game->readers.size(), 1u);
    // Without text, lines() gives one blank line for each image row, here three.
    reader().setImageRows(3);
    EXPECT_EQ(reader().lines(36), std::vector<std::string>(3));
    EXPECT_EQ(reader().footer(), "Any key: close");
}

}  // namespace
}  // namespace quillmoor::testing
