// The large module the benchmarks that load or save whole games measure:
// 60 maps of 128 by 128 cells (every sixth a world map) with people, chests
// and events, 10 dungeons of 8 levels with rooms, 500 items, 200 monsters, 100
// cutscenes and 50 variables. It loads without an error or a warning.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "data/json.h"

namespace quillmoor::bench::large {

// Builds a whole game module in memory as JSON, one value for each file path, from small builder
// functions and one sequence of pseudo-random numbers. generate() makes the Lcg and hands it on by
// reference, so every draw moves the state that later builders see. The order of calls is
// therefore part of the output: one draw added early changes the random content after it. Files
// refer to one another by ids made of a prefix and a number, and references are drawn below the
// same counts the defining loops run to, so that they resolve.
constexpr int kMaps = 60;
constexpr int kMapSide = 128;
constexpr int kPeoplePerMap = 40;
constexpr int kEventsPerMap = 20;
constexpr int kDungeons = 10;
constexpr int kDungeonLevels = 8;
constexpr int kDungeonSide = 16;
constexpr int kItems = 500;
constexpr int kMonsters = 200;
constexpr int kCutscenes = 100;
constexpr int kVariables = 50;

// A fixed sequence, so that every run measures the same module.
struct Lcg {
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    int next(int bound) {
        // Unsigned arithmetic wraps at 64 bits, which serves as the modulus of the generator.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of a generator with a power-of-two modulus repeat after short periods, so
        // the shift drops 33 of them and keeps the upper 31. The result lies in 0 to bound - 1;
        // bound must be above zero, since it divides.
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(bound));
    }
};

// Pads to at least three digits: 7 with "item_" gives "item_007", while larger numbers just grow,
// as in "npc_2399". The id in a definition and the id in a reference must both come from here, or
// the padding would differ. A prefix too long for the buffer would be cut short.
inline std::string num(const char* prefix, int i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%03d", prefix, i);
    return buffer;
}

// The draws in sentence() and map() use the literal 14 for the length of this list, so a word
// added or removed means changing them too.
inline const char* const kWords[] = {"forge", "ember",  "stone", "river", "tower", "crown", "ghost",
                              "sword", "shield", "moon",  "sun",   "wolf",  "bread", "ale"};

// Takes one draw for each word, and the leading "The" is not counted: 3 words give something like
// "The river moon ale."
inline std::string sentence(Lcg& rng, int words) {
    std::string out = "The";
    for (int i = 0; i < words; ++i) {
        out += ' ';
        out += kWords[rng.next(14)];
    }
    return out + '.';
}

inline Json cell(int x, int y) {
    return Json{{"x", x}, {"y", y}};
}

// Fills the grid row by row with two draws a cell, one to choose the string and one to choose a
// character in it. Neither string may be empty, as next() would then divide by zero.
inline Json gridRows(Lcg& rng, int width, int height, const std::string& common, const std::string& rare) {
    Json rows = Json::array();
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const std::string& from = rng.next(5) == 0 ? rare : common;
            // A character repeated in the string is drawn more often: in "....ff=" grass has 4
            // chances in 7, so it covers about 0.8 * 4/7, or 46 percent, of a map.
            row += from[static_cast<std::size_t>(rng.next(static_cast<int>(from.size())))];
        }
        rows.push_back(row);
    }
    return rows;
}

// Uses 11 draws in a fixed order: eight for the message, one for the variable, two for the item
// and its count of 1 to 3.
inline Json actions(Lcg& rng) {
    Json list = Json::array();
    list.push_back({{"message", sentence(rng, 8)}});
    list.push_back({{"add", num("var_", rng.next(kVariables))}, {"value", 1}});
    list.push_back({{"give", num("item_", rng.next(kItems))}, {"count", 1 + rng.next(3)}});
    return list;
}

// Gives text such as var_007 > 3 && has_item("item_042"); the number compared with runs from 0 to
// 4.
inline std::string condition(Lcg& rng) {
    return num("var_", rng.next(kVariables)) + " > " + std::to_string(rng.next(5)) +
           " && has_item(\"" + num("item_", rng.next(kItems)) + "\")";
}

