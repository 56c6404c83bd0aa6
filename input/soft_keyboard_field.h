#pragma once

// The hidden one-line text field that receives the platform's text entry (an
// on-screen keyboard, an input method) and turns each edit into game inputs,
// so that typed letters, digits, blanks, the keyboard's backspace and its
// action key reach the game as key presses do. The play screen owns one when
// the platform has text entry; the pad's KBD button shows or hides the
// keyboard through it.
//
// The field's text rests at the marker ">" with the caret after it. An edit
// that types leaves ">" and the new characters, one that deletes on the bare
// marker leaves nothing; either way the field sends what changed and goes
// back to the marker, so that the next backspace shows again.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/game_input.h"
#include "toolkit/app_public.h"

namespace quillmoor {

class SoftKeyboardField {
  public:
    using Send = std::function<void(const GameInput& input)>;

    // The field over the platform's text entry; every input it makes goes to
    // send. It starts without the focus.
    SoftKeyboardField(std::shared_ptr<toolkit::TextInput> platform, Send send);
    // Lets the focus go (the platform's text entry stops).
    ~SoftKeyboardField();
    SoftKeyboardField(const SoftKeyboardField&) = delete;
    SoftKeyboardField& operator=(const SoftKeyboardField&) = delete;

    // True while the field has the focus (the keyboard types into it).
    bool active() const { return focused_; }
    // The KBD button. keyboardOpen: the on-screen keyboard covers the bottom
    // of the window now. Open: the field lets the focus go and the keyboard
    // hides; closed: the field takes the focus, back at its marker (or,
    // holding it, asks for the keyboard again).
    void toggle(bool keyboardOpen);

    // An edit the platform made. Typed text and a deletion change the text;
    // the action key sends ConfirmInput and leaves the focus where it is.
    void edit(const toolkit::TextEdit& edit);
    // The field's new text. While it begins with the marker, each UTF-16
    // unit after it is one input: a blank a pass, a line feed Confirm, a
    // printable character (codes 33 to 126) that character, anything else
    // nothing. Without the marker (deleted, or the text replaced) it is one
    // Backspace. Then the field goes back to the marker.
    void changed(std::string_view text);

    const std::string& text() const { return text_; }

  private:
    void _reset() { text_ = ">"; }

    std::shared_ptr<toolkit::TextInput> platform_;
    Send send_;
    std::string text_ = ">";
    bool focused_ = false;
};

}  // namespace quillmoor
