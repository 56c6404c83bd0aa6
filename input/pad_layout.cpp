/*
 * Works out where the control pad's buttons lie around the logical screen, and what each one
 * sends. choose builds both placements from the same settings and keeps the one that scales better
 * in the window; build reads the settings through the ControlsConfig readers, which put defaults
 * in place of missing values, and appends the buttons in a fixed order. hit searches in that same
 * order, so it also decides which button wins where two overlap. Grid labels pass through
 * inputForKey for their meaning and shownLabel for their look.
 */
#include "input/pad_layout.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "data/int_math.h"
#include "input/viewport.h"
#include "render/bitmap_font.h"
#include "render/screen_layout.h"

namespace quillmoor {

namespace {

// Positions are sums and products of layout integers: worked out wide and
// held within int, so that no setting can overflow them.
int narrow(std::int64_t value) {
    return int(clampInt(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A UTF-8 text of one code unit of the font's upper half (the arrows).
std::string glyphText(int code) {
    // The two-byte UTF-8 form, right for codes 0x80 to 0x7FF only: 0x98 becomes the bytes 0xC2
    // 0x98.
    return {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))};
}

}  // namespace

// --- ControlsConfig ------------------------------------------------------------------

const Json& ControlsConfig::_o(const Json& object, std::string_view key) {
    // The result is a reference, so the fallback must outlive the call. A reference to a found
    // object points into the caller's Json and lasts only as long as that does.
    static const Json empty = Json::object();
    if (!object.is_object()) return empty;
    auto it = object.find(std::string(key));
    if (it == object.end() || !it->is_object()) return empty;
    return *it;
}

int ControlsConfig::_i(const Json& object, std::string_view key, int def) {
    return ScreenLayout::intIn(object, key, def);
}

std::vector<std::string> ControlsConfig::_texts(std::string_view key) const {
    std::vector<std::string> texts;
    auto it = json_.find(std::string(key));
    if (it == json_.end() || !it->is_array()) return texts;
    // A skipped entry leaves no gap: the labels after it move up one place in the grid.
    for (const Json& label : *it)
        if (label.is_string()) texts.push_back(label.get<std::string>());
    return texts;
}

// --- PadLayout -------------------------------------------------------------------------

PadLayout PadLayout::choose(const ControlsConfig& controls, int screenWidth, int screenHeight,
                            bool digits, bool keyboard, bool show, double physicalWidth,
                            double physicalHeight) {
    if (!show) return none(screenWidth, screenHeight);
    // Both placements are built in full because their total sizes, and so their scales, depend on
    // the settings. With a 320 by 200 screen and the default margins, bottom is 320 by 320 and
    // sides 540 by 200. A 1080 by 1920 window shows them at 3 and 2, so bottom wins.
    PadLayout bottom =
        build(PadPlacement::bottom, controls, screenWidth, screenHeight, digits, keyboard);
    PadLayout sides =
        build(PadPlacement::sides, controls, screenWidth, screenHeight, digits, keyboard);
    const int bottomScale = bottom.scaleIn(physicalWidth, physicalHeight);
    const int sidesScale = sides.scaleIn(physicalWidth, physicalHeight);
    if (bottomScale != sidesScale) return bottomScale > sidesScale ? bottom : sides;
    // On a tie the window's shape decides. In the example above, a 1920 by 1080 window gives 3 for
    // both, and being wider than high it gets the sides.
    return physicalWidth <= physicalHeight ? bottom : sides;
}

PadLayout PadLayout::build(PadPlacement placement, const ControlsConfig& controls, int screenWidth,
                           int screenHeight, bool digits, bool keyboard) {
    const Json& p = placement == PadPlacement::sides ? controls.sides() : controls.bottom();
    const std::int64_t w = screenWidth;
    const std::int64_t h = screenHeight;

    // The grid origin and padTop carry the difference between the placements, so the button code
    // below serves both. Beside the screen, the direction pad starts at the picture's left edge
    // and the grid right of the screen; below it, both start at the screen's bottom edge.
    PadLayout layout;
    std::int64_t gridX = 0;
    std::int64_t gridY = 0;
    std::int64_t padTop = 0;
    if (placement == PadPlacement::sides) {
        const std::int64_t left = ControlsConfig::_i(p, "left", 112);
        const std::int64_t right = ControlsConfig::_i(p, "right", 108);
        layout.width = narrow(left + w + right);
        layout.height = narrow(h);
        layout.screenX = narrow(left);
        gridX = left + w;
    } else {
        const std::int64_t strip = ControlsConfig::_i(p, "height", 120);
        layout.width = narrow(w);
        layout.height = narrow(h + strip);
        gridY = h;
        padTop = h;
    }
    layout.screenY = 0;
    layout.screenWidth = screenWidth;
    layout.screenHeight = screenHeight;

    // The direction pad: north, east, south and west around PASS.
    const Json& dpad = ControlsConfig::_o(p, "dpad");
    const std::int64_t c = ControlsConfig::_i(dpad, "cell", 36);
    const std::int64_t px = ControlsConfig::_i(dpad, "x", 0);
    const std::int64_t py = ControlsConfig::_i(dpad, "y", 0) + padTop;
    struct Arrow {
        Direction direction;
        int glyph;
    };
    for (const Arrow& arrow :
         {Arrow{Direction::north, glyph::kArrowNorth}, Arrow{Direction::east, glyph::kArrowEast},
          Arrow{Direction::south, glyph::kArrowSouth}, Arrow{Direction::west, glyph::kArrowWest}}) {
        // Adding 1 turns a step of -1, 0 or 1 into column or row 0, 1 or 2 of a three by three
        // block. With a cell of 36 at (0, 0), north lies at (36, 0) and PASS at (36, 36).
        layout.buttons.push_back({.x = narrow(px + c * (dx(arrow.direction) + 1)),
                                  .y = narrow(py + c * (dy(arrow.direction) + 1)),
                                  .width = narrow(c),
                                  .height = narrow(c),
                                  .glyph = arrow.glyph,
                                  .input = DirectionInput{arrow.direction}});
    }
    layout.buttons.push_back({.x = narrow(px + c),
                              .y = narrow(py + c),
                              .width = narrow(c),
                              .height = narrow(c),
                              .label = "PASS",
                              .input = kPassInput});

    // The key grid.
    const Json& keys = ControlsConfig::_o(p, "keys");
    // At least one column, since the loop below divides by this number.
    const std::int64_t cols = std::max(1, ControlsConfig::_i(keys, "cols", 6));
    const std::int64_t kw = ControlsConfig::_i(keys, "w", 35);
    const std::int64_t kh = ControlsConfig::_i(keys, "h", 24);
    const std::int64_t kx = gridX + ControlsConfig::_i(keys, "x", 0);
    const std::int64_t ky = gridY + ControlsConfig::_i(keys, "y", 0);
    std::vector<std::string> labels = controls.digitKeys();
    // Without digit labels the ordinary keys stay, so asking for digits does not empty the grid.
    if (!digits || labels.empty()) labels = controls.keys();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Labels fill the grid row by row: with 6 columns, index 7 falls in column 1 of row 1,
        // which at the default key size is 35 right of and 24 below the grid's corner.
        const std::int64_t column = std::int64_t(i) % cols;
        const std::int64_t row = std::int64_t(i) / cols;
        PadButton key{.x = narrow(kx + kw * column),
                      .y = narrow(ky + kh * row),
                      .width = narrow(kw),
                      .height = narrow(kh),
                      .label = shownLabel(labels[i])};
        // The label as configured is compared here, not the shown one. A key gets either an action
        // or an input, so these two labels switch the grid and send nothing to the game.
        if (labels[i] == "123") {
            key.action = PadAction::digits;
        } else if (labels[i] == "ABC") {
            key.action = PadAction::letters;
        } else {
            key.input = inputForKey(labels[i]);
        }
        layout.buttons.push_back(std::move(key));
    }

