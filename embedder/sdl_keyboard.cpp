#include "embedder/sdl_keyboard.h"

namespace quillmoor::embedder {
namespace {

toolkit::Key keyOf(SDL_Keycode sym) {
    using toolkit::Key;
    switch (sym) {
        case SDLK_UP:
            return Key::arrowUp;
        case SDLK_DOWN:
            return Key::arrowDown;
        case SDLK_LEFT:
            return Key::arrowLeft;
        case SDLK_RIGHT:
            return Key::arrowRight;
        case SDLK_SPACE:
            return Key::space;
        case SDLK_BACKSPACE:
            return Key::backspace;
        case SDLK_ESCAPE:
            return Key::escape;
        case SDLK_RETURN:
            return Key::enter;
        case SDLK_KP_ENTER:
            return Key::numpadEnter;
        case SDLK_PAGEUP:
            return Key::pageUp;
        case SDLK_PAGEDOWN:
            return Key::pageDown;
        case SDLK_F2:
            return Key::f2;
        case SDLK_v:
            return Key::v;
        default:
            return Key::other;
    }
}

// The keys whose code is the character they type: SDL gives every other key
// (arrows, function keys, the keypad) a code of its own beyond the characters.
bool typesText(SDL_Keycode sym) {
    return (sym & SDLK_SCANCODE_MASK) == 0 && sym >= SDLK_SPACE && sym != SDLK_DELETE;
}

}  // namespace

void SdlKeyboard::start() {
    field_ = true;
    dropText_ = false;
    SDL_StartTextInput();
}

void SdlKeyboard::stop() {
    field_ = false;
    SDL_StopTextInput();
    if (!SDL_HasScreenKeyboardSupport()) SDL_StartTextInput();
}

bool SdlKeyboard::dispatch(SDL_Event& event, toolkit::App& app) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            _key(event, app);
            return true;
        case SDL_TEXTINPUT: {
            if (field_) {
                app.textEdit({.kind = toolkit::TextEdit::Kind::insert, .text = event.text.text});
                return true;
            }
            if (dropText_) {
                dropText_ = false;
                return true;
            }
            // Text without a key press of its own (an input method's).
            toolkit::KeyEvent key;
            key.character = event.text.text;
            app.key(key);
            return true;
        }
        default:
            return false;
    }
}

void SdlKeyboard::_key(SDL_Event& event, toolkit::App& app) {
    const SDL_Keysym& keysym = event.key.keysym;
    const bool down = event.type == SDL_KEYDOWN;
    toolkit::KeyEvent key;
    key.action = !down              ? toolkit::KeyAction::up
                 : event.key.repeat ? toolkit::KeyAction::repeat
                                    : toolkit::KeyAction::down;
    key.key = keyOf(keysym.sym);
    key.control = (keysym.mod & KMOD_CTRL) != 0;
    key.meta = (keysym.mod & KMOD_GUI) != 0;

    if (field_ && !key.control && !key.meta) {
        // The field's keys are edits; a key that types comes as its text.
        if (keysym.sym == SDLK_BACKSPACE || keysym.sym == SDLK_RETURN ||
            keysym.sym == SDLK_KP_ENTER) {
            if (down)
                app.textEdit({.kind = keysym.sym == SDLK_BACKSPACE
                                          ? toolkit::TextEdit::Kind::deleteBackward
                                          : toolkit::TextEdit::Kind::submit});
            return;
        }
        if (typesText(keysym.sym)) return;
    }

    // SDL reports the text a key produced as an event of its own, queued
    // right behind the key: out of the field it is the key's character.
    bool folded = false;
    if (down && !field_) {
        SDL_Event next;
        if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
            next.type == SDL_TEXTINPUT &&
            SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1) {
            key.character = next.text.text;
            folded = true;
        }
    }
    const bool taken = app.key(key);
    // A key the application took (Space, Control+V, F2) must not type its
    // text as well when that text comes late.
    if (down) dropText_ = !field_ && taken && !folded;
}

}  // namespace quillmoor::embedder
