#pragma once

// One player input, as the play screen makes it from a key press, a tap, a
// wheel step or a pad press. The game only reads inputs.

#include <optional>
#include <string>
#include <variant>

#include "engine/core/direction.h"

namespace quillmoor {

// An arrow key, a pad arrow, or a tap on the map away from the party's cell.
struct DirectionInput {
    Direction direction = Direction::north;
    bool operator==(const DirectionInput&) const = default;
};

// Pass a turn (Space, a tap on the party). `idle` marks a pass sent by the
// screen's idle timer rather than the player; readers, scenes, endings, help
// pages and the log's paging ignore idle passes, so the two are different
// inputs.
struct PassInput {
    bool idle = false;
    bool operator==(const PassInput&) const = default;
};

// Enter.
struct ConfirmInput {
    bool operator==(const ConfirmInput&) const = default;
};

// Esc.
struct CancelInput {
    bool operator==(const CancelInput&) const = default;
};

// Backspace.
struct BackspaceInput {
    bool operator==(const BackspaceInput&) const = default;
};

// Page Up (`up`) or Page Down; also the mouse wheel.
struct ScrollInput {
    bool up = false;
    bool operator==(const ScrollInput&) const = default;
};

// A roster row or a numbered entry picked by pointer, counted from 0.
struct SelectInput {
    int index = 0;
    bool operator==(const SelectInput&) const = default;
};

// One printable key, as typed (UTF-8).
struct CharInput {
    std::string text;
    bool operator==(const CharInput&) const = default;
};

// Pasted text (UTF-8).
struct TextInput {
    std::string text;
    bool operator==(const TextInput&) const = default;
};

// A command letter pressed on the on-screen pad, in capitals.
struct CommandInput {
    std::string letter;
    bool operator==(const CommandInput&) const = default;
};

using GameInput = std::variant<DirectionInput, PassInput, ConfirmInput, CancelInput, BackspaceInput,
                               ScrollInput, SelectInput, CharInput, TextInput, CommandInput>;

// The inputs without a payload of their own, made once.
inline constexpr PassInput kPassInput{};
inline constexpr PassInput kIdlePassInput{.idle = true};
inline constexpr ConfirmInput kConfirmInput{};
inline constexpr CancelInput kCancelInput{};
inline constexpr BackspaceInput kBackspaceInput{};

// The key an input gives on a page of lettered options: a typed character's
// or a pad command's text in capitals; none for every other input.
std::optional<std::string> inputKey(const GameInput& input);

}  // namespace quillmoor