    // The button that shows the system keyboard.
    const Json& kbd = ControlsConfig::_o(p, "kbd");
    // A missing kbd object reads as empty and gives no button. Its x counts from the picture's
    // left edge in both placements, not from the key grid.
    if (keyboard && !kbd.empty()) {
        layout.buttons.push_back({.x = ControlsConfig::_i(kbd, "x", 0),
                                  .y = narrow(ControlsConfig::_i(kbd, "y", 0) + padTop),
                                  .width = ControlsConfig::_i(kbd, "w", 60),
                                  .height = ControlsConfig::_i(kbd, "h", 24),
                                  .label = "KBD",
                                  .action = PadAction::keyboard});
    }
    return layout;
}

int PadLayout::scaleIn(double physicalWidth, double physicalHeight) const {
    return QuillmoorViewport::scaleFor(physicalWidth, physicalHeight, width, height);
}

int PadLayout::hit(double px, double py) const {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const PadButton& b = buttons[i];
        // The left and top edges belong to the button, the right and bottom ones do not, so a
        // point on the border of two adjoining buttons hits just one. The far edges are summed as
        // double because x plus width could overflow int.
        if (px >= b.x && px < double(b.x) + b.width && py >= b.y && py < double(b.y) + b.height)
            return int(i);
    }
    return -1;
}

// --- Labels ----------------------------------------------------------------------------

GameInput inputForKey(std::string_view label) {
    if (label == "ESC") return kCancelInput;
    if (label == "DEL") return BackspaceInput{};
    if (label == "SPC") return kPassInput;
    if (label == "OK") return kConfirmInput;
    if (label == "PGUP") return ScrollInput{.up = true};
    if (label == "PGDN") return ScrollInput{.up = false};
    if (label.size() == 1) {
        const char c = label[0];
        // Commands are in capitals, so "a" and "A" on the pad send the same CommandInput. A digit
        // such as "7" passes both tests by and goes out as a CharInput.
        if (c >= 'a' && c <= 'z') return CommandInput{std::string(1, char(c - 'a' + 'A'))};
        if (c >= 'A' && c <= 'Z') return CommandInput{std::string(1, c)};
    }
    return CharInput{std::string(label)};
}

std::string shownLabel(std::string_view label) {
    // Only the look changes: the button's input is taken from the label before this replacement.
    if (label == "PGUP") return "PG" + glyphText(glyph::kArrowNorth);
    if (label == "PGDN") return "PG" + glyphText(glyph::kArrowSouth);
    return std::string(label);
}

}  // namespace quillmoor
