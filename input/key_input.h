#pragma once

// What a key press means to the play screen: one game input, a paste, the
// control pad's toggle, or nothing.

#include <string>

#include "engine/core/game_input.h"
#include "toolkit/app_public.h"

namespace quillmoor {

struct KeyCommand {
    enum class Kind { ignore, input, paste, togglePad };
    Kind kind = Kind::ignore;
    GameInput input;  // for Kind::input

    bool operator==(const KeyCommand&) const = default;
};

// Only key-down and key-repeat events count. Tested in this order, the first
// match deciding: the arrows, Space, Backspace, Escape, V with Control or Meta
// (paste), Page Up, Page Down, F2 (the pad), Enter or the keypad's Enter, then
// any key whose character is exactly one character of code 33 to 126. Only V
// looks at the modifiers: every other key counts by the character it
// produced, whatever is held.
KeyCommand keyToCommand(const toolkit::KeyEvent& event);

// Pasted text as the game gets it: every run of white space (blanks, tabs,
// line ends) one blank, both ends trimmed.
std::string pastedText(const std::string& clipboard);

}  // namespace quillmoor
