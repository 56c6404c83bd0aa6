// The validator's checks of actions, conditions, the tokens of texts and the
// module's word overrides.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/data/validator_support.h"

namespace quillmoor {
namespace {

using testing::expectReports;
using testing::json;
using testing::Lines;
using testing::TestModule;
using testing::ValidatorCase;

// A module whose torch, when used, runs the one action; with a dungeon mine,
// a declared bool door_open and int count, and the people bob (who cannot
// join) and ann (who can).
std::function<void(TestModule&)> usingTorch(const char* action) {
    // The lambda keeps the pointer, not a copy of the text, and runs after this function has
    // returned. The text must therefore outlive the case, which a string literal does.
    return [action](TestModule& m) {
        m.dungeon("mine", {"..", ".."});
        // The variable count names no type and still passes as an int: the case that adds -3 to
        // count expects no line, while adding to the bool door_open is refused.
        m.variables = json(R"([{"id": "door_open", "type": "bool"}, {"id": "count"}])");
        m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 1, "y": 1})"));
        m.npc("town", json(R"({"id": "ann", "name": "Ann", "x": 2, "y": 1,
                               "joinClass": "fighter"})"));
        // Entry 1 of the test module's items is the torch, as the items[torch] in the expected
        // paths shows. The whole use list is replaced, so the action under test stands at index 0.
        m.items[1]["use"] = Json::array({json(action)});
    };
}

// One case of an action: the lines expected of it, each at the action's
// path items[torch].use[0] followed by what the line says after that.
ValidatorCase action(const char* json, Lines errors, Lines warnings = {}) {
    // Both lists are parameters taken by value, so the prefix goes into this case's own copies.
    // Looping over pointers lets one loop edit the two lists in place. A line such as ": set needs
    // ..." closes the path at use[0], while ".then[0].give: ..." carries it further down, so a
    // line must start with the colon or the dot itself.
    for (Lines* lines : {&errors, &warnings}) {
        for (std::string& line : *lines)
            line = "items.json: items[torch].use[0]" + line;
    }
    // The parameter json hides the parsing helper of the same name inside this function. The
    // action's text serves twice: as the name of the case and as the source that usingTorch parses
    // when the case runs.
    return {json, usingTorch(json), std::move(errors), std::move(warnings)};
}

// Keys such as value, then and _note do not count as verbs, so {"value": 1, "then": []} has none.
// The bracketed list puts if before give, although the list of known verbs ends with if. An if
// that is a number or null brings no line of its own, and its branches are still walked. An id
// that is not a string is shown as "?".
TEST(ValidatorActions, VerbsAreCounted) {
    expectReports({
        action(R"({"message": "hi", "sound": "bell"})",
               {": action has several verbs [message, sound]"}),
        action(R"({"value": 1, "then": []})",
               {": action needs one of: set, add, give, take, message, sound, music, teleport, "
                "join, level_up, heal, cure, xp, combat, set_tile, end_game, shop, remove_npc, "
                "vehicle, read, cutscene, leave, if"}),
        action(R"({"if": "gold > 1", "give": "sword"})", {": action has several verbs [if, give]"}),
        action(R"({"_note": "a comment", "give": "sword"})", {}),
        action(R"({"if": "door_open", "then": [{"give": "gem"}], "else": [{"take": 5}]})",
               {".then[0].give: unknown item \"gem\"", ".else[0].take: unknown item \"?\""}),
        action(R"({"if": 5, "then": [{"give": "gem"}]})", {".then[0].give: unknown item \"gem\""}),
        action(R"({"if": null, "else": [{"if": "nope", "then": [{"if": "", "then": []}]}]})",
               {".else[0].if: condition uses undeclared variable \"nope\" (add it to "
                "variables.json)",
                ".else[0].then[0].if: condition: empty expression at 1 in \"\""}),
    });
}

