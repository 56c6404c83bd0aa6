#pragma once

// The hidden one-line text field that receives the system's on-screen
// keyboard, as the play screen sees it: whether it holds the focus, and the
// pad's KBD button, which shows or hides that keyboard through it. The field
// itself turns each edit into game inputs for the screen.
//
// A screen given no field has no system keyboard: nothing is ever focused
// there and the KBD button does nothing.

namespace quillmoor {

class SoftKeyboardField {
  public:
    virtual ~SoftKeyboardField() = default;
    // True while the field has the focus (the keyboard types into it).
    virtual bool active() const = 0;
    // The KBD button. keyboardOpen: the system keyboard covers the bottom of
    // the window now. Open: the field lets the focus go and the keyboard
    // hides; closed: the field takes the focus (or, holding it, asks for the
    // keyboard again).
    virtual void toggle(bool keyboardOpen) = 0;
};

}  // namespace quillmoor
