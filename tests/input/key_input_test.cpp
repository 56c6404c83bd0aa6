/*
 * Checks how a key event turns into a KeyCommand and how clipboard text is flattened for typing.
 * Both tests run a table of cases through one function, keyToCommand or pastedText, and compare
 * whole results, so a new rule means a new row. The helpers key and input build the two sides of
 * the first table; a row expecting {} is an event that must do nothing.
 */
#include "input/key_input.h"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using toolkit::Key;
using toolkit::KeyAction;
using toolkit::KeyEvent;
using Kind = KeyCommand::Kind;

// The defaults describe a plain press without text. The two flags are bools in a row, control
// before meta, so a swapped pair would compile unnoticed.
KeyEvent key(Key k, std::string character = "", bool control = false, bool meta = false,
             KeyAction action = KeyAction::down) {
    return {action, k, std::move(character), control, meta};
}

KeyCommand input(GameInput value) {
    return {Kind::input, std::move(value)};
}

TEST(KeyToCommand, MapsEachKeyOfTheTableInOrder) {
    struct Case {
        const char* name;
        KeyEvent event;
        KeyCommand expected;
    };
    // Named keys are recognised by their code even when they carry text: enter arrives with a
    // carriage return and still confirms. Key::other is judged by its character, and in these rows
    // one character from ! to ~ types, while a blank, a control character or the two bytes of an
    // accented letter yield nothing.
    const std::vector<Case> cases = {
        {"up", key(Key::arrowUp), input(DirectionInput{Direction::north})},
        {"down", key(Key::arrowDown), input(DirectionInput{Direction::south})},
        {"left", key(Key::arrowLeft), input(DirectionInput{Direction::west})},
        {"right", key(Key::arrowRight), input(DirectionInput{Direction::east})},
        {"space with its blank", key(Key::space, " "), input(PassInput{.idle = false})},
        {"backspace", key(Key::backspace), input(BackspaceInput{})},
        {"escape", key(Key::escape), input(CancelInput{})},
        {"control V", key(Key::v, "", true), {Kind::paste, {}}},
        {"meta V", key(Key::v, "v", false, true), {Kind::paste, {}}},
        {"V alone types", key(Key::v, "v"), input(CharInput{"v"})},
        {"shift V types a capital", key(Key::v, "V"), input(CharInput{"V"})},
        {"page up", key(Key::pageUp), input(ScrollInput{.up = true})},
        {"page down", key(Key::pageDown), input(ScrollInput{.up = false})},
        {"F2", key(Key::f2), {Kind::togglePad, {}}},
        {"enter", key(Key::enter, "\r"), input(ConfirmInput{})},
        {"keypad enter", key(Key::numpadEnter), input(ConfirmInput{})},
        {"a letter", key(Key::other, "a"), input(CharInput{"a"})},
        {"a digit", key(Key::other, "7"), input(CharInput{"7"})},
        {"!", key(Key::other, "!"), input(CharInput{"!"})},
        {"~", key(Key::other, "~"), input(CharInput{"~"})},
        {"a letter with control held", key(Key::other, "q", true), input(CharInput{"q"})},
        {"a repeat counts", key(Key::arrowLeft, "", false, false, KeyAction::repeat),
         input(DirectionInput{Direction::west})},
        {"a release is ignored", key(Key::arrowLeft, "", false, false, KeyAction::up), {}},
        {"a typed key released", key(Key::other, "a", false, false, KeyAction::up), {}},
        {"tab", key(Key::other, "\t"), {}},
        {"home, end, delete, F1: no character", key(Key::other), {}},
        {"a blank from another key", key(Key::other, " "), {}},
        {"DEL", key(Key::other, "\x7f"), {}},
        {"an accented letter", key(Key::other, "\xC3\xA9"), {}},
        {"two characters", key(Key::other, "ab"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyToCommand(c.event), c.expected) << c.name;
}

TEST(PastedText, FoldsEveryRunOfWhiteSpaceAndTrims) {
    // The no-break space literal is split because a hex escape swallows every hex digit after it,
    // and the b of "break" is one. Those bytes and the ideographic space count as white space,
    // while the accented letters pass through whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"hello", "hello"},
        {"  two\twords \r\n", "two words"},
        {"a\n\n\nb  c", "a b c"},
        {" \t\n ", ""},
        {"no\xC2\xA0"
         "break\xE3\x80\x80space",
         "no break space"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& [clipboard, expected] : cases)
        EXPECT_EQ(pastedText(clipboard), expected) << clipboard;
}

}  // namespace
}  // namespace quillmoor
