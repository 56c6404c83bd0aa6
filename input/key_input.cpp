/*
 * Turns toolkit key events and clipboard text into what the play screen acts on. A key is matched
 * first by its code, and one that leaves the switch is then judged by the character it produced.
 * The paste command carries no text: keyToCommand returns only its kind, and pastedText separately
 * tidies the clipboard string handed to it. Neither function keeps state between calls.
 */
#include "input/key_input.h"

#include "data/text.h"

namespace quillmoor {

using toolkit::Key;
using toolkit::KeyAction;

namespace {

KeyCommand input(GameInput value) {
    return {KeyCommand::Kind::input, std::move(value)};
}

}  // namespace

KeyCommand keyToCommand(const toolkit::KeyEvent& event) {
    if (event.action == KeyAction::up) return {};
    switch (event.key) {
        case Key::arrowUp:
            return input(DirectionInput{Direction::north});
        case Key::arrowDown:
            return input(DirectionInput{Direction::south});
        case Key::arrowLeft:
            return input(DirectionInput{Direction::west});
        case Key::arrowRight:
            return input(DirectionInput{Direction::east});
        case Key::space:
            return input(kPassInput);
        case Key::backspace:
            return input(kBackspaceInput);
        case Key::escape:
            return input(kCancelInput);
        case Key::v:
            if (event.control || event.meta) return {KeyCommand::Kind::paste, {}};
            // V without Control or Meta goes on to the character test below, so a plain v still
            // arrives as a CharInput.
            break;
        case Key::pageUp:
            return input(ScrollInput{.up = true});
        case Key::pageDown:
            return input(ScrollInput{.up = false});
        case Key::f2:
            return {KeyCommand::Kind::togglePad, {}};
        case Key::enter:
        case Key::numpadEnter:
            return input(kConfirmInput);
        case Key::other:
            break;
    }
    // One character from "!" to "~": a single byte in UTF-8.
    if (event.character.size() == 1) {
        const auto code = static_cast<unsigned char>(event.character[0]);
        // Control codes lie below 33, and a character such as é takes two bytes in UTF-8 and
        // already failed the size test.
        if (code >= 33 && code <= 126) return input(CharInput{event.character});
    }
    return {};
}

std::string pastedText(const std::string& clipboard) {
    // White space as text tools know it: ASCII blanks, tabs and line ends, and
    // Unicode's spaces and separators (all of them in the first plane).
    auto white = [](char16_t c) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
               c == 0x205F || c == 0x3000 || c == 0xFEFF;
    };
    std::u16string out;
    bool blank = false;
    for (char16_t c : toUtf16(clipboard)) {
        if (white(c)) {
            blank = true;
            continue;
        }
        // A blank is written only when a later character follows the run and some text precedes
        // it, which trims both ends: "  a \n b " becomes "a b".
        if (blank && !out.empty()) out += u' ';
        blank = false;
        out += c;
    }
    return fromUtf16(out);
}

}  // namespace quillmoor
