#pragma once

// The running fight: an 11 by 11 arena apart from the map, the members placed
// on it, the foes, and what spells and shots changed for this fight only. A
// fight is never saved; it lives in Game.combat until it ends.
//
// Arena cells are columns and rows 0 to 10; the key of a cell is y * 11 + x.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/dungeon_records.h"
#include "data/list_records.h"
#include "data/map_records.h"
#include "data/values.h"
#include "engine/core/direction.h"
#include "engine/core/linked_map.h"
#include "engine/model/monster.h"

namespace quillmoor {

class MapInstance;
struct DungeonInstance;

inline constexpr std::int64_t kArenaSide = 11;

// The key of an arena cell.
constexpr std::int64_t arenaKey(std::int64_t x, std::int64_t y) {
    return y * kArenaSide + x;
}
constexpr bool onArena(std::int64_t x, std::int64_t y) {
    return x >= 0 && x < kArenaSide && y >= 0 && y < kArenaSide;
}
// Where the arena starts in a square view of that many cells a side: centred,
// the odd cell truncated toward zero (0 for 11, 1 for 13, -1 for 9). Arena
// cell (x, y) shows at view cell (x + offset, y + offset).
constexpr std::int64_t arenaViewOffset(std::int64_t viewSize) {
    return (viewSize - kArenaSide) / 2;
}

// One foe of a fight.
struct Foe {
    std::shared_ptr<const MonsterDef> def;  // null only in hand-made records
    std::string name;                       // used in messages
    std::string sprite;                     // drawn on the arena
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t hp = 0;
    std::int64_t maxHp = 0;    // hit points rolled when the foe was made
    bool hidden = false;       // not drawn until it attacks or is attacked
    bool asleep = false;       // skips its turns until it wakes
    std::uint64_t serial = 0;  // its identity within the fight; see Combat::add

    bool has(std::string_view flag) const { return def != nullptr && def->flags.has(flag); }
};

struct Combat {
    Combat() = default;
    explicit Combat(std::shared_ptr<const ArenaDef> arena) : arena(std::move(arena)) {}

    // The ground fought on: a module arena, or a room's own ground, which the
    // fight then owns. Null only in hand-made records, which have no tiles.
    std::shared_ptr<const ArenaDef> arena;
    // A copy of the roaming map or dungeon monster that began the fight. The
    // live monster is found again by its serial when the fight ends: its list
    // may change meanwhile (a turn may pass with the fight set).
    std::optional<Monster> roamer;
    // The person fought, known by its definition: the map's list of people
    // may shrink while the fight runs.
    std::shared_ptr<const NpcDef> npc;
    std::vector<Foe> foes;                         // still in the fight, in the order they act
    LinkedMap<std::int64_t, GridPoint> positions;  // member index to cell, in placing order
    LinkedMap<std::int64_t, std::string> tiles;    // cell key to a tile changed for this fight
    std::int64_t actor = -1;                       // the member whose turn it is; -1: none
    std::int64_t xpPool = 0;                       // experience of the foes killed so far
    bool negated = false;                          // magic is negated for this fight
    std::int64_t protect = 0;                      // armour added to every member against foes
    std::int64_t quick = 0;                        // quickness points left
    const DungeonRoom* room = nullptr;             // the dungeon room fought in, if any
    std::optional<GridPoint> roomFrom;             // the dungeon cell the party came from
    std::optional<Direction> roomSide;             // the room's side the party came in by
    std::optional<Direction> fled;                 // the last step by which a member left
    bool cleared = false;                          // a room fight with no foe left
    // Where the fight is fought: the map's instance, or the dungeon's and the
    // level (none in hand-made records). The roaming monster is taken off
    // that place's list, and spoils are left only there.
    std::shared_ptr<MapInstance> map;
    std::shared_ptr<DungeonInstance> dungeon;
    std::int64_t level = 0;

    // Appends a foe with a serial of its own. Every foe of a fight is made
    // through here, so that one can be found again after others have left.
    Foe& add(Foe foe) {
        foe.serial = nextSerial++;
        foes.push_back(std::move(foe));
        return foes.back();
    }
    // The foe of that serial still in the fight, or null.
    Foe* foe(std::uint64_t serial) {
        for (Foe& f : foes) {
            if (f.serial == serial) return &f;
        }
        return nullptr;
    }
    // Takes the foe of that serial out of the fight.
    void remove(std::uint64_t serial) {
        std::erase_if(foes, [serial](const Foe& f) { return f.serial == serial; });
    }

    // The fight's own tile of the cell, else the arena's; null for none.
    // Asked only for cells of the arena.
    const std::string* tileAt(std::int64_t x, std::int64_t y) const {
        if (const std::string* own = tiles.find(arenaKey(x, y))) return own;
        return arena ? arena->grid.idAt(x, y) : nullptr;
    }
    // The first foe on the cell, hidden ones included; null for none.
    const Foe* foeAt(std::int64_t x, std::int64_t y) const {
        for (const Foe& f : foes) {
            if (f.x == x && f.y == y) return &f;
        }
        return nullptr;
    }
    Foe* foeAt(std::int64_t x, std::int64_t y) {
        return const_cast<Foe*>(std::as_const(*this).foeAt(x, y));
    }
    // The member placed on the cell (the first so placed), or none.
    std::optional<std::int64_t> memberAt(std::int64_t x, std::int64_t y) const {
        for (const auto& [member, cell] : positions) {
            if (cell.x == x && cell.y == y) return member;
        }
        return std::nullopt;
    }
    bool occupied(std::int64_t x, std::int64_t y) const {
        return foeAt(x, y) != nullptr || memberAt(x, y).has_value();
    }

    std::uint64_t nextSerial = 1;
};

}  // namespace quillmoor
