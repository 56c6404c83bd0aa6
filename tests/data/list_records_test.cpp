/*
 * Checks how single JSON objects become the records for classes, tiles, items, spells, monsters,
 * arenas, variables and shops. Each reading test hands text and a file name to readListItem, then
 * looks at the record and at the report, whose messages start with the file and the path [0].
 * Messages follow the order in which the reader takes the keys, not the order in the text, so the
 * expected lists are order-sensitive. An error does not end the read: a number out of range or an
 * unknown word stays in the record as written, while a value of the wrong type gives way to a
 * default.
 */
#include "data/list_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/data/record_reading_support.h"

namespace quillmoor {
namespace {

using testing::Lines;
using testing::readListItem;

// --- classes

TEST(ClassRecord, DefaultsFollowTheId) {
    auto read = readListItem<ClassDef>(R"({"id": "knight", "name": "Knight"})", "classes.json");
    EXPECT_EQ(read.report.errors, Lines{});
    const ClassDef& c = read.record;
    // With no sprite key the name is built from the id: "class_" plus "knight" gives
    // "class_knight".
    EXPECT_EQ(c.sprite, "class_knight");
    EXPECT_TRUE(c.stats.empty());
    EXPECT_EQ(c.mpStat, "int");
    EXPECT_EQ(c.mpMult, 0);
    EXPECT_TRUE(c.weapons.empty());
    EXPECT_EQ(c.startWeapon, std::nullopt);
    EXPECT_EQ(c.startLevel, 1);
}

TEST(ClassRecord, ReadsEveryKey) {
    auto read = readListItem<ClassDef>(
        R"({"id": "mage", "name": "Mage", "sprite": "robe", "stats": {"str": 3, "int": 9},
            "mp": {"stat": "wis", "mult": 1.5}, "weapons": "*", "armour": ["cloth"],
            "startWeapon": "staff", "startArmour": "cloth", "startLevel": 2})",
        "classes.json");
    EXPECT_EQ(read.report.errors, Lines{});
    const ClassDef& c = read.record;
    EXPECT_EQ(c.sprite, "robe");
    ASSERT_EQ(c.stats.size(), 2u);
    EXPECT_EQ(c.stats[0], (IntMap::Entry{"str", 3}));
    // find gives a pointer-like result, so dereferencing it relies on the key being present; the
    // size check above stops the test first if entries were lost.
    EXPECT_EQ(*c.stats.find("int"), 9);
    EXPECT_EQ(c.mpStat, "wis");
    EXPECT_EQ(c.mpMult, 1.5);
    // The text has a plain string here, not a list. A list-of-strings key accepts that short form
    // and reads it as a list of one.
    EXPECT_EQ(c.weapons, Lines{"*"});
    EXPECT_EQ(c.armour, Lines{"cloth"});
    EXPECT_EQ(c.startWeapon, "staff");
    EXPECT_EQ(c.startArmour, "cloth");
    EXPECT_EQ(c.startLevel, 2);
}

TEST(ClassRecord, CanUse) {
    ClassDef c;
    c.weapons = {"*"};
    c.armour = {"leather"};
    // The second argument picks the list: true looks in weapons, false in armour. The same "axe"
    // is therefore allowed as a weapon through the "*" entry but refused as armour, where just
    // "leather" is listed.
    EXPECT_TRUE(c.canUse("axe", true));
    EXPECT_FALSE(c.canUse("axe", false));
    EXPECT_TRUE(c.canUse("leather", false));
    // Ids are compared with case, so "Leather" does not match "leather".
    EXPECT_FALSE(c.canUse("Leather", false));
    // An empty list permits nothing; unrestricted use has to be stated with "*".
    c.weapons = {};
    EXPECT_FALSE(c.canUse("axe", true));
}

