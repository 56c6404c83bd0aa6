#pragma once

// The player's options. One object lives for the whole run; the application
// shell keeps and stores it, every game is handed the same object, and the
// options page and the sound toggle change it in place.

#include <optional>

namespace quillmoor {

struct Settings {
    int music = 6;            // music volume, 0 to 10
    int sfx = 10;             // sound effect volume, 0 to 10
    bool sound = true;        // sound on or off
    bool uppercase = false;   // show every text in capitals
    std::optional<int> idle;  // auto-pass seconds, 0 to 60 (0: off); none: the module's own

    bool operator==(const Settings&) const = default;
};

}  // namespace quillmoor