// What counts for set is that "value" is present: null passes and a missing key does not. It takes
// declared variables alone, so gold is refused there, whereas add accepts gold, food and declared
// ints. The checks of add do not stop at the first mistake: {"add": 5, "value": "1"} gets the line
// on the target first and then the one on the value.
TEST(ValidatorActions, VariablesAndItems) {
    expectReports({
        action(R"({"set": "door_open"})", {": set needs \"value\""}),
        action(R"({"set": "door_open", "value": null})", {}),
        action(R"({"set": "lamp", "value": 1})", {".set: set needs a declared variable"}),
        action(R"({"set": "gold", "value": 1})", {".set: set needs a declared variable"}),
        action(R"({"add": "gold", "value": 2.5})", {": add needs an integer \"value\""}),
        action(R"({"add": "food"})", {": add needs an integer \"value\""}),
        action(R"({"add": "count", "value": -3})", {}),
        action(R"({"add": "door_open", "value": 1})",
               {".add: add needs gold, food or a declared int variable"}),
        action(R"({"add": 5, "value": "1"})",
               {".add: add needs gold, food or a declared int variable",
                ": add needs an integer \"value\""}),
        action(R"({"give": "sword", "count": 2})", {}),
        action(R"({"give": 5})", {".give: unknown item \"?\""}),
        action(R"({"take": "gem"})", {".take: unknown item \"gem\""}),
    });
}

// A misspelt token in a message is a warning, because the text can still be shown; a wrong type or
// an unknown place is an error. For set_tile the tile and the map are looked up independently, so
// both can be reported. A vehicle of kind "cart" fails the check of its form, and its unknown map
// is then not reported. A map of null in set_tile counts as left out, while 7 is looked up as the
// id "7".
TEST(ValidatorActions, WordsSoundsAndPlaces) {
    expectReports({
        action(R"({"message": 5})", {".message: expected a string"}),
        action(R"({"message": "{nmae}"})", {},
               {".message: unknown text token {nmae}; it is shown as written"}),
        action(R"({"sound": 5})", {".sound: expected a string"}),
        action(R"({"music": null})", {".music: expected a string"}),
        action(R"({"music": "night"})", {}),
        action(R"({"teleport": {"map": "nowhere", "x": 1, "y": 1}})",
               {".teleport: unknown map \"nowhere\""}),
        // Into a dungeon, at any cell: the cell is not checked.
        action(R"({"teleport": {"map": "mine", "x": 99, "y": 0}})", {}),
        action(R"({"teleport": "town"})", {".teleport: teleport needs {\"map\", \"x\", \"y\"}"}),
        action(R"({"teleport": {"map": "town", "x": 1.5, "y": 0}})",
               {".teleport: teleport needs {\"map\", \"x\", \"y\"}"}),
        action(R"({"set_tile": {"x": 1, "y": 1, "tile": "lava", "map": "nowhere"}})",
               {".set_tile: unknown tile \"lava\"", ".set_tile: unknown map \"nowhere\""}),
        action(R"({"set_tile": {"x": 1, "y": 1, "tile": "grass", "map": "mine"}})",
               {".set_tile: set_tile works on maps, not dungeons (\"mine\")"}),
        action(R"({"set_tile": {"x": 1, "y": 1, "tile": "grass", "map": 7}})",
               {".set_tile: unknown map \"7\""}),
        action(R"({"set_tile": {"x": 1, "y": 1, "tile": "grass", "map": null}})", {}),
        action(R"({"set_tile": {"x": 1, "tile": "grass"}})",
               {".set_tile: set_tile needs {\"x\", \"y\", \"tile\"}"}),
        action(R"({"vehicle": {"kind": "cart", "map": "nowhere", "x": 1, "y": 1}})",
               {".vehicle: vehicle needs {\"kind\": ship/horse/balloon, \"map\", \"x\", \"y\"}"}),
        action(R"({"vehicle": {"kind": "ship", "map": "town", "x": 1, "y": 1, "facing": "up"}})",
               {".vehicle: facing is north/east/south/west"}),
        action(R"({"vehicle": {"kind": "ship", "map": "town", "x": 1, "y": 1, "facing": "west"}})",
               {}),
        action(R"({"vehicle": {"kind": "horse", "map": "mine", "x": 1, "y": 1}})",
               {".vehicle: vehicles stand on maps, not in dungeons (\"mine\")"}),
        action(R"({"vehicle": {"kind": "balloon", "map": "nowhere", "x": 1, "y": 1}})",
               {".vehicle: unknown map \"nowhere\""}),
    });
}

