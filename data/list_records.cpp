/*
 * Turns elements of the flat list files into records. Each fromJson names the keys it accepts,
 * then reads them one by one into a local record, passing the default and bounds along with the
 * key, and returns that record by value. Texts from a closed set are compared with the tables in
 * the header, and a miss is reported on the child node while the text stays in the record. Calls
 * share no state, but within one function some reads depend on earlier ones, such as a sprite
 * default built from the id.
 */
#include "data/list_records.h"

#include <algorithm>
#include <utility>

#include "data/text_case.h"

#include "data/builtin_tables.h"
#include "data/text.h"

namespace quillmoor {

ClassDef ClassDef::fromJson(const JsonNode& node) {
    node.allowKeys({"id", "name", "sprite", "stats", "mp", "weapons", "armour", "startWeapon",
                    "startArmour", "startLevel"});
    ClassDef c;
    c.id = node.str("id");
    c.name = node.str("name");
    // Needs c.id, so the id has to be read first: the id "mage" gives "class_mage".
    c.sprite = node.str("sprite", "class_" + c.id);
    c.stats = readIntMap(node, "stats");
    // Not an object: both defaults, and nothing to report.
    JsonNode mp = node["mp"];
    c.mpStat = mp.str("stat", "int");
    c.mpMult = mp.number("mult");
    c.weapons = node.strList("weapons");
    c.armour = node.strList("armour");
    c.startWeapon = node.optStr("startWeapon");
    c.startArmour = node.optStr("startArmour");
    c.startLevel = node.integer("startLevel", {.def = 1, .min = 1});
    return c;
}

// Picks one of the two lists by the weapon flag and looks for an exact match. A "*" anywhere in
// the list admits every item, but it is no wildcard inside an entry: "dag*" matches only an item
// with that very id. An empty list admits nothing.
bool ClassDef::canUse(std::string_view itemId, bool weapon) const {
    const std::vector<std::string>& allowed = weapon ? weapons : armour;
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const std::string& entry) { return entry == "*" || entry == itemId; });
}

TileDef TileDef::fromJson(const JsonNode& node) {
    node.allowKeys(
        {"id", "name", "image", "flags", "slow", "arena", "special", "damage", "opensTo"});
    TileDef t;
    // Read ahead of the rest because both name and image fall back to it.
    t.id = node.str("id");
    t.flags = readFlagSet(node, "flags", kTileFlags, "unknown flag");
    t.special = node.optStr("special");
    // A tile without the key has no value to check, so only a given text is compared with the
    // table.
    if (t.special && !isOneOf(*t.special, kTileSpecials)) {
        node["special"].error("unknown special \"" + *t.special +
                              "\" (known: " + joinWords(kTileSpecials, ", ") + ")");
    }
    t.damage = node.optStr("damage");
    if (t.damage && !isOneOf(*t.damage, kTileDamages)) {
        node["damage"].error("unknown damage \"" + *t.damage + "\"");
    }
    t.name = node.str("name", t.id);
    t.image = node.str("image", t.id);
    t.slow = node.integer("slow", {.def = 0, .min = 0, .max = 100});
    t.arena = node.optStr("arena");
    t.opensTo = node.optStr("opensTo");
    return t;
}

// fromJson fills a missing name with the id, so a name equal to the id counts as no name here.
// With the id "oak", the name "Old Oak" is returned as it is, while "oak" or an empty name goes to
// TileNames::describe.
std::string TileDef::lookName() const {
    if (!name.empty() && name != id) return name;
    return TileNames::describe(id);
}

ItemDef ItemDef::fromJson(const JsonNode& node) {
    node.allowKeys({"id", "name", "kind", "price", "damage", "range", "consumed", "alwaysHits",
                    "defense", "effect", "short", "use"});
    ItemDef item;
    item.kind = node.str("kind");
    checkOneOf(node, "kind", item.kind, kItemKinds);
    item.name = node.str("name");
    item.id = node.str("id");
    item.price = node.integer("price", {.def = 0, .min = 0});
    item.damage = node.integer("damage", {.def = 0, .min = 0});
    item.range = node.integer("range", {.def = 1, .min = 1});
    item.consumed = node.boolean("consumed", false);
    item.alwaysHits = node.boolean("alwaysHits", false);
    item.defense = node.integer("defense", {.def = 0, .min = 0});
    item.effect = node.optStr("effect");
    // Falls back to item.name, which must therefore be set by now.
    item.shortName = node.str("short", item.name);
    item.use = _actions(node["use"]);
    return item;
}

