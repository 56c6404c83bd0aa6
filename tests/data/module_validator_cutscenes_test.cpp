// The validator's checks of cutscenes: stage, cast, steps, closing actions
// and the scene that starts itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/data/validator_support.h"

namespace quillmoor {
namespace {

using testing::expectReports;
using testing::fieldArena;
using testing::json;
using testing::Lines;
using testing::TestModule;
using testing::ValidatorCase;

// A module with a 20 by 15 map "town1" (a 3 by 3 one "yard"), the arena
// "field", the person elder, and the one cutscene "intro" given as JSON.
std::function<void(TestModule&)> withScene(std::string scene) {
    // The scene is captured by value because the function runs later, when the argument given here
    // is gone.
    return [scene](TestModule& m) {
        m.map("town1", testing::grassRows(20, 15));
        m.map("yard", testing::grassRows(3, 3));
        TestModule::add(m.arenas, fieldArena());
        m.npc("town", json(R"({"id": "elder", "name": "Elder", "x": 1, "y": 1})"));
        Json cutscene = json(scene);
        // Set after parsing, so an id written in the scene itself is overwritten and the expected
        // lines can rely on cutscenes[intro].
        cutscene["id"] = "intro";
        // Replaces the whole list. A case with several scenes must run this first and add the
        // others afterwards, or they are lost.
        m.cutscenes = Json::array({cutscene});
    };
}

// A cutscene on the arena with the actors a at (5,5) and b at (0,1), playing
// the steps given as a JSON list.
ValidatorCase steps(const char* list, Lines errors, Lines warnings = {}) {
    // Adds the common start to each expected line: "[0].path: ..." becomes "cutscenes.json:
    // cutscenes[intro].steps[0].path: ...". The loop goes over pointers so that the parameters
    // themselves change; a list of values would change copies.
    for (Lines* lines : {&errors, &warnings}) {
        for (std::string& line : *lines)
            line = "cutscenes.json: cutscenes[intro].steps" + line;
    }
    // The JSON list doubles as the name of the case, so it needs no title of its own.
    return {list,
            withScene(std::string(R"({"stage": {"arena": "field"}, "actors": [
                          {"id": "a", "sprite": "hero", "x": 5, "y": 5},
                          {"id": "b", "sprite": "friend", "x": 0, "y": 1}], "steps": )") +
                      list + "}"),
            std::move(errors), std::move(warnings)};
}

// Positions count from 0 and must be below the width and height, so on the 11 by 11 arena 10 is
// the last valid x or y and 11 is already outside.
TEST(ValidatorCutscenes, StageAndCast) {
    // Where an actor id is repeated, the later actor holds the position: "EE" from (9,1) ends at
    // (11,1), while from the first guard's (1,1) it would end at (3,1) and pass. The actor with
    // the blank id stands at (99,99) without a line. A stage naming both kinds is measured as the
    // arena, so x 15 is refused although town1 is 20 wide, yet its camera step is not turned away
    // as being on an arena. A scene without steps gives a warning, not an error.
    expectReports({
        {"an actor outside a map stage",
         withScene(R"({"stage": {"map": "town1", "x": 5, "y": 3},
                       "actors": [{"id": "a", "sprite": "s", "x": 25, "y": 3}],
                       "steps": [{"wait": 0}]})"),
         {"cutscenes.json: cutscenes[intro].actors[0]: position (25,3) outside 20x15"}},
        {"the same actor on an arena stage",
         withScene(R"({"stage": {"arena": "field"},
                       "actors": [{"id": "a", "sprite": "s", "x": 12, "y": 3}],
                       "steps": [{"wait": 0}]})"),
         {"cutscenes.json: cutscenes[intro].actors[0]: position (12,3) outside 11x11"}},
        {"an unknown arena or map keeps the stage at 11 by 11; a map stage's cell",
         [](TestModule& m) {
             withScene(R"({"stage": {"arena": "pit"}, "steps": [{"wait": 0}]})")(m);
             // The unknown map is reported once and the checks go on with an 11 by 11 stage. The
             // actor at (10,10) stands on its last cell and so adds no second line.
             Json second = json(R"({"id": "b", "stage": {"map": "nowhere", "x": 0, "y": 0},
                 "actors": [{"id": "a", "sprite": "s", "x": 10, "y": 10}],
                 "steps": [{"wait": 0}]})");
             // Here the stage's own cell is at fault: the yard's cells run from 0 to 2, so x 3 is
             // one too far.
             Json third = json(R"({"id": "c", "stage": {"map": "yard", "x": 3, "y": 0},
                                   "steps": [{"wait": 0}]})");
             TestModule::add(m.cutscenes, second);
             TestModule::add(m.cutscenes, third);
         },
         {"cutscenes.json: cutscenes[intro].stage.arena: unknown arena \"pit\"",
          "cutscenes.json: cutscenes[b].stage.map: unknown map \"nowhere\"",
          "cutscenes.json: cutscenes[c].stage: position (3,0) outside 3x3"}},
        {"a stage of both kinds is an arena for its size and a map for the camera",
         withScene(R"({"stage": {"arena": "field", "map": "town1", "x": 15, "y": 0},
                       "actors": [{"id": "a", "sprite": "s", "x": 15, "y": 0}],
                       "steps": [{"camera": {"x": 15, "y": 0}}]})"),
         {"cutscenes.json: [0].stage: stage needs exactly one of \"arena\" or \"map\"",
          "cutscenes.json: cutscenes[intro].actors[0]: position (15,0) outside 11x11",
          "cutscenes.json: cutscenes[intro].steps[0].camera: position (15,0) outside 11x11"}},
        {"the cast: repeats, people, monsters, members and portraits; a blank id is passed "
         "over",
         withScene(R"({"stage": {"arena": "field"}, "actors": [
             {"id": "guard", "sprite": "s", "x": 1, "y": 1},
             {"id": "guard", "npc": "zed", "x": 9, "y": 1},
             {"id": "m", "monster": "ogre", "x": 1, "y": 2, "portrait": "Big Face"},
             {"id": "p", "party": 9, "x": 1, "y": 3, "portrait": ""},
             {"id": "q", "party": 8, "x": 1, "y": 4, "portrait": "face_1"},
             {"id": "e", "npc": "elder", "x": 1, "y": 5},
             {"id": "", "sprite": "s", "x": 99, "y": 99}],
           "steps": [{"move": "guard", "path": "EE"}]})"),
         {"cutscenes.json: cutscenes[intro].actors[1]: duplicate actor id \"guard\"",
          "cutscenes.json: cutscenes[intro].actors[1].npc: unknown npc \"zed\"",
          "cutscenes.json: cutscenes[intro].actors[2].monster: unknown monster \"ogre\"",
          "cutscenes.json: cutscenes[intro].actors[2].portrait: must be a picture id "
          "(pictures/<id>.png; a-z, 0-9, _)",
          "cutscenes.json: cutscenes[intro].actors[3].party: member 9 is more than partyMax 8",
          // The later guard is the one that moves, from (9,1).
          "cutscenes.json: cutscenes[intro].steps[0].path: the move leaves the stage at "
          "(11,1)"}},
        {"no steps",
         withScene(R"({"stage": {"arena": "field"}, "steps": []})"),
         {},
         {"cutscenes.json: cutscenes[intro].steps: cut-scene has no steps"}},
    });
}

