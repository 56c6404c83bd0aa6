#pragma once

// A small valid module made in code, for tests of the engine:
//
//   TestModule m;                                  // a 5 by 5 town "town", one class
//   m.map("world", {"~~~~", "~..~", "~~~~"}, json(R"({"kind": "world"})"));
//   m.member("Ayla", "fighter");
//   m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 1, "y": 1})"));
//   m.start("world", 1, 1);
//   std::shared_ptr<const GameModule> module = m.build();
//
// The builder only writes JSON; build() reads it as module files through the
// records' own readers, so a test module is exactly what a module on disk
// with those files would give.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/game_module.h"
#include "data/json.h"
#include "data/validation_report.h"

namespace quillmoor::testing {

// JSON written as text in a test; a syntax error fails the test.
Json json(std::string_view text);

// Module files: relative path and text, in the order the loader reads them.
using ModuleTexts = std::vector<std::pair<std::string, std::string>>;

// Reads module files into a module the way the loader does: module.json
// first, then rules.json, the list files, and the maps and dungeons listed in
// module.json, each through its record reader, with every problem in the
// report. Missing files count as empty. The one place that makes modules of
// files for tests.
std::shared_ptr<const GameModule> loadModuleTexts(const ModuleTexts& files,
                                                  ValidationReport& report);

class TestModule {
  public:
    // Tile ids of the default legend: "." grass (walk), "#" wall (opaque),
    // "~" water (sail, swim), "," swamp (walk, slow 50), "^" peak (fly).
    TestModule();

    // The files as objects, to be changed freely before build().
    Json info;   // module.json
    Json rules;  // rules.json
    Json classes = Json::array();
    Json tiles = Json::array();
    Json items = Json::array();
    Json spells = Json::array();
    Json monsters = Json::array();
    Json arenas = Json::array();
    Json variables = Json::array();
    Json shops = Json::array();
    Json cutscenes = Json::array();
    std::vector<std::pair<std::string, Json>> maps;      // also listed in module.json
    std::vector<std::pair<std::string, Json>> dungeons;  // also listed in module.json

    // Adds (or replaces) a map drawn with the default legend and the rows;
    // keys of `extra` are added to the map's object. Returns the map's object.
    Json& map(const std::string& id, std::vector<std::string> rows, const Json& extra = Json());
    // Adds (or replaces) a one-level dungeon of square rows, arriving at
    // (0, 0), with a legend of every cell type: "." floor, "#" wall, "+" door,
    // "s" secret_door, "<" ladder_up, ">" ladder_down, "=" ladder_both,
    // "$" chest, "_" altar, "o" orb, the fountains "F" plain, "H" heal,
    // "C" cure, "P" poison, "A" acid, the traps "^" pit, "*" rocks, "w" wind,
    // the fields "p" poison, "f" fire, "z" sleep, "e" energy, and "R" room.
    // More levels go into its "levels" list. Returns the dungeon's object.
    Json& dungeon(const std::string& id, std::vector<std::string> rows);
    // The object of a map added before.
    Json& mapJson(const std::string& id);
    TestModule& start(const std::string& mapId, std::int64_t x, std::int64_t y);
    // A start member (with none, a game without creation gets its Wanderer).
    TestModule& member(const std::string& name, const std::string& classId,
                       const std::string& sex = "male");
    TestModule& npc(const std::string& mapId, const Json& npc);
    TestModule& object(const std::string& mapId, const Json& object);
    // Appends a record to a list file.
    static void add(Json& list, const Json& record) { list.push_back(record); }

    ModuleTexts files() const;
    // The module of files(); a test fails when reading reports an error. What
    // the validator says of the module is not held against it: a test of the
    // engine may well build a module that the validator refuses (a start on
    // the water, a variable named gold) to show that play copes all the same.
    std::shared_ptr<const GameModule> build() const;
    // The module of files(), with what reading reported, for tests of modules
    // that carry errors.
    std::shared_ptr<const GameModule> build(ValidationReport& report) const;
};

}  // namespace quillmoor::testing
