#pragma once

// The title menu's records: which of its pages is open, and the view of its
// first page. The title work fills in the pages themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor {

// The open title-menu page (Game.menuPage), in this order.
enum class MenuPage : std::uint8_t { title, load, options, modules, url };

// The title page as the screen paints it, made afresh on every request.
struct TitleView {
    std::string name;                  // the module's title
    std::string byline;                // the title screen's byline, else the author
    std::string version;               // "v" and the engine's version
    std::vector<std::string> credits;  // two lines
    std::vector<std::string> menu;     // entries such as "N) New game"
    bool pan = false;                  // the title map wraps, so the background pans
    std::optional<std::string> note;   // Game.titleNote
};

}  // namespace quillmoor