TEST(ClassRecord, ReportsInReadOrder) {
    // The keys are shuffled on purpose, so the expected order can come from the reader alone.
    // "_note" draws no warning, since a leading underscore marks a comment key, and neither does
    // "extra", because keys inside mp are not checked.
    auto read = readListItem<ClassDef>(
        R"({"colour": "red", "_note": "ignored", "name": 5, "startLevel": 0, "startWeapon": 3,
            "weapons": [1], "mp": {"mult": "lots", "extra": 1}, "stats": {"str": "high", "dex": 2.0}})",
        "classes.json");
    EXPECT_EQ(read.report.warnings,
              Lines{"classes.json: [0].colour: unknown key (allowed: id, name, sprite, stats, mp, "
                    "weapons, armour, startWeapon, startArmour, startLevel)"});
    // A whole real is still not an integer: 2.0 for dex is refused just as "high" is for str. The
    // list needs the single bad element 1 to be refused as a whole.
    EXPECT_EQ(read.report.errors, (Lines{
                                      "classes.json: [0].id: missing string",
                                      "classes.json: [0].name: expected a string",
                                      "classes.json: [0].stats.str: expected an integer",
                                      "classes.json: [0].stats.dex: expected an integer",
                                      "classes.json: [0].mp.mult: expected a number",
                                      "classes.json: [0].weapons: expected a list of strings",
                                      "classes.json: [0].startWeapon: expected a string",
                                      "classes.json: [0].startLevel: must be >= 1 (got 0)",
                                  }));
    // The sprite default is still built when the id is missing. The id then reads as empty, which
    // leaves the bare prefix.
    EXPECT_EQ(read.record.sprite, "class_");
    // Entries with a bad value are not dropped. Both stats remain, each holding 0, so a key's
    // presence does not prove that its number was valid.
    EXPECT_EQ(read.record.stats.size(), 2u);
    EXPECT_EQ(*read.record.stats.find("dex"), 0);
    // This 0 is the written value, kept despite the minimum of 1, and not the default, which is 1.
    EXPECT_EQ(read.record.startLevel, 0);
}

TEST(ClassRecord, MpThatIsNotAnObjectReadsAsEmpty) {
    // A non-object under mp is passed over without an error and leaves the same defaults as a
    // missing key. Shop stock differs: there a non-object is reported.
    auto read = readListItem<ClassDef>(R"({"id": "a", "name": "A", "mp": 7})", "classes.json");
    EXPECT_EQ(read.report.errors, Lines{});
    EXPECT_EQ(read.record.mpStat, "int");
    EXPECT_EQ(read.record.mpMult, 0);
}

// --- tiles

TEST(TileRecord, NamesDefaultToTheId) {
    auto read = readListItem<TileDef>(R"({"id": "shallow_water"})", "tiles.json");
    EXPECT_EQ(read.report.errors, Lines{});
    const TileDef& t = read.record;
    EXPECT_EQ(t.name, "shallow_water");
    EXPECT_EQ(t.image, "shallow_water");
    EXPECT_EQ(t.slow, 0);
    EXPECT_TRUE(t.flags.empty());
    // Movement has to be granted by a flag; a tile without flags cannot be walked on.
    EXPECT_FALSE(t.walk());
    EXPECT_EQ(t.special, std::nullopt);
    EXPECT_EQ(t.lookName(), "shallows");  // the name says no more than the id
}

TEST(TileRecord, ReadsEveryKey) {
    auto read = readListItem<TileDef>(
        R"({"id": "door_oak", "name": "oak door", "image": "door_2", "flags": ["walk", "opaque"],
            "slow": 20, "arena": "hall", "special": "locked_door", "damage": "fire",
            "opensTo": "door_open"})",
        "tiles.json");
    EXPECT_EQ(read.report.errors, Lines{});
    const TileDef& t = read.record;
    EXPECT_EQ(t.id, "door_oak");
    EXPECT_EQ(t.name, "oak door");
    EXPECT_EQ(t.image, "door_2");
    EXPECT_EQ(t.flags.members(), (Lines{"walk", "opaque"}));
    EXPECT_EQ(t.slow, 20);
    EXPECT_EQ(t.arena, "hall");
    EXPECT_EQ(t.special, "locked_door");
    EXPECT_EQ(t.damage, "fire");
    EXPECT_EQ(t.opensTo, "door_open");
}

TEST(TileRecord, LookName) {
    struct Case {
        const char* json;
        const char* look;
    };
    // A name that differs from the id wins, as "Void" does for "black". An absent name, an empty
    // one or one equal to the id falls back to a word chosen from the id, so "bridge_ns" gives
    // "bridge" in both of its forms.
    for (const Case& c : std::vector<Case>{
             {R"({"id": "grass"})", "grass"},
             {R"({"id": "bridge_ns", "name": "bridge_ns"})", "bridge"},
             {R"({"id": "bridge_ns", "name": ""})", "bridge"},
             {R"({"id": "bridge_ns", "name": "rope bridge"})", "rope bridge"},
             {R"({"id": "black", "name": "Void"})", "Void"},
         }) {
        EXPECT_EQ(readListItem<TileDef>(c.json, "tiles.json").record.lookName(), c.look) << c.json;
    }
}

TEST(TileRecord, MovementFlags) {
    // A single flag may be written as a plain string, as with other word lists. Each movement
    // query looks for its own flag: "sail" does not imply walking or flying.
    auto read = readListItem<TileDef>(R"({"id": "sea", "flags": "sail"})", "tiles.json");
    EXPECT_TRUE(read.record.sail());
    EXPECT_FALSE(read.record.walk());
    EXPECT_FALSE(read.record.fly());
    read = readListItem<TileDef>(R"({"id": "road", "flags": ["fly", "walk"]})", "tiles.json");
    EXPECT_TRUE(read.record.walk());
    EXPECT_TRUE(read.record.fly());
    EXPECT_FALSE(read.record.sail());
}

