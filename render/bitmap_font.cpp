/*
 * Draws text by copying square glyphs out of a tinted sheet. The constructor trims the sheet and
 * counts its glyphs, tintedSheet makes and keeps one copy per colour, and drawFrom picks out a
 * glyph. drawAt and drawTextScaled go through drawText, which looks the colour up once for the
 * whole text.
 */
#include "render/bitmap_font.h"

#include <algorithm>

#include "data/text.h"

namespace quillmoor {

using toolkit::Canvas;
using toolkit::Color;
using toolkit::Image;

namespace {

// Glyphs lie in the sheet's first 128 columns; anything right of them is never
// drawn. Cutting it off bounds what each tinted copy of a module's sheet costs.
Image usedColumns(Image sheet) {
    constexpr int width = glyph::kPerRow * glyph::kSize;
    // Past this return each row has at least 128 pixels, which the copy below relies on.
    if (sheet.width() <= width) return sheet;
    Image cut(width, sheet.height());
    for (int y = 0; y < sheet.height(); ++y) {
        std::copy_n(sheet.row(y).begin(), width, cut.row(y).begin());
    }
    return cut;
}

}  // namespace

// glyphCount_ is computed from the trimmed sheet_, so sheet_ must stay declared before it. A
// partial bottom row is not counted: height 100 gives 12 rows, 192 glyphs.
BitmapFont::BitmapFont(Image sheet)
    : sheet_(usedColumns(std::move(sheet))),
      glyphCount_(glyph::kPerRow * (sheet_.height() / glyph::kSize)) {}

// The reference stays good while other colours are added, because an unordered_map does not move
// its elements when it grows. Colours differing only in alpha get separate copies.
const Image& BitmapFont::tintedSheet(Color color) {
    auto found = tinted_.find(color.argb);
    if (found != tinted_.end()) return found->second;
    Image tinted(sheet_.width(), sheet_.height());
    Canvas canvas(tinted);
    canvas.drawImage(sheet_, 0, 0, toolkit::Paint::tint(color));
    return tinted_.emplace(color.argb, std::move(tinted)).first->second;
}

void BitmapFont::drawGlyph(Canvas& canvas, int code, Color color, double x, double y,
                           GlyphOptions options) {
    drawFrom(canvas, tintedSheet(color), code, x, y, options);
}

void BitmapFont::drawFrom(Canvas& canvas, const Image& tinted, int code, double x, double y,
                          GlyphOptions options) const {
    if (code < 0 || code >= glyphCount_) code = glyph::kMissing;
    constexpr double size = glyph::kSize;
    // The division is whole-number: code 65 is column 1 of row 4, so its square starts at (8, 32).
    toolkit::Rect source{size * (code % glyph::kPerRow), size * (code / glyph::kPerRow), size,
                         size};
    if (!options.flipY) {
        canvas.drawImageRect(tinted, source, {x, y, size, size});
        return;
    }
    canvas.save();
    // Mirroring sends the glyph upward from the origin, so the origin first moves down 8: the
    // glyph's top lands on y + 8 and its bottom on y.
    canvas.translate(x, y + size);
    canvas.scale(1, -1);
    canvas.drawImageRect(tinted, source, {0, 0, size, size});
    canvas.restore();
}

void BitmapFont::drawText(Canvas& canvas, std::string_view text, Color color, double x, double y) {
    if (text.empty()) return;
    const Image& tinted = tintedSheet(color);
    // A character outside the basic plane becomes two units and takes two cells.
    std::u16string units = toUtf16(text);
    for (std::size_t i = 0; i < units.size(); ++i) {
        // A skipped space still takes its cell, since the position comes from i: in "A B" the B
        // lands at x + 16.
        if (units[i] == glyph::kSpace) continue;
        drawFrom(canvas, tinted, units[i], x + double(glyph::kSize) * double(i), y, {});
    }
}

void BitmapFont::drawAt(Canvas& canvas, std::string_view text, int col, int row, Color color,
                        double originX, double originY) {
    drawText(canvas, text, color, originX + double(glyph::kSize) * col,
             originY + double(glyph::kSize) * row);
}

void BitmapFont::drawTextScaled(Canvas& canvas, std::string_view text, Color color, int scale,
                                double x, double y) {
    canvas.save();
    // Moving before scaling keeps x and y in unscaled units; at scale 2, unit i starts at x + 16i.
    canvas.translate(x, y);
    canvas.scale(scale, scale);
    drawText(canvas, text, color, 0, 0);
    canvas.restore();
}

}  // namespace quillmoor
