// The validator's frame and shared checks, and the checks of module.json,
// rules.json and the list files.

#include "data/module_validator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/module_language.h"
#include "tests/data/validator_support.h"
#include "tests/support/module_files.h"

namespace quillmoor {
namespace {

using testing::expectReports;
using testing::fieldArena;
using ::testing::IsEmpty;
using testing::json;
using testing::Lines;
using testing::TestModule;
using testing::ValidatorCase;

// ---------------------------------------------------------------- the frame

TEST(ValidatorFrame, TheCleanTestModuleGetsNoLine) {
    // The cases below start from this module, change something and list just the lines that the
    // change brings. That works only while the unchanged module has none, so when this test fails,
    // look here before looking at the others.
    const ValidationReport report = testing::reportOf(TestModule());
    EXPECT_THAT(report.errors, IsEmpty());
    EXPECT_THAT(report.warnings, IsEmpty());
}

TEST(ValidatorFrame, EveryFixtureModuleValidatesWithoutAnyLine) {
    // An empty name gives the folder that holds the fixture modules, so a module added there is
    // picked up without a change to this test.
    const std::filesystem::path folder = testing::fixtureModulePath("");
    int modules = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Plain files lying beside the module folders are not modules and are passed over,
        // uncounted.
        if (!entry.is_directory()) continue;
        ++modules;
        const std::string name = entry.path().filename().string();
        // Loading runs the reader as well as the validator, so an empty report means that neither
        // had anything to say. The checks below are EXPECTs with the name attached: one bad module
        // does not hide the next, and the failure tells which it was.
        ModuleLoadResult result = testing::loadFixtureModule(name);
        EXPECT_NE(result.module, nullptr) << name;
        EXPECT_EQ(result.report.toString(), "") << name;
    }
    // Without this count the test would pass on an empty folder, having checked nothing.
    EXPECT_GT(modules, 0);
}

// Each case here takes one rule that several checks share and follows it to its edges. Where the
// reader also objects, its line comes first and names the record by index, as in [0].monsters[0],
// while the validator's lines name it by id, as in arenas[field].
TEST(ValidatorFrame, SharedChecks) {
    expectReports({
        {"a cell in column 11 of an arena lies outside, and so does a negative one",
         [](TestModule& m) {
             // An arena is 11 cells wide with columns 0 to 10, so 11 is the first column outside.
             // Cells already in the lists are overwritten instead of added, which keeps the number
             // of party positions at the 8 an arena needs.
             Json arena = fieldArena();
             arena["party"][0] = json(R"({"x": 11, "y": 0})");
             arena["monsters"][0] = json(R"({"x": -1, "y": 3})");
             TestModule::add(m.arenas, arena);
         },
         {"arenas.json: [0].monsters[0].x: must be >= 0 (got -1)",
          "arenas.json: arenas[field]: position (11,0) outside 11x11",
          "arenas.json: arenas[field]: position (-1,3) outside 11x11"}},
        {"every cell of a map without rows lies outside",
         [](TestModule& m) {
             // A map without rows measures 0x0, so no position can lie inside it. The map's own
             // start is reported along with the person, although this case sets no start.
             m.map("void", {});
             m.npc("void", json(R"({"id": "ghost", "name": "Ghost", "x": 0, "y": 0})"));
         },
         {"maps/void.json: start: position (0,-1) outside 0x0",
          "maps/void.json: npcs[ghost]: position (0,0) outside 0x0"}},
        {"ids of one list: repeats after the first, and blank ones; a trailing blank makes "
         "another id",
         [](TestModule& m) {
             // Indexes run in the order of this list, so the repeats of "a" are objects 1 and 2
             // and the two blank ids are 3 and 4. The id "b " differs from "b" because ids are
             // compared without trimming. All seven chests share a cell, which brings no line.
             for (const char* id : {"a", "a", "a", " ", "", "b", "b "}) {
                 Json chest = json(R"({"type": "chest", "x": 1, "y": 1})");
                 chest["id"] = id;
                 m.object("town", chest);
             }
             // A chest without an id at all gets no line, unlike the two with blank ids: leaving
             // the key out is allowed.
             m.object("town", json(R"({"type": "chest", "x": 1, "y": 2})"));
         },
         {"maps/town.json: objects[1].id: duplicate id \"a\"",
          "maps/town.json: objects[2].id: duplicate id \"a\"",
          "maps/town.json: objects[3].id: id must not be empty",
          "maps/town.json: objects[4].id: id must not be empty"}},
        {"the empty id is looked up like any other",
         [](TestModule& m) {
             // The key is present, so its value is looked up even though it is empty. The people
             // elsewhere in these tests who leave "shop" out get no such line.
             m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 1, "y": 1, "shop": ""})"));
         },
         {"maps/town.json: npcs[bob].shop: unknown shop \"\""}},
        {"legend tiles: at legend.c on a map, under the record's path on an arena",
         [](TestModule& m) {
             // The legend is checked entry by entry, whether or not a row uses the character, so
             // the rows need no change here.
             m.mapJson("town")["legend"]["x"] = "lava";
             Json arena = fieldArena();
             arena["legend"]["y"] = "magma";
             TestModule::add(m.arenas, arena);
         },
         {"arenas.json: arenas[field].legend.y: unknown tile \"magma\"",
          "maps/town.json: legend.x: unknown tile \"lava\""}},
        {"only the objects of a branch list are actions, counted among themselves",
         [](TestModule& m) {
             // The first three branches are a word, a number and a bare object; none is a list, so
             // the gem in the third is not found. In the fourth the give is the third element but
             // the first object, hence then[0]. The outer index still counts every action, hence
             // use[3].
             m.items[1]["use"] = json(R"([
                 {"if": "gold > 1", "then": "give"},
                 {"if": "gold > 1", "then": 5},
                 {"if": "gold > 1", "then": {"give": "gem"}},
                 {"if": "gold > 1", "then": [1, "x", {"give": "gem"}]}
             ])");
         },
         {"items.json: items[torch].use[3].then[0].give: unknown item \"gem\""}},
        {"a person's id stands once in the whole module: the later one is reported",
         [](TestModule& m) {
             // The map field is added after town, so its guard is the later one and gets the line,
             // although field sorts before town by name. The two cooks show that the same rule and
             // the same words apply within a single map.
             m.map("field", testing::grassRows(5, 5));
             m.npc("town", json(R"({"id": "guard", "name": "A", "x": 1, "y": 1})"));
             m.npc("town", json(R"({"id": "smith", "name": "B", "x": 2, "y": 1})"));
             m.npc("field", json(R"({"id": "guard", "name": "C", "x": 1, "y": 1})"));
             m.npc("field", json(R"({"id": "cook", "name": "D", "x": 2, "y": 1})"));
             m.npc("field", json(R"({"id": "cook", "name": "E", "x": 3, "y": 1})"));
         },
         {"maps/field.json: npcs[guard]: duplicate npc id",
          "maps/field.json: npcs[cook]: duplicate npc id"}},
    });
}

