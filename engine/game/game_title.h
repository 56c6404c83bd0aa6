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

// One entry of the title menu where the title page lays it out: its row
// counted from the layout's title.menu.row, the columns [col, col + width) it
// covers, and its text ("N) New game"). A tap on it picks its first option.
struct MenuCell {
    int row = 0;
    int col = 0;
    int width = 0;
    std::string text;
    bool operator==(const MenuCell&) const = default;
};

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
