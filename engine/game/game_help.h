#pragma once

// The help pages' records: the open help, and one page of it. The help work
// builds the pages; the game's routing only opens, turns and closes them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/message_log.h"

namespace quillmoor {

// The open help or about pages (Game.help).
struct Help {
    bool keysOnly = false;  // only the key guide
    bool about = false;     // the about page
    int page = 0;
};

// A help page drawn over the play view, explaining one region of the screen.
struct HelpOverlay {
    std::optional<std::string>
        region;  // none: the whole screen; map, frame, roster, status, messages
    std::string title;
    std::vector<std::string> lines;      // one paragraph each
    std::shared_ptr<MessageLog> sample;  // shown in the message area while the page is open
};

// One help page: a full text page (lines) or an overlay, exactly one of them.
struct HelpPage {
    std::optional<std::vector<std::string>> lines;
    std::optional<HelpOverlay> overlay;
};

}  // namespace quillmoor