// One mistake or more is planted in every kind of file, and the lists are compared whole, so
// moving a check in the validator breaks this test even if the lines stay the same. Errors and
// warnings are kept apart, so the order is fixed within each list and not between them.
TEST(ValidatorFrame, LinesFollowTheFixedOrderOfChecksAfterTheReadersLines) {
    TestModule m;
    // Written in the files in another order than the checks run.
    m.cutscenes = json(R"([{"id": "c", "stage": {"map": "nowhere", "x": 0, "y": 0},
                             "steps": [{"wait": 1}]}])");
    m.shops = json(R"([{"id": "s", "kind": "inn", "name": "Inn"}])");
    m.dungeon("mine", {"..", ".."})["encounters"] = json(R"(["ogre"])");
    m.mapJson("town")["encounters"] = json(R"(["ogre"])");
    m.variables = json(R"([{"id": "x"}])");
    // The empty rows are reported by the reader, which is why two lines on this arena open the
    // list. The missing party positions are the validator's finding and come later, in the place
    // where arenas are checked.
    m.arenas = json(R"([{"id": "a", "rows": [], "party": [], "monsters": []}])");
    m.monsters[0]["terrains"] = json(R"(["lava"])");
    // One spell feeds both lists: the gate without a place is an error, and the absent reagents
    // are a warning.
    m.spells = json(R"([{"id": "s", "name": "S", "letter": "s", "mp": 1, "effect": "gate"}])");
    m.items[0]["use"] = json(R"([{"give": "gem"}])");
    m.tiles[0]["arena"] = "nowhere";
    // The club is neither among the fighter's weapons nor an item of the module, and these are two
    // separate checks, so it gives two lines.
    m.classes[0]["startWeapon"] = "club";
    // Emptying the list does more than bring its own line: the fighter's str, dex and int now name
    // nothing, which adds three errors under classes.json.
    m.rules["stats"] = Json::array();
    m.info["intro"] = "nope";
    const ValidationReport report = testing::reportOf(m);
    EXPECT_EQ(report.errors,
              (Lines{"arenas.json: [0].rows: width is 0, expected 11",
                     "arenas.json: [0].rows: height is 0, expected 11",
                     "module.json: intro: unknown cutscene \"nope\"",
                     "rules.json: stats: at least one stat is required",
                     "classes.json: classes[fighter].stats: unknown stat \"str\"",
                     "classes.json: classes[fighter].stats: unknown stat \"dex\"",
                     "classes.json: classes[fighter].stats: unknown stat \"int\"",
                     "classes.json: classes[fighter].startWeapon: class cannot use \"club\"",
                     "classes.json: classes[fighter].startWeapon: unknown item \"club\"",
                     "tiles.json: tiles[grass].arena: unknown arena \"nowhere\"",
                     "items.json: items[sword].use[0].give: unknown item \"gem\"",
                     "spells.json: spells[s]: gate needs \"to\" {map, x, y}",
                     "monsters.json: monsters[rat].terrains: unknown tile \"lava\"",
                     "arenas.json: arenas[a].party: needs 8 party start positions",
                     "variables.json: variables[x]: \"x\" is a built-in name (gold, food, "
                     "party_size, turn, level, map, x, y); choose another id",
                     "maps/town.json: encounters: unknown monster \"ogre\"",
                     "dungeons/mine.json: encounters: unknown monster \"ogre\"",
                     "shops.json: shops[s].prices: a inn shop needs room",
                     "cutscenes.json: cutscenes[c].stage.map: unknown map \"nowhere\""}));
    EXPECT_EQ(report.warnings,
              (Lines{"spells.json: spells[s].reagents: no reagents: the spell cannot be mixed",
                     "dungeons/mine.json: arena: no corridor arena: wandering monsters fight on "
                     "the first arena that fits"}));
}