// The index m sets the ids, the names and the kind; the rest comes from wherever the sequence
// stands, so a map's content depends on everything drawn before it.
inline Json map(Lcg& rng, int m) {
    Json j;
    j["id"] = num("map_", m);
    j["name"] = "Region " + std::to_string(m);
    j["kind"] = m % 6 == 0 ? "world" : "town";
    j["legend"] = {{".", "grass"}, {"f", "forest"}, {"~", "water"}, {"^", "mountain"},
                   {"=", "road"},  {"#", "wall"},   {",", "floor"}, {"+", "door"}};
    j["rows"] = gridRows(rng, kMapSide, kMapSide, "....ff=", "~^#,+");
    // The module starts in the middle of the first map, on grass.
    j["rows"][kMapSide / 2].get_ref<std::string&>()[kMapSide / 2] = '.';
    j["start"] = cell(kMapSide / 2, kMapSide / 2);
    Json entrances = Json::array();
    for (int i = 0; i < 5; ++i) {
        // The target may be any of the maps, this one included.
        entrances.push_back({{"x", rng.next(kMapSide)},
                             {"y", rng.next(kMapSide)},
                             {"target", num("map_", rng.next(kMaps))}});
    }
    j["entrances"] = entrances;
    Json npcs = Json::array();
    for (int i = 0; i < kPeoplePerMap; ++i) {
        Json npc;
        // Numbers people across the whole module so that no id repeats: person 5 of map 2 is 2 *
        // 40 + 5, "npc_085". The display names start again on each map.
        npc["id"] = num("npc_", m * kPeoplePerMap + i);
        npc["name"] = "Villager " + std::to_string(i);
        npc["x"] = rng.next(kMapSide);
        npc["y"] = rng.next(kMapSide);
        npc["movement"] = i % 3 == 0 ? "wander" : "fixed";
        npc["look"] = sentence(rng, 6);
        npc["greeting"] = sentence(rng, 8);
        npc["job"] = sentence(rng, 8);
        Json topics = Json::array();
        // Eight different words, so that no topic hides another's.
        const int firstWord = rng.next(14);
        for (int t = 0; t < 4; ++t) {
            // The four topics take eight neighbouring words, wrapping at the end of the list: with
            // firstWord 10 the pairs are 10 and 11, 12 and 13, 0 and 1, 2 and 3. They stay
            // distinct as long as the list holds at least eight.
            Json topic{
                {"words", {kWords[(firstWord + 2 * t) % 14], kWords[(firstWord + 2 * t + 1) % 14]}},
                {"text", sentence(rng, 16)}};
            if (t == 2) {
                topic["if"] = condition(rng);
                topic["actions"] = actions(rng);
            }
            if (t == 3) {
                topic["ask"] = {{"yes", {{"text", sentence(rng, 6)}}},
                                {"no", {{"text", sentence(rng, 6)}}}};
            }
            topics.push_back(topic);
        }
        npc["topics"] = topics;
        // People 0, 10, 20 and 30 keep a shop. The bound 20 must match the number of shops
        // generate() makes.
        if (i % 10 == 0) npc["shop"] = num("shop_", rng.next(20));
        npcs.push_back(npc);
    }
    j["npcs"] = npcs;
    Json objects = Json::array();
    for (int i = 0; i < 8; ++i) {
        objects.push_back({{"type", "chest"},
                           {"x", rng.next(kMapSide)},
                           {"y", rng.next(kMapSide)},
                           {"gold", {5, 50}},
                           {"items", {{num("item_", rng.next(kItems)), 1}}}});
    }
    j["objects"] = objects;
    Json events = Json::array();
    static const char* const kTriggers[] = {"step", "search", "look", "turn"};
    for (int i = 0; i < kEventsPerMap; ++i) {
        // Trigger and once both follow from i, so "step" and "look" events get once as true,
        // "search" and "turn" events as false.
        Json event{{"trigger", kTriggers[i % 4]}, {"x", rng.next(kMapSide)},
                   {"y", rng.next(kMapSide)},     {"if", condition(rng)},
                   {"once", i % 2 == 0},          {"actions", actions(rng)}};
        events.push_back(event);
    }
    j["events"] = events;
    j["encounterPct"] = 4;
    j["encounters"] = {num("monster_", rng.next(kMonsters)), num("monster_", rng.next(kMonsters))};
    return j;
}

