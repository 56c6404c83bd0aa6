/*
 * Turns edits of a text field into game inputs and starts or stops the platform's text input on
 * toggle. Inserts and backward deletes are applied to the held text and handed to changed, which
 * sends what the result means and then calls _reset. A submit sends Confirm directly and leaves
 * the text alone.
 */
#include "input/soft_keyboard_field.h"

#include <utility>

#include "data/text.h"

namespace quillmoor {

SoftKeyboardField::SoftKeyboardField(std::shared_ptr<toolkit::TextInput> platform, Send send)
    : platform_(std::move(platform)), send_(std::move(send)) {}

SoftKeyboardField::~SoftKeyboardField() {
    if (focused_) platform_->stop();
}

void SoftKeyboardField::toggle(bool keyboardOpen) {
    if (keyboardOpen) {
        // Without the focus the platform puts its keyboard away.
        focused_ = false;
        platform_->stop();
        return;
    }
    if (!focused_) {
        // Only newly taken focus resets the text; asking again for the keyboard keeps it.
        _reset();
        focused_ = true;
    }
    platform_->start();
}

void SoftKeyboardField::edit(const toolkit::TextEdit& edit) {
    switch (edit.kind) {
        case toolkit::TextEdit::Kind::insert:
            changed(text_ + edit.text);
            return;
        case toolkit::TextEdit::Kind::deleteBackward: {
            std::u16string units = toUtf16(text_);
            if (!units.empty()) units.pop_back();
            changed(fromUtf16(units));
            return;
        }
        case toolkit::TextEdit::Kind::submit:
            // The end of editing changes nothing: the focus, and the
            // keyboard, stay.
            send_(kConfirmInput);
            return;
    }
}

void SoftKeyboardField::changed(std::string_view text) {
    // A leading ">" means that what follows was typed. With ">" held, inserting "a b" sends a,
    // PASS and b, while a delete leaves no text and sends Backspace.
    if (!text.empty() && text.front() == '>') {
        for (char16_t unit : toUtf16(text.substr(1))) {
            if (unit == u' ') {
                send_(kPassInput);
            } else if (unit == u'\n') {
                send_(kConfirmInput);
            } else if (unit >= 33 && unit <= 126) {
                // The range keeps the cast to char exact; units outside it send nothing.
                send_(CharInput{std::string(1, char(unit))});
            }
        }
    } else {
        send_(kBackspaceInput);
    }
    _reset();
}

}  // namespace quillmoor
