/*
 * Translates tap positions into game inputs by flooring them to cells and looking up what lies
 * there. cellOf does the flooring for every tap function, with the layout's own cell size on the
 * map and 8 pixels elsewhere. Menu taps read the option key out of the line's text with two
 * patterns, and a title menu tap is passed on as a page of one line.
 */
#include "input/taps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "data/int_math.h"
#include "data/text.h"

namespace quillmoor {

namespace {

// At the start of a line, after any blanks and ">" marks: a letter, a number
// or Esc, then ")".
const std::regex& optionPattern() {
    static const std::regex pattern(R"(^[\s>]*([A-Za-z]|[0-9]+|Esc)\))");
    return pattern;
}

// Anywhere after two or more blanks: a letter, a number, Esc or Enter, then ")".
const std::regex& laterOptionPattern() {
    static const std::regex pattern(R"(\s{2,}([A-Za-z]|[0-9]+|Esc|Enter)\))");
    return pattern;
}

GameInput inputForOption(const std::string& key) {
    if (key == "Esc") return kCancelInput;
    if (key == "Enter") return kConfirmInput;
    return CharInput{key};
}

}  // namespace

int cellOf(double position, double origin, double size) {
    // Written as a negation so that NaN is refused along with zero and negative sizes. The answer
    // -1 lies outside every grid that starts at 0.
    if (!(size > 0)) return -1;
    const double cell = std::floor((position - origin) / size);
    if (std::isnan(cell)) return -1;
    // Clamped while still a double, because converting a value beyond int's range is undefined.
    return static_cast<int>(std::clamp(cell, -2147483648.0, 2147483647.0));
}

std::optional<GameInput> screenTapToInput(const ScreenLayout& layout,
                                          std::optional<GridPoint> centre, int members,
                                          bool promptOpen, double x, double y) {
    const int col = cellOf(x, double(layout.originX()) + layout.mapX(), layout.cellSize());
    const int row = cellOf(y, double(layout.originY()) + layout.mapY(), layout.cellSize());
    if (col >= 0 && col < layout.mapTilesWide() && row >= 0 && row < layout.mapTilesHigh()) {
        const std::int64_t cx = centre ? centre->x : layout.mapTilesWide() / 2;
        const std::int64_t cy = centre ? centre->y : layout.mapTilesHigh() / 2;
        // The given centre may lie far outside the view, so the differences saturate instead of
        // overflowing.
        const std::int64_t dx = saturatingSub(col, cx);
        const std::int64_t dy = saturatingSub(row, cy);
        if (dx == 0 && dy == 0) {
            if (promptOpen) return std::nullopt;
            return kPassInput;
        }
        auto magnitude = [](std::int64_t v) { return v < 0 ? saturatingSub(0, v) : v; };
        // From centre (4, 4), a tap on (5, 1) differs by 1 and -3 and goes north; one on (6, 2)
        // differs by 2 and -2, a tie, and goes east.
        if (magnitude(dx) < magnitude(dy))
            return DirectionInput{dy < 0 ? Direction::north : Direction::south};
        return DirectionInput{dx < 0 ? Direction::west : Direction::east};
    }
    const int c = cellOf(x, layout.originX(), 8);
    const int r = cellOf(y, layout.originY(), 8);
    const CellRect roster = layout.roster();
    const std::int64_t rowInRoster = std::int64_t(r) - roster.row;
    // Roster rows beyond the number of members select nobody.
    if (c >= roster.col && std::int64_t(c) < std::int64_t(roster.col) + roster.cols &&
        rowInRoster >= 0 && rowInRoster < roster.rows && rowInRoster < members) {
        return SelectInput{static_cast<int>(rowInRoster)};
    }
    return std::nullopt;
}

std::optional<GameInput> menuTapToInput(const ScreenLayout& layout,
                                        std::span<const std::string> lines, int firstRow, double y,
                                        std::optional<double> px) {
    const std::int64_t i = std::int64_t(cellOf(y, layout.originY(), 8)) - firstRow;
    if (i < 0 || i >= std::int64_t(lines.size())) return std::nullopt;
    const std::string& line = lines[std::size_t(i)];

    std::optional<std::string> key;
    if (std::smatch first; std::regex_search(line, first, optionPattern())) key = first[1].str();
    if (px) {
        const int col = cellOf(*px, layout.originX(), 8);
        // The iterator keeps a pointer to the pattern, which must therefore outlive the loop, as
        // the static one does.
        for (auto it = std::sregex_iterator(line.begin(), line.end(), laterOptionPattern());
             it != std::sregex_iterator(); ++it) {
            // Columns count UTF-16 units; the match's position counts bytes.
            const std::int64_t start = std::int64_t(
                utf16Length(std::string_view(line).substr(0, std::size_t(it->position(0)))));
            // Matches come from left to right, so the last one reached by the tap wins. In "A) Yes
            // B) No" the gap starts at column 6: columns up to 7 keep A, and from 8 on the key is
            // B.
            if (col < start + 2) break;
            key = (*it)[1].str();
        }
    }
    if (!key) return std::nullopt;
    return inputForOption(*key);
}

std::optional<GameInput> titleMenuTapToInput(const ScreenLayout& layout,
                                             std::span<const MenuCell> cells, int titleMenuRow,
                                             double x, double y) {
    const int row = cellOf(y, layout.originY(), 8);
    const int col = cellOf(x, layout.originX(), 8);
    for (const MenuCell& cell : cells) {
        if (std::int64_t(cell.row) != std::int64_t(row) - titleMenuRow) continue;
        if (col < cell.col || std::int64_t(col) >= std::int64_t(cell.col) + cell.width) continue;
        const std::string text[] = {cell.text};
        // The tapped row doubles as the first row, which makes the line index 0. Without px only
        // an option at the start of the cell's text counts.
        return menuTapToInput(layout, text, row, y);
    }
    return std::nullopt;
}

}  // namespace quillmoor
