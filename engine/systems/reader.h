#pragma once

// A full-screen text window: a letter, a book, a sign, a cutscene's
// narration. Game.read queues readers; the first one takes every input until
// it closes. Declared here with what the game's services need; the reader's
// own work adds its paging, wrapping and footer.

#include <optional>
#include <string>
#include <vector>

#include "data/json.h"

namespace quillmoor {

struct Reader {
    std::string title;                    // token-filled; may be empty
    std::vector<std::string> paragraphs;  // token-filled
    std::optional<std::string> image;     // picture shown above the text

    // The paragraphs of a text or a list: a list gives one per element (its
    // text form); a text is cut at every blank line (a line feed, blanks or
    // tabs, a line feed), each piece trimmed and empty ones dropped, line
    // feeds inside a piece kept; anything else gives none.
    static std::vector<std::string> paragraphsOf(const Json& value);
};

}  // namespace quillmoor