// Some keys are verbs in one step and options in another: wait and portrait stand alone or belong
// to a say. That is why finding the verb is more than counting the known keys.
TEST(ValidatorCutscenes, FindingTheVerb) {
    // A step with say is taken as speech: the move beside it brings neither a "several verbs" line
    // nor one about its missing path. move with show is ambiguous and gives that single line. text
    // alone is no verb. The list with has_item('torch') needs the j delimiter, because the )"
    // after 'torch' would end a plain raw string.
    expectReports({
        steps(R"([{"move": "a", "say": "a", "text": "Hi"}])", {}),
        steps(R"([{"move": "a", "show": "a", "path": "N"}])",
              {"[0]: step has several verbs [move, show]"}),
        steps(
            R"([{"text": "Hi"}, {"show": "a"}])",
            {"[0]: step needs one of: move, say, wait, show, hide, place, portrait, sound, music, "
             "set_tile, camera, together"}),
        steps(R"j([{"show": "a", "if": ""}, {"show": "a", "if": null}, {"show": "a", "if": 3},
                  {"show": "a", "if": "lamp"}, {"show": "a", "if": "has_item('torch')"}])j",
              {"[0].if: if needs a condition, e.g. has_item(\"key\")",
               "[1].if: if needs a condition, e.g. has_item(\"key\")",
               "[2].if: if needs a condition, e.g. has_item(\"key\")",
               "[3].if: condition uses undeclared variable \"lamp\" (add it to variables.json)"}),
    });
}