// Actions nested past the bound are refused without walking them, whatever
// the reader would have let through.
TEST(ValidatorFrame, DeeplyNestedActionsAreRefusedAtTheBound) {
    // The innermost action gives an item that does not exist. If the walk ever got this far down,
    // a line on the gem would appear in the report, so its absence shows that the walk stopped.
    Json action = json(R"({"give": "gem"})");
    // Every round wraps what exists so far in one more if, from the inside out. After 2000 rounds
    // the nesting is far beyond the bound of 256.
    for (int i = 0; i < 2000; ++i) {
        Json outer = Json::object();
        outer["if"] = "gold > 0";
        outer["then"] = Json::array();
        // Moving matters here: copying would duplicate the whole nest on each round. The
        // moved-from value is overwritten at once by the next statement.
        outer["then"].push_back(std::move(action));
        action = std::move(outer);
    }
    // The module is filled in directly, without JSON text or a reader, so the nest reaches the
    // validator as it is and no limit of the reader can act first.
    GameModule module;
    // The stat, the class and the start map are here to keep other checks quiet. Rules without
    // stats and a module without classes would each add an error of their own.
    module.rules.stats.push_back({.id = "str", .name = "Strength"});
    ClassDef fighter;
    fighter.id = "fighter";
    module.classes.put("fighter", fighter);
    ItemDef charm;
    charm.id = "charm";
    charm.use.push_back(std::move(action));
    module.items.put("charm", charm);
    module.info.startMap = "town";
    // The town has no rows and so measures 0x0. The start of the module and that of the map both
    // stay at (0,0), which lies outside; these are the first and the last of the expected lines.
    MapDef town;
    town.id = "town";
    town.displayName = "Town";
    module.maps.put("town", town);

    ValidationReport report;
    ModuleValidator(module, report, engineModuleLanguage()).run();
    // With use[0] as level 1, adding 256 steps gives the path of level 257, the first one refused.
    // The path follows kMaxNesting but the message spells the number out, so a change of the bound
    // needs a change of the expected text as well.
    std::string path = "items[charm].use[0]";
    for (int i = 0; i < ModuleValidator::kMaxNesting; ++i)
        path += ".then[0]";
    // The nest gets one line in all: what lies below the refused level is neither walked nor
    // reported.
    EXPECT_EQ(report.errors,
              (Lines{"module.json: start: position (0,0) outside 0x0",
                     "items.json: " + path + ": actions nested too deeply (more than 256 levels)",
                     "maps/town.json: start: position (0,0) outside 0x0"}));
}