// Here join and leave share one check and one warning about joinClass, which remove_npc does not
// give. A value that is not a string is looked up by its printed form, so 5 becomes "5" and
// ["bob"] becomes "[bob]". Null is treated differently by the two options: for level it is as good
// as absent, for forever it is refused.
TEST(ValidatorActions, People) {
    expectReports({
        action(R"({"join": "bob"})", {},
               {".join: npc \"bob\" has no \"joinClass\" (joins as the first class)"}),
        action(R"({"leave": "bob"})", {},
               {".leave: npc \"bob\" has no \"joinClass\" (joins as the first class)"}),
        action(R"({"remove_npc": "bob"})", {}),
        action(R"({"join": "zed"})", {".join: unknown npc \"zed\""}),
        action(R"({"leave": 5})", {".leave: unknown npc \"5\""}),
        action(R"({"remove_npc": ["bob"]})", {".remove_npc: unknown npc \"[bob]\""}),
        action(R"({"join": "ann", "level": "leader"})", {}),
        action(R"({"join": "ann", "level": 8})", {}),
        action(R"({"join": "ann", "level": null})", {}),
        action(R"({"join": "ann", "level": 0})", {".level: level is \"leader\" or 1..8"}),
        action(R"({"join": "ann", "level": 9})", {".level: level is \"leader\" or 1..8"}),
        action(R"({"join": "ann", "level": "first"})", {".level: level is \"leader\" or 1..8"}),
        action(R"({"remove_npc": "ann", "forever": true})", {}),
        action(R"({"remove_npc": "ann", "forever": null})",
               {".forever: forever must be true or false"}),
        action(R"({"remove_npc": "ann", "forever": "yes"})",
               {".forever: forever must be true or false"}),
    });
}

// The bounds differ from verb to verb. The number of heal is an amount, so 0 passes, but that of
// cure is a member, so it must lie in 1..8 and both 0 and 9 are refused. The who of xp has the
// same range, and null there counts as left out. Words are compared with their case, which is why
// "Victory" fails.
TEST(ValidatorActions, PartyFightsAndEndings) {
    expectReports({
        action(R"({"level_up": {"anything": 1}})", {}),
        action(R"({"heal": 0})", {}),
        action(R"({"heal": "all"})", {}),
        action(R"({"heal": "some"})", {".heal: heal needs \"all\"/\"party\"/amount"}),
        action(R"({"heal": 2.5})", {".heal: heal needs \"all\"/\"party\"/amount"}),
        action(R"({"cure": "party"})", {}),
        action(R"({"cure": 8})", {}),
        action(R"({"cure": 0})", {".cure: cure needs \"all\"/\"party\"/member number"}),
        action(R"({"cure": 9})", {".cure: cure needs \"all\"/\"party\"/member number"}),
        action(R"({"xp": 50, "who": 8})", {}),
        action(R"({"xp": "10"})", {".xp: xp needs an integer amount"}),
        action(R"({"xp": 5, "who": 0})", {".who: who must be a member number 1..8"}),
        action(R"({"xp": 5, "who": null})", {}),
        action(R"({"combat": "ogre"})", {".combat: unknown monster \"ogre\""}),
        action(R"({"combat": "rat", "count": 3})", {}),
        action(R"({"end_game": "victory"})", {}),
        action(R"({"end_game": "Victory"})", {".end_game: end_game is \"victory\" or \"defeat\""}),
        action(R"({"shop": "forge"})", {".shop: unknown shop \"forge\""}),
        action(R"({"cutscene": "intro"})", {".cutscene: unknown cutscene \"intro\""}),
    });
}

// An empty title is accepted, so {"read": ""} is reported for its missing text alone. An image
// makes up for blank text, as with "  " beside "map", but not for text of a wrong form: ["a", 3]
// is refused although an image is given. An empty list with an empty image has nothing to show.
// Token warnings for a list of paragraphs name .text without the paragraph's index.
TEST(ValidatorActions, Reading) {
    expectReports({
        action(R"({"read": ""})",
               {".text: read needs \"text\" (a string or a list of paragraph strings) or an "
                "\"image\""}),
        action(R"({"read": 5, "text": "Hi"})", {".read: read needs a title string (may be \"\")"}),
        action(R"({"read": "T", "text": ["a", 3], "image": "map"})",
               {".text: read needs \"text\" (a string or a list of paragraph strings) or an "
                "\"image\""}),
        action(R"({"read": "T", "text": {"a": 1}})",
               {".text: read needs \"text\" (a string or a list of paragraph strings) or an "
                "\"image\""}),
        action(R"({"read": "T", "text": "  ", "image": "map"})", {}),
        action(R"({"read": "T", "text": [], "image": ""})",
               {".text: read needs \"text\" (a string or a list of paragraph strings) or an "
                "\"image\""}),
        action(R"({"read": "T", "image": "Map!"})",
               {".image: image must be a picture id (pictures/<id>.png; a-z, 0-9, _)"}),
        action(R"({"read": "{nmae}", "text": ["{he} went", "{var:nope}"]})", {},
               {".read: unknown text token {nmae}; it is shown as written",
                ".text: {var:nope}: undeclared variable \"nope\" (add it to variables.json)"}),
    });
}

