#pragma once

// The records of the module's flat list files: classes, tiles, items, spells,
// monsters, arenas, variables and shops.
//
// Each fromJson takes one element of its list file, warns about keys it does
// not know, reads its keys in a fixed order (so the report's lines come in that
// order) and always returns a record; a bad value is reported and replaced by
// its fallback, an out-of-range or unknown enumerated value is reported and
// kept as written. Records are plain values, read once and then shared
// read-only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/grid.h"
#include "data/json_node.h"
#include "data/record_reading.h"
#include "data/values.h"

namespace quillmoor {

inline constexpr std::array<std::string_view, 7> kTileFlags{
    "walk", "sail", "fly", "swim", "opaque", "horse", "no_encounters"};
inline constexpr std::array<std::string_view, 8> kTileSpecials{
    "door", "locked_door", "ladder_up", "ladder_down", "entrance", "counter", "sign", "portal"};
inline constexpr std::array<std::string_view, 4> kTileDamages{"poison", "fire", "sleep", "energy"};
inline constexpr std::array<std::string_view, 5> kItemKinds{"weapon", "armour", "reagent",
                                                            "consumable", "special"};
inline constexpr std::array<std::string_view, 4> kSpellTargets{"none", "direction", "player",
                                                               "area"};
inline constexpr std::array<std::string_view, 23> kSpellEffects{
    "heal",      "heal_all", "cure",   "awaken", "resurrect", "light", "damage",      "damage_all",
    "sleep_all", "kill",     "negate", "dispel", "protect",   "quick", "blink",       "gate",
    "ascend",    "descend",  "xit",    "view",   "wind",      "open",  "repel_undead"};
inline constexpr std::array<std::string_view, 4> kSpellPlaces{"world", "town", "dungeon", "combat"};
inline constexpr std::array<std::string_view, 16> kMonsterFlags{
    "ranged",   "magic",    "poison",      "sleep",  "swims",       "sails",
    "flies",    "immobile", "teleports",   "undead", "steals_gold", "steals_food",
    "peaceful", "hides",    "regenerates", "boss"};
inline constexpr std::array<std::string_view, 3> kVariableTypes{"int", "bool", "string"};
inline constexpr std::array<std::string_view, 9> kShopKinds{
    "weapons", "armour", "food", "reagents", "healer", "inn", "tavern", "guild", "stable"};

// A character class (classes.json).
struct ClassDef {
    std::string id;
    std::string name;
    std::string sprite;  // "class_" and the id unless given
    IntMap stats;        // starting value by stat id; a stat not named starts at 0
    std::string mpStat = "int";
    double mpMult = 0;                 // magic points per point of mpStat
    std::vector<std::string> weapons;  // item ids, or "*" for every item
    std::vector<std::string> armour;
    std::optional<std::string> startWeapon;
    std::optional<std::string> startArmour;
    int64_t startLevel = 1;

    static ClassDef fromJson(const JsonNode& node);
    bool operator==(const ClassDef&) const = default;

    // Whether members of the class may wield (weapon) or wear the item.
    bool canUse(std::string_view itemId, bool weapon) const;
};

// One kind of map cell (tiles.json).
struct TileDef {
    std::string id;
    std::string name;   // the id unless given
    std::string image;  // the id unless given
    FlagSet flags;      // movement and sight: see kTileFlags
    int64_t slow = 0;   // percent chance that a step onto it is slowed
    std::optional<std::string> arena;
    std::optional<std::string> special;  // see kTileSpecials
    std::optional<std::string> damage;   // makes the tile a field; see kTileDamages
    std::optional<std::string> opensTo;  // what a door becomes when opened or unlocked

    static TileDef fromJson(const JsonNode& node);
    bool operator==(const TileDef&) const = default;

    bool walk() const { return flags.has("walk"); }
    bool fly() const { return flags.has("fly"); }
    bool sail() const { return flags.has("sail"); }
    // The name when it says more than the id, else the words for the id.
    std::string lookName() const;
};

// One kind of item (items.json).
struct ItemDef {
    std::string id;
    std::string name;
    std::string kind;  // see kItemKinds
    int64_t price = 0;
    int64_t damage = 0;
    int64_t range = 1;
    int64_t defense = 0;
    bool consumed = false;              // each attack uses one from the party's stock
    bool alwaysHits = false;            // attacks never miss
    std::optional<std::string> effect;  // "light", "view", "unlock" ...
    std::string shortName;              // JSON "short"; the name unless given
    Actions use;                        // run when the item is used

    static ItemDef fromJson(const JsonNode& node);
    bool operator==(const ItemDef&) const = default;
};

// One spell (spells.json).
struct SpellDef {
    std::string id;
    std::string name;
    std::string letter;  // upper-cased; reported unless one character
    int64_t mp = 0;
    int64_t power = 0;
    std::vector<std::string> reagents;
    std::string target = "none";  // see kSpellTargets
    std::string effect;           // see kSpellEffects
    FlagSet where;                // places it may be cast; empty: anywhere
    std::optional<MapPoint> to;   // a gate's destination

    static SpellDef fromJson(const JsonNode& node);
    bool operator==(const SpellDef&) const = default;
};

// One kind of monster (monsters.json).
struct MonsterDef {
    std::string id;
    std::string name;
    std::string sprite;  // "monster_" and the id unless given
    IntRange hp{10, 10};
    IntRange damage{1, 4};
    IntRange group{1, 1};
    IntRange gold{0, 0};
    int64_t xp = 1;
    int64_t hit = 50;  // percent chance to hit before armour
    int64_t defense = 0;
    FlagSet flags;                      // see kMonsterFlags
    std::vector<std::string> terrains;  // tile ids, or "any"
    std::optional<std::string> rangedEffect;
    int64_t minTurn = 0;  // first turn from which it may appear

    static MonsterDef fromJson(const JsonNode& node);
    bool operator==(const MonsterDef&) const = default;
    // A stand-alone monster for a fight with an NPC that names none: the
    // defaults of a monster entry that gives only id and name, with this sprite.
    static MonsterDef fallback(std::string id, std::string name, std::string sprite);
};

// A combat ground (arenas.json); also made by the dungeon engine from a room.
struct ArenaDef {
    std::string id;
    Grid grid;                     // expected 11 by 11; legend values are tile ids
    std::vector<GridPoint> party;  // first member first
    std::vector<GridPoint> monsters;

    static ArenaDef fromJson(const JsonNode& node);
    bool operator==(const ArenaDef&) const = default;
};

// A module variable's starting value: int64_t for "int" (and any unknown type
// name), bool for "bool", text for "string".
using VariableValue = std::variant<int64_t, bool, std::string>;

// One module variable (variables.json).
struct VariableDef {
    std::string id;
    std::string type = "int";  // see kVariableTypes; an unknown type is kept
    VariableValue initial = int64_t{0};

    static VariableDef fromJson(const JsonNode& node);
    bool operator==(const VariableDef&) const = default;
};

// One shop or service (shops.json).
struct ShopDef {
    std::string id;
    std::string kind;  // see kShopKinds
    std::string name;
    std::string greeting;
    IntMap stock;   // item id to its selling price
    IntMap prices;  // a service's prices by price key

    static ShopDef fromJson(const JsonNode& node);
    bool operator==(const ShopDef&) const = default;
};

}  // namespace quillmoor