// The walks start from the cast set by steps(): a at (5,5) and b at (0,1) on an 11 by 11 stage. N
// lowers y, S raises it, E raises x and W lowers it.
TEST(ValidatorCutscenes, Moves) {
    // Small letters and blanks are accepted: "n w" takes b from (0,1) over (0,0) to (-1,0). An
    // unknown letter does not end the check: "nnx" reports X and also the end at (0,-1). The
    // message shows the letter upper-cased and whole, so a surrogate pair appears as one
    // character. Six long s take a from y 5 to 11, while the sharp s takes b to (0,3), still
    // inside. With an unknown actor the path is not looked at, so "QQ" adds nothing. An ms of 0 is
    // allowed.
    expectReports({
        steps(R"([{"move": "a", "path": "NNX"}, {"move": "b", "path": "n w"}])",
              {"[0].path: unknown direction \"X\" (use N, E, S, W)",
               "[1].path: the move leaves the stage at (-1,0)"}),
        steps(R"([{"move": "b", "path": "nnx"}])",
              {"[0].path: unknown direction \"X\" (use N, E, S, W)",
               "[0].path: the move leaves the stage at (0,-1)"}),
        steps(R"([{"move": "a", "path": "N\u00e9"}, {"move": "a", "path": "\ud83d\udd25"}])",
              {"[0].path: unknown direction \"\u00c9\" (use N, E, S, W)",
               "[1].path: unknown direction \"\U0001F525\" (use N, E, S, W)"}),
        // The path is upper-cased in full, as the scene player reads it: a
        // long s is an S, and a sharp s two of them.
        steps(R"([{"move": "a", "path": "\u017f\u017f\u017f\u017f\u017f\u017f"},
                  {"move": "b", "path": "\u00df"}])",
              {"[0].path: the move leaves the stage at (5,11)"}),
        // Only the cell where the walk ends must lie on the stage.
        steps(R"([{"place": "a", "x": 10, "y": 5}, {"move": "a", "path": "EEEEWWWW"}])", {}),
        steps(R"([{"move": "zed", "path": "QQ"}, {"move": 5}])",
              {"[0].move: unknown actor \"zed\"", "[1].move: unknown actor \"5\""}),
        steps(R"([{"move": "a"}, {"move": "a", "path": "  "}, {"move": "a", "path": "N", "ms": -1},
                  {"move": "a", "path": "N", "ms": 2.5}, {"move": "a", "path": "N", "ms": 0}])",
              {"[0].path: move needs a \"path\" of N/E/S/W letters, e.g. \"NNE\"",
               "[1].path: move needs a \"path\" of N/E/S/W letters, e.g. \"NNE\"",
               "[2].ms: ms must be a whole number >= 0", "[3].ms: ms must be a whole number >= 0"}),
        // Every move and place starts from where the steps before it left the actor.
        steps(R"([{"move": "a", "path": "SSSSS"}, {"move": "a", "path": "S"},
                  {"place": "a", "x": 0, "y": 0}, {"move": "a", "path": "W"}])",
              {"[1].path: the move leaves the stage at (5,11)",
               "[3].path: the move leaves the stage at (-1,0)"}),
        steps(R"([{"move": "a", "path": "SSSSSS"}, {"move": "a", "path": "N"}])",
              {"[0].path: the move leaves the stage at (5,11)"}),
    });
}

