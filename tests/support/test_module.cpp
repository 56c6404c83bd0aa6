/*
 * Builds a small module as JSON objects and reads it back through the module loader. The
 * constructor fills in defaults that fit together, and the other methods edit those objects in
 * place. files() then dumps them to texts, and both forms of build() pass these to
 * loadModuleTexts, which goes through loadModuleFiles. Changes made after a build therefore show
 * only in the next one.
 */
#include "tests/support/test_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "data/json_node.h"
#include "data/module_validator.h"
#include "engine/core/module_language.h"
#include "tests/support/module_files.h"

namespace quillmoor::testing {
namespace {

// The start is the middle of the default 5 by 5 town, whose cells run from 0 to 4. The empty map
// list is filled by files().
Json defaultInfo() {
    return json(R"({
        "id": "test",
        "title": "Test Module",
        "start": {"map": "town", "x": 2, "y": 2},
        "maps": [],
        "party": {"gold": 100, "food": 50}
    })");
}

Json defaultRules() {
    return json(R"({
        "stats": [
            {"id": "str", "name": "Strength", "cap": 50},
            {"id": "dex", "name": "Dexterity", "cap": 50},
            {"id": "int", "name": "Intelligence", "cap": 50}
        ]
    })");
}

// The values are tile ids and must match the tiles that the constructor adds; a test that replaces
// the tiles has to keep these ids or give its maps another legend.
Json defaultLegend() {
    return json(R"({".": "grass", "#": "wall", "~": "water", ",": "swamp", "^": "peak"})");
}

}  // namespace

// The expectation is not fatal: after a syntax error the test goes on with a default Json and is
// marked as failed.
Json json(std::string_view text) {
    JsonParseResult parsed = parseJson(text);
    EXPECT_TRUE(parsed.value.has_value()) << parsed.error << " in " << text;
    return parsed.value.value_or(Json());
}

std::shared_ptr<const GameModule> loadModuleTexts(const ModuleTexts& files,
                                                  ValidationReport& report) {
    // ModuleFiles is a map, so the texts are sorted by path here and only one of two entries with
    // the same path is kept.
    ModuleLoadResult result = loadModuleFiles(ModuleFiles(files.begin(), files.end()));
    // The caller's report is replaced, not added to.
    report = std::move(result.report);
    return result.module;
}

TestModule::TestModule() : info(defaultInfo()), rules(defaultRules()) {
    add(classes, json(R"({"id": "fighter", "name": "Fighter",
                          "stats": {"str": 12, "dex": 9, "int": 4}})"));
    add(tiles, json(R"({"id": "grass", "flags": ["walk"]})"));
    add(tiles, json(R"({"id": "wall", "flags": ["opaque"]})"));
    add(tiles, json(R"({"id": "water", "flags": ["sail", "swim"]})"));
    add(tiles, json(R"({"id": "swamp", "flags": ["walk"], "slow": 50})"));
    add(tiles, json(R"({"id": "peak", "flags": ["fly"]})"));
    add(items, json(R"({"id": "sword", "name": "Sword", "kind": "weapon", "damage": 8})"));
    add(items, json(R"({"id": "torch", "name": "Torch", "kind": "consumable",
                        "effect": "light"})"));
    add(monsters, json(R"({"id": "rat", "name": "Giant Rat"})"));
    map("town", {".....", ".....", ".....", ".....", "....."});
}

// The reference returned points into the vector of maps. Adding a map with a new id may move the
// objects, so use it before the next such call.
Json& TestModule::map(const std::string& id, std::vector<std::string> rows, const Json& extra) {
    Json object = Json::object();
    object["id"] = id;
    object["legend"] = defaultLegend();
    object["rows"] = std::move(rows);
    // The extra keys come after the defaults and win over them, so a test can give its own legend.
    // The default argument is no object and adds nothing.
    if (extra.is_object()) {
        for (const auto& [key, value] : extra.items())
            object[key] = value;
    }
    // A known id is replaced where it stands, which keeps the order of the maps in module.json.
    for (auto& [known, existing] : maps) {
        if (known == id) {
            existing = std::move(object);
            return existing;
        }
    }
    maps.emplace_back(id, std::move(object));
    return maps.back().second;
}

