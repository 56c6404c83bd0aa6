#pragma once

// The frame of line-drawing pieces that divides the play screen: boxes around
// the map, the roster, the messages and the pages, and horizontal rules
// between them, with labels (the place, the level, the coordinates, the
// roster title, the scroll mark, a page title) set into the lines.
//
// The frame is built once, from boxes and rules in character cells, into a
// map of frame cells, each with the sides its lines run to (bits as in
// glyph::kUp, kRight, kDown, kLeft). Every paint then resolves that map
// against the gaps of the current labels: a gapped cell is left open for the
// label, the frame cells just beside a gap get end caps, and every other cell
// gets its piece, plus an inner-edge overlay on the sides that face the
// framed interior. Pieces come from the font's frame glyphs, or from a frame
// art picture when the theme or module has one (edge overlays always come
// from the font).
//
// Frame cells lie in columns and rows 0 to 255 (ScreenLayout::check keeps
// boxes and rules there); anything outside is left out.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/bitmap_font.h"
#include "render/screen_layout.h"
#include "toolkit/canvas.h"
#include "toolkit/image.h"

namespace quillmoor {

// One label opening in the frame: cells (col, row) to (col + width - 1, row).
struct FrameGap {
    int col = 0;
    int row = 0;
    int width = 0;  // in cells; below 1 the gap is ignored

    friend bool operator==(const FrameGap&, const FrameGap&) = default;
};

// One glyph of the frame to paint, in painting order.
struct FramePiece {
    int col = 0;
    int row = 0;
    int glyph = 0;
    bool edge = false;   // an inner-edge overlay, drawn over the piece before it
    bool flipY = false;  // mirrored top to bottom (a cap on a bottom line)

    friend bool operator==(const FramePiece&, const FramePiece&) = default;
};

// Named lists of the constructor; a list left out comes from the layout.
struct FrameLines {
    std::optional<std::vector<CellRect>> boxes;
    std::optional<std::vector<CellRect>> hlines;
};

class FramePainter {
  public:
    // Frame art holds 8 tiles to a row: 0-15 the pieces of masks 0-15, 16 the
    // horizontal piece of odd columns, 17 the vertical piece of odd rows, 18
    // and 19 the left and right label caps.
    static constexpr int kArtTilesPerRow = 8;
    static constexpr int kArtOddColumnTile = 16;
    static constexpr int kArtOddRowTile = 17;
    static constexpr int kArtCapLeftTile = 18;
    static constexpr int kArtCapRightTile = 19;

    // The frame of the layout's boxes and hlines, or of the lists given.
    explicit FramePainter(ScreenLayout layout, FrameLines lines = {});

    // The pieces to draw with these label gaps, in painting order: the frame
    // cells in the order they were first reached while building.
    std::vector<FramePiece> resolve(std::span<const FrameGap> gaps) const;
    // Resolves and draws the pieces at the layout's grid origin, in the
    // layout's frame and frame_edge colours, or from the art when given. The
    // pieces are kept drawn in a layer of the frame's size, made at the first
    // paint and drawn again only when the gaps, art or font differ from the
    // last paint's; a paint lays that layer over the canvas in a few bands.
    void paint(toolkit::Canvas& canvas, BitmapFont& font, std::span<const FrameGap> gaps,
               const toolkit::Image* art) const;

    // The frame cells, in the order they were first reached.
    struct Cell {
        int col = 0;
        int row = 0;
    };
    const std::vector<Cell>& cells() const { return cells_; }
    // The sides a frame cell's lines run to; -1 for a cell outside the frame.
    int mask(int col, int row) const;

  private:
    static constexpr int kGrid = 256;

    void _build(const std::vector<CellRect>& boxes, const std::vector<CellRect>& hlines);
    void _hline(int start, int end, int row);
    void _vline(int col, int start, int end);
    void _add(int col, int row, int bits);
    // The frame cells as a few rectangles of cells, for laying the layer.
    void _bands();
    void drawPieces(toolkit::Canvas& canvas, BitmapFont& font, std::span<const FrameGap> gaps,
                    const toolkit::Image* art, double originX, double originY) const;

    template <class Visit>
    void forEachPiece(std::span<const FrameGap> gaps, Visit&& visit) const;

    ScreenLayout layout_;
    std::vector<Cell> cells_;
    // By col + 256 * row: the cell's mask plus 1, or 0 for no frame cell.
    std::vector<std::uint8_t> maskAt_;
    // The bounding box of every frame cell; empty (min > max) without cells.
    int minCol_ = 1 << 30, minRow_ = 1 << 30, maxCol_ = -1, maxRow_ = -1;
    struct Band {
        int col = 0, row = 0, cols = 0, rows = 0;
    };
    std::vector<Band> bands_;
    // The pieces as last drawn, over the bounding box, transparent elsewhere;
    // drawn again when the gaps, the art or the font change.
    struct Layer {
        toolkit::Image image;
        std::vector<FrameGap> gaps;
        const toolkit::Image* art = nullptr;
        const BitmapFont* font = nullptr;
    };
    mutable Layer layer_;
};

}  // namespace quillmoor
