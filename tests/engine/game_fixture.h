#pragma once

// A game of a test module, driven through its inputs.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/game/game.h"
#include "tests/support/test_module.h"

namespace quillmoor::testing {

class GameTest : public ::testing::Test {
  protected:
    Game& start(const TestModule& m = TestModule(), std::int64_t seed = 1,
                GameOptions options = {}) {
        game = std::make_unique<Game>(m.build(), seed, settings, std::move(options));
        if (logWidth > 0) game->log.setWidth(logWidth);
        return *game;
    }

    void press(const GameInput& input) { game->handle(input); }
    void type(const std::string& keys) {
        for (char c : keys)
            press(CharInput{std::string(1, c)});
    }

    const std::vector<std::string>& lines() const { return game->log.lines(); }
    std::string lastLine() const { return lines().empty() ? std::string() : lines().back(); }
    // The log as one text, lines joined by "|", for compact expectations.
    std::string logText() const {
        std::string out;
        for (const std::string& line : lines()) {
            if (!out.empty()) out += '|';
            out += line;
        }
        return out;
    }
    // Fills the log past one screen, so that the "[MORE]" marker is due.
    void fillPastAPage() {
        game->log.setPaged(true);
        game->log.markSeen();
        for (int i = 0; i < game->log.rows() + 3; ++i)
            game->log.add("line " + std::to_string(i));
    }

    // The screen sets the log's width before the first input; 0 keeps the
    // game's own.
    int logWidth = 40;
    Settings settings;
    std::unique_ptr<Game> game;
};

inline const std::string kPrompt(MessageLog::kPromptGlyph);

}  // namespace quillmoor::testing
