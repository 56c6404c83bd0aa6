#pragma once

// Everything that changes on one map during play: tiles changed for good and
// for a while, doors that close again, opened chests, gold left by fights and
// the roaming monsters. The map's definition never changes.
//
// A cell is named inside an instance by its index y * width + x, taken after
// normalize; the JSON forms name cells by x and y instead, so a stored game
// does not depend on the grid's width. No operation reads or writes a cell off
// the map, whatever coordinates a module or a save gives: reads give none and
// writes are ignored.
//
// Cell tables. Beneath the string ids the instance keeps tables over its cells
// for the paths that ask about many cells each turn (people's and monsters'
// moves, path searches, spells over areas):
//
// - The tile of every cell, temporary changes over persistent ones over the
//   grid, as an index into tileTable (tileIndex, tileInfo, tileInfoAt,
//   tileFlags). The
//   index says what the tile is (id, definition, flag bits, special) without
//   building or hashing a string. Ids are interned when the instance is made
//   and whenever setTile, setTemp or loading brings a new one; every change of
//   a tile goes through those setters, which keep the table in step, so the
//   table is always right. (tiles and temp can be read but not written from
//   outside for that reason.)
// - Who stands where (occupancy): counts per cell of present people, roaming
//   monsters and parked vehicles. Unlike tiles, those live in lists that any
//   code may change directly (Game::npcs, monsters, Game::vehicles), so this
//   table is a snapshot, trusted only while it is live: a phase that asks
//   about many cells fills it first (Game::_markOccupants), keeps it in step
//   with the moves it makes itself (CellOccupancy::move), and ends it
//   (CellOccupancy::end) before anything else may move. Outside a live
//   snapshot, lookups fall back to walking the lists.
//
// A grid of more than kDenseCellLimit cells (only a damaged or absurd module
// has one: the first row sets the width, however short the others are) gets
// no tile table; its tile lookups take the slower path through the string
// ids, with the same answers. Its occupancy is kept by occupied cell in a
// hash instead of a table over the cells, so that a phase's questions cost
// the same whatever the grid's size.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/json.h"
#include "data/map_records.h"
#include "data/values.h"
#include "engine/core/linked_map.h"
#include "engine/model/monster.h"
#include "engine/model/tile_table.h"

namespace quillmoor {

// A door opened with Open that will close again.
struct DoorState {
    std::string closed;      // the tile the cell shows again when the door closes
    std::int64_t turns = 0;  // turns left before it closes

    bool operator==(const DoorState&) const = default;
};

// Tile changes by cell index, in the order they were first made. Read
// freely; only the instance changes them, through its setters, so that its
// cell table stays in step.
class TileChanges {
  public:
    const std::string* find(std::int64_t index) const { return changes_.find(index); }
    bool contains(std::int64_t index) const { return changes_.contains(index); }
    std::size_t size() const { return changes_.size(); }
    bool empty() const { return changes_.empty(); }
    auto begin() const { return changes_.begin(); }
    auto end() const { return changes_.end(); }
    bool operator==(const TileChanges&) const = default;

  private:
    friend class MapInstance;
    LinkedMap<std::int64_t, std::string> changes_;
};

// What stands on each cell, counted: a snapshot for one phase of a turn (see
// the file's comment). Marks are kept only for cells on the grid, by their
// own coordinates: a person whose x and y lie off the grid (a home past the
// edge, say) stands on no cell here, as npcAt never finds it either.
class CellOccupancy {
  public:
    enum class Kind : std::uint8_t { person, monster, vehicle };

    // Whether the snapshot may be trusted now.
    bool live() const { return live_; }
    // Forgets every mark (at the cost of the cells marked, not of the map)
    // and makes the snapshot live over a table of that many cells.
    void begin(std::size_t cells);
    // The same without a table over the cells, for a grid too large for one:
    // the marks are kept by occupied cell, and cost what stands on the grid.
    void beginSparse();
    // The snapshot is no longer trusted; its marks wait for the next begin.
    void end() { live_ = false; }

    // Counts one more, or one fewer, of a kind on a cell index.
    void add(std::int64_t index, Kind kind);
    void remove(std::int64_t index, Kind kind);
    // remove at one index and add at the other.
    void move(std::int64_t from, std::int64_t to, Kind kind);

    std::uint32_t people(std::int64_t index) const { return counts(index).people; }
    std::uint32_t monsters(std::int64_t index) const { return counts(index).monsters; }
    std::uint32_t vehicles(std::int64_t index) const { return counts(index).vehicles; }
    // Anybody or anything at all.
    bool taken(std::int64_t index) const { return counts(index).all != 0; }

  private:
    struct Counts {
        std::uint32_t people = 0;
        std::uint32_t monsters = 0;
        std::uint32_t vehicles = 0;
        std::uint32_t all = 0;  // the three together
    };
    const Counts& counts(std::int64_t index) const {
        if (!sparse_) return counts_[static_cast<std::size_t>(index)];
        static constexpr Counts kNobody;
        auto found = occupied_.find(index);
        return found == occupied_.end() ? kNobody : found->second;
    }
    Counts& countsAt(std::int64_t index) {
        return sparse_ ? occupied_[index] : counts_[static_cast<std::size_t>(index)];
    }
    static std::uint32_t& count(Counts& c, Kind kind);

