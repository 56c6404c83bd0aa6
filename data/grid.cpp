#include "data/grid.h"

#include "data/text.h"

namespace quillmoor {

void Grid::index() {
    rows16_.clear();
    rows16_.reserve(rows_.size());
    for (const auto& row : rows_)
        rows16_.push_back(toUtf16(row));
    keyAt_.clear();
    for (std::size_t i = 0; i < legend_.size(); ++i) {
        std::u16string key = toUtf16(legend_[i].first);
        if (key.size() == 1) keyAt_[key[0]] = i;
    }
}

Grid Grid::parse(const JsonNode& node, std::optional<int64_t> width, std::optional<int64_t> height,
                 const Legend* baseLegend) {
    Grid grid;
    if (baseLegend) grid.legend_ = *baseLegend;

    JsonNode legendNode = node["legend"];
    for (auto& [key, child] : legendNode.entries()) {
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
    JsonNode rowsNode = node["rows"];
    for (std::size_t i = 0; i < grid.rows16_.size(); ++i) {
        const std::u16string& row = grid.rows16_[i];
        if (static_cast<int64_t>(row.size()) != actualWidth) {
            rowsNode.at(i).error("row length " + std::to_string(row.size()) + ", expected " +
                                 std::to_string(actualWidth));
        }
        for (char16_t c : row) {
            if (!grid.keyAt_.count(c) && unknown.find(c) == std::u16string::npos) unknown += c;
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
    if (y < 0 || y >= height() || x < 0) return nullptr;
    const std::u16string& row = rows16_[static_cast<std::size_t>(y)];
    if (x >= static_cast<int64_t>(row.size())) return nullptr;
    auto found = keyAt_.find(row[static_cast<std::size_t>(x)]);
    return found == keyAt_.end() ? nullptr : &legend_[found->second].second;
}

GridPoint _xy(const JsonNode& node) {
    int64_t x = node.integer("x", {.min = 0});
    int64_t y = node.integer("y", {.min = 0});
    return {x, y};
}

}  // namespace quillmoor