// Four cells in five are floor. The side of 11 has to hold the fixed places dungeon() gives the
// party and the monsters, which reach x 7 and y 9.
inline Json roomGround(Lcg& rng) {
    return gridRows(rng, 11, 11, "...", "#");
}

inline Json dungeon(Lcg& rng, int d) {
    Json j;
    j["id"] = num("dungeon_", d);
    j["name"] = "Deep " + std::to_string(d);
    j["size"] = kDungeonSide;
    j["legend"] = {{"#", "wall"},          {".", "floor"},       {"+", "door"},
                   {"U", "ladder_up"},     {"D", "ladder_down"}, {"C", "chest"},
                   {"F", "fountain_heal"}, {"T", "trap_pit"},    {"R", "room"}};
    Json levels = Json::array();
    Json rooms = Json::array();
    for (int l = 0; l < kDungeonLevels; ++l) {
        Json rows = gridRows(rng, kDungeonSide, kDungeonSide, "...#", "+CFT");
        for (int r = 0; r < 2; ++r) {
            // Gives (2, 3) for the first room and (8, 8) for the second, both inside the 16 by 16
            // level and clear of the start at (1, 1).
            int x = 2 + 6 * r, y = 3 + 5 * r;
            rows[y].get_ref<std::string&>()[static_cast<std::size_t>(x)] = 'R';
            // The level, x and y repeat the place of the 'R' just set, which ties the room to its
            // cell, since the rooms of all levels share one array. Ids such as "room_3_1" are
            // unique within a dungeon but come back in the next.
            Json room{
                {"id", "room_" + std::to_string(l) + "_" + std::to_string(r)},
                {"level", l},
                {"x", x},
                {"y", y},
                {"legend", {{".", "floor"}, {"#", "wall"}}},
                {"rows", roomGround(rng)},
                {"monsters",
                 {{{"monster", num("monster_", rng.next(kMonsters))}, {"x", 5}, {"y", 2}},
                  {{"monster", num("monster_", rng.next(kMonsters))}, {"x", 3}, {"y", 3}},
                  {{"monster", num("monster_", rng.next(kMonsters))}, {"x", 7}, {"y", 3}}}},
                {"party", {{"any", {cell(4, 8), cell(6, 8), cell(3, 9), cell(7, 9)}}}},
                {"events", {{{"trigger", "step"}, {"x", 5}, {"y", 5}, {"actions", actions(rng)}}}}};
            rooms.push_back(room);
        }
        // The party arrives on floor.
        if (l == 0) rows[1].get_ref<std::string&>()[1] = '.';
        // The rows are copied into the level here, so the changes to single cells have to come
        // before.
        levels.push_back({{"rows", rows}});
    }
    j["levels"] = levels;
    j["rooms"] = rooms;
    j["start"] = cell(1, 1);
    j["encounters"] = {num("monster_", rng.next(kMonsters))};
    // Ten dungeons share the five arenas generate() defines, so dungeon 7 uses "arena_2".
    j["arena"] = "arena_" + std::to_string(d % 5);
    return j;
}

