#pragma once

#include <string>

namespace quillmoor {

// One step of a combat or spell effect on a cell of the map view.
struct EffectFrame {
    int x = 0;           // view column of the sprite
    int y = 0;           // view row of the sprite
    std::string sprite;  // effect sprite id (fx_hit, fx_bolt, ...); empty for none
    bool flash = false;  // shown for the layout's flash time instead of its step time

    bool operator==(const EffectFrame&) const = default;

    // For diagnostics: a flashing hit at column 5, row 4 reads fx_hit@5,4!
    std::string toString() const;
};

}  // namespace quillmoor
