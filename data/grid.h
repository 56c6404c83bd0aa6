#pragma once

// A picture of cells: a legend from one character to an id, and rows of text.
// Maps, arenas, dungeon levels and rooms are all written this way.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/json_node.h"
#include "data/ordered_map.h"
#include "data/values.h"

namespace quillmoor {

class Grid {
  public:
    using Legend = OrderedMap<std::string>;

    Grid() = default;

    // Reads `legend` and `rows` of the node, reporting every flaw; always gives a
    // grid, with the rows exactly as written. Expected sizes are checked only
    // when given; the base legend's entries come first and own entries replace
    // them.
    static Grid parse(const JsonNode& node, std::optional<int64_t> width = std::nullopt,
                      std::optional<int64_t> height = std::nullopt,
                      const Legend* baseLegend = nullptr);

    const Legend& legend() const { return legend_; }
    const std::vector<std::string>& rows() const { return rows_; }

    // Cells are UTF-16 code units: width is the first row's length in them.
    int64_t width() const { return rows_.empty() ? 0 : static_cast<int64_t>(rowLength(0)); }
    int64_t height() const { return static_cast<int64_t>(rows_.size()); }

    // The id of the cell, or null outside the grid (each row by its own length)
    // and for a character the legend does not have.
    const std::string* idAt(int64_t x, int64_t y) const;

    bool operator==(const Grid& other) const {
        return legend_ == other.legend_ && rows_ == other.rows_;
    }

  private:
    void index();
    std::size_t rowLength(std::size_t y) const {
        return rows16_.empty() ? rows_[y].size() : rows16_[y].size();
    }
    char16_t cell(std::size_t x, std::size_t y) const {
        return rows16_.empty() ? static_cast<char16_t>(rows_[y][x]) : rows16_[y][x];
    }

    Legend legend_;
    std::vector<std::string> rows_;
    // Derived once for fast lookups: the rows as code units, made only when
    // some row is not plain ASCII (whose bytes already are its code units), so
    // that the common large map is held once; and where each one-unit legend
    // key's entry sits.
    std::vector<std::u16string> rows16_;
    std::unordered_map<char16_t, std::size_t> keyAt_;
};

// Reads the keys x and y of a node as a cell: integers of at least 0 without
// a default, so a missing one reads as 0 with "missing integer".
GridPoint _xy(const JsonNode& node);

}  // namespace quillmoor
