#pragma once

// The logical picture with the control pad around the screen: the pad's
// background, the screen painted by its own painter into its rectangle, then
// every button in order, outlined at rest or filled while pressed. With a
// layout of no buttons (the pad hidden) it paints the screen alone and
// nothing of the pad, not even its background.

#include "data/json.h"
#include "input/pad_layout.h"
#include "render/bitmap_font.h"
#include "render/hud_painter.h"
#include "toolkit/canvas.h"
#include "toolkit/color.h"

namespace quillmoor {

class PadPainter final : public QuillmoorPainter {
  public:
    // The screen's painter and the font outlive the pad painter; colors is
    // the controls' colours object.
    PadPainter(QuillmoorPainter& painter, PadLayout layout, BitmapFont& font, Json colors);

    void paintLogical(toolkit::Canvas& canvas) override;

    // The index of the button shown pressed, -1 for none.
    void setPressed(int index) { pressed_ = index; }
    int pressed() const { return pressed_; }
    const PadLayout& layout() const { return layout_; }

    // The colour under name in the controls' colours, else fallback.
    toolkit::Color _c(std::string_view name, toolkit::Color fallback) const;

  private:
    QuillmoorPainter& painter_;
    PadLayout layout_;
    BitmapFont& font_;
    Json colors_;
    int pressed_ = -1;
};

}  // namespace quillmoor
