/*
 * Spells an effect step as text; an empty sprite leaves just @x,y.
 */
#include "engine/core/effect_frame.h"

namespace quillmoor {

std::string EffectFrame::toString() const {
    std::string text = sprite + "@" + std::to_string(x) + "," + std::to_string(y);
    if (flash) text += "!";
    return text;
}

}  // namespace quillmoor