Json& TestModule::dungeon(const std::string& id, std::vector<std::string> rows) {
    Json object = Json::object();
    object["id"] = id;
    object["name"] = id;
    // The size is the number of rows, eight rows giving 8, and has to be taken before the rows are
    // moved into the level below. Nothing here checks that the rows are as long as they are many.
    object["size"] = rows.size();
    object["legend"] = json(R"({".": "floor", "#": "wall", "+": "door", "s": "secret_door",
        "<": "ladder_up", ">": "ladder_down", "=": "ladder_both", "$": "chest", "_": "altar",
        "o": "orb", "F": "fountain_plain", "H": "fountain_heal", "C": "fountain_cure",
        "P": "fountain_poison", "A": "fountain_acid", "^": "trap_pit", "*": "trap_rocks",
        "w": "trap_wind", "p": "field_poison", "f": "field_fire", "z": "field_sleep",
        "e": "field_energy", "R": "room"})");
    object["levels"] = Json::array({Json{{"rows", std::move(rows)}}});
    object["start"] = Json{{"x", 0}, {"y", 0}};
    for (auto& [known, existing] : dungeons) {
        if (known == id) {
            existing = std::move(object);
            return existing;
        }
    }
    dungeons.emplace_back(id, std::move(object));
    return dungeons.back().second;
}

Json& TestModule::mapJson(const std::string& id) {
    for (auto& [known, object] : maps) {
        if (known == id) return object;
    }
    // The failure does not stop the test, so the caller still needs an object to write to. The
    // shared one is emptied on every miss, so nothing written after one wrong id shows up after
    // the next.
    ADD_FAILURE() << "no test map " << id;
    static Json none;
    none = Json::object();
    return none;
}

TestModule& TestModule::start(const std::string& mapId, std::int64_t x, std::int64_t y) {
    info["start"] = Json{{"map", mapId}, {"x", x}, {"y", y}};
    return *this;
}

TestModule& TestModule::member(const std::string& name, const std::string& classId,
                               const std::string& sex) {
    // The default party has no member list; the first member makes it. npc and object make their
    // lists in the same way.
    Json& members = info["party"]["members"];
    if (!members.is_array()) members = Json::array();
    members.push_back(Json{{"name", name}, {"class", classId}, {"sex", sex}});
    return *this;
}

TestModule& TestModule::npc(const std::string& mapId, const Json& npc) {
    Json& list = mapJson(mapId)["npcs"];
    if (!list.is_array()) list = Json::array();
    list.push_back(npc);
    return *this;
}

TestModule& TestModule::object(const std::string& mapId, const Json& object) {
    Json& list = mapJson(mapId)["objects"];
    if (!list.is_array()) list = Json::array();
    list.push_back(object);
    return *this;
}

ModuleTexts TestModule::files() const {
    // Works on a copy, so info stays as the test left it. Whatever a test put in its "maps" is
    // replaced by the ids of the maps added, while "dungeons" is replaced only when there are any.
    Json header = info;
    header["maps"] = Json::array();
    for (const auto& [id, object] : maps)
        header["maps"].push_back(id);
    if (!dungeons.empty()) {
        header["dungeons"] = Json::array();
        for (const auto& [id, object] : dungeons)
            header["dungeons"].push_back(id);
    }
    ModuleTexts out{
        {"module.json", header.dump()},       {"rules.json", rules.dump()},
        {"classes.json", classes.dump()},     {"tiles.json", tiles.dump()},
        {"items.json", items.dump()},         {"spells.json", spells.dump()},
        {"monsters.json", monsters.dump()},   {"arenas.json", arenas.dump()},
        {"variables.json", variables.dump()}, {"shops.json", shops.dump()},
        {"cutscenes.json", cutscenes.dump()},
    };
    for (const auto& [id, object] : maps)
        out.emplace_back("maps/" + id + ".json", object.dump());
    for (const auto& [id, object] : dungeons)
        out.emplace_back("dungeons/" + id + ".json", object.dump());
    return out;
}

std::shared_ptr<const GameModule> TestModule::build() const {
    ValidationReport report;
    std::shared_ptr<const GameModule> module = loadModuleTexts(files(), report);
    // The validator's lines come last; running it again on the module gives
    // them once more, and what stands before them is the readers' own.
    ValidationReport checks;
    // Without a module there is nothing to validate; checks stays empty and every error in the
    // report counts as a reading error.
    if (module) ModuleValidator(*module, checks, engineModuleLanguage()).run();
    std::vector<std::string> reading = report.errors;
    // Compared from the back: with three errors in the report and two from the validator equal to
    // the last two, one reading error is left and fails the test. If the ends differ, nothing is
    // cut and the whole list counts. The size test comes first because std::equal would otherwise
    // run past the start of the shorter list.
    const bool checksLast =
        checks.errors.size() <= reading.size() &&
        std::equal(checks.errors.rbegin(), checks.errors.rend(), reading.rbegin());
    if (checksLast) reading.resize(reading.size() - checks.errors.size());
    EXPECT_TRUE(reading.empty()) << report.toString();
    return module;
}

// Expects nothing of the report; judging it is left to the caller.
std::shared_ptr<const GameModule> TestModule::build(ValidationReport& report) const {
    return loadModuleTexts(files(), report);
}

}  // namespace quillmoor::testing
