/*
 * Checks how a cutscene is read from JSON into a CutsceneDef together with a report of errors and
 * warnings. Each test passes one object through readScene and then compares the record, the report
 * or both. Reading does not stop at a fault, so a broken scene still gives a record, and the tests
 * fix what each field holds afterwards. Unknown keys give warnings, while wrong or missing values
 * give errors.
 */
#include "data/cutscene_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/data/record_reading_support.h"

namespace quillmoor {
namespace {

using testing::Lines;
using testing::readListItem;

// The object is read as the first entry of a list, which is why every expected path starts with
// [0].
testing::ReadRecord<CutsceneDef> readScene(const std::string& json) {
    return readListItem<CutsceneDef>(json, "cutscenes.json");
}

TEST(CutsceneRecord, Defaults) {
    // The smallest scene that reads without errors: an id and a stage. A map stage also needs its
    // x and y.
    auto read = readScene(R"({"id": "intro", "stage": {"map": "town1", "x": 5, "y": 3}})");
    EXPECT_EQ(read.report.errors, Lines{});
    const CutsceneDef& c = read.record;
    EXPECT_EQ(c.title, std::nullopt);
    EXPECT_EQ(c.stage.map, "town1");
    EXPECT_EQ(c.stage.arena, std::nullopt);
    EXPECT_EQ(c.stage.at, (GridPoint{5, 3}));
    EXPECT_FALSE(c.stage.npcs);
    EXPECT_TRUE(c.actors.empty());
    EXPECT_TRUE(c.steps.empty());
    EXPECT_TRUE(c.then.empty());
    EXPECT_EQ(c.music, std::nullopt);
    // Unlike npcs and hidden, which are false when left out, this flag starts out true.
    EXPECT_TRUE(c.skippable);
    EXPECT_EQ(c.stepMs, 300);
}

TEST(CutsceneRecord, ReadsEveryKey) {
    auto read = readScene(R"({"id": "dawn", "title": "Brinehollow", "music": "sunrise",
        "skippable": false, "stepMs": 120,
        "stage": {"map": "town1", "x": 4, "y": 6, "npcs": true},
        "actors": [{"id": "m", "x": 1, "y": 1, "npc": "mara"},
                   {"id": "r", "x": 2, "y": 1, "monster": "rat", "hidden": true}],
        "steps": [{"say": "Morning."}], "then": [{"do": "set", "var": "dawn"}]})");
    EXPECT_EQ(read.report.errors, Lines{});
    EXPECT_EQ(read.report.warnings, Lines{});
    const CutsceneDef& c = read.record;
    EXPECT_EQ(c.id, "dawn");
    EXPECT_EQ(c.title, "Brinehollow");
    EXPECT_EQ(c.music, "sunrise");
    EXPECT_FALSE(c.skippable);
    EXPECT_EQ(c.stepMs, 120);
    EXPECT_EQ(c.stage.map, "town1");
    EXPECT_EQ(c.stage.at, (GridPoint{4, 6}));
    EXPECT_TRUE(c.stage.npcs);
    ASSERT_EQ(c.actors.size(), 2u);
    EXPECT_EQ(c.actors[0].id, "m");
    EXPECT_EQ(c.actors[0].npc, "mara");
    // A key that is not given stays nullopt and is not turned into an empty string; the check for
    // exactly one source depends on telling these apart.
    EXPECT_EQ(c.actors[0].monster, std::nullopt);
    EXPECT_EQ(c.actors[1].at, (GridPoint{2, 1}));
    EXPECT_EQ(c.actors[1].monster, "rat");
    EXPECT_TRUE(c.actors[1].hidden);
    ASSERT_EQ(c.steps.size(), 1u);
    // Actions stay as JSON in the record, so they are compared through dump(), which writes no
    // spaces.
    EXPECT_EQ(c.steps[0].dump(), R"({"say":"Morning."})");
    ASSERT_EQ(c.then.size(), 1u);
    EXPECT_EQ(c.then[0].dump(), R"({"do":"set","var":"dawn"})");
}

TEST(CutsceneStageRecord, ExactlyOneOfArenaAndMap) {
    struct Case {
        const char* stage;
        Lines errors;
        std::optional<GridPoint> at;
    };
    // The same message serves for both keys and for neither.
    const char* kBoth =
        "cutscenes.json: [0].stage: stage needs exactly one of \"arena\" or \"map\"";
    // The position is optional and is filled only when a map is given. A missing y is reported and
    // read as 0, so x 2 alone gives (2, 0). With both keys present the stage is an error, but the
    // map's position is still read.
    for (const Case& c : std::vector<Case>{
             {R"("stage": {"arena": "field", "map": "town1", "x": 2, "y": 1})",
              {kBoth},
              GridPoint{2, 1}},
             {R"("stage": {"map": "town1", "x": 2})",
              {"cutscenes.json: [0].stage.y: missing integer"},
              GridPoint{2, 0}},
             // x and y are not even read without a map
             {R"("stage": {"arena": "field", "x": "left", "y": -1})", {}, std::nullopt},
             {R"("stage": {})", {kBoth}, std::nullopt},
             {R"("stage": {"map": null, "arena": null})", {kBoth}, std::nullopt},
             {R"("title": "Dawn")", {kBoth}, std::nullopt},
             {R"("stage": "town1")", {kBoth}, std::nullopt},
         }) {
        // The fragment is a whole key with its value, so a case can leave the stage out or give it
        // the wrong type. Both report as a stage with neither arena nor map, with no separate type
        // error.
        auto read = readScene(std::string(R"({"id": "s", )") + c.stage + "}");
        EXPECT_EQ(read.report.errors, c.errors) << c.stage;
        EXPECT_EQ(read.record.stage.at, c.at) << c.stage;
    }
}

TEST(CutsceneActorRecord, WhatItPlays) {
    const char* kExactlyOne =
        "cutscenes.json: [0].actors[0]: actor needs exactly one of \"sprite\", \"npc\", "
        "\"monster\" or \"party\"";
    const char* kParty =
        "cutscenes.json: [0].actors[0].party: party is \"leader\" or a member number (1, 2, ...)";
    struct Case {
        const char* actor;
        Lines errors;
    };
    // A member number must be written as an integer of at least 1, so 2.0 fails although it equals
    // 2. Counting the sources is separate from checking them: a party of 0 is invalid, yet beside
    // an npc it still makes two, and both errors appear.
    for (const Case& c : std::vector<Case>{
             {R"("sprite": "ghost")", {}},
             {R"("npc": "bob")", {}},
             {R"("monster": "rat")", {}},
             {R"("party": "leader")", {}},
             {R"("party": 3)", {}},
             {R"("party": 0)", {kParty}},
             {R"("party": -2)", {kParty}},
             {R"("party": 1.5)", {kParty}},
             {R"("party": 2.0)", {kParty}},
             {R"("party": "first")", {kParty}},
             {R"("party": "Leader")", {kParty}},
             {R"("party": [1])", {kParty}},
             {R"("sprite": "ghost", "npc": "bob")", {kExactlyOne}},
             {R"("hidden": true)", {kExactlyOne}},
             {R"("sprite": "ghost", "party": null)", {}},  // null counts as absent
             // present though not text: it still counts
             {R"("sprite": 5, "npc": "bob")",
              {"cutscenes.json: [0].actors[0].sprite: expected a string", kExactlyOne}},
             {R"("party": 0, "npc": "bob")", {kParty, kExactlyOne}},
         }) {
        // The stage, id and position are valid in every case, so any error comes from the fragment
        // alone.
        auto read = readScene(std::string(R"({"id": "s", "stage": {"arena": "a"},
            "actors": [{"id": "a1", "x": 1, "y": 2, )") +
                              c.actor + "}]}");
        EXPECT_EQ(read.report.errors, c.errors) << c.actor;
        // An actor with errors stays in the list. The next line indexes it, so the size is
        // asserted first.
        ASSERT_EQ(read.record.actors.size(), 1u);
        EXPECT_EQ(read.record.actors[0].at, (GridPoint{1, 2}));
    }
}

TEST(CutsceneActorRecord, KeepsPartyAsWritten) {
    auto read = readScene(R"({"id": "s", "stage": {"arena": "a"}, "actors": [
        {"id": "hero", "x": 0, "y": 0, "party": "leader", "name": "You", "portrait": "face",
         "hidden": true},
        {"id": "odd", "x": 0, "y": 0, "party": 1.5},
        {"id": "g", "x": 0, "y": 0, "sprite": "ghost"}]})");
    const std::vector<CutsceneActor>& a = read.record.actors;
    ASSERT_EQ(a.size(), 3u);
    // Party may be text or a number and is kept as the JSON value it was written as.
    EXPECT_EQ(a[0].party, Json("leader"));
    EXPECT_EQ(a[0].name, "You");
    EXPECT_EQ(a[0].portrait, "face");
    EXPECT_TRUE(a[0].hidden);
    // The rejected 1.5 is kept too. A value in the record does not show that it passed its check;
    // only the report tells.
    EXPECT_EQ(a[1].party, Json(1.5));
    EXPECT_EQ(a[2].party, std::nullopt);
    EXPECT_EQ(a[2].sprite, "ghost");
    EXPECT_FALSE(a[2].hidden);
}

TEST(CutsceneRecord, StepsKeepOnlyObjects) {
    auto read = readScene(R"({"id": "s", "stage": {"arena": "a"},
        "steps": [{"say": "one"}, {"wait": 100}, 7, {"say": "three"}],
        "then": [{"do": "set", "var": "seen", "value": true}, "end"]})");
    // Indexes in messages count the entries as written, before any are dropped. The 7 is entry 2
    // and is removed, so steps[2] in the record is the entry written at index 3.
    EXPECT_EQ(read.report.errors, (Lines{"cutscenes.json: [0].steps[2]: action must be an object",
                                         "cutscenes.json: [0].then[1]: action must be an object"}));
    const CutsceneDef& c = read.record;
    // Being an object is enough at this stage: {"wait": 100} is kept without a look at its keys.
    ASSERT_EQ(c.steps.size(), 3u);
    EXPECT_EQ(c.steps[2].dump(), R"({"say":"three"})");
    ASSERT_EQ(c.then.size(), 1u);
    EXPECT_EQ(c.then[0].dump(), R"({"do":"set","var":"seen","value":true})");
}

