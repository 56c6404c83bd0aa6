#pragma once

// The player's options. One object lives for the whole run; the application
// shell keeps and stores it, every game is handed the same object, and the
// options page and the sound toggle change it in place.

#include <optional>
#include <string>

#include "data/json.h"

namespace quillmoor {

struct Settings {
    int music = 6;            // music volume, 0 to 10
    int sfx = 10;             // sound effect volume, 0 to 10
    bool sound = true;        // sound on or off
    bool uppercase = false;   // show every text in capitals
    std::optional<int> idle;  // auto-pass seconds, 0 to 60 (0: off); none: the module's own

    bool operator==(const Settings&) const = default;

    // The stored text read leniently: no text, text that is not a JSON object,
    // and each value of the wrong kind fall back to the defaults (capitals:
    // uppercaseDefault, the layout's text.uppercase); volumes are clamped to
    // 0 to 10 and idle to 0 to 60; an idle that is no integer is none.
    static Settings decode(const std::optional<std::string>& text, bool uppercaseDefault);
    // {"music", "sfx", "sound", "uppercase", "idle"} in this order; idle null
    // when none.
    Json toJson() const;
    std::string encode() const;
};

}  // namespace quillmoor