// Runs through the four kinds of step three times. The names in the steps must be among the actor
// ids below: hero, friend and foe. The texts of the steps are drawn before the title.
inline Json cutscene(Lcg& rng, int c) {
    Json steps = Json::array();
    for (int s = 0; s < 12; ++s) {
        switch (s % 4) {
            case 0:
                steps.push_back({{"say", "hero"}, {"text", sentence(rng, 12)}});
                break;
            case 1:
                steps.push_back({{"move", "friend"}, {"path", "NNEE"}});
                break;
            case 2:
                steps.push_back({{"wait", 200}});
                break;
            default:
                steps.push_back(
                    {{"together", {{{"move", "foe"}, {"path", "S"}}, {{"sound", "hit"}}}}});
        }
    }
    return Json{
        {"id", num("scene_", c)},
        {"title", sentence(rng, 3)},
        {"stage", {{"arena", "arena_0"}}},
        {"actors",
         {{{"id", "hero"}, {"party", "leader"}, {"x", 5}, {"y", 8}},
          {{"id", "friend"}, {"sprite", "npc_villager"}, {"x", 3}, {"y", 8}},
          {{"id", "foe"}, {"monster", num("monster_", rng.next(kMonsters))}, {"x", 5}, {"y", 2}}}},
        {"steps", steps},
        {"then", {{{"set", num("var_", rng.next(kVariables))}, {"value", 1}}}}};
}

