/*
 * Turns boxes and rules given in character cells into a grid of connection masks and draws that
 * grid as font glyphs or art tiles, left open where labels stand. The constructor builds the masks
 * and the bounding box first and then groups the cells into bands; none of this changes
 * afterwards. Painting and resolving share one walk over the cells, so both give the same pieces
 * in the same order. A paint redraws the cached layer when its key differs and then copies the
 * layer to the screen band by band.
 */
#include "render/frame_painter.h"

#include <algorithm>

namespace quillmoor {

using toolkit::Canvas;
using toolkit::Image;

namespace {

constexpr int kHorizontal = glyph::kLeft | glyph::kRight;  // mask 10
constexpr int kVertical = glyph::kUp | glyph::kDown;       // mask 5

// The gap whose cells include (col, row), tested as 64-bit sums so that no
// width can overflow.
bool inGap(const FrameGap& gap, int col, int row) {
    // A gap at column 5 of width 3 takes columns 5, 6 and 7; column 8 is already the cell beside
    // it.
    return gap.width >= 1 && row == gap.row && col >= gap.col &&
           std::int64_t{col} < std::int64_t{gap.col} + gap.width;
}

}  // namespace

// Each list is chosen on its own, and a list that is given but empty still counts as given, so it
// yields no lines instead of the layout's.
FramePainter::FramePainter(ScreenLayout layout, FrameLines lines)
    : layout_(std::move(layout)), maskAt_(std::size_t{kGrid} * kGrid, 0) {
    _build(lines.boxes ? *lines.boxes : layout_.boxes(),
           lines.hlines ? *lines.hlines : layout_.hlines());
    // Needs the finished masks and bounding box, so it follows _build.
    _bands();
}

void FramePainter::_build(const std::vector<CellRect>& boxes, const std::vector<CellRect>& hlines) {
    // Every number held just outside the grid: the cells inside it keep their
    // connections, and a line far outside costs nothing, whatever its numbers.
    auto bound = [](std::int64_t v) {
        // The upper bound is 257, not 256, so that a line running past the grid keeps its right or
        // lower connection in cell 255. A box at column 250 with 20 columns ends at 270, held to
        // 257: cell 255 still counts as a middle cell, and the right wall at 256 is dropped by
        // _add.
        return int(std::clamp<std::int64_t>(v, -1, std::int64_t{kGrid} + 1));
    };
    for (const CellRect& box : boxes) {
        const int col = bound(box.col), row = bound(box.row);
        // Ends are exclusive and summed in 64 bits before they are bounded, so a large column plus
        // a large width cannot overflow.
        const int end = bound(std::int64_t{box.col} + box.cols);
        const int last = bound(std::int64_t{box.row} + box.rows);
        _hline(col, end, row);
        _hline(col, end, last - 1);
        _vline(col, row, last);
        _vline(end - 1, row, last);
    }
    for (const CellRect& rule : hlines)
        _hline(bound(rule.col), bound(std::int64_t{rule.col} + rule.cols), bound(rule.row));
}

// The end is exclusive, and the outer cells get no bit pointing outward: start 2 and end 5 give
// cell 2 right, cell 3 both sides and cell 4 left. A line of one cell adds no bits but still makes
// a frame cell.
void FramePainter::_hline(int start, int end, int row) {
    for (int i = start; i < end; ++i)
        _add(i, row, (i > start ? glyph::kLeft : 0) | (i < end - 1 ? glyph::kRight : 0));
}

void FramePainter::_vline(int col, int start, int end) {
    for (int j = start; j < end; ++j)
        _add(col, j, (j > start ? glyph::kUp : 0) | (j < end - 1 ? glyph::kDown : 0));
}

// Corners and crossings arise here, as lines through the same cell have their bits joined. Cells
// off the grid are dropped before they can touch the bounding box.
void FramePainter::_add(int col, int row, int bits) {
    if (col < 0 || col >= kGrid || row < 0 || row >= kGrid) return;
    std::uint8_t& slot = maskAt_[std::size_t(col) + std::size_t(kGrid) * std::size_t(row)];
    if (slot == 0) cells_.push_back({col, row});
    // The stored 1 is taken off before joining and put back after: bits 2 on a fresh cell store 3,
    // and bits 4 added to it give (2 | 4) + 1 = 7.
    slot = std::uint8_t(((slot == 0 ? 0 : slot - 1) | bits) + 1);
    minCol_ = std::min(minCol_, col);
    minRow_ = std::min(minRow_, row);
    maxCol_ = std::max(maxCol_, col);
    maxRow_ = std::max(maxRow_, row);
}

int FramePainter::mask(int col, int row) const {
    // The walk asks for neighbours of border cells, so column -1 or 256 must be answered here
    // instead of indexing the grid.
    if (col < 0 || col >= kGrid || row < 0 || row >= kGrid) return -1;
    return int(maskAt_[std::size_t(col) + std::size_t(kGrid) * std::size_t(row)]) - 1;
}

// A gapped cell yields nothing, a cell beside a gap yields its cap alone, and any other cell
// yields its piece and then, where a side faces the interior, the overlay.
template <class Visit>
void FramePainter::forEachPiece(std::span<const FrameGap> gaps, Visit&& visit) const {
    auto gapped = [&](int c, int r) {
        return std::any_of(gaps.begin(), gaps.end(),
                           [&](const FrameGap& gap) { return inGap(gap, c, r); });
    };
    // The cap a frame cell gets: the last gap beside it decides; 0 for none.
    auto capAt = [&](int c, int r) {
        int cap = 0;
        for (const FrameGap& gap : gaps) {
            if (gap.width < 1 || gap.row != r) continue;
            // For a gap at column 5 of width 3 the left cap falls on column 4 and the right cap on
            // column 8.
            if (std::int64_t{c} == std::int64_t{gap.col} - 1) cap = glyph::kLabelCapLeft;
            if (std::int64_t{c} == std::int64_t{gap.col} + gap.width) cap = glyph::kLabelCapRight;
        }
        return cap;
    };
    auto solid = [&](int c, int r) { return (mask(c, r) >= 0) && !gapped(c, r); };
    // Inside is measured against the bounding box of the whole frame.
    auto inside = [&](int c, int r) {
        return c >= minCol_ && c <= maxCol_ && r >= minRow_ && r <= maxRow_ && !(mask(c, r) >= 0);
    };

    for (const Cell& cell : cells_) {
        const int c = cell.col, r = cell.row;
        if (gapped(c, r)) continue;
        if (const int cap = capAt(c, r); cap != 0) {
            // A cap is flipped where the interior lies above it but not below, as on the lowest
            // line; a rule with interior on both sides keeps its cap upright.
            visit(FramePiece{c, r, cap, false, inside(c, r - 1) && !inside(c, r + 1)});
            continue;
        }
        visit(FramePiece{c, r, glyph::kFrame + mask(c, r), false, false});
        // A cell in the middle of the top line has the bounding box's edge above it and an empty
        // cell below, so its overlay carries the down side alone.
        int flags = 0;
        if (!solid(c, r - 1) && inside(c, r - 1)) flags |= glyph::kUp;
        if (!solid(c + 1, r) && inside(c + 1, r)) flags |= glyph::kRight;
        if (!solid(c, r + 1) && inside(c, r + 1)) flags |= glyph::kDown;
        if (!solid(c - 1, r) && inside(c - 1, r)) flags |= glyph::kLeft;
        if (flags != 0) visit(FramePiece{c, r, glyph::kEdge + flags, true, false});
    }
}

std::vector<FramePiece> FramePainter::resolve(std::span<const FrameGap> gaps) const {
    std::vector<FramePiece> pieces;
    forEachPiece(gaps, [&](const FramePiece& piece) { pieces.push_back(piece); });
    return pieces;
}

void FramePainter::drawPieces(Canvas& canvas, BitmapFont& font, std::span<const FrameGap> gaps,
                              const Image* art, double originX, double originY) const {
    const toolkit::Color frame = layout_.color("frame");
    const toolkit::Color edge = layout_.color("frame_edge");
    // Art tiles may be any size, also a fraction of a pixel: the art's width
    // holds eight of them.
    const double t = art != nullptr ? art->width() / double(kArtTilesPerRow) : 0;
    constexpr double size = glyph::kSize;

    forEachPiece(gaps, [&](const FramePiece& piece) {
        const double x = originX + size * piece.col, y = originY + size * piece.row;
        if (art == nullptr || piece.edge) {
            font.drawGlyph(canvas, piece.glyph, piece.edge ? edge : frame, x, y,
                           {.flipY = piece.flipY});
            return;
        }
        int tile = piece.glyph - glyph::kFrame;
        if (piece.glyph == glyph::kLabelCapLeft) {
            tile = kArtCapLeftTile;
        } else if (piece.glyph == glyph::kLabelCapRight) {
            tile = kArtCapRightTile;
        } else if (tile == kHorizontal && piece.col % 2 == 1) {
            // Odd and even are taken from the grid column, not from the place in the layer, so the
            // pattern stays put whatever the bounding box.
            tile = kArtOddColumnTile;
        } else if (tile == kVertical && piece.row % 2 == 1) {
            tile = kArtOddRowTile;
        }
        // Tile 18 sits in column 2 of row 2 of the art; with art 128 pixels wide a tile is 16, and
        // its source starts at (32, 32).
        const toolkit::Rect source{t * (tile % kArtTilesPerRow), t * (tile / kArtTilesPerRow), t,
                                   t};
        if (!piece.flipY) {
            canvas.drawImageRect(*art, source, {x, y, size, size});
            return;
        }
        canvas.save();
        // The origin moves to the cell's lower edge before the axis is turned over, so the
        // mirrored tile fills the same cell.
        canvas.translate(x, y + size);
        canvas.scale(1, -1);
        canvas.drawImageRect(*art, source, {0, 0, size, size});
        canvas.restore();
    });
}

void FramePainter::paint(Canvas& canvas, BitmapFont& font, std::span<const FrameGap> gaps,
                         const Image* art) const {
    // Without cells the bounding box is inverted and would give the layer a negative size.
    if (cells_.empty()) return;
    // Done before the comparison, so that an empty picture and no picture share one layer.
    if (art != nullptr && art->empty()) art = nullptr;
    constexpr int size = glyph::kSize;
    // The pieces are drawn into the layer only when the labels' gaps (or the
    // art or font) change; every paint then lays the layer's bands over the
    // screen. Source-over composes, so this is the picture the pieces drawn
    // one by one would give, for a few draws instead of hundreds.
    const bool same = layer_.font == &font && layer_.art == art &&
                      std::equal(gaps.begin(), gaps.end(), layer_.gaps.begin(), layer_.gaps.end());
    // Font and art are compared by address and the gaps in order, so callers should list the same
    // labels in the same order from paint to paint.
    if (!same) {
        if (layer_.image.empty()) {
            layer_.image = Image(size * (maxCol_ - minCol_ + 1), size * (maxRow_ - minRow_ + 1));
        } else {
            // The old pieces must go first, or a line would remain standing where a label has now
            // opened a gap.
            layer_.image.fill(toolkit::Color::transparent());
        }
        Canvas layer(layer_.image);
        drawPieces(layer, font, gaps, art, -double(size) * minCol_, -double(size) * minRow_);
        layer_.font = &font;
        layer_.art = art;
        // The gaps are copied because the span points into storage of the caller that may be gone
        // by the next paint.
        layer_.gaps.assign(gaps.begin(), gaps.end());
    }
    const double originX = layout_.originX(), originY = layout_.originY();
    for (const Band& band : bands_) {
        const toolkit::Rect source{double(size) * (band.col - minCol_),
                                   double(size) * (band.row - minRow_), double(size) * band.cols,
                                   double(size) * band.rows};
        canvas.drawImageRect(
            layer_.image, source,
            {originX + source.x + double(size) * minCol_,
             originY + source.y + double(size) * minRow_, source.width, source.height});
    }
}

// Every frame cell falls into exactly one band, so no pixel of the layer is blended twice. Gaps
// play no part: a gapped cell is transparent in the layer and leaves the screen as it was.
void FramePainter::_bands() {
    // Runs of two or more cells along a row first, then what is left down the
    // columns: a box and its rules come to a handful of bands.
    std::vector<bool> taken(std::size_t{kGrid} * kGrid, false);
    auto index = [](int col, int row) { return std::size_t(col) + std::size_t(kGrid) * row; };
    for (int row = minRow_; row <= maxRow_; ++row) {
        for (int col = minCol_; col <= maxCol_;) {
            int end = col;
            while (end <= maxCol_ && mask(end, row) >= 0)
                ++end;
            // A single cell is left to the column pass; otherwise a vertical line would become one
            // band per cell. A box of 10 by 6 cells comes to two rows of 10 and two columns of 4.
            if (end - col >= 2) {
                bands_.push_back({col, row, end - col, 1});
                for (int c = col; c < end; ++c)
                    taken[index(c, row)] = true;
            }
            // Where the cell is not part of the frame the run is empty, and the step of one keeps
            // the loop moving.
            col = std::max(end, col + 1);
        }
    }
    for (int col = minCol_; col <= maxCol_; ++col) {
        for (int row = minRow_; row <= maxRow_;) {
            int end = row;
            while (end <= maxRow_ && mask(col, end) >= 0 && !taken[index(col, end)])
                ++end;
            if (end > row) bands_.push_back({col, row, 1, end - row});
            row = std::max(end, row + 1);
        }
    }
}

}  // namespace quillmoor
