#pragma once

// The title menu's records: which of its pages is open, and the view of its
// first page with the places of its menu entries.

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

    // The menu laid out for a screen `width` characters wide: the first half
    // of the entries (the odd one included) down the left column, the rest
    // down the right one, the block centred. Rows count from the menu's
    // first row; the title painter and the title's taps both add the layout's
    // title.menu.row.
    std::vector<MenuCell> menuCells(int width) const;
};

}  // namespace quillmoor