// ---------------------------------------------------------------- module.json

TEST(ValidatorModule, StartAndParty) {
    // The checks of the start depend on one another. The cell is looked at only if the map is
    // known, the tile only if the cell is inside, and walkability only if there is a tile. Each
    // case stops at another of these steps, so a single mistake does not bring a string of
    // follow-up lines.
    expectReports({
        {"a start on a dungeon: no such map, no cell check",
         [](TestModule& m) {
             // The dungeon is 2x2 and the start (9,9) lies far outside it, yet just the map is
             // reported: a start must name a map, and a dungeon is not found among them.
             m.dungeon("mine", {"..", ".."});
             m.start("mine", 9, 9);
         },
         {"module.json: start.map: unknown map \"mine\""}},
        {"a start outside its map",
         [](TestModule& m) { m.start("town", 5, 2); },
         {"module.json: start: position (5,2) outside 5x5"}},
        {"a start on ground the party cannot walk",
         [](TestModule& m) {
             // The start (0,0) is the first character of the first row, the ~ that stands for
             // water. The other cells are ordinary ground and play no part.
             m.map("town", {"~....", ".....", ".....", ".....", "....."});
             m.start("town", 0, 0);
         },
         {"module.json: start: start tile \"water\" is not walkable"}},
        {"a start on a character without a legend entry: no tile",
         [](TestModule& m) {
             // The unknown character is reported once, under the map's rows. The start on it finds
             // no tile and so has nothing to call unwalkable.
             m.map("town", {"z....", ".....", ".....", ".....", "....."});
             m.start("town", 0, 0);
         },
         {"maps/town.json: rows: characters not in legend: \"z\""}},
        {"a start inside the grid but past a short row: no tile",
         [](TestModule& m) {
             // The map is 5 wide, so x = 3 counts as inside, but row 1 ends after two characters.
             // Water fills the neighbouring rows, so a mix-up of rows or columns here would show
             // as an extra line about an unwalkable tile.
             m.map("town", {"~~~~~", "~~", "~~~~~", "~~~~~", "....."});
             m.start("town", 3, 1);
         },
         {"maps/town.json: rows[1]: row length 2, expected 5"}},
        {"starting items and members",
         [](TestModule& m) {
             // The torch and the fighter exist and are silent; gem and bard do not, and each is
             // reported under the list that names it, without an index.
             m.info["party"]["items"] = json(R"({"torch": 1, "gem": 2})");
             m.member("Ayla", "fighter");
             m.member("Bran", "bard");
         },
         {"module.json: party.items: unknown item \"gem\"",
          "module.json: party.members: unknown class \"bard\""}},
    });
}

// A question's options: count of them, each with a text.
Json options(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(json(R"({"text": "a way"})"));
    return list;
}

// Classes and stats named in the questions are checked even when the options are few, but the
// limit on options concerns the questionnaire mode alone, since options are picked there by a
// letter.
TEST(ValidatorModule, Creation) {
    expectReports({
        {"a questionnaire without questions",
         [](TestModule& m) { m.info["creation"] = json(R"({"mode": "questionnaire"})"); },
         {"module.json: creation.questions: questionnaire mode needs questions"}},
        {"each option's class, then its stats; then the offered classes",
         [](TestModule& m) {
             // The expected lines go option by option: bard, then luck from the same option, then
             // monk. Their paths name the question and not the option, so two lines of one
             // question can look alike. The offered classes follow after the last question.
             m.info["creation"] = json(R"({"mode": "questionnaire", "questions": [
                 {"text": "Q1", "options": [{"text": "a", "class": "fighter"}]},
                 {"text": "Q2", "options": [
                     {"text": "a", "class": "bard", "stats": {"str": 1, "luck": 2}},
                     {"text": "b", "class": "monk"}]}],
                 "classes": ["fighter", "bard"]})");
         },
         {"module.json: creation.questions[1]: unknown class \"bard\"",
          "module.json: creation.questions[1]: unknown stat \"luck\"",
          "module.json: creation.questions[1]: unknown class \"monk\"",
          "module.json: creation.classes: unknown class \"bard\""}},
        {"no classes at all, besides whatever the file said",
         [](TestModule& m) { m.classes = Json::array(); },
         {"classes.json: no classes defined"}},
        {"a question of more options than the letters A to Z can pick",
         [](TestModule& m) {
             // The questions are written without options, which are filled in below by options(),
             // to avoid spelling out 53 of them.
             m.info["creation"] = json(R"({"mode": "questionnaire", "questions": [
                 {"text": "Just fits"}, {"text": "One too many"}]})");
             // With 26 options the last one falls on Z and nothing is reported; the next question
             // has 27, one more than there are letters. That is a warning, as the first 26 remain
             // usable.
             m.info["creation"]["questions"][0]["options"] = options(26);
             m.info["creation"]["questions"][1]["options"] = options(27);
         },
         {},
         {"module.json: creation.questions[1].options: 27 options, but only the first 26 can be "
          "picked (A to Z)"}},
        {"unused questions are not looked at for their letters",
         [](TestModule& m) {
             // No mode is given here, and the 30 options of this question bring no warning,
             // although 27 do so in the questionnaire above.
             m.info["creation"] = json(R"({"questions": [{"text": "Q1"}]})");
             m.info["creation"]["questions"][0]["options"] = options(30);
         },
         {}},
    });
}

