#pragma once

// Text on the play screen: one sheet of 8 by 8 pixel glyphs drawn in any colour.
//
// Glyph n sits at (8 * (n mod 16), 8 * (n div 16)) on the sheet, 16 to a row.
// Only the sheet's alpha matters: each colour gets a tinted copy of the sheet
// the first time it is used (kept for the font's life; the colours come from
// the layout, so there are few), and every glyph is then one image draw from
// it, sampled without smoothing so that glyphs stay sharp at any scale.
//
// A glyph code is a UTF-16 code unit; text is drawn unit by unit. Codes past
// the printable range are the screen's own pieces, listed in glyph::.

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "toolkit/canvas.h"
#include "toolkit/color.h"
#include "toolkit/image.h"

namespace quillmoor {

// Glyph codes every font sheet holds beyond the printable characters 33-126.
namespace glyph {
inline constexpr int kSize = 8;      // pixels a side
inline constexpr int kPerRow = 16;   // glyphs per sheet row
inline constexpr int kSpace = 32;    // never drawn: what lies beneath shows
inline constexpr int kMissing = 63;  // the question mark, for codes the sheet lacks
inline constexpr int kCursor = 127;
// 128 + mask: a frame piece with lines from the centre toward the sides in mask
// (1 up, 2 right, 4 down, 8 left): 133 vertical, 138 horizontal, 143 a cross.
inline constexpr int kFrame = 128;
inline constexpr int kUp = 1, kRight = 2, kDown = 4, kLeft = 8;
// 144 + mask: an inner edge drawn over a frame piece on the sides in mask that
// face the framed interior.
inline constexpr int kEdge = 144;
inline constexpr int kLabelCapLeft = 160;   // just left of a label set into a frame line
inline constexpr int kLabelCapRight = 161;  // just right of it
inline constexpr int kPromptMark = 162;     // U+00A2, which begins the command prompt line
inline constexpr int kArrowNorth = 176;
inline constexpr int kArrowSouth = 177;
inline constexpr int kArrowWest = 178;
inline constexpr int kArrowEast = 179;
inline constexpr int kMale = 180;  // the member sheet's sex marks
inline constexpr int kFemale = 181;
// Glyphs 0 to 191: the sheet must be at least 96 pixels high.
inline constexpr int kMinimumCount = 192;
}  // namespace glyph

struct GlyphOptions {
    bool flipY = false;  // mirrored top to bottom within the same square
};

class BitmapFont {
  public:
    // Any sheet serves: columns past the 16th glyph are dropped (they are never
    // drawn), and glyphs missing from a short or narrow sheet draw what the
    // sheet has there, or nothing.
    explicit BitmapFont(toolkit::Image sheet);

    // 16 * (sheet height div 8).
    int glyphCount() const { return glyphCount_; }
    const toolkit::Image& sheet() const { return sheet_; }
    // How many colours have a tinted sheet so far.
    std::size_t tintedSheets() const { return tinted_.size(); }

    // Glyph code in the 8 by 8 square at (x, y); a code below 0 or past the
    // sheet draws the question mark.
    void drawGlyph(toolkit::Canvas& canvas, int code, toolkit::Color color, double x, double y,
                   GlyphOptions options = {});
    // Each UTF-16 code unit i of the UTF-8 text at (x + 8i, y); spaces are
    // skipped, nothing is cut or wrapped.
    void drawText(toolkit::Canvas& canvas, std::string_view text, toolkit::Color color, double x,
                  double y);
    // drawText in character cell (col, row) of the grid whose origin is
    // (originX, originY).
    void drawAt(toolkit::Canvas& canvas, std::string_view text, int col, int row,
                toolkit::Color color, double originX, double originY);
    // The text enlarged scale times, top-left corner at (x, y).
    void drawTextScaled(toolkit::Canvas& canvas, std::string_view text, toolkit::Color color,
                        int scale, double x, double y);

  private:
    const toolkit::Image& tintedSheet(toolkit::Color color);
    void drawFrom(toolkit::Canvas& canvas, const toolkit::Image& tinted, int code, double x,
                  double y, GlyphOptions options) const;

    toolkit::Image sheet_;
    int glyphCount_;
    std::unordered_map<uint32_t, toolkit::Image> tinted_;  // by ARGB value
};

}  // namespace quillmoor