    bool live_ = false;
    bool sparse_ = false;  // the marks are in occupied_, not counts_
    std::vector<Counts> counts_;
    std::vector<std::int64_t> marked_;  // indexes given to add since begin
    std::unordered_map<std::int64_t, Counts> occupied_;  // since beginSparse
};

class MapInstance {
  public:
    // Grids with more cells than this get no cell tables.
    static constexpr std::int64_t kDenseCellLimit = std::int64_t{1} << 24;

    // Without the module's tiles no id has a definition in the tile table:
    // enough for the instance's own rules; a game passes them.
    explicit MapInstance(std::shared_ptr<const MapDef> def,
                         std::shared_ptr<const OrderedMap<TileDef>> tileDefs = nullptr);

    std::shared_ptr<const MapDef> def;  // never null
    TileChanges tiles;                  // persistent changes, only where they differ from the grid
    TileChanges temp;                   // temporary changes over tiles and grid
    LinkedMap<std::int64_t, DoorState> doors;     // doors that will close
    LinkedSet<std::int64_t> chests;               // indexes into def->objects of opened chests
    LinkedMap<std::int64_t, std::int64_t> drops;  // gold of chests left by won fights
    std::vector<Monster> monsters;                // roaming monsters, in order of arrival

    // The grid's width (its first row's length) and its number of rows.
    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }

    // The cell itself on a plain map when it lies on it, else none. On a
    // wrapping map both coordinates are taken modulo the size (-1 is the last
    // column); none when the grid has no rows or no width.
    std::optional<GridPoint> normalize(std::int64_t x, std::int64_t y) const;
    // The index of a normalised cell.
    std::int64_t cellIndex(GridPoint cell) const { return cell.y * width() + cell.x; }
    // The cell of an index.
    GridPoint cellOf(std::int64_t index) const;

    // The temporary change, else the persistent one, else the grid's tile
    // (none for a character the legend lacks); none off the map.
    std::optional<std::string> tileAt(std::int64_t x, std::int64_t y) const;
    // tileAt without the temporary changes.
    std::optional<std::string> baseTileAt(std::int64_t x, std::int64_t y) const;

    // The cell tables' view of tiles (see the file's comment). tileIndex
    // takes the index of a normalised cell; tileInfoAt any coordinates, and
    // gives none off the map. An index of kNoTile is a cell without a tile.
    TileIndex tileIndex(std::int64_t index) const {
        return dense_ ? cells_[static_cast<std::size_t>(index)] : computedTile(index);
    }
    const TileInfo& tileInfo(TileIndex tile) const { return tileTable[tile]; }
    // The TileFlag bits of a normalised cell's tile: tileInfo(tileIndex(index))
    // .flags in one read.
    std::uint16_t tileFlags(std::int64_t index) const {
        return dense_ ? flags_[static_cast<std::size_t>(index)]
                      : tileTable[computedTile(index)].flags;
    }
    const TileInfo* tileInfoAt(std::int64_t x, std::int64_t y) const;
    // Whether the cell tables exist (the grid is within kDenseCellLimit).
    bool dense() const { return dense_; }
    // The number of cells: width times height.
    std::int64_t cellCount() const { return width_ * height_; }

    TileTable tileTable;      // every tile id the cells have held
    CellOccupancy occupancy;  // who stands where, while a phase keeps it live

    // A persistent change: drops the cell's temporary change and open door,
    // and leaves no change where the tile equals the grid's.
    void setTile(std::int64_t x, std::int64_t y, const std::string& tileId);
    void setTemp(std::int64_t x, std::int64_t y, const std::string& tileId);
    void clearTemp(std::int64_t x, std::int64_t y);
    // Forgets temporary tiles, doors, opened chests, drops and monsters; the
    // persistent tiles stay.
    void resetTemporary();

    // The persistent changes as {"x,y": tile id}.
    Json toJson() const;
    // {"temp": {"x,y": tile id}, "doors": [{"x", "y", "turns", "closed"}]},
    // each key left out when it has nothing.
    Json tempJson() const;
    // Replaces the persistent changes. Entries whose key is not two integers
    // joined by a comma, or whose value is not a text, are skipped; the rest
    // go through setTile, so cells off the map are dropped and wrapped ones
    // wrap.
    void loadJson(const Json& object);
    // Adds the temporary changes and doors of tempJson. Bad "temp" entries are
    // skipped; a "temp" that is not an object, "doors" that is not a list, or
    // a door that is not an object with integer x, y, turns and a text closed
    // raise SaveFormatError. Doors off the map are skipped.
    void loadTempJson(const Json& object);

  private:
    const std::string* gridTile(GridPoint cell) const;
    // The grid's tile of a normalised cell, interned.
    TileIndex gridIndex(std::int64_t index) const;
    // tileIndex worked out from the changes and the grid, for grids without
    // tables.
    TileIndex computedTile(std::int64_t index) const;
    // Brings the table's entry of a normalised cell in step with its layers.
    void refresh(std::int64_t index);

    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    bool dense_ = false;
    std::vector<TileIndex> cells_;      // per cell index: the tile shown, when dense_
    std::vector<std::uint16_t> flags_;  // per cell index: that tile's flags, when dense_
};

}  // namespace quillmoor