// An unknown actor ends the check of its step: the say by zed lacks text and has a bad wait, and
// the place of zed lacks x and y, yet each gives one line. With a known actor the faults of a step
// are reported side by side.
TEST(ValidatorCutscenes, SpeechAndTheOtherVerbs) {
    // An empty say names no actor and is accepted, and an empty portrait is valid too, but an
    // empty sound is not. Blank text counts as missing. An unknown token such as {nmae} is the one
    // warning here, so it stands in the second list. Actor names that are not strings are turned
    // into text for the message: null gives "null" and ["a"] gives "[a]". In a say, wait takes
    // "key" or milliseconds; as a verb it takes milliseconds alone.
    expectReports({
        steps(R"([{"say": "", "text": "Long ago..."}, {"say": "a", "text": "{nmae}", "wait": "key",
                  "window": false, "portrait": ""}, {"say": "b", "text": "x", "wait": 0,
                  "portrait": "face_2"}])",
              {}, {"[1].text: unknown text token {nmae}; it is shown as written"}),
        steps(R"([{"say": "a", "text": "x", "wait": -5, "window": "yes", "portrait": "Face"},
                  {"say": "a", "text": " "}, {"say": "a", "wait": "soon"}])",
              {"[0].wait: wait is \"key\" (default) or milliseconds",
               "[0].window: expected true/false",
               "[0].portrait: must be a picture id (pictures/<id>.png; a-z, 0-9, _)",
               "[1].text: say needs \"text\"", "[2].text: say needs \"text\"",
               "[2].wait: wait is \"key\" (default) or milliseconds"}),
        steps(R"([{"say": "zed", "wait": -5}, {"say": null, "text": "x"}])",
              {"[0].say: unknown actor \"zed\"", "[1].say: unknown actor \"null\""}),
        steps(R"([{"wait": 300}, {"wait": "soon"}, {"wait": -1}, {"wait": 1.5}])",
              {"[1].wait: wait needs milliseconds (a whole number >= 0)",
               "[2].wait: wait needs milliseconds (a whole number >= 0)",
               "[3].wait: wait needs milliseconds (a whole number >= 0)"}),
        steps(R"([{"show": "a"}, {"hide": "zed"}, {"show": ["a"]}])",
              {"[1].hide: unknown actor \"zed\"", "[2].show: unknown actor \"[a]\""}),
        steps(R"([{"place": "a", "x": 3}, {"place": "zed"}, {"place": "a", "x": 20, "y": 0}])",
              {"[0]: place needs \"x\" and \"y\"", "[1].place: unknown actor \"zed\"",
               "[2]: position (20,0) outside 11x11"}),
        steps(R"([{"portrait": ""}, {"portrait": "elder_face"}, {"portrait": "Bad!"},
                  {"portrait": 5}])",
              {"[2].portrait: must be a picture id (pictures/<id>.png; a-z, 0-9, _)",
               "[3].portrait: portrait needs a picture id, or \"\" to hide it"}),
        steps(R"([{"sound": "door"}, {"sound": ""}, {"music": 3}])",
              {"[1].sound: expected a name", "[2].music: expected a name"}),
        steps(R"([{"set_tile": {"x": 3, "y": 4, "tile": "lava"}},
                  {"set_tile": {"x": 3, "y": 4}}, {"set_tile": {"x": 11, "y": 0, "tile": "grass"}}])",
              {"[0].set_tile: unknown tile \"lava\"",
               "[1].set_tile: set_tile needs {\"x\", \"y\", \"tile\"}",
               "[2].set_tile: position (11,0) outside 11x11"}),
        steps(R"([{"camera": {"x": 1, "y": 1}}])",
              {"[0].camera: camera works on a map stage only"}),
    });
}

TEST(ValidatorCutscenes, MapStages) {
    // The first step has two faults and gets two lines, one for the tile and one for the position,
    // since (3,4) lies outside cells 0 to 2. A camera at (2,2) is on the last cell and passes.
    // With y missing, the camera is told what it needs and no position is checked.
    expectReports({
        {"set_tile and camera on a 3 by 3 map",
         withScene(R"({"stage": {"map": "yard", "x": 1, "y": 1}, "steps": [
             {"set_tile": {"x": 3, "y": 4, "tile": "lava"}},
             {"camera": {"x": 1}}, {"camera": {"x": 2, "y": 2}}, {"camera": {"x": 0, "y": 3}}]})"),
         {"cutscenes.json: cutscenes[intro].steps[0].set_tile: unknown tile \"lava\"",
          "cutscenes.json: cutscenes[intro].steps[0].set_tile: position (3,4) outside 3x3",
          "cutscenes.json: cutscenes[intro].steps[1].camera: camera needs {\"x\", \"y\"}",
          "cutscenes.json: cutscenes[intro].steps[3].camera: position (0,3) outside 3x3"}},
    });
}

