#include "engine/model/map_instance.h"

#include <string_view>
#include <utility>

#include "data/int_math.h"
#include "data/text.h"
#include "engine/model/save_json.h"

namespace quillmoor {
namespace {

// The cell of an "x,y" key: exactly two parts, both integers.
std::optional<GridPoint> parseCellKey(std::string_view key) {
    const std::size_t comma = key.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::optional<std::int64_t> x = parseDecimalInt64(key.substr(0, comma));
    std::optional<std::int64_t> y = parseDecimalInt64(key.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return GridPoint{*x, *y};
}

std::string cellKey(GridPoint cell) {
    return std::to_string(cell.x) + "," + std::to_string(cell.y);
}

}  // namespace

MapInstance::MapInstance(std::shared_ptr<const MapDef> def) : def(std::move(def)) {}

std::int64_t MapInstance::width() const {
    return def->grid.width();
}

std::int64_t MapInstance::height() const {
    return def->grid.height();
}

std::optional<GridPoint> MapInstance::normalize(std::int64_t x, std::int64_t y) const {
    const std::int64_t w = width();
    const std::int64_t h = height();
    if (def->wrap) {
        if (w <= 0 || h <= 0) return std::nullopt;
        return GridPoint{floorMod(x, w), floorMod(y, h)};
    }
    if (x < 0 || y < 0 || x >= w || y >= h) return std::nullopt;
    return GridPoint{x, y};
}

GridPoint MapInstance::cellOf(std::int64_t index) const {
    const std::int64_t w = width();
    if (w <= 0) return GridPoint{0, 0};
    return GridPoint{index % w, index / w};
}

const std::string* MapInstance::gridTile(GridPoint cell) const {
    return def->grid.idAt(cell.x, cell.y);
}

std::optional<std::string> MapInstance::tileAt(std::int64_t x, std::int64_t y) const {
    std::optional<GridPoint> cell = normalize(x, y);
    if (!cell) return std::nullopt;
    if (const std::string* t = temp.find(cellIndex(*cell))) return *t;
    return baseTileAt(cell->x, cell->y);
}

std::optional<std::string> MapInstance::baseTileAt(std::int64_t x, std::int64_t y) const {
    std::optional<GridPoint> cell = normalize(x, y);
    if (!cell) return std::nullopt;
    if (const std::string* t = tiles.find(cellIndex(*cell))) return *t;
    if (const std::string* t = gridTile(*cell)) return *t;
    return std::nullopt;
}

void MapInstance::setTile(std::int64_t x, std::int64_t y, const std::string& tileId) {
    std::optional<GridPoint> cell = normalize(x, y);
    if (!cell) return;
    const std::int64_t index = cellIndex(*cell);
    temp.erase(index);
    doors.erase(index);
    const std::string* grid = gridTile(*cell);
    if (grid != nullptr && *grid == tileId) {
        tiles.erase(index);
    } else {
        tiles.put(index, tileId);
    }
}

void MapInstance::setTemp(std::int64_t x, std::int64_t y, const std::string& tileId) {
    std::optional<GridPoint> cell = normalize(x, y);
    if (!cell) return;
    temp.put(cellIndex(*cell), tileId);
}

void MapInstance::clearTemp(std::int64_t x, std::int64_t y) {
    std::optional<GridPoint> cell = normalize(x, y);
    if (!cell) return;
    temp.erase(cellIndex(*cell));
}

void MapInstance::resetTemporary() {
    temp.clear();
    doors.clear();
    chests.clear();
    drops.clear();
    monsters.clear();
}

Json MapInstance::toJson() const {
    Json out = Json::object();
    for (const auto& [index, tile] : tiles)
        out[cellKey(cellOf(index))] = tile;
    return out;
}

Json MapInstance::tempJson() const {
    Json out = Json::object();
    if (!temp.empty()) {
        Json changes = Json::object();
        for (const auto& [index, tile] : temp)
            changes[cellKey(cellOf(index))] = tile;
        out["temp"] = std::move(changes);
    }
    if (!doors.empty()) {
        Json list = Json::array();
        for (const auto& [index, door] : doors) {
            const GridPoint cell = cellOf(index);
            Json entry = Json::object();
            entry["x"] = cell.x;
            entry["y"] = cell.y;
            entry["turns"] = door.turns;
            entry["closed"] = door.closed;
            list.push_back(std::move(entry));
        }
        out["doors"] = std::move(list);
    }
    return out;
}

void MapInstance::loadJson(const Json& object) {
    tiles.clear();
    if (!object.is_object()) return;
    for (const auto& [key, value] : object.items()) {
        std::optional<GridPoint> cell = parseCellKey(key);
        if (!cell || !value.is_string()) continue;
        setTile(cell->x, cell->y, value.get<std::string>());
    }
}

void MapInstance::loadTempJson(const Json& object) {
    if (!object.is_object()) throw SaveFormatError("map state: expected an object");
    auto changes = object.find("temp");
    if (changes != object.end() && !changes->is_null()) {
        if (!changes->is_object()) throw SaveFormatError("temp: expected an object");
        for (const auto& [key, value] : changes->items()) {
            std::optional<GridPoint> cell = parseCellKey(key);
            if (!cell || !value.is_string()) continue;
            setTemp(cell->x, cell->y, value.get<std::string>());
        }
    }
    auto doorList = object.find("doors");
    if (doorList != object.end() && !doorList->is_null()) {
        if (!doorList->is_array()) throw SaveFormatError("doors: expected a list");
        for (const Json& element : *doorList) {
            const Json& door = save_json::object(element, "door");
            const std::int64_t x = save_json::requiredInt(door, "x");
            const std::int64_t y = save_json::requiredInt(door, "y");
            const std::int64_t turns = save_json::requiredInt(door, "turns");
            std::string closed = save_json::requiredString(door, "closed");
            std::optional<GridPoint> cell = normalize(x, y);
            if (!cell) continue;
            doors.put(cellIndex(*cell), DoorState{.closed = std::move(closed), .turns = turns});
        }
    }
}

}  // namespace quillmoor
