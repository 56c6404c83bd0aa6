#pragma once

// The one open prompt of a game: what it waits for and what to do with the
// answer. The question itself is already on the log's open line.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "engine/core/direction.h"
#include "engine/core/prompt_kind.h"

namespace quillmoor {

// A direction, a member index (-1: the party's inventory) or a number, or a
// text, by the prompt's kind.
using PromptAnswer = std::variant<Direction, std::int64_t, std::string>;

struct Pending {
    PromptKind kind = PromptKind::key;
    std::function<void(const PromptAnswer&)> onAnswer;
    // Called on Cancel; without one, Cancel ends the command.
    std::function<void()> onCancel;
    std::int64_t max = 0;  // upper bound of a number prompt
    // The question the answer is typed after (the prompt's open entry),
    // redrawn with what has been typed.
    std::string prior;
    bool inventory = false;  // a member prompt also takes 0 for the party's inventory
    bool digits = false;     // a key prompt expects a digit (a hint for the screen's keys)
};

// Named arguments of Game::_askPlayer.
struct AskPlayerOptions {
    bool inventory = false;
    std::function<void()> onCancel;
};

}  // namespace quillmoor