// A title screen without a map borrows the start map, both for the lookup and for the size its
// cell is checked against. As with the start, an unknown map ends the checks of that place.
TEST(ValidatorModule, TitleScreenIntroEndingsThemeAndFont) {
    expectReports({
        {"a title screen without a map is checked against the start map",
         [](TestModule& m) { m.info["titleScreen"] = json(R"({"x": 9, "y": 0})"); },
         {"module.json: titleScreen: position (9,0) outside 5x5"}},
        {"a title screen on an unknown map: no cell check",
         [](TestModule& m) {
             m.info["titleScreen"] = json(R"({"map": "nowhere", "x": 9, "y": 0})");
         },
         {"module.json: titleScreen.map: unknown map \"nowhere\""}},
        {"a title screen without a map, and no start map: the start map's id is reported",
         [](TestModule& m) {
             // One wrong id shows up twice here: the title screen names no map, so it takes over
             // "nowhere" from the start, and each of the two places reports it on its own path.
             m.info["titleScreen"] = json(R"({"byline": "by me"})");
             m.start("nowhere", 1, 1);
         },
         {"module.json: start.map: unknown map \"nowhere\"",
          "module.json: titleScreen.map: unknown map \"nowhere\""}},
        {"the intro",
         [](TestModule& m) { m.info["intro"] = "opening"; },
         {"module.json: intro: unknown cutscene \"opening\""}},
        {"endings: their keys, cutscenes and texts; a single empty line is a text",
         [](TestModule& m) {
             // The key win is not an ending, but its contents are still checked, so the unknown
             // cutscene is reported too. An empty string counts as a text, and a title does not
             // stand in for one: defeat gets the warning.
             m.info["endings"] = json(R"({
                 "victory": {"text": ""},
                 "win": {"text": ["Hurray"], "cutscene": "parade"},
                 "defeat": {"title": "Ashes"}})");
         },
         {"module.json: endings.win: ending must be one of victory/defeat",
          "module.json: endings.win.cutscene: unknown cutscene \"parade\""},
         {"module.json: endings.defeat.text: ending has no text"}},
        {"a theme id and a font",
         [](TestModule& m) {
             // The theme id breaks the rule on both counts, with capitals and a blank, and that is
             // an error. An unknown font is just a warning because there is a fallback, the
             // classic font.
             m.info["theme"] = "Dark Sky";
             m.info["font"] = "gothic";
         },
         {"module.json: theme: theme id must be lower case letters, digits or _"},
         {"module.json: font: unknown font \"gothic\" (classic used); one of "
          "classic/fantasy/scifi/wasteland/spy/frontier/cyber"}},
        {"a known theme and font",
         [](TestModule& m) {
             // Digits and underscores are allowed in a theme id, so this one passes.
             m.info["theme"] = "dark_sky2";
             m.info["font"] = "spy";
         },
         {}},
    });
}

// ---------------------------------------------------------------- rules.json