TEST(TileRecord, UnknownWordsAreReportedAndKept) {
    // Covers unknown words, repeats, a null and a wrong type in one object. The null name counts
    // as absent and raises no error, so the name falls back to the id "pit".
    auto read = readListItem<TileDef>(
        R"({"id": "pit", "name": null, "slow": 150, "arena": 3, "damage": "acid",
            "flags": ["walk", "walk", "lava", "lava", "hot"], "special": "trapdoor", "size": 1})",
        "tiles.json");
    EXPECT_EQ(read.report.warnings,
              Lines{"tiles.json: [0].size: unknown key (allowed: id, name, image, flags, slow, "
                    "arena, special, damage, opensTo)"});
    // The word checks for flags, special and damage come before slow and arena, although the
    // allowed-key list names slow and arena earlier. "lava" is written twice but reported once,
    // and the repeated "walk" is no error at all.
    EXPECT_EQ(read.report.errors,
              (Lines{
                  "tiles.json: [0].flags: unknown flag \"lava\"",
                  "tiles.json: [0].flags: unknown flag \"hot\"",
                  "tiles.json: [0].special: unknown special \"trapdoor\" (known: door, "
                  "locked_door, ladder_up, ladder_down, entrance, counter, sign, portal)",
                  "tiles.json: [0].damage: unknown damage \"acid\"",
                  "tiles.json: [0].slow: must be <= 100 (got 150)",
                  "tiles.json: [0].arena: expected a string",
              }));
    const TileDef& t = read.record;
    // Flags act as an ordered set: five written words become three members, in order of first
    // appearance, with the unknown ones included.
    EXPECT_EQ(t.flags.members(), (Lines{"walk", "lava", "hot"}));
    EXPECT_EQ(t.special, "trapdoor");
    EXPECT_EQ(t.damage, "acid");
    EXPECT_EQ(t.slow, 150);
    EXPECT_EQ(t.name, "pit");
    // Unlike an unknown word, a value of the wrong type cannot be kept, so the number 3 leaves
    // arena unset.
    EXPECT_EQ(t.arena, std::nullopt);
}

// --- items

TEST(ItemRecord, Defaults) {
    auto read =
        readListItem<ItemDef>(R"({"id": "axe", "name": "Axe", "kind": "weapon"})", "items.json");
    EXPECT_EQ(read.report.errors, Lines{});
    const ItemDef& i = read.record;
    EXPECT_EQ(i.price, 0);
    EXPECT_EQ(i.damage, 0);
    EXPECT_EQ(i.range, 1);
    EXPECT_EQ(i.defense, 0);
    EXPECT_FALSE(i.consumed);
    EXPECT_FALSE(i.alwaysHits);
    EXPECT_EQ(i.effect, std::nullopt);
    // Without a "short" key the short name is the full name.
    EXPECT_EQ(i.shortName, "Axe");
    EXPECT_TRUE(i.use.empty());
}

TEST(ItemRecord, ReadsEveryKey) {
    auto read = readListItem<ItemDef>(
        R"({"id": "bow", "name": "Long Bow", "kind": "weapon", "price": 40, "damage": 6,
            "range": 5, "consumed": true, "alwaysHits": true, "defense": 2, "effect": "light",
            "short": "Bow", "use": [{"do": "say", "text": "Twang."}]})",
        "items.json");
    EXPECT_EQ(read.report.errors, Lines{});
    const ItemDef& i = read.record;
    EXPECT_EQ(i.id, "bow");
    EXPECT_EQ(i.name, "Long Bow");
    EXPECT_EQ(i.kind, "weapon");
    EXPECT_EQ(i.price, 40);
    EXPECT_EQ(i.damage, 6);
    EXPECT_EQ(i.range, 5);
    EXPECT_TRUE(i.consumed);
    EXPECT_TRUE(i.alwaysHits);
    EXPECT_EQ(i.defense, 2);
    EXPECT_EQ(i.effect, "light");
    EXPECT_EQ(i.shortName, "Bow");
    ASSERT_EQ(i.use.size(), 1u);
    EXPECT_EQ(i.use[0].dump(), R"({"do":"say","text":"Twang."})");
}

