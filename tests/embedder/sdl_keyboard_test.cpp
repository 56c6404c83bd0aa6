#include "embedder/sdl_keyboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quillmoor::embedder {
namespace {

using toolkit::Key;
using toolkit::TextEdit;

// What the application was handed, one line each: a key as "key <key>
// <character>", an edit as "insert <text>", "delete" or "submit".
class RecordingApp final : public toolkit::App {
  public:
    void resize(const toolkit::ViewMetrics&) override {}
    bool key(const toolkit::KeyEvent& event) override {
        if (event.action == toolkit::KeyAction::up) return false;
        got.push_back("key " + std::to_string(int(event.key)) + " " + event.character +
                      (event.control ? " ctrl" : ""));
        // As the play screen does: a key it knows, or one with a character.
        return event.key != Key::other || !event.character.empty();
    }
    void textEdit(const TextEdit& edit) override {
        switch (edit.kind) {
            case TextEdit::Kind::insert:
                got.push_back("insert " + edit.text);
                break;
            case TextEdit::Kind::deleteBackward:
                got.push_back("delete");
                break;
            case TextEdit::Kind::submit:
                got.push_back("submit");
                break;
        }
    }
    void pointerDown(const toolkit::PointerEvent&) override {}
    void scroll(const toolkit::ScrollEvent&) override {}
    toolkit::Frame frame() override { return {}; }
    bool exitRequested() override { return true; }

    std::vector<std::string> got;
};

std::string keyLine(Key key, const std::string& character = "") {
    return "key " + std::to_string(int(key)) + " " + character;
}

// SDL's event queue alone: the events a key press makes are pushed as SDL
// would queue them, and taken off as the loop does.
class SdlKeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }

    void press(SDL_Keycode sym, const char* text = nullptr, Uint16 mod = KMOD_NONE) {
        SDL_Event down{};
        down.type = SDL_KEYDOWN;
        down.key.state = SDL_PRESSED;
        down.key.keysym.sym = sym;
        down.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&down), 1);
        if (text) typeText(text);
        SDL_Event up = down;
        up.type = SDL_KEYUP;
        up.key.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&up), 1);
    }
    void typeText(const char* text) {
        SDL_Event typed{};
        typed.type = SDL_TEXTINPUT;
        std::strncpy(typed.text.text, text, sizeof typed.text.text - 1);
        ASSERT_EQ(SDL_PushEvent(&typed), 1);
    }
    // The loop's turn: every queued event to the keyboard, the others as
    // events of their own.
    void pump() {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (!keyboard.dispatch(event, app)) keyboard.otherEvent();
    }

    SdlKeyboard keyboard;
    RecordingApp app;
};

TEST_F(SdlKeyboardTest, OutOfAFieldAKeysTextIsItsCharacter) {
    press(SDLK_a, "a");
    press(SDLK_SLASH, "?", KMOD_LSHIFT);
    press(SDLK_LEFT);
    press(SDLK_v, nullptr, KMOD_LCTRL);  // Control types nothing
    pump();
    EXPECT_EQ(app.got,
              (std::vector<std::string>{keyLine(Key::other, "a"), keyLine(Key::other, "?"),
                                        keyLine(Key::arrowLeft), keyLine(Key::v) + " ctrl"}));
    // A taken key whose text comes late does not type it as well; text of
    // its own (an input method's) comes as a key with that text.
    app.got.clear();
    press(SDLK_SPACE);
    typeText(" ");
    typeText("\xC3\xA9");
    pump();
    EXPECT_EQ(app.got,
              (std::vector<std::string>{keyLine(Key::space), keyLine(Key::other, "\xC3\xA9")}));
}

TEST_F(SdlKeyboardTest, WhileAFieldHasTheFocusEveryKeyIsTypedOnce) {
    keyboard.start();
    EXPECT_TRUE(keyboard.fieldFocused());
    press(SDLK_a, "A", KMOD_LSHIFT);
    press(SDLK_SPACE, " ");
    press(SDLK_BACKSPACE);
    press(SDLK_RETURN);
    press(SDLK_KP_ENTER);
    press(SDLK_KP_1, "1");  // the keypad's keys have codes of their own
    press(SDLK_ESCAPE);
    press(SDLK_UP);
    press(SDLK_v, nullptr, KMOD_LCTRL);  // Control types nothing
    typeText("\xC3\xA9");
    pump();
    EXPECT_EQ(app.got, (std::vector<std::string>{"insert A", "insert  ", "delete", "submit",
                                                 "submit", keyLine(Key::other), "insert 1",
                                                 keyLine(Key::escape), keyLine(Key::arrowUp),
                                                 keyLine(Key::v) + " ctrl", "insert \xC3\xA9"}));

    // Stopped, the keys have their characters again.
    keyboard.stop();
    EXPECT_FALSE(keyboard.fieldFocused());
    app.got.clear();
    press(SDLK_b, "b");
    press(SDLK_BACKSPACE);
    pump();
    EXPECT_EQ(app.got,
              (std::vector<std::string>{keyLine(Key::other, "b"), keyLine(Key::backspace)}));
}

}  // namespace
}  // namespace quillmoor::embedder