// ---------------------------------------------------------------- conditions

// A module whose one event has the condition.
ValidatorCase when(const char* condition, Lines errors) {
    // Only what follows the path is written in the cases, so an expected line must not repeat
    // "events[0].if". The list is a copy, and editing it leaves the caller's untouched.
    for (std::string& line : errors)
        line = "maps/town.json: events[0].if: " + line;
    // The condition's own text is the name of the case, so a failure shows which expression was
    // being checked.
    return {condition,
            [condition](TestModule& m) {
                // The dungeon, the variable and ann below are the known names against which
                // visited(), var() and in_party() can succeed; every other id used with them,
                // apart from the map town, is expected to fail.
                m.dungeon("mine", {"..", ".."});
                m.variables = json(R"([{"id": "door_open", "type": "bool"}])");
                m.npc("town", json(R"({"id": "ann", "name": "Ann", "x": 2, "y": 1})"));
                Json event = json(R"({"trigger": "step"})");
                // The condition is stored as a string value instead of being parsed as JSON, so it
                // can hold quotes as they stand, as in count_item("gem2").
                event["if"] = condition;
                // Replacing the whole list leaves this event as number 0, the index that the
                // prefix above relies on.
                m.mapJson("town")["events"] = Json::array({event});
            },
            std::move(errors)};
}

// A name is reported once per condition, however often it occurs: lamp_lit and foo each stand
// twice and get one line. Ids are looked up when they are written as literals, so count_item(turn)
// passes. Positions count from 1: "gold >" has six characters and its end is at 7. An expression
// that does not parse gets that one line, so neither gem nor lamp is reported in the last case.
TEST(ValidatorConditions, NamesFunctionsAndLiterals) {
    std::vector<ValidatorCase> cases = {
        when("gold > 10 && door_open", {}),
        when("gold > 10 && lamp_lit && lamp_lit > 1",
             {"condition uses undeclared variable \"lamp_lit\" (add it to variables.json)"}),
        when("x + y + map + turn + level + food + party_size + rand(6) > 2", {}),
        when("True", {"condition uses undeclared variable \"True\" (add it to variables.json)"}),
        when("foo(1) || bar() || foo(2)", {"condition calls unknown function \"foo\"",
                                           "condition calls unknown function \"bar\""}),
        when("has_item('gem') || count_item(\"gem2\") > has_item('sword') + count_item(turn)",
             {"unknown item \"gem\"", "unknown item \"gem2\""}),
        when("visited('nowhere') && visited('mine') && visited('town')",
             {"visited(\"nowhere\"): no such map"}),
        when("in_party('zed') || in_party('ann')", {"in_party(\"zed\"): no such npc"}),
        when("stat(1, 'luck') > stat(1, 'hp') + stat(2, 'str') + stat(1, 'maxhp')",
             {"stat(n, \"luck\"): not a stat or hp/maxhp/mp/level/xp"}),
        // var() reads declared variables only, never the game's own values.
        when("var('gold') + var('door_open')", {"var(\"gold\") is not declared"}),
        when("class_of(1) == 'zz' && status(1) == 'zz' && moon('zz') > 0", {}),
        when("gold >", {"condition: unexpected end at 7 in \"gold >\""}),
        when("", {"condition: empty expression at 1 in \"\""}),
        when("has_item('gem' && lamp",
             {"condition: expected \")\" at 23 in \"has_item('gem' && lamp\""}),
    };
    expectReports(cases);
}

