#pragma once

// Where the logical screen lies in the picture the viewport shows, beside the
// on-screen control pad's buttons. The pad's own layouts (a strip below the
// screen or columns beside it, chosen for the larger scale) come with the pad;
// until then every layout is the screen alone, the neutral one: the picture is
// the screen, at (0, 0), with no buttons.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/game_input.h"

namespace quillmoor {

// What a pad button does to the pad itself instead of sending an input.
enum class PadAction { keyboard, digits, letters };

struct PadButton {
    int x = 0;  // the rectangle in the pad layout
    int y = 0;
    int width = 0;
    int height = 0;
    std::string label;               // shown; empty for the arrows
    std::optional<int> glyph;        // a font code drawn instead of the label
    std::optional<GameInput> input;  // sent on a press
    std::optional<PadAction> action;
};

struct PadLayout {
    int width = 0;  // the picture: screen and pad together, logical pixels
    int height = 0;
    int screenX = 0;  // where the logical screen lies in it
    int screenY = 0;  // 0 in every layout
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<PadButton> buttons;  // in hit-test and paint order

    // The screen alone.
    static PadLayout none(int screenWidth, int screenHeight) {
        return {screenWidth, screenHeight, 0, 0, screenWidth, screenHeight, {}};
    }

    // The first button whose rectangle holds the point, -1 for none.
    int hit(double px, double py) const {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const PadButton& b = buttons[i];
            if (px >= b.x && px < double(b.x) + b.width && py >= b.y && py < double(b.y) + b.height)
                return int(i);
        }
        return -1;
    }
};

}  // namespace quillmoor