TEST(ItemRecord, KeepsActionObjectsAsWritten) {
    auto read = readListItem<ItemDef>(
        R"({"id": "p", "name": "Potion", "kind": "consumable", "short": "Pot",
            "use": [{"do": "heal", "amount": 5, "if": "hp < 3"}, 3, "say", {"do": "say"}]})",
        "items.json");
    // The indexes in these messages count positions in the written list, including elements that
    // are refused, so they point at the right place in the source.
    EXPECT_EQ(read.report.errors, (Lines{"items.json: [0].use[1]: action must be an object",
                                         "items.json: [0].use[2]: action must be an object"}));
    // Refused elements are left out and later ones move up: the action at index 3 in the text ends
    // at index 1 in the record. Positions in the record therefore need not match those in the
    // messages.
    ASSERT_EQ(read.record.use.size(), 2u);
    // The dump shows keys in the order they were written. Sorted keys would put "amount" before
    // "do", so this also holds the JSON type to keeping insertion order.
    EXPECT_EQ(read.record.use[0].dump(), R"({"do":"heal","amount":5,"if":"hp < 3"})");
    EXPECT_EQ(read.record.use[1].dump(), R"({"do":"say"})");
    EXPECT_EQ(read.record.shortName, "Pot");
}

TEST(ItemRecord, ReportsInReadOrder) {
    // A null "short" reads as if the key were absent: no error, and the short name comes from the
    // name "X".
    auto read = readListItem<ItemDef>(
        R"({"weight": 2, "use": {"do": "x"}, "short": null, "consumed": "yes", "range": 0,
            "price": -5, "id": "x", "name": "X", "damage": 1.5})",
        "items.json");
    EXPECT_EQ(read.report.warnings,
              Lines{"items.json: [0].weight: unknown key (allowed: id, name, kind, price, damage, "
                    "range, consumed, alwaysHits, defense, effect, short, use)"});
    // A missing kind gives two messages, because the empty string it reads as is then tested
    // against the word list too. Changing either check alone alters this pair.
    EXPECT_EQ(read.report.errors,
              (Lines{
                  "items.json: [0].kind: missing string",
                  "items.json: [0].kind: must be one of weapon/armour/reagent/consumable/special",
                  "items.json: [0].price: must be >= 0 (got -5)",
                  "items.json: [0].damage: expected an integer",
                  "items.json: [0].range: must be >= 1 (got 0)",
                  "items.json: [0].consumed: expected true/false",
                  "items.json: [0].use: expected a list",
              }));
    EXPECT_EQ(read.record.kind, "");
    EXPECT_EQ(read.record.price, -5);
    EXPECT_EQ(read.record.range, 0);
    EXPECT_EQ(read.record.shortName, "X");
}

TEST(ItemRecord, KindOutsideItsListIsKept) {
    auto read =
        readListItem<ItemDef>(R"({"id": "a", "name": "A", "kind": "gadget"})", "items.json");
    EXPECT_EQ(read.report.errors, Lines{"items.json: [0].kind: must be one of "
                                        "weapon/armour/reagent/consumable/special"});
    // The unknown kind survives the error, so code that uses a record after a failed read cannot
    // assume one of the five listed words.
    EXPECT_EQ(read.record.kind, "gadget");
}

// --- spells

TEST(SpellRecord, ReadsEveryKey) {
    auto read = readListItem<SpellDef>(
        R"({"id": "gate", "name": "Gate", "letter": "g", "mp": 5, "reagents": ["ash", "moss"],
            "target": "direction", "effect": "gate", "power": 2, "where": ["world", "town"],
            "to": {"map": "keep", "x": 4, "y": 7}})",
        "spells.json");
    EXPECT_EQ(read.report.errors, Lines{});
    const SpellDef& s = read.record;
    EXPECT_EQ(s.id, "gate");
    EXPECT_EQ(s.name, "Gate");
    EXPECT_EQ(s.effect, "gate");
    // The letter is written in lower case and stored in upper case, so lookups must compare
    // against "G".
    EXPECT_EQ(s.letter, "G");
    EXPECT_EQ(s.mp, 5);
    EXPECT_EQ(s.reagents, (Lines{"ash", "moss"}));
    EXPECT_EQ(s.target, "direction");
    EXPECT_EQ(s.power, 2);
    EXPECT_TRUE(s.where.has("town"));
    EXPECT_FALSE(s.where.has("combat"));
    EXPECT_EQ(s.to, (MapPoint{{4, 7}, "keep"}));
}