// Every file of the module by its path, made the same on every run.
inline std::map<std::string, Json> generate() {
    // A new generator on each call starts from the same seed, so a second call returns the same
    // files.
    Lcg rng;
    // Sorted by path, so a caller walks the files in that order and not in the order they are
    // made.
    std::map<std::string, Json> files;

    // The ids listed here must equal the "id" inside each map and the file name under maps/, so
    // all three go through num(). The dungeons follow the same rule.
    Json maps = Json::array();
    for (int m = 0; m < kMaps; ++m)
        maps.push_back(num("map_", m));
    Json dungeons = Json::array();
    for (int d = 0; d < kDungeons; ++d)
        dungeons.push_back(num("dungeon_", d));
    // The start of 64, 64 is kMapSide / 2 written out, the cell map() turns to grass; a change of
    // kMapSide has to be carried over here.
    files["module.json"] = {{"id", "bench"},
                            {"title", "Benchmark"},
                            {"start", {{"map", "map_000"}, {"x", 64}, {"y", 64}}},
                            {"maps", maps},
                            {"dungeons", dungeons},
                            {"party", {{"gold", 100}, {"food", 100}}}};
    // The stat ids are the keys the classes below give their values under.
    files["rules.json"] = {{"stats",
                            {{{"id", "str"}, {"name", "Strength"}},
                             {{"id", "dex"}, {"name", "Dexterity"}},
                             {{"id", "int"}, {"name", "Intelligence"}}}},
                           {"partyMax", 4},
                           {"constants", {{"torchTurns", 80}, {"monsterMax", 3}}}};

    Json classes = Json::array();
    for (const char* id : {"fighter", "mage", "ranger", "cleric"}) {
        classes.push_back({{"id", id},
                           {"name", id},
                           {"stats", {{"str", 10}, {"dex", 10}, {"int", 10}}},
                           {"weapons", {"*"}},
                           {"armour", {"*"}}});
    }
    files["classes.json"] = classes;

    // Together the loops and the door define all eight tile names in the legend of map().
    Json tiles = Json::array();
    for (const char* id : {"grass", "forest", "road", "floor"})
        tiles.push_back({{"id", id}, {"flags", {"walk", "fly"}}});
    for (const char* id : {"water"})
        tiles.push_back({{"id", id}, {"flags", {"sail", "fly"}}});
    for (const char* id : {"mountain", "wall"})
        tiles.push_back({{"id", id}, {"flags", {"opaque"}}});
    tiles.push_back({{"id", "door"}, {"special", "door"}, {"opensTo", "floor"}});
    files["tiles.json"] = tiles;

    static const char* const kKinds[] = {"weapon", "armour", "reagent", "consumable", "special"};
    Json items = Json::array();
    for (int i = 0; i < kItems; ++i) {
        // The kind follows from i % 5, and the fields below test the same remainder: 0 is a weapon
        // with damage, 1 armour with defense, 3 a consumable with a use. Item 36 is armour with
        // defense 1 + 36 % 6 = 1.
        Json item{{"id", num("item_", i)},
                  {"name", "Item " + std::to_string(i)},
                  {"kind", kKinds[i % 5]},
                  {"price", 5 + i % 100}};
        if (i % 5 == 0) item["damage"] = 1 + i % 12;
        if (i % 5 == 1) item["defense"] = 1 + i % 6;
        // Only consumables draw here, so a change in the number of items also shifts the sequence
        // for the arenas, cutscenes, maps and dungeons.
        if (i % 5 == 3) item["use"] = {{{"heal", 10}}, {{"message", sentence(rng, 5)}}};
        items.push_back(item);
    }
    files["items.json"] = items;

    Json spells = Json::array();
    for (int i = 0; i < 16; ++i) {
        // The letters run from 'a' to 'p', one for each spell. Items 2 and 7 both leave 2 when
        // divided by 5, so they are reagents; reordering kKinds would break that.
        spells.push_back({{"id", num("spell_", i)},
                          {"name", "Spell " + std::to_string(i)},
                          {"letter", std::string(1, static_cast<char>('a' + i))},
                          {"mp", 1 + i},
                          {"reagents", {num("item_", 2), num("item_", 7)}},
                          {"effect", "heal"}});
    }
    files["spells.json"] = spells;

    Json monsters = Json::array();
    for (int i = 0; i < kMonsters; ++i) {
        // Both numbers of hp grow together, so the first stays 20 below the second: monster 45
        // gets 10 and 30. Json{"poison"} makes a list of one, matching the empty list the other
        // monsters get.
        monsters.push_back({{"id", num("monster_", i)},
                            {"name", "Monster " + std::to_string(i)},
                            {"hp", {5 + i % 20, 25 + i % 20}},
                            {"damage", {1, 3 + i % 8}},
                            {"xp", 5 + i},
                            {"flags", i % 7 == 0 ? Json{"poison"} : Json::array()},
                            {"terrains", {"grass", "forest"}}});
    }
    files["monsters.json"] = monsters;

    Json arenas = Json::array();
    // Five arenas cover the d % 5 in dungeon() and the "arena_0" of the cutscenes. Each has four
    // party places and three monster places, the same numbers as partyMax and monsterMax in the
    // rules.
    for (int i = 0; i < 5; ++i) {
        arenas.push_back({{"id", "arena_" + std::to_string(i)},
                          {"legend", {{".", "grass"}, {"f", "forest"}}},
                          {"rows", gridRows(rng, 11, 11, "...", "f")},
                          {"party", {cell(4, 8), cell(6, 8), cell(3, 9), cell(7, 9)}},
                          {"monsters", {cell(5, 2), cell(3, 3), cell(7, 3)}}});
    }
    files["arenas.json"] = arenas;

    Json variables = Json::array();
    for (int i = 0; i < kVariables; ++i)
        variables.push_back({{"id", num("var_", i)}, {"type", "int"}, {"initial", 0}});
    files["variables.json"] = variables;

    Json shops = Json::array();
    for (int i = 0; i < 20; ++i) {
        // The stock is an object keyed by item id: shop 5 has item_005 at 10 and item_025 at 20.
        // The 20 shops reach up to item_039, so kItems must be at least 40.
        shops.push_back({{"id", num("shop_", i)},
                         {"kind", "guild"},
                         {"name", "Shop " + std::to_string(i)},
                         {"stock", {{num("item_", i), 10}, {num("item_", i + 20), 20}}}});
    }
    files["shops.json"] = shops;

    Json cutscenes = Json::array();
    for (int c = 0; c < kCutscenes; ++c)
        cutscenes.push_back(cutscene(rng, c));
    files["cutscenes.json"] = cutscenes;

    // Maps and then dungeons come last in the sequence, so a change in their draws leaves the
    // other files as they were.
    for (int m = 0; m < kMaps; ++m)
        files["maps/" + num("map_", m) + ".json"] = map(rng, m);
    for (int d = 0; d < kDungeons; ++d)
        files["dungeons/" + num("dungeon_", d) + ".json"] = dungeon(rng, d);
    return files;
}

}  // namespace quillmoor::bench::large