TEST(ValidatorRules, DeathPlaceAndStats) {
    // Whether the place is checked depends on the mode. The same unknown map brings an error under
    // resurrect and nothing under game_over. The second case gives no mode and its place is
    // checked as well, so leaving the mode out does not switch the check off.
    expectReports({
        {"a resurrection on an unknown map: no cell check",
         [](TestModule& m) {
             // The cell (9,9) would lie outside the 5x5 town too, but without a known map there is
             // no size to compare it with, so one line is all that is expected.
             m.rules["death"] = json(R"({"mode": "resurrect", "map": "nowhere", "x": 9, "y": 9})");
         },
         {"rules.json: death.map: unknown map \"nowhere\""}},
        {"a resurrection outside its map",
         [](TestModule& m) { m.rules["death"] = json(R"({"map": "town", "x": 7, "y": 1})"); },
         {"rules.json: death: position (7,1) outside 5x5"}},
        {"the end of the game needs no place",
         [](TestModule& m) {
             // The place is the same as in the first case, so the mode alone makes the difference.
             m.rules["death"] = json(R"({"mode": "game_over", "map": "nowhere", "x": 9, "y": 9})");
         },
         {}},
        {"no stats: every stat a class names is unknown too",
         [](TestModule& m) { m.rules["stats"] = Json::array(); },
         {"rules.json: stats: at least one stat is required",
          "classes.json: classes[fighter].stats: unknown stat \"str\"",
          "classes.json: classes[fighter].stats: unknown stat \"dex\"",
          "classes.json: classes[fighter].stats: unknown stat \"int\""}},
    });
}

// ---------------------------------------------------------------- list files

TEST(ValidatorLists, Classes) {
    // A start item goes through two independent checks: whether the class may use it, and whether
    // it exists. The cases cover the item failing the one, the other and both.
    expectReports({
        {"stats, magic, gear lists and starting gear",
         [](TestModule& m) {
             // The axe is on the knight's own list, so the class may use it, and what remains is
             // that no such item exists. The "*" among the armour allows everything, so the robe
             // is likewise reported just as unknown, and "*" itself is not taken for an id; sword
             // beside it is still checked.
             TestModule::add(m.classes, json(R"({"id": "knight", "name": "Knight",
                 "stats": {"str": 1, "luck": 1}, "mp": {"mult": 1, "stat": "wis"},
                 "weapons": ["sword", "torch", "axe"], "armour": ["sword", "*"],
                 "startWeapon": "axe", "startArmour": "robe"})"));
         },
         {"classes.json: classes[knight].stats: unknown stat \"luck\"",
          "classes.json: classes[knight].mp.stat: unknown stat \"wis\"",
          "classes.json: classes[knight].weapons: \"torch\" is not a weapon",
          "classes.json: classes[knight].weapons: \"axe\" is not a weapon",
          "classes.json: classes[knight].armour: \"sword\" is not armour",
          "classes.json: classes[knight].startWeapon: unknown item \"axe\"",
          "classes.json: classes[knight].startArmour: unknown item \"robe\""}},
        {"a start weapon neither allowed nor known gets both lines",
         [](TestModule& m) {
             // The monk has no armour list, so nothing may be worn, and the sword is refused as
             // armour although it exists. The lines on use come first for both slots, and the line
             // on the unknown staff follows after them.
             TestModule::add(m.classes, json(R"({"id": "monk", "name": "Monk",
                 "weapons": ["sword"], "startWeapon": "staff", "startArmour": "sword"})"));
         },
         {"classes.json: classes[monk].startWeapon: class cannot use \"staff\"",
          "classes.json: classes[monk].startArmour: class cannot use \"sword\"",
          "classes.json: classes[monk].startWeapon: unknown item \"staff\""}},
        {"any weapon allowed: the start weapon's kind is not looked at; no magic, no stat "
         "check",
         [](TestModule& m) {
             // A piece of armour as the start weapon passes: with "*" the class may use
             // everything, and the item exists. The mp multiplier of 0 means no magic, so the
             // unknown stat wis is not looked up.
             TestModule::add(m.items, json(R"({"id": "mail", "name": "Mail", "kind": "armour"})"));
             TestModule::add(m.classes, json(R"({"id": "rogue", "name": "Rogue",
                 "weapons": "*", "startWeapon": "mail", "mp": {"mult": 0, "stat": "wis"}})"));
         },
         {}},
        {"magic without a stat reads int, which these rules lack",
         [](TestModule& m) {
             // The classes are replaced together with the stats, because the fighter names dex and
             // int and would add lines of its own once str is the only stat left.
             m.rules["stats"] = json(R"([{"id": "str", "name": "Strength"}])");
             m.classes = json(R"([{"id": "mage", "name": "Mage", "mp": {"mult": 1.5}}])");
         },
         {"classes.json: classes[mage].mp.stat: unknown stat \"int\""}},
    });
}