TEST(SpellRecord, EdgeCases) {
    struct Case {
        const char* json;
        Lines errors;
        std::string letter;
        int64_t mp;
        bool hasTo;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"id": "s", "name": "S", "letter": "ab", "mp": 1, "effect": "heal"})",
              {"spells.json: [0].letter: must be a single letter"},
              "AB",
              1,
              false},
             {R"({"id": "s", "name": "S", "letter": "q", "mp": 1, "effect": "heal"})",
              {},
              "Q",
              1,
              false},
             // one code unit beyond ASCII is a single letter
             {R"({"id": "s", "name": "S", "letter": "\u00e9", "mp": 1, "effect": "heal"})",
              {},
              "\xc3\x89",
              1,
              false},
             {R"({"id": "s", "name": "S", "letter": "q", "effect": "heal"})",
              {"spells.json: [0].mp: missing integer"},
              "Q",
              0,
              false},
             {R"({"id": "s", "name": "S", "letter": "q", "mp": 1, "effect": "gate", "to": "keep"})",
              {},
              "Q",
              1,
              false},
             {R"({"id": "s", "name": "S", "mp": 1})",
              {"spells.json: [0].letter: missing string",
               "spells.json: [0].letter: must be a single letter",
               "spells.json: [0].effect: missing string",
               "spells.json: [0].effect: unknown effect \"\""},
              "",
              1,
              false},
         }) {
        auto read = readListItem<SpellDef>(c.json, "spells.json");
        EXPECT_EQ(read.report.errors, c.errors) << c.json;
        EXPECT_EQ(read.record.letter, c.letter) << c.json;
        EXPECT_EQ(read.record.mp, c.mp) << c.json;
        // Tells an unset target apart from one that was read with faults, which would still hold a
        // value.
        EXPECT_EQ(read.record.to.has_value(), c.hasTo) << c.json;
    }
}

TEST(SpellRecord, ReportsInReadOrder) {
    auto read = readListItem<SpellDef>(
        R"({"to": {"x": 3}, "power": -2, "mp": -1, "where": ["town", "sky", "town"],
            "effect": "teleport", "target": "self", "letter": "ab", "name": "Jump", "id": "jump",
            "school": "air"})",
        "spells.json");
    EXPECT_EQ(read.report.warnings,
              Lines{"spells.json: [0].school: unknown key (allowed: id, name, letter, mp, "
                    "reagents, target, effect, power, where, to)"});
    // The order here is letter, target, effect and where, then the numbers mp and power, then the
    // target point. The repeated "town" in where is not an error.
    EXPECT_EQ(read.report.errors,
              (Lines{
                  "spells.json: [0].letter: must be a single letter",
                  "spells.json: [0].target: must be one of none/direction/player/area",
                  "spells.json: [0].effect: unknown effect \"teleport\"",
                  "spells.json: [0].where: unknown place \"sky\"",
                  "spells.json: [0].mp: must be >= 0 (got -1)",
                  "spells.json: [0].power: must be >= 0 (got -2)",
                  "spells.json: [0].to.map: missing string",
                  "spells.json: [0].to.y: missing integer",
              }));
    const SpellDef& s = read.record;
    EXPECT_EQ(s.target, "self");
    EXPECT_EQ(s.effect, "teleport");
    EXPECT_EQ(s.where.members(), (Lines{"town", "sky"}));
    // An object under "to" yields a point even when it is incomplete. The written x of 3 is kept,
    // the missing y becomes 0 and the missing map an empty string.
    EXPECT_EQ(s.to, (MapPoint{{3, 0}, ""}));
}

// --- monsters

TEST(MonsterRecord, DefaultsMatchTheFallback) {
    auto read = readListItem<MonsterDef>(R"({"id": "orc", "name": "Orc"})", "monsters.json");
    EXPECT_EQ(read.report.errors, Lines{});
    EXPECT_EQ(read.record.sprite, "monster_orc");
    // Ties the reader's defaults to MonsterDef::fallback: an object with just an id and a name
    // must equal the fallback built from the same values. A default changed in one place and not
    // the other fails here.
    EXPECT_EQ(read.record, MonsterDef::fallback("orc", "Orc", "monster_orc"));
    const MonsterDef fallback = MonsterDef::fallback("guard", "Guard", "npc_guard");
    // fallback takes the sprite as given and adds no "monster_" prefix; the reader derives that
    // name from the id.
    EXPECT_EQ(fallback.sprite, "npc_guard");
    EXPECT_EQ(fallback.hp, (IntRange{10, 10}));
    EXPECT_EQ(fallback.damage, (IntRange{1, 4}));
    EXPECT_EQ(fallback.group, (IntRange{1, 1}));
    EXPECT_EQ(fallback.gold, (IntRange{0, 0}));
    EXPECT_EQ(fallback.xp, 1);
    EXPECT_EQ(fallback.hit, 50);
    EXPECT_EQ(fallback.defense, 0);
    EXPECT_EQ(fallback.minTurn, 0);
    EXPECT_TRUE(fallback.flags.empty());
    EXPECT_EQ(fallback.rangedEffect, std::nullopt);
}