SpellDef SpellDef::fromJson(const JsonNode& node) {
    node.allowKeys(
        {"id", "name", "letter", "mp", "reagents", "target", "effect", "power", "where", "to"});
    SpellDef s;
    std::string letter = node.str("letter");
    // The length is tested on the text as written, before upper-casing. An empty or longer text is
    // reported but still stored, so code that uses letter cannot count on exactly one character.
    if (utf16Length(letter) != 1) node["letter"].error("must be a single letter");
    s.letter = toUpperCase(letter);
    s.target = node.str("target", "none");
    checkOneOf(node, "target", s.target, kSpellTargets);
    s.effect = node.str("effect");
    if (!isOneOf(s.effect, kSpellEffects)) {
        node["effect"].error("unknown effect \"" + s.effect + "\"");
    }
    s.where = readFlagSet(node, "where", kSpellPlaces, "unknown place");
    s.id = node.str("id");
    s.name = node.str("name");
    s.mp = node.integer("mp", {.min = 0});
    s.reagents = node.strList("reagents");
    s.power = node.integer("power", {.def = 0, .min = 0});
    s.to = readMapPoint(node, "to");
    return s;
}

MonsterDef MonsterDef::fromJson(const JsonNode& node) {
    node.allowKeys({"id", "name", "sprite", "hp", "xp", "damage", "hit", "defense", "flags",
                    "terrains", "group", "gold", "rangedEffect", "minTurn"});
    MonsterDef m;
    m.id = node.str("id");
    m.flags = readFlagSet(node, "flags", kMonsterFlags, "unknown flag");
    m.name = node.str("name");
    m.sprite = node.str("sprite", "monster_" + m.id);
    // The defaults here and below repeat the member initialisers of MonsterDef, which fallback
    // relies on; change both together.
    m.hp = node.range("hp", {10, 10});
    m.xp = node.integer("xp", {.def = 1, .min = 0});
    m.damage = node.range("damage", {1, 4});
    m.hit = node.integer("hit", {.def = 50, .min = 0, .max = 100});
    m.defense = node.integer("defense", {.def = 0, .min = 0});
    m.terrains = node.strList("terrains");
    m.group = node.range("group", {1, 1});
    m.gold = node.range("gold", {0, 0});
    m.rangedEffect = node.optStr("rangedEffect");
    m.minTurn = node.integer("minTurn", {.def = 0, .min = 0});
    return m;
}

// Sets three texts and leaves the rest to the member initialisers: hp 10, damage 1 to 4, a group
// of 1, no gold, xp 1 and hit 50. These must stay equal to the defaults in fromJson, or a fallback
// monster would differ from an entry giving only id and name.
MonsterDef MonsterDef::fallback(std::string id, std::string name, std::string sprite) {
    MonsterDef m;
    m.id = std::move(id);
    m.name = std::move(name);
    m.sprite = std::move(sprite);
    return m;
}

ArenaDef ArenaDef::fromJson(const JsonNode& node) {
    node.allowKeys({"id", "legend", "rows", "party", "monsters"});
    ArenaDef a;
    a.id = node.str("id");
    // Takes the whole node rather than one child, since the grid is made from two of its keys,
    // legend and rows.
    a.grid = Grid::parse(node, 11, 11);
    a.party = readCells(node["party"], true);
    a.monsters = readCells(node["monsters"], true);
    return a;
}

VariableDef VariableDef::fromJson(const JsonNode& node) {
    node.allowKeys({"id", "type", "initial", "description"});
    VariableDef v;
    v.type = node.str("type", "int");
    // An unknown type does not stop the reading: it falls through to the last branch below and is
    // treated as an integer. The type "float" with the initial value 3 is reported and holds the
    // int64_t 3.
    if (!isOneOf(v.type, kVariableTypes)) node["type"].error("must be int/bool/string");

    JsonNode initial = node["initial"];
    const Json* value = initial.value();
    bool matches = true;
    if (v.type == "bool") {
        matches = value && value->is_boolean();
        // The && keeps a null value from being dereferenced and turns a mismatch into false. Its
        // result is a bool, so the variant holds its bool alternative.
        v.initial = matches && value->get<bool>();
    } else if (v.type == "string") {
        matches = value && value->is_string();
        v.initial = matches ? value->get<std::string>() : std::string();
    } else {
        // Only a true integer: 3.0 is a real, and says the author meant something else.
        std::optional<int64_t> n = value ? jsonToInt64(*value, false) : std::nullopt;
        matches = n.has_value();
        v.initial = n.value_or(0);
    }
    // A variable without an initial value is not reported and starts at false, empty text or 0 by
    // its type. A bool variable given 1 is reported here and starts at false.
    if (value && !matches) initial.error("does not match type " + v.type);

    v.id = node.str("id");
    // Read only for the check that comes with reading; the text is dropped.
    node.str("description", "");
    return v;
}

ShopDef ShopDef::fromJson(const JsonNode& node) {
    node.allowKeys({"id", "kind", "name", "greeting", "stock", "prices"});
    ShopDef s;
    s.kind = node.str("kind");
    checkOneOf(node, "kind", s.kind, kShopKinds);
    s.id = node.str("id");
    s.name = node.str("name");
    s.greeting = node.str("greeting", "");
    // Both maps are read whatever the kind, so a kind that has use for only one of them needs no
    // branch here.
    s.stock = readIntMap(node, "stock");
    s.prices = readIntMap(node, "prices");
    return s;
}

}  // namespace quillmoor
