#pragma once

// Line of sight over the square map view centred on the party. It knows
// nothing of maps or tiles: the caller says whether the cell at an offset from
// the centre blocks sight, and wrapping or the map's edge are the caller's
// business.

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace quillmoor {

class Visibility {
  public:
    // n by n entries, row by row: the entry of row i and column j (from 0) is at
    // i * n + j and tells whether the cell at offset (j - n / 2, i - n / 2) is
    // visible. isOpaque(dx, dy) is asked about offsets between the centre and a
    // target. No entries for n below 1.
    template <typename IsOpaque>
    static std::vector<bool> compute(int n, IsOpaque&& isOpaque) {
        if (n < 1) return {};
        std::vector<bool> visible(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
        const int h = n / 2;
        std::size_t at = 0;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                visible[at++] = _clear(j - h, i - h, isOpaque);
        }
        return visible;
    }

    // Whether the cell at offset (tx, ty) is visible from (0, 0): a Bresenham
    // line is walked toward it and every cell strictly between the two ends is
    // tested. The ends are never tested, so a wall with nothing before it is
    // itself visible, and a diagonal step slips between two cells that touch
    // only at a corner.
    template <typename IsOpaque>
    static bool _clear(int tx, int ty, IsOpaque&& isOpaque) {
        // Counted in 64 bits so that no offset an int can hold overflows the
        // error term.
        std::int64_t x = 0;
        std::int64_t y = 0;
        const std::int64_t adx = std::llabs(tx);
        const std::int64_t ady = -std::llabs(ty);
        const int sx = tx > 0 ? 1 : -1;
        const int sy = ty > 0 ? 1 : -1;
        std::int64_t err = adx + ady;
        while (true) {
            if (x == tx && y == ty) return true;
            const std::int64_t e2 = 2 * err;
            if (e2 >= ady) {
                err += ady;
                x += sx;
            }
            if (e2 <= adx) {
                err += adx;
                y += sy;
            }
            if (x == tx && y == ty) return true;
            if (isOpaque(static_cast<int>(x), static_cast<int>(y))) return false;
        }
    }
};

}  // namespace quillmoor