TEST(MonsterRecord, ReadsEveryKey) {
    auto read = readListItem<MonsterDef>(
        R"({"id": "troll", "name": "Troll", "sprite": "big_troll", "hp": 30, "xp": 12,
            "damage": [2, 6], "hit": 70, "defense": 3, "flags": ["regenerates", "boss"],
            "terrains": ["hills", "forest"], "group": [1, 3], "gold": [5, 20],
            "rangedEffect": "rock", "minTurn": 500})",
        "monsters.json");
    EXPECT_EQ(read.report.errors, Lines{});
    const MonsterDef& m = read.record;
    EXPECT_EQ(m.id, "troll");
    EXPECT_EQ(m.name, "Troll");
    EXPECT_EQ(m.sprite, "big_troll");
    // A single integer stands for a range whose ends are equal, so 30 reads as 30 to 30.
    EXPECT_EQ(m.hp, (IntRange{30, 30}));
    EXPECT_EQ(m.xp, 12);
    EXPECT_EQ(m.damage, (IntRange{2, 6}));
    EXPECT_EQ(m.hit, 70);
    EXPECT_EQ(m.defense, 3);
    EXPECT_EQ(m.flags.members(), (Lines{"regenerates", "boss"}));
    EXPECT_EQ(m.terrains, (Lines{"hills", "forest"}));
    EXPECT_EQ(m.group, (IntRange{1, 3}));
    EXPECT_EQ(m.gold, (IntRange{5, 20}));
    EXPECT_EQ(m.rangedEffect, "rock");
    EXPECT_EQ(m.minTurn, 500);
}

TEST(MonsterRecord, RangesAndLimitsKeepWhatWasWritten) {
    // Mixes refused ranges with accepted short forms: gold 7 and the plain string for terrains are
    // valid, while "1d6" and a range holding the real 1.0 are not.
    auto read = readListItem<MonsterDef>(
        R"({"minTurn": -3, "gold": 7, "group": [1.0, 2], "hit": 150, "damage": "1d6", "xp": -1,
            "hp": [8, 4], "flags": ["flies", "burrows"], "name": "Bat", "id": "bat",
            "rangedEffect": "fire_field", "terrains": "any", "speed": 2})",
        "monsters.json");
    EXPECT_EQ(read.report.warnings,
              Lines{"monsters.json: [0].speed: unknown key (allowed: id, name, sprite, hp, xp, "
                    "damage, hit, defense, flags, terrains, group, gold, rangedEffect, minTurn)"});
    // Flags are checked before hp and the other numbers, although the allowed-key list puts them
    // much later.
    EXPECT_EQ(read.report.errors,
              (Lines{
                  "monsters.json: [0].flags: unknown flag \"burrows\"",
                  "monsters.json: [0].hp: range min > max",
                  "monsters.json: [0].xp: must be >= 0 (got -1)",
                  "monsters.json: [0].damage: expected [min, max] or an integer",
                  "monsters.json: [0].hit: must be <= 100 (got 150)",
                  "monsters.json: [0].group: expected [min, max] or an integer",
                  "monsters.json: [0].minTurn: must be >= 0 (got -3)",
              }));
    const MonsterDef& m = read.record;
    // A reversed range is reported but neither swapped nor reset. After an errored read, min may
    // exceed max, so code that picks a number between them must look at the report first.
    EXPECT_EQ(m.hp, (IntRange{8, 4}));
    EXPECT_EQ(m.xp, -1);
    // This range could not be read at all, so the default of 1 to 4 stands; group likewise falls
    // back to 1 to 1.
    EXPECT_EQ(m.damage, (IntRange{1, 4}));
    EXPECT_EQ(m.hit, 150);
    EXPECT_EQ(m.group, (IntRange{1, 1}));
    EXPECT_EQ(m.gold, (IntRange{7, 7}));
    EXPECT_EQ(m.minTurn, -3);
    EXPECT_EQ(m.flags.members(), (Lines{"flies", "burrows"}));
    EXPECT_EQ(m.terrains, Lines{"any"});
    EXPECT_EQ(m.rangedEffect, "fire_field");
}

// --- arenas

std::string rowsOf(int count, const char* row = "\"...........\"") {
    // Gives a JSON list with count copies of row. The row must bring its own quotes, since it is
    // pasted in unchanged; the default is eleven cells wide. With "\"ab\"" and a count of 2 the
    // result is ["ab", "ab"].
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? ", " : "") + std::string(row);
    return out + "]";
}

