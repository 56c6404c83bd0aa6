/*
 * Parses a drawn grid and answers which id lies at a cell. Parsing gathers the legend, base
 * entries first, then the rows, and builds the lookup data before it checks sizes and characters.
 * Flaws are reported without stopping, so rows may differ in length and hold characters the legend
 * lacks; lookups allow for both.
 */
#include "data/grid.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "data/text.h"

namespace quillmoor {

// Must run after the legend and rows are filled and before a width, cell or id is asked for. An
// empty rows16_ is the sign that the bytes can be read directly, so one non-ASCII row causes all
// rows to be converted.
void Grid::index() {
    rows16_.clear();
    const bool ascii = std::all_of(rows_.begin(), rows_.end(),
                                   [](const std::string& row) { return isAscii(row); });
    if (!ascii) {
        rows16_.reserve(rows_.size());
        for (const auto& row : rows_)
            rows16_.push_back(toUtf16(row));
    }
    keyAt_.clear();
    for (std::size_t i = 0; i < legend_.size(); ++i) {
        std::u16string key = toUtf16(legend_[i].first);
        // Stores the entry's position, not its address, so a copied grid finds its own legend.
        // Longer keys stay in the legend but match no cell.
        if (key.size() == 1) keyAt_[key[0]] = i;
    }
}

Grid Grid::parse(const JsonNode& node, std::optional<int64_t> width, std::optional<int64_t> height,
                 const Legend* baseLegend) {
    Grid grid;
    if (baseLegend) grid.legend_ = *baseLegend;

    JsonNode legendNode = node["legend"];
    for (auto& [key, child] : legendNode.entries()) {
        // Length is in UTF-16 units: "é" counts 1 though it takes two bytes in UTF-8, while an
        // emoji that needs a surrogate pair counts 2 and is reported.
        if (utf16Length(key) != 1) {
            legendNode.error("key \"" + key + "\" must be a single character");
        }
        if (const Json* value = child.value(); value && value->is_string()) {
            grid.legend_.put(key, value->get<std::string>());
        } else {
            child.error("expected a tile id");
        }
    }

    grid.rows_ = node.strList("rows", true);
    // The width below depends on this; without it a row with "é" would be measured in bytes.
    grid.index();

    const int64_t actualWidth = grid.width();
    if (width && *width != actualWidth) {
        node["rows"].error("width is " + std::to_string(actualWidth) + ", expected " +
                           std::to_string(*width));
    }
    if (height && *height != grid.height()) {
        node["rows"].error("height is " + std::to_string(grid.height()) + ", expected " +
                           std::to_string(*height));
    }

    std::u16string unknown;
    // Each character is looked up in the legend once, however many cells
    // hold it: plain ASCII in a small table, the rest in a large one made
    // only when needed.
    enum : std::uint8_t { kUnseen, kKnown, kNoted };
    std::array<std::uint8_t, 128> ascii{};
    std::vector<std::uint8_t> wide;
    JsonNode rowsNode = node["rows"];
    for (std::size_t y = 0; y < grid.rows_.size(); ++y) {
        const std::size_t length = grid.rowLength(y);
        if (static_cast<int64_t>(length) != actualWidth) {
            rowsNode.at(y).error("row length " + std::to_string(length) + ", expected " +
                                 std::to_string(actualWidth));
        }
        for (std::size_t x = 0; x < length; ++x) {
            char16_t c = grid.cell(x, y);
            std::uint8_t* state;
            if (c < ascii.size()) {
                state = &ascii[c];
            } else {
                // One slot for each char16_t value keeps the index in range.
                if (wide.empty()) wide.resize(0x10000, kUnseen);
                state = &wide[c];
            }
            if (*state != kUnseen) continue;
            if (grid.keyAt_.count(c)) {
                *state = kKnown;
            } else {
                *state = kNoted;
                // Gathers unknown characters once, in order of first appearance: "#?.?!" with "#"
                // and "." in the legend leaves "?" and "!" for a single message.
                unknown += c;
            }
        }
    }
    if (!unknown.empty()) {
        std::string message = "characters not in legend:";
        for (char16_t c : unknown)
            message += " \"" + fromUtf16(std::u16string(1, c)) + "\"";
        rowsNode.error(message);
    }
    return grid;
}

const std::string* Grid::idAt(int64_t x, int64_t y) const {
    // Negative values must be turned away before the casts to unsigned, and y must be in range
    // before its row is measured.
    if (y < 0 || y >= height() || x < 0) return nullptr;
    const auto row = static_cast<std::size_t>(y);
    if (x >= static_cast<int64_t>(rowLength(row))) return nullptr;
    auto found = keyAt_.find(cell(static_cast<std::size_t>(x), row));
    // The pointer leads into this grid's legend and is good only while that legend lives
    // unchanged.
    return found == keyAt_.end() ? nullptr : &legend_[found->second].second;
}

// No upper bound is checked here, so a cell may still lie outside its grid.
GridPoint _xy(const JsonNode& node) {
    int64_t x = node.integer("x", {.min = 0});
    int64_t y = node.integer("y", {.min = 0});
    return {x, y};
}

}  // namespace quillmoor
