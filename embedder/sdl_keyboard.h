#pragma once

// The keyboard and the platform's text entry over SDL, for the loop that runs
// on the main thread (view_controller.h).
//
// SDL reports a key press, and separately the text it typed, which its text
// input (on from start-up on a desktop) produces. Out of a text field the
// text is the key's character: the two are handed to the application as one
// key event. While the application's text field has the focus (TextInput
// started) the text is an edit of the field instead, and a key that types
// text, Backspace and Enter come only as edits, so that no key is typed twice.

#include <SDL.h>

#include "toolkit/app_public.h"

namespace quillmoor::embedder {

class SdlKeyboard final : public toolkit::TextInput {
  public:
    // SDL's text input, which also shows an on-screen keyboard where the
    // platform has one.
    void start() override;
    // Stops SDL's text input, ending what an input method was composing and
    // putting an on-screen keyboard away. Where there is no on-screen
    // keyboard it starts again at once, for the keys: it alone gives a key
    // its character in the keyboard's layout (the ? of Shift and /).
    void stop() override;
    // The application's text field has the focus.
    bool fieldFocused() const { return field_; }

    // Hands a key or text event to the application (taking the text queued
    // right behind a key press along with it); false for any other event.
    bool dispatch(SDL_Event& event, toolkit::App& app);
    // Another event came between a key and its text: the key's text is no
    // longer awaited.
    void otherEvent() { dropText_ = false; }

  private:
    void _key(SDL_Event& event, toolkit::App& app);

    bool field_ = false;
    bool dropText_ = false;  // the last key was taken and produced no text yet
};

}  // namespace quillmoor::embedder