TEST(ArenaRecord, ReadsGroundAndCells) {
    auto read = readListItem<ArenaDef>(
        R"({"id": "field", "legend": {".": "grass"}, "rows": )" + rowsOf(11) +
            R"(, "party": [{"x": 1, "y": 2, "note": "leader"}, {"x": 3, "y": 4}],
               "monsters": [{"x": 9, "y": 9}]})",
        "arenas.json");
    EXPECT_EQ(read.report.errors, Lines{});
    EXPECT_EQ(read.report.warnings, Lines{});  // element keys are not checked
    const ArenaDef& a = read.record;
    EXPECT_EQ(a.grid.width(), 11);
    // Cells count from 0, so (10, 10) is the last one of an 11 by 11 grid. The grid answers with
    // the tile id from the legend, not with the character in the row.
    EXPECT_EQ(*a.grid.idAt(10, 10), "grass");
    EXPECT_EQ(a.party, (std::vector<GridPoint>{{1, 2}, {3, 4}}));
    EXPECT_EQ(a.monsters, (std::vector<GridPoint>{{9, 9}}));
}

TEST(ArenaRecord, ReportsInReadOrder) {
    // Ten rows instead of eleven trigger the height check. The last monster cell is the number 4,
    // which reads like an object without keys and so lacks both x and y.
    auto read = readListItem<ArenaDef>(R"({"spectators": [], "legend": {".": "grass"}, "rows": )" +
                                           rowsOf(10) +
                                           R"(, "monsters": [{"x": -1, "y": 3}, {"y": 1}, 4]})",
                                       "arenas.json");
    EXPECT_EQ(read.report.warnings,
              Lines{"arenas.json: [0].spectators: unknown key (allowed: id, legend, rows, party, "
                    "monsters)"});
    EXPECT_EQ(read.report.errors, (Lines{
                                      "arenas.json: [0].id: missing string",
                                      "arenas.json: [0].rows: height is 10, expected 11",
                                      "arenas.json: [0].party: missing list",
                                      "arenas.json: [0].monsters[0].x: must be >= 0 (got -1)",
                                      "arenas.json: [0].monsters[1].x: missing integer",
                                      "arenas.json: [0].monsters[2].x: missing integer",
                                      "arenas.json: [0].monsters[2].y: missing integer",
                                  }));
    EXPECT_TRUE(read.record.party.empty());
    // Faulty cells stay in the list, with 0 for a coordinate that is missing, so each position
    // still matches its index in the text. This differs from action lists, where bad elements are
    // left out.
    EXPECT_EQ(read.record.monsters, (std::vector<GridPoint>{{-1, 3}, {0, 1}, {0, 0}}));
}

TEST(ArenaRecord, FoeCellsAreRequiredLikeThePartyCells) {
    // A missing monsters list is an error even when the party cells are present; it then reads as
    // empty.
    auto read = readListItem<ArenaDef>(R"({"id": "field", "legend": {".": "grass"}, "rows": )" +
                                           rowsOf(11) + R"(, "party": [{"x": 1, "y": 2}]})",
                                       "arenas.json");
    EXPECT_EQ(read.report.errors, Lines{"arenas.json: [0].monsters: missing list"});
    EXPECT_TRUE(read.record.monsters.empty());
}

// --- variables

TEST(VariableRecord, InitialValueFollowsTheType) {
    struct Case {
        const char* json;
        Lines errors;
        // The value may be a bool, an int64_t or a string. The table spells out int64_t and
        // std::string so that each expected value has exactly the kind it is meant to have.
        VariableValue initial;
    };
    // No value is converted: 1 is not a bool and 3.0 is not an int. A missing type means int, and
    // an unknown type is also treated as int, so "text" with 3 gives 3 but with "x" adds a
    // mismatch and gives 0. A null initial counts as absent. The last number is 2^63, one more
    // than int64_t can hold, so it is a mismatch and not a wrapped negative.
    for (const Case& c : std::vector<Case>{
             {R"({"id": "v", "type": "bool", "initial": 1})",
              {"variables.json: [0].initial: does not match type bool"},
              false},
             {R"({"id": "v", "initial": 3.0})",
              {"variables.json: [0].initial: does not match type int"},
              int64_t{0}},
             {R"({"id": "v", "type": "text", "initial": 3})",
              {"variables.json: [0].type: must be int/bool/string"},
              int64_t{3}},
             {R"({"id": "v", "type": "text", "initial": "x"})",
              {"variables.json: [0].type: must be int/bool/string",
               "variables.json: [0].initial: does not match type text"},
              int64_t{0}},
             {R"({"id": "v", "type": 5})",
              {"variables.json: [0].type: expected a string"},
              int64_t{0}},
             {R"({"id": "v", "type": "string", "initial": "hi"})", {}, std::string("hi")},
             {R"({"id": "v", "type": "string"})", {}, std::string()},
             {R"({"id": "v", "type": "string", "initial": 2})",
              {"variables.json: [0].initial: does not match type string"},
              std::string()},
             {R"({"id": "v", "type": "bool", "initial": true})", {}, true},
             {R"({"id": "v", "type": "bool"})", {}, false},
             {R"({"id": "v", "initial": -7})", {}, int64_t{-7}},
             {R"({"id": "v", "initial": null})", {}, int64_t{0}},
             {R"({"id": "v", "initial": 9223372036854775808})",
              {"variables.json: [0].initial: does not match type int"},
              int64_t{0}},
         }) {
        auto read = readListItem<VariableDef>(c.json, "variables.json");
        EXPECT_EQ(read.report.errors, c.errors) << c.json;
        EXPECT_EQ(read.record.initial, c.initial) << c.json;
    }
}

