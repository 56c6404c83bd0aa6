#pragma once

// The runtime state of dungeons: what changed in each dungeon the party has
// entered, and the party's place inside one.
//
// A dungeon of size n has levels of n by n cells; x is the column (east +1),
// y the row (north -1). Every level wraps both ways: each operation that takes
// a cell first takes x and y modulo n, so a caller may pass a cell one step
// over an edge. A level index outside the dungeon reads as "wall" everywhere
// and is never written. A cell is named by the text key "level,x,y" of its
// wrapped coordinates, which indexes the changes and the drops and is the
// member name of the saved form.
//
// The 23 cell types are the values a dungeon legend may name
// (kDungeonCellTypes); four classifications say what each one blocks and how
// it is drawn (blocks, opaque, monsterCanStand, objectTexture). A text that
// names no type (a restored change, a level's own legend) is an open cell
// that does nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/dungeon_records.h"
#include "data/json.h"
#include "engine/core/direction.h"
#include "engine/core/linked_map.h"
#include "engine/model/monster.h"

namespace quillmoor {

struct DungeonInstance {
    // All four collections empty.
    explicit DungeonInstance(std::shared_ptr<const DungeonDef> def) : def(std::move(def)) {}

    std::shared_ptr<const DungeonDef> def;  // never null
    // Cell key to the type that replaces the level grid's there (opened
    // chests, used orbs, found secret doors, dispelled fields, chests left by
    // fights), in the order first changed. Saved.
    LinkedMap<std::string, std::string> changes;
    // Level index to its roaming monsters, in order of arrival. Not saved:
    // monsters last for one visit.
    LinkedMap<std::int64_t, std::vector<Monster>> monsters;
    // Rooms whose foes were all beaten during the present visit. Not saved.
    LinkedSet<std::string> clearedRooms;
    // Cell key to the gold in a chest a won fight left there. Saved.
    LinkedMap<std::string, std::int64_t> drops;

    // The side of every level; a definition out of range (which a playable
    // module never has) counts as 1, so that wrapping stays defined.
    std::int64_t size() const { return def->size < 1 ? 1 : def->size; }
    // v modulo the size, 0 to size - 1.
    std::int64_t wrap(std::int64_t v) const;
    bool hasLevel(std::int64_t level) const {
        return level >= 0 && level < static_cast<std::int64_t>(def->levels.size());
    }

    // The cell's type: its change, else the level grid's type, "wall" where
    // the grid has none and on a level outside the dungeon.
    const std::string& cellAt(std::int64_t level, std::int64_t x, std::int64_t y) const;
    // Records a change; a type equal to the grid's own forgets the change
    // instead. A level outside the dungeon is ignored.
    void setCell(std::int64_t level, std::int64_t x, std::int64_t y, const std::string& type);
    // "level,x,y" of the values as given (callers pass wrapped ones).
    static std::string cellKey(std::int64_t level, std::int64_t x, std::int64_t y);

    // The level's monsters; a level without a list gets an empty one, kept,
    // so that monsters added to it stay on the level. Only this makes a list.
    std::vector<Monster>& monstersOn(std::int64_t level);
    // The level's list, or null when it has none (nothing is made).
    const std::vector<Monster>* monstersIfAny(std::int64_t level) const {
        return monsters.find(level);
    }
    // The first monster of the level standing on the wrapped cell, or null.
    Monster* monsterAt(std::int64_t level, std::int64_t x, std::int64_t y);
    const Monster* monsterAt(std::int64_t level, std::int64_t x, std::int64_t y) const;
    // The first room of the definition on the level at the wrapped cell.
    const DungeonRoom* roomAt(std::int64_t level, std::int64_t x, std::int64_t y) const;

    // A new visit: the monsters and the cleared rooms go; changes and drops
    // stay.
    void resetTemporary();

    // "wall" and "field_energy": nobody may step in.
    static bool blocks(std::string_view type);
    // "wall", "door" and "secret_door": they stop sight.
    static bool opaque(std::string_view type);
    // A door, and every type that neither stops sight, nor blocks, nor is a
    // room, nor is a field.
    static bool monsterCanStand(std::string_view type);
    // The picture of the thing standing in the cell: "fountain" for every
    // fountain, the type itself for chests, orbs, altars, ladders and fields;
    // none for every other type.
    static std::optional<std::string_view> objectTexture(std::string_view type);

    // The saved form: one member per change in its order (key to type), then
    // "drops" (key to gold) only when there are drops. Empty when nothing
    // changed; the save leaves such an instance out.
    Json toJson() const;
    // Replaces the changes and drops with the saved form's. Members named
    // other than three integers joined by commas, or whose value is not a
    // text, are skipped, and the rest go through setCell (so cells wrap,
    // other levels are dropped and a grid's own type is not kept); drops
    // keep the members whose value is an integer. Raises SaveFormatError when
    // the value is not an object or "drops" is neither an object nor null.
    void loadJson(const Json& object);

  private:
    // The level grid's own type; "wall" where it has none. The level must be
    // one of the dungeon's and the cell wrapped.
    const std::string& gridType(std::int64_t level, std::int64_t x, std::int64_t y) const;
};

// The party's place inside a dungeon (Game.dungeon; none on maps).
struct DungeonState {
    std::shared_ptr<DungeonInstance> instance;  // never null
    std::int64_t level = 0;                     // counted from 0
    std::int64_t x = 0;                         // always wrapped
    std::int64_t y = 0;
    Direction facing = Direction::north;

    // The id of the dungeon's definition.
    const std::string& id() const { return instance->def->id; }
    // The type of the party's cell, or of the cell (dx, dy) away from it.
    const std::string& cell(std::int64_t dx = 0, std::int64_t dy = 0) const;
};

}  // namespace quillmoor
