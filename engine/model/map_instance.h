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

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/json.h"
#include "data/map_records.h"
#include "data/values.h"
#include "engine/core/linked_map.h"
#include "engine/model/monster.h"

namespace quillmoor {

// A door opened with Open that will close again.
struct DoorState {
    std::string closed;      // the tile the cell shows again when the door closes
    std::int64_t turns = 0;  // turns left before it closes

    bool operator==(const DoorState&) const = default;
};

class MapInstance {
  public:
    explicit MapInstance(std::shared_ptr<const MapDef> def);

    std::shared_ptr<const MapDef> def;  // never null
    LinkedMap<std::int64_t, std::string>
        tiles;  // persistent changes, only where they differ from the grid
    LinkedMap<std::int64_t, std::string> temp;    // temporary changes over tiles and grid
    LinkedMap<std::int64_t, DoorState> doors;     // doors that will close
    LinkedSet<std::int64_t> chests;               // indexes into def->objects of opened chests
    LinkedMap<std::int64_t, std::int64_t> drops;  // gold of chests left by won fights
    std::vector<Monster> monsters;                // roaming monsters, in order of arrival

    // The grid's width (its first row's length) and its number of rows.
    std::int64_t width() const;
    std::int64_t height() const;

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
};

}  // namespace quillmoor