// Steps in a together list go through the same checks as others but with fewer verbs: say, wait,
// music, camera and a nested together are left out. The message for a step without a verb names
// this shorter list.
TEST(ValidatorCutscenes, Together) {
    // The bare number 1 gets no line and takes no index, so the say written after it is
    // together[0]. The nested together is refused for its verb, with no extra line about being
    // empty. In the last list actor a moves three times, and the second and third are each
    // reported. All three still count: a goes from (5,5) to (5,2), so the later "NNN" ends at
    // (5,-1).
    expectReports({
        steps(R"([{"together": []}, {"together": {"move": "a"}}])",
              {"[0].together: together needs a list of steps",
               "[1].together: together needs a list of steps"}),
        steps(R"([{"together": [{"move": "a", "path": "N"}, {"show": "b"}, {"sound": "horn"}]}])",
              {}),
        steps(R"([{"together": [1, {"say": "a", "text": "hi"}, {"wait": 5}, {"together": []},
                                {"text": "x"}, {"music": "x", "if": ""}]}])",
              {"[0].together[0].say: \"say\" cannot be played together (allowed: move, show, "
               "hide, place, portrait, sound, set_tile)",
               "[0].together[1].wait: \"wait\" cannot be played together (allowed: move, show, "
               "hide, place, portrait, sound, set_tile)",
               "[0].together[2].together: \"together\" cannot be played together (allowed: "
               "move, show, hide, place, portrait, sound, set_tile)",
               "[0].together[3]: step needs one of: move, show, hide, place, portrait, sound, "
               "set_tile",
               "[0].together[4].if: if needs a condition, e.g. has_item(\"key\")",
               "[0].together[4].music: \"music\" cannot be played together (allowed: move, "
               "show, hide, place, portrait, sound, set_tile)"}),
        steps(R"([{"together": [{"move": "a", "path": "N"}, {"move": "b", "path": "E"},
                                {"move": "a", "path": "N"}, {"move": "a", "path": "N"},
                                {"move": "zed", "path": "N"}]},
                  {"move": "a", "path": "NNN"}])",
              {"[0].together: actor \"a\" moves twice in one together",
               "[0].together: actor \"a\" moves twice in one together",
               "[0].together[4].move: unknown actor \"zed\"",
               // The moves of the together list count for the steps after it.
               "[1].path: the move leaves the stage at (5,-1)"}),
    });
}

// A self-start is found by comparing a scene's own id with those its closing actions start. Its
// line points at then as a whole, without an index, unlike the lines about single actions.
TEST(ValidatorCutscenes, ClosingActionsAndScenesThatStartThemselves) {
    expectReports({
        {"the actions at the end are actions",
         withScene(R"({"stage": {"arena": "field"}, "steps": [{"wait": 0}],
                       "then": [{"give": "gem"}, {"cutscene": "outro"}]})"),
         {"cutscenes.json: cutscenes[intro].then[0].give: unknown item \"gem\"",
          "cutscenes.json: cutscenes[intro].then[1].cutscene: unknown cutscene \"outro\""}},
        {"a scene that starts itself is caught once, after every scene's own lines; a chain is "
         "not followed",
         [](TestModule& m) {
             // Two closing actions start the scene again, but one line is expected for the scene,
             // not one for each action.
             withScene(R"({"stage": {"arena": "field"}, "steps": [{"wait": 0}],
                           "then": [{"cutscene": "intro"}, {"cutscene": "intro"}]})")(m);
             // This scene and the next start each other, and no loop is reported for either. The
             // unknown item is there to show the order: its line comes before the one about intro,
             // although intro stands first in the list.
             TestModule::add(m.cutscenes, json(R"({"id": "a", "stage": {"arena": "field"},
                 "steps": [{"wait": 0}], "then": [{"cutscene": "b"}, {"give": "gem"}]})"));
             // This scene also starts itself, but under an if, so the start depends on the
             // condition and gets no line. Only a start standing directly in then is reported.
             TestModule::add(m.cutscenes, json(R"({"id": "b", "stage": {"arena": "field"},
                 "steps": [{"wait": 0}], "then": [{"cutscene": "a"},
                 {"if": "gold > 0", "then": [{"cutscene": "b"}]}]})"));
         },
         {"cutscenes.json: cutscenes[a].then[1].give: unknown item \"gem\"",
          "cutscenes.json: cutscenes[intro].then: cut-scene starts itself again (endless "
          "loop)"}},
    });
}

}  // namespace
}  // namespace quillmoor
