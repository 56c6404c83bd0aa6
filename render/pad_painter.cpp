/*
 * Paints one frame in logical pixels, working from the layout and the pressed index held between
 * paints. The wrapped painter draws in its own coordinates, while the buttons use those of the
 * whole picture. Colours are looked up again at each paint.
 */
#include "render/pad_painter.h"

#include "data/text.h"
#include "render/screen_layout.h"

namespace quillmoor {

namespace {

constexpr toolkit::Color kPadBlue = toolkit::Color::rgb(0x37, 0x83, 0xFE);

}  // namespace

PadPainter::PadPainter(QuillmoorPainter& painter, PadLayout layout, BitmapFont& font, Json colors)
    : painter_(painter), layout_(std::move(layout)), font_(font), colors_(std::move(colors)) {}

toolkit::Color PadPainter::_c(std::string_view name, toolkit::Color fallback) const {
    return ScreenLayout::colorIn(colors_, name, fallback);
}

void PadPainter::paintLogical(toolkit::Canvas& canvas) {
    const bool pad = !layout_.buttons.empty();
    if (pad) {
        canvas.fillRect({0, 0, double(layout_.width), double(layout_.height)},
                        _c("background", toolkit::Color::black()));
    }
    // The shift comes before the clip, so the clip rectangle starts at the screen's own origin and
    // keeps its painter off the pad. Restoring undoes both; otherwise the buttons would be shifted
    // and cut.
    canvas.save();
    canvas.translate(layout_.screenX, 0);
    canvas.clipRect({0, 0, double(layout_.screenWidth), double(layout_.screenHeight)});
    painter_.paintLogical(canvas);
    canvas.restore();
    if (!pad) return;

    const toolkit::Color border = _c("border", kPadBlue);
    const toolkit::Color pressedFill = _c("pressed_bg", kPadBlue);
    const toolkit::Color text = _c("text", toolkit::Color::white());
    const toolkit::Color pressedText = _c("pressed_text", toolkit::Color::black());
    for (std::size_t i = 0; i < layout_.buttons.size(); ++i) {
        const PadButton& b = layout_.buttons[i];
        // An index of -1, or one past the last button, matches none.
        const bool pressed = int(i) == pressed_;
        const double x = b.x;
        const double y = b.y;
        // One pixel stays free on each side: a button 20 wide at x 0 covers columns 1 to 18, its
        // right edge being column x + w = 18.
        const double w = double(b.width) - 2;
        const double h = double(b.height) - 2;
        if (pressed) {
            canvas.fillRect({x + 1, y + 1, w, h}, pressedFill);
        } else {
            canvas.fillRect({x + 1, y + 1, w, 1}, border);
            canvas.fillRect({x + 1, y + h, w, 1}, border);
            canvas.fillRect({x + 1, y + 1, 1, h}, border);
            canvas.fillRect({x + w, y + 1, 1, h}, border);
        }
        const toolkit::Color ink = pressed ? pressedText : text;
        const int top = b.y + (b.height - glyph::kSize) / 2;
        if (b.glyph) {
            font_.drawGlyph(canvas, *b.glyph, ink, b.x + (b.width - glyph::kSize) / 2, top);
        } else {
            // Centring counts UTF-16 units, so a character outside the basic plane takes two
            // cells. A label wider than its button starts left of it.
            const int length = int(utf16Length(b.label));
            font_.drawText(canvas, b.label, ink, b.x + (b.width - glyph::kSize * length) / 2, top);
        }
    }
}

}  // namespace quillmoor