// The parentheses are balanced around a valid expression, 300 on each side, so depth is the one
// thing the parser can object to. Without such a bound a recursive parser could run out of stack
// on input like this.
TEST(ValidatorConditions, NestingPastTheParsersBoundIsAParseError) {
    std::string deep(300, '(');
    deep += "1";
    deep += std::string(300, ')');
    TestModule m;
    Json event = json(R"({"trigger": "step"})");
    // The event is built here and not through when(), because when() needs the whole expected
    // line, while this test fixes just its beginning.
    event["if"] = deep;
    m.mapJson("town")["events"] = Json::array({event});
    const ValidationReport report = testing::reportOf(m);
    // This has to be an assertion that ends the test: the next statement reads errors[0], which
    // would be out of range if the list were empty.
    ASSERT_EQ(report.errors.size(), 1u);
    EXPECT_TRUE(report.errors[0].starts_with("maps/town.json: events[0].if: condition: "))
        << report.errors[0];
}

// ---------------------------------------------------------------- texts

TEST(ValidatorTexts, BraceTokens) {
    // Wraps a text in a message action on the torch. It differs from action() above in taking the
    // bare text, not JSON, and in expecting warnings alone; the errors of such a case are always
    // an empty list.
    auto say = [](const char* text, Lines warnings) {
        for (std::string& line : warnings)
            line = "items.json: items[torch].use[0].message: " + line;
        // The object is built before the lambda and captured by value, so the case carries its own
        // copy. Assigning the text as a value spares the cases from escaping it for JSON.
        Json message = Json::object();
        message["message"] = text;
        return ValidatorCase{text,
                             [message](TestModule& m) {
                                 // Declares the variable that {var:door_open} names; lamp and Lamp
                                 // stay undeclared on purpose.
                                 m.variables = json(R"([{"id": "door_open", "type": "bool"}])");
                                 m.items[1]["use"] = Json::array({message});
                             },
                             {},
                             std::move(warnings)};
    };
    // Token words ignore case, and a number after name must lie in 2..8. Each occurrence gets its
    // own warning, so {nmae} is reported twice, unlike a name in a condition. Built-in values such
    // as turn and gold pass after var:, which var() in a condition refuses. The id after the colon
    // keeps its case: {VAR:Lamp} is reported as {var:Lamp}. Braces around something that is not
    // shaped like a token, such as {2x} or {na-me}, are left alone without a line.
    expectReports({
        say("{NAME} and {Name2}, {name8} the {Class}: {He} gave {HIM} {his} {himself}, "
            "{man}, {sir}, {lad}",
            {}),
        say("{nmae} and {name1} and {name9} and again {nmae}",
            {"unknown text token {nmae}; it is shown as written",
             "unknown text token {name1}; it is shown as written",
             "unknown text token {name9}; it is shown as written",
             "unknown text token {nmae}; it is shown as written"}),
        say("{var:door_open} {VAR:turn} {var:gold} {Var:x}", {}),
        say("{var:lamp} and {VAR:Lamp}",
            {"{var:lamp}: undeclared variable \"lamp\" (add it to variables.json)",
             "{var:Lamp}: undeclared variable \"Lamp\" (add it to variables.json)"}),
        say("{name:x} {class:y}", {"unknown text token {name:x} (only {var:id} takes a value)",
                                   "unknown text token {class:y} (only {var:id} takes a value)"}),
        say("{ name} {2x} {} {var} {na-me} {var:} {{name}",
            {"unknown text token {var}; it is shown as written"}),
    });
}

// Mistakes in the words are all warnings. An unknown term is reported as unknown and not also as
// empty, as cmd.Zz shows, and a text of blanks counts as empty. A key that starts with an
// underscore is not skipped here, whereas an action ignores it.
TEST(ValidatorTexts, WordOverrides) {
    expectReports({
        {"each override in document order",
         [](TestModule& m) {
             // The order of these keys matters. Sorted by name, _note would come first and cmd.Zz
             // before create.sex; the expected warnings follow the order written here.
             m.info["terms"] = json(R"({
                 "cmd.A": "Strike",
                 "create.sex": "Male or female?",
                 "cmd.Zz": "",
                 "msg.noTorches": "  ",
                 "create.confirm": "{name} the {class}",
                 "msg.magicOrb": "",
                 "_note": "comments are read as words too"})");
         },
         {},
         {"module.json: terms.create.sex: text without {name}",
          "module.json: terms.cmd.Zz: unknown term (see the editor's Terms page)",
          "module.json: terms.msg.noTorches: empty term",
          "module.json: terms.msg.magicOrb: empty term",
          "module.json: terms._note: unknown term (see the editor's Terms page)"}},
    });
}

}  // namespace
}  // namespace quillmoor