// References between lists are checked once the whole module is there, so the order in which a
// case adds its records does not matter. What makes a record unusable is an error; what merely has
// no effect is a warning.
TEST(ValidatorLists, TilesMonstersArenasAndVariables) {
    expectReports({
        {"a tile's arena and door",
         [](TestModule& m) {
             TestModule::add(m.tiles, json(R"({"id": "gate", "arena": "pit",
                 "special": "locked_door", "opensTo": "gate_open"})"));
             // A locked door needs no opensTo to be valid, so this is a warning, whereas the gate
             // above names a tile that does not exist, which is an error.
             TestModule::add(m.tiles, json(R"({"id": "vault", "special": "locked_door"})"));
         },
         {"tiles.json: tiles[gate].arena: unknown arena \"pit\"",
          "tiles.json: tiles[gate].opensTo: unknown tile \"gate_open\""},
         {"tiles.json: tiles[vault]: locked_door without \"opensTo\" cannot be jimmied"}},
        {"a monster's terrains and ranged effects",
         [](TestModule& m) {
             // The word "any" stands beside tile ids in the terrains and is not looked up as one.
             // The effect "fire" is known, so the orc's warning is due to the missing ranged flag
             // alone.
             TestModule::add(m.monsters, json(R"({"id": "orc", "name": "Orc",
                 "terrains": ["any", "grass", "lava"], "rangedEffect": "fire"})"));
             // The two checks of a ranged effect do not exclude each other: the slime lacks the
             // tile for its effect and the ranged flag as well, so it appears among the errors and
             // among the warnings.
             TestModule::add(m.monsters, json(R"({"id": "slime", "name": "Slime",
                 "rangedEffect": "acid_field"})"));
             // Without the ending _field the word has to be one of the fixed effects, and "acid"
             // is not.
             TestModule::add(m.monsters, json(R"({"id": "imp", "name": "Imp",
                 "flags": ["ranged"], "rangedEffect": "acid"})"));
             TestModule::add(m.monsters, json(R"({"id": "mage", "name": "Mage",
                 "flags": ["ranged"], "rangedEffect": "fire_field"})"));
             // The name of an effect is turned round to find its tile: fire_field needs
             // field_fire. Adding that tile is what keeps the mage free of errors, while
             // acid_field above has no field_acid.
             TestModule::add(m.tiles, json(R"({"id": "field_fire", "flags": ["walk"]})"));
         },
         {"monsters.json: monsters[orc].terrains: unknown tile \"lava\"",
          "monsters.json: monsters[slime].rangedEffect: needs a tile \"field_acid\"",
          "monsters.json: monsters[imp].rangedEffect: unknown \"acid\" "
          "(fire/cannon/magic/sleep/poison or <kind>_field)"},
         {"monsters.json: monsters[orc].rangedEffect: set but the monster is not \"ranged\"",
          "monsters.json: monsters[slime].rangedEffect: set but the monster is not "
          "\"ranged\""}},
        {"an arena needs a cell for every member",
         [](TestModule& m) {
             // The arena named "full" keeps all 8 positions and must stay silent, so the line on
             // "short" can come from nothing but the missing one.
             TestModule::add(m.arenas, fieldArena("full"));
             Json short7 = fieldArena("short");
             // Indexes start at 0, so this removes the eighth and last position and leaves 7.
             short7["party"].erase(7);
             TestModule::add(m.arenas, short7);
         },
         {"arenas.json: arenas[short].party: needs 8 party start positions"}},
        {"a variable under a built-in name",
         [](TestModule& m) {
             // The whole id is compared, so "turns" is free although it begins with the built-in
             // turn.
             m.variables = json(R"([{"id": "turns"}, {"id": "turn"}, {"id": "x"}])");
         },
         {"variables.json: variables[turn]: \"turn\" is a built-in name (gold, food, "
          "party_size, turn, level, map, x, y); choose another id",
          "variables.json: variables[x]: \"x\" is a built-in name (gold, food, party_size, "
          "turn, level, map, x, y); choose another id"}},
    });
}