TEST(VariableRecord, ReportsInReadOrder) {
    auto read = readListItem<VariableDef>(
        R"({"description": [], "initial": "yes", "type": "bool", "scope": "map"})",
        "variables.json");
    EXPECT_EQ(read.report.warnings,
              Lines{"variables.json: [0].scope: unknown key (allowed: id, type, initial, "
                    "description)"});
    // The initial value is reported before the id, although id comes first in the allowed-key
    // list. It is matched against bool even though the text puts the type after it.
    EXPECT_EQ(read.report.errors, (Lines{
                                      "variables.json: [0].initial: does not match type bool",
                                      "variables.json: [0].id: missing string",
                                      "variables.json: [0].description: expected a string",
                                  }));
    EXPECT_EQ(read.record.type, "bool");
}

// --- shops

TEST(ShopRecord, ReadsStockInDocumentOrder) {
    // The goods keep their written order, which the index checks below rely on. "two" is refused,
    // but its entry stays with a value of 0.
    auto read = readListItem<ShopDef>(
        R"({"id": "smith", "kind": "weapons", "name": "Smithy",
            "stock": {"sword": "two", "axe": 5, "_note": 1}})",
        "shops.json");
    EXPECT_EQ(read.report.errors, Lines{"shops.json: [0].stock.sword: expected an integer"});
    const ShopDef& s = read.record;
    EXPECT_EQ(s.greeting, "");
    ASSERT_EQ(s.stock.size(), 3u);  // a comment key is an entry like any other here
    EXPECT_EQ(s.stock[0], (IntMap::Entry{"sword", 0}));
    EXPECT_EQ(s.stock[1], (IntMap::Entry{"axe", 5}));
    EXPECT_TRUE(s.prices.empty());
}

TEST(ShopRecord, ReadsAService) {
    // A shop may have prices and no stock, or the reverse as in the test above; neither key is
    // required, and the absent one reads as empty without an error.
    auto read = readListItem<ShopDef>(
        R"({"id": "inn", "kind": "inn", "name": "The Drowsy Eel", "greeting": "Welcome!",
            "prices": {"room": 8, "meal": 2}})",
        "shops.json");
    EXPECT_EQ(read.report.errors, Lines{});
    const ShopDef& s = read.record;
    EXPECT_EQ(s.id, "inn");
    EXPECT_EQ(s.kind, "inn");
    EXPECT_EQ(s.name, "The Drowsy Eel");
    EXPECT_EQ(s.greeting, "Welcome!");
    EXPECT_TRUE(s.stock.empty());
    ASSERT_EQ(s.prices.size(), 2u);
    EXPECT_EQ(s.prices[0], (IntMap::Entry{"room", 8}));
    EXPECT_EQ(s.prices[1], (IntMap::Entry{"meal", 2}));
}

TEST(ShopRecord, ReportsInReadOrder) {
    // One bad price does not spoil the map around it: 3.5 for the room is reported, and the tip
    // after it is still read.
    auto read = readListItem<ShopDef>(
        R"({"owner": "Gus", "prices": {"room": 3.5, "tip": 1}, "stock": [], "greeting": 4,
            "kind": "bakery"})",
        "shops.json");
    EXPECT_EQ(read.report.warnings,
              Lines{"shops.json: [0].owner: unknown key (allowed: id, kind, name, greeting, "
                    "stock, prices)"});
    // kind comes first here, ahead of the id. The empty list under stock is refused for being a
    // list, since stock has to be an object even when there is nothing to sell.
    EXPECT_EQ(read.report.errors, (Lines{
                                      "shops.json: [0].kind: must be one of "
                                      "weapons/armour/food/reagents/healer/inn/tavern/guild/stable",
                                      "shops.json: [0].id: missing string",
                                      "shops.json: [0].name: missing string",
                                      "shops.json: [0].greeting: expected a string",
                                      "shops.json: [0].stock: expected an object",
                                      "shops.json: [0].prices.room: expected an integer",
                                  }));
    EXPECT_EQ(read.record.kind, "bakery");
    EXPECT_EQ(*read.record.prices.find("tip"), 1);
}

}  // namespace
}  // namespace quillmoor