TEST(CutsceneRecord, WholeReportOfABrokenScene) {
    // The keys are deliberately out of order. The report must follow the reader's own order and
    // not the order in the text.
    auto read = readScene(R"({"speed": 2, "stepMs": -1, "skippable": "no", "music": 3,
        "then": {"do": "end"}, "steps": "walk",
        "actors": [{"hidden": 1, "portrait": 2, "name": 3, "npc": "bob", "monster": "rat",
                    "x": -1, "party": 0, "mask": true}],
        "stage": {"npcs": "yes", "map": "town1", "arena": "field", "zoom": 2},
        "title": 5})");
    EXPECT_EQ(read.report.warnings,
              (Lines{
                  "cutscenes.json: [0].speed: unknown key (allowed: id, title, stage, actors, "
                  "steps, then, music, skippable, stepMs)",
                  "cutscenes.json: [0].stage.zoom: unknown key (allowed: arena, map, x, y, npcs)",
                  "cutscenes.json: [0].actors[0].mask: unknown key (allowed: id, x, y, sprite, "
                  "npc, monster, party, name, portrait, hidden)",
              }));
    // The order is part of the check. An actor's party is judged before its id, and the count of
    // its sources comes after its other fields. The stage's x and y are reported as missing only
    // because a map is present.
    EXPECT_EQ(read.report.errors,
              (Lines{
                  "cutscenes.json: [0].id: missing string",
                  "cutscenes.json: [0].title: expected a string",
                  "cutscenes.json: [0].stage: stage needs exactly one of \"arena\" or \"map\"",
                  "cutscenes.json: [0].stage.x: missing integer",
                  "cutscenes.json: [0].stage.y: missing integer",
                  "cutscenes.json: [0].stage.npcs: expected true/false",
                  "cutscenes.json: [0].actors[0].party: party is \"leader\" or a member number "
                  "(1, 2, ...)",
                  "cutscenes.json: [0].actors[0].id: missing string",
                  "cutscenes.json: [0].actors[0].x: must be >= 0 (got -1)",
                  "cutscenes.json: [0].actors[0].y: missing integer",
                  "cutscenes.json: [0].actors[0].name: expected a string",
                  "cutscenes.json: [0].actors[0].portrait: expected a string",
                  "cutscenes.json: [0].actors[0].hidden: expected true/false",
                  "cutscenes.json: [0].actors[0]: actor needs exactly one of \"sprite\", \"npc\", "
                  "\"monster\" or \"party\"",
                  "cutscenes.json: [0].steps: expected a list",
                  "cutscenes.json: [0].then: expected a list",
                  "cutscenes.json: [0].music: expected a string",
                  "cutscenes.json: [0].skippable: expected true/false",
                  "cutscenes.json: [0].stepMs: must be >= 0 (got -1)",
              }));
    const CutsceneDef& c = read.record;
    EXPECT_EQ(c.stage.arena, "field");
    EXPECT_EQ(c.stage.at, (GridPoint{0, 0}));
    // A value of the wrong type leaves the default in place, so "no" gives true.
    EXPECT_TRUE(c.skippable);
    // A number of the right type but out of range is kept as written, and the default of 300 does
    // not return.
    EXPECT_EQ(c.stepMs, -1);
    EXPECT_EQ(c.actors[0].party, Json(0));
}

}  // namespace
}  // namespace quillmoor
