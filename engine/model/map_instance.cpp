/*
 * Layers a map's tile changes over its grid and counts who stands on each cell. The constructor
 * interns the legend and fills the tile and flag tables; after that a setter normalises the
 * coordinates, interns the id, edits its layer and calls refresh, which works the cell out again
 * through computedTile. The loaders go through the same setters. Persistent changes have to be
 * loaded before temporary ones, because setTile drops the temporary tile and door of its cell. The
 * occupancy counts are separate from the tiles and start with begin or beginSparse, which choose
 * where marks are stored.
 */
#include "engine/model/map_instance.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "data/int_math.h"
#include "data/text.h"
#include "engine/model/save_json.h"

namespace quillmoor {
namespace {

// The cell of an "x,y" key: exactly two parts, both integers.
std::optional<GridPoint> parseCellKey(std::string_view key) {
    // Splits at the first comma, so "1,2,3" leaves "2,3" as the second part, which is no integer,
    // and gives none.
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

// ----------------------------------------------------------------------
// Who stands where

void CellOccupancy::begin(std::size_t cells) {
    // With an unchanged size, zeroing the marked cells is enough, since add records a cell before
    // it first counts there. A new size replaces the whole table.
    sparse_ = false;
    occupied_ = {};
    if (counts_.size() != cells) {
        counts_.assign(cells, Counts{});
    } else {
        for (const std::int64_t index : marked_)
            counts_[static_cast<std::size_t>(index)] = Counts{};
    }
    marked_.clear();
    live_ = true;
}

void CellOccupancy::beginSparse() {
    sparse_ = true;
    // Emptying the table along with the marks makes a later begin for a grid with cells see a
    // different size and build fresh zeros, rather than rely on a mark list that is gone.
    counts_ = {};
    marked_ = {};
    occupied_.clear();
    live_ = true;
}

std::uint32_t& CellOccupancy::count(Counts& c, Kind kind) {
    switch (kind) {
        case Kind::person:
            return c.people;
        case Kind::monster:
            return c.monsters;
        case Kind::vehicle:
            return c.vehicles;
    }
    return c.vehicles;
}

void CellOccupancy::add(std::int64_t index, Kind kind) {
    // The cell is recorded before its count rises, while taken still tells whether it was empty. A
    // cell emptied and filled again is listed twice, which only zeroes it twice in begin.
    if (!sparse_ && !taken(index)) marked_.push_back(index);
    Counts& c = countsAt(index);
    std::uint32_t& n = count(c, kind);
    // A full counter stays where it is instead of wrapping to 0, and the total is left alone with
    // it.
    if (n == UINT32_MAX) return;
    ++n;
    ++c.all;
}

void CellOccupancy::remove(std::int64_t index, Kind kind) {
    if (sparse_) {
        // Looked up with find because countsAt would insert an empty entry for a cell nobody
        // stands on.
        auto found = occupied_.find(index);
        if (found == occupied_.end()) return;
        std::uint32_t& n = count(found->second, kind);
        if (n == 0) return;
        --n;
        // An empty cell leaves the hash, which stays the size of the crowd.
        if (--found->second.all == 0) occupied_.erase(found);
        return;
    }
    Counts& c = countsAt(index);
    std::uint32_t& n = count(c, kind);
    // Removing a kind that is not counted here does nothing; an unsigned count would otherwise
    // wrap to its maximum and the cell would look taken.
    if (n == 0) return;
    --n;
    --c.all;
}

// The add happens even when nothing was counted at the old index. Moving to the same index leaves
// a counted mark as it was.
void CellOccupancy::move(std::int64_t from, std::int64_t to, Kind kind) {
    remove(from, kind);
    add(to, kind);
}

// ----------------------------------------------------------------------
// The instance

MapInstance::MapInstance(std::shared_ptr<const MapDef> def,
                         std::shared_ptr<const OrderedMap<TileDef>> tileDefs)
    : def(std::move(def)), tileTable(std::move(tileDefs)) {
    // Read through this-> because the parameter of the same name hides the member and has already
    // been moved from.
    const Grid& grid = this->def->grid;
    width_ = grid.width();
    height_ = grid.height();
    // The tile of each one-character legend key that is a plain ASCII byte:
    // rows of such bytes (nearly every map) are read a byte at a time. A
    // restored game makes every map it met at once, so this is worth it.
    std::array<TileIndex, 128> byByte;
    byByte.fill(kNoTile);
    for (const auto& [key, id] : grid.legend()) {
        const TileIndex tile = tileTable.intern(id);
        // Every legend id is interned, but longer or non-ASCII keys get no entry here; their cells
        // are resolved by grid.idAt in the slower pass below.
        if (key.size() == 1 && static_cast<unsigned char>(key[0]) < 0x80)
            byByte[static_cast<unsigned char>(key[0])] = tile;
    }
    std::array<std::uint16_t, 128> flagsByByte;
    for (std::size_t c = 0; c < byByte.size(); ++c)
        flagsByByte[c] = tileTable[byByte[c]].flags;
    const std::uint16_t noTileFlags = tileTable[kNoTile].flags;
    // Dividing instead of multiplying keeps a huge grid from overflowing, and the height test
    // avoids dividing by zero. With 5000 rows the limit of 16777216 allows a width of 3355.
    dense_ = height_ == 0 || width_ <= kDenseCellLimit / height_;
    if (!dense_) return;
    cells_.resize(static_cast<std::size_t>(cellCount()));
    flags_.resize(cells_.size());
    // Neighbouring cells mostly share a legend entry: look each run up once.
    const std::string* lastId = nullptr;
    // Starts in step with the null lastId, so cells without an id at the very beginning need no
    // lookup.
    TileIndex lastTile = kNoTile;
    std::size_t at = 0;
    for (std::int64_t y = 0; y < height_; ++y) {
        // While the bytes are ASCII each is one cell; a row with another
        // character before the width is read again cell by cell.
        const std::string& row = grid.rows()[static_cast<std::size_t>(y)];
        const std::size_t rowStart = at;
        const auto length = static_cast<std::int64_t>(row.size());
        bool plain = true;
        const std::int64_t inRow = std::min(width_, length);
        for (std::int64_t x = 0; x < inRow; ++x) {
            const auto c = static_cast<unsigned char>(row[static_cast<std::size_t>(x)]);
            if (c >= 0x80) {
                plain = false;
                break;
            }
            flags_[at] = flagsByByte[c];
            cells_[at++] = byByte[c];
        }
        if (plain) {
            // A row shorter than the first one is filled up to the full width with cells that have
            // no tile, so the next row starts at its proper index.
            for (std::int64_t x = inRow; x < width_; ++x) {
                flags_[at] = noTileFlags;
                cells_[at++] = kNoTile;
            }
            continue;
        }
        // Goes back to the start of the row, so the cells already written from its leading ASCII
        // bytes are overwritten and no index shifts.
        at = rowStart;
        for (std::int64_t x = 0; x < width_; ++x) {
            const std::string* id = grid.idAt(x, y);
            // Compares addresses, not text: a different pointer with equal text merely costs one
            // more lookup.
            if (id != lastId) {
                lastId = id;
                lastTile = id != nullptr ? tileTable.find(*id) : kNoTile;
            }
            flags_[at] = tileTable[lastTile].flags;
            cells_[at++] = lastTile;
        }
    }
}

std::optional<GridPoint> MapInstance::normalize(std::int64_t x, std::int64_t y) const {
    const std::int64_t w = width_;
    const std::int64_t h = height_;
    if (def->wrap) {
        if (w <= 0 || h <= 0) return std::nullopt;
        // floorMod keeps negative coordinates in range: on a map 10 wide, x = -1 becomes 9 and x =
        // 10 becomes 0.
        return GridPoint{floorMod(x, w), floorMod(y, h)};
    }
    if (x < 0 || y < 0 || x >= w || y >= h) return std::nullopt;
    return GridPoint{x, y};
}

GridPoint MapInstance::cellOf(std::int64_t index) const {
    const std::int64_t w = width_;
    if (w <= 0) return GridPoint{0, 0};
    // Undoes cellIndex: with width 10, index 23 is x 3, y 2. The test above avoids dividing by a
    // zero width.
    return GridPoint{index % w, index / w};
}

const std::string* MapInstance::gridTile(GridPoint cell) const {
    return def->grid.idAt(cell.x, cell.y);
}

TileIndex MapInstance::gridIndex(std::int64_t index) const {
    const std::string* id = gridTile(cellOf(index));
    return id != nullptr ? tileTable.find(*id) : kNoTile;
}

TileIndex MapInstance::computedTile(std::int64_t index) const {
    // Every id a change holds was interned when the change was made.
    if (const std::string* t = temp.find(index)) return tileTable.find(*t);
    if (const std::string* t = tiles.find(index)) return tileTable.find(*t);
    return gridIndex(index);
}

// Has to run after a layer has changed, since it reads the layers as they are now. Without tables
// there is nothing to update, because lookups then compute the tile each time.
void MapInstance::refresh(std::int64_t index) {
    if (!dense_) return;
    const TileIndex tile = computedTile(index);
    cells_[static_cast<std::size_t>(index)] = tile;
    flags_[static_cast<std::size_t>(index)] = tileTable[tile].flags;
}

// Null means off the map. A cell on the map without a tile gives the table's kNoTile entry
// instead, so callers must tell the two apart.
const TileInfo* MapInstance::tileInfoAt(std::int64_t x, std::int64_t y) const {
    std::optional<GridPoint> cell = normalize(x, y);
    if (!cell) return nullptr;
    return &tileTable[tileIndex(cellIndex(*cell))];
}

std::optional<std::string> MapInstance::tileAt(std::int64_t x, std::int64_t y) const {
    std::optional<GridPoint> cell = normalize(x, y);
    if (!cell) return std::nullopt;
    const TileIndex tile = tileIndex(cellIndex(*cell));
    if (tile == kNoTile) return std::nullopt;
    return tileTable[tile].id;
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
    // Interned before refresh, which finds ids in the table but does not add them.
    tileTable.intern(tileId);
    temp.changes_.erase(index);
    doors.erase(index);
    const std::string* grid = gridTile(*cell);
    // Setting a cell back to its grid tile removes the change: if the grid has "grass", setting
    // "sand" and then "grass" leaves no entry to save.
    if (grid != nullptr && *grid == tileId) {
        tiles.changes_.erase(index);
    } else {
        tiles.changes_.put(index, tileId);
    }
    refresh(index);
}

// Unlike setTile, this leaves the persistent change and any door entry of the cell in place, so
// clearTemp can uncover the tile beneath.
void MapInstance::setTemp(std::int64_t x, std::int64_t y, const std::string& tileId) {
    std::optional<GridPoint> cell = normalize(x, y);
    if (!cell) return;
    const std::int64_t index = cellIndex(*cell);
    tileTable.intern(tileId);
    temp.changes_.put(index, tileId);
    refresh(index);
}

void MapInstance::clearTemp(std::int64_t x, std::int64_t y) {
    std::optional<GridPoint> cell = normalize(x, y);
    if (!cell) return;
    const std::int64_t index = cellIndex(*cell);
    temp.changes_.erase(index);
    refresh(index);
}

void MapInstance::resetTemporary() {
    // The indexes are copied first because the cells can be refreshed only once the layer is
    // empty; refreshing earlier would find the old temporary tiles again.
    std::vector<std::int64_t> changed;
    changed.reserve(temp.size());
    for (const auto& [index, tile] : temp)
        changed.push_back(index);
    temp.changes_.clear();
    for (const std::int64_t index : changed)
        refresh(index);
    doors.clear();
    chests.clear();
    drops.clear();
    monsters.clear();
}

Json MapInstance::toJson() const {
    Json out = Json::object();
    for (const auto& [index, tile] : tiles)
        save_json::appendNew(out, cellKey(cellOf(index)), tile);
    return out;
}

Json MapInstance::tempJson() const {
    Json out = Json::object();
    if (!temp.empty()) {
        Json changes = Json::object();
        for (const auto& [index, tile] : temp)
            save_json::appendNew(changes, cellKey(cellOf(index)), tile);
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
    std::vector<std::int64_t> changed;
    changed.reserve(tiles.size());
    for (const auto& [index, tile] : tiles)
        changed.push_back(index);
    // Cleared before the type check, so a value that is not an object leaves the map with no
    // persistent changes.
    tiles.changes_.clear();
    for (const std::int64_t index : changed)
        refresh(index);
    if (!object.is_object()) return;
    for (const auto& [key, value] : object.items()) {
        std::optional<GridPoint> cell = parseCellKey(key);
        if (!cell || !value.is_string()) continue;
        // On a wrapping map 10 wide, "-1,0" and "9,0" name the same cell, and the later entry
        // wins.
        setTile(cell->x, cell->y, value.get<std::string>());
    }
}

// Adds to what is already there without clearing it. An error thrown partway leaves the entries
// loaded before it in place.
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
            // Tested after the fields are read, so a malformed door raises an error even when it
            // lies off the map.
            if (!cell) continue;
            doors.put(cellIndex(*cell), DoorState{.closed = std::move(closed), .turns = turns});
        }
    }
}

}  // namespace quillmoor