TEST(ValidatorLists, Spells) {
    // The spells built below name nightshade as their reagent, so a case adds this item first;
    // otherwise every spell would bring a line about a reagent that is not one.
    const Json nightshade =
        json(R"({"id": "nightshade", "name": "Nightshade", "kind": "reagent"})");
    // Builds a valid healing spell, so that a case writes down just what it changes. The extra
    // text goes last in the object on purpose: when a key occurs twice the later value counts, so
    // an "effect" given there takes the place of "heal". It must begin with a comma to continue
    // the object.
    auto spell = [](const char* id, const char* letter, const char* more = "") {
        return json(std::string(R"({"id": ")") + id + R"(", "name": "S", "letter": ")" + letter +
                    R"(", "mp": 1, "effect": "heal", "reagents": ["nightshade"])" + more + "}");
    };
    expectReports({
        {"a letter taken twice names the spell that took it last",
         [&](TestModule& m) {
             TestModule::add(m.items, nightshade);
             // Letters are compared without regard to case, so a and A clash. The holder of a
             // letter is updated at each spell: s2 is reported against s1, and s3 against s2
             // rather than s1.
             m.spells = Json::array(
                 {spell("s1", "a"), spell("s2", "A"), spell("s3", "a"), spell("s4", "b")});
         },
         {"spells.json: spells[s2].letter: letter A also used by \"s1\"",
          "spells.json: spells[s3].letter: letter A also used by \"s2\""}},
        {"reagents must be reagent items",
         [&](TestModule& m) {
             TestModule::add(m.items, nightshade);
             m.spells = Json::array({spell("s1", "a")});
             // The sword exists but is of another kind, and moss does not exist at all; both get
             // the same words. Good entries such as nightshade stay silent beside them.
             m.spells[0]["reagents"] = json(R"(["nightshade", "sword", "moss"])");
             TestModule::add(m.spells, spell("s2", "b"));
             // An empty list is valid but leaves nothing to mix, so it is a warning.
             m.spells[1]["reagents"] = Json::array();
         },
         {"spells.json: spells[s1].reagents: \"sword\" is not a reagent item",
          "spells.json: spells[s1].reagents: \"moss\" is not a reagent item"},
         {"spells.json: spells[s2].reagents: no reagents: the spell cannot be mixed"}},
        {"a gate needs a place on a known map",
         [&](TestModule& m) {
             TestModule::add(m.items, nightshade);
             m.dungeon("mine", {"..", ".."});
             // The first three spells fail at successive steps: no place, a place in a dungeon,
             // which is not among the maps, and a cell outside the 5x5 town. The fourth stays a
             // healing spell, so it needs no place and shows the warning about its target.
             m.spells = Json::array({
                 spell("g1", "a", R"(, "effect": "gate")"),
                 spell("g2", "b", R"(, "effect": "gate", "to": {"map": "mine", "x": 0, "y": 0})"),
                 spell("g3", "c", R"(, "effect": "gate", "to": {"map": "town", "x": 9, "y": 9})"),
                 spell("g4", "d", R"(, "target": "area")"),
             });
         },
         {"spells.json: spells[g1]: gate needs \"to\" {map, x, y}",
          "spells.json: spells[g2].to.map: unknown map \"mine\"",
          "spells.json: spells[g3].to: position (9,9) outside 5x5"},
         {"spells.json: spells[g4].target: \"area\" is treated like \"none\""}},
    });
}

// ---------------------------------------------------------------- a whole report

std::string readText(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are on every platform. A file that cannot be opened
    // comes back as an empty text, which then fails the comparison with a report that has lines.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A module with one mistake of every kind the validator knows, and the whole
// report it must give, line for line.
TEST(ValidatorReport, AModuleWithEveryKindOfMistakeGetsItsWholeReport) {
    // The folder is found from the fixture folder. With a slash at the end of that path, the first
    // parent_path() drops just the slash and the second goes up one level, so "broken" lies beside
    // the fixture modules and the test that wants every fixture module to be without lines does
    // not meet it.
    const std::filesystem::path broken =
        std::filesystem::path(testing::fixtureModulePath("")).parent_path().parent_path() /
        "broken";
    // The module is read from disk by the real loader, so the report holds the reader's lines as
    // well as the validator's, in that order.
    DirectoryModuleSource source((broken / "every_mistake").string());
    ModuleLoadResult result = source.loader(engineModuleLanguage()).load();
    // Mistakes of this sort do not keep the module from being built: the loader returns it along
    // with the report. A null module would mean that loading broke off, and the report would then
    // not be the whole one.
    ASSERT_NE(result.module, nullptr);
    std::string expected = readText(broken / "every_mistake.report");
    // The report's text has no line break at its end, but a text file usually does, and the
    // comparison below is exact. All trailing breaks are dropped, so it does not matter how many
    // an editor leaves.
    while (!expected.empty() && expected.back() == '\n')
        expected.pop_back();
    // The two texts are compared as a whole, so a change to the wording or the order of a single
    // line has to be made in every_mistake.report too.
    EXPECT_EQ(result.report.toString(), expected);
}

}  // namespace
}  // namespace quillmoor
