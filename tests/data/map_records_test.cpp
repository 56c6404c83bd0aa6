/*
 * Checks how a whole map file becomes a MapDef with its entrances, people, topics, events and
 * objects. Most tests build the text from fragments: grassGrid supplies a valid legend and rows,
 * and readMap adds the braces and reads the result under one fixed path, so the report holds just
 * the faults a test put in. Defaults depend on other keys: kind decides several of them, the grid
 * size gives the start cell, and names fall back on one another. Messages follow the reader's
 * order, which the long report near the end pins across nested records.
 */
#include "data/map_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/data/record_reading_support.h"

namespace quillmoor {
namespace {

using testing::Lines;
using testing::readFileRoot;

// A grid of the given size, all grass.
std::string grassGrid(int width, int height) {
    // The result is two object members without braces or a comma at either end, so callers add the
    // comma on the side where more keys follow. grassGrid(2, 1) gives the legend and then "rows":
    // ["gg"].
    std::string rows;
    for (int y = 0; y < height; ++y)
        rows += (y ? ", \"" : "\"") + std::string(static_cast<std::size_t>(width), 'g') + "\"";
    return R"("legend": {"g": "grass"}, "rows": [)" + rows + "]";
}

// Takes the members of the map object without the outer braces. The fixed path is what the
// expected messages in these tests begin with.
testing::ReadRecord<MapDef> readMap(const std::string& keys) {
    return readFileRoot<MapDef>("{" + keys + "}", "maps/town1.json");
}

TEST(MapRecord, KindDecidesTheDefaults) {
    struct Case {
        // A JSON fragment with its own trailing comma, so the empty string leaves the key out
        // altogether and still makes valid text.
        const char* kind;
        Lines errors;
        bool wrap;
        int64_t encounterPct;
        bool lineOfSight;
    };
    // Without a kind the map gets the town defaults. A world wraps, has an encounter chance of 4
    // and uses line of sight. The unknown "cave" is reported and then treated like a town.
    for (const Case& c : std::vector<Case>{
             {"", {}, false, 0, false},
             {R"("kind": "town",)", {}, false, 0, false},
             {R"("kind": "world",)", {}, true, 4, true},
             {R"("kind": "cave",)",
              {"maps/town1.json: kind: must be one of world/town"},
              false,
              0,
              false},
         }) {
        auto read = readMap(std::string(c.kind) + R"("id": "town1", )" + grassGrid(20, 15));
        EXPECT_EQ(read.report.errors, c.errors) << c.kind;
        const MapDef& m = read.record;
        EXPECT_EQ(m.wrap, c.wrap) << c.kind;
        EXPECT_EQ(m.encounterPct, c.encounterPct) << c.kind;
        EXPECT_EQ(m.lineOfSight, c.lineOfSight) << c.kind;
        EXPECT_EQ(m.name, "town1");
        EXPECT_EQ(m.displayName, "town1");
        // The default start is the middle column of the bottom row: 20 / 2 = 10 and 15 - 1 = 14,
        // counting from 0.
        EXPECT_EQ(m.start, (GridPoint{10, 14}));
        EXPECT_EQ(m.exit, std::nullopt);
        EXPECT_EQ(m.width(), 20);
        EXPECT_EQ(m.height(), 15);
    }
    // The unknown word itself stays in the record; just the defaults come from town. The errors of
    // this read are not compared, as the text has neither id nor rows.
    EXPECT_EQ(readMap(R"("kind": "cave")").record.kind, "cave");
}

TEST(MapRecord, NamesAndStart) {
    struct Case {
        std::string keys;
        Lines errors;
        // The names form a chain: name falls back to id, and displayName falls back to name.
        std::string id, name, displayName;
        GridPoint start;
    };
    // An empty displayName is a real value and stays empty, while null counts as absent. For
    // start, null is present, and a value that is not an object leaves both coordinates missing,
    // giving (0, 0) and not the default cell. Without rows the grid is 0 by 0, so the default
    // start is 0 / 2 = 0 and 0 - 1 = -1, a cell outside the map.
    for (const Case& c : std::vector<Case>{
             {R"("id": "a", "name": "Alder", )" + grassGrid(3, 3),
              {},
              "a",
              "Alder",
              "Alder",
              {1, 2}},
             {R"("id": "a", "displayName": "", )" + grassGrid(3, 3), {}, "a", "a", "", {1, 2}},
             {R"("id": "a", "displayName": null, )" + grassGrid(3, 3), {}, "a", "a", "a", {1, 2}},
             // an id that is not text gives no name either
             {R"("id": 7, )" + grassGrid(3, 3),
              {"maps/town1.json: id: expected a string"},
              "",
              "",
              "",
              {1, 2}},
             {R"("id": "a", "start": {"x": 0, "y": 1}, )" + grassGrid(3, 3),
              {},
              "a",
              "a",
              "a",
              {0, 1}},
             // a start key holding null is present and reads as an empty object
             {R"("id": "a", "start": null, )" + grassGrid(3, 3),
              {"maps/town1.json: start.x: missing integer",
               "maps/town1.json: start.y: missing integer"},
              "a",
              "a",
              "a",
              {0, 0}},
             {R"("id": "a", "start": [1, 2], )" + grassGrid(3, 3),
              {"maps/town1.json: start.x: missing integer",
               "maps/town1.json: start.y: missing integer"},
              "a",
              "a",
              "a",
              {0, 0}},
             {R"("id": "a")",
              {"maps/town1.json: rows: missing list of strings"},
              "a",
              "a",
              "a",
              {0, -1}},
         }) {
        auto read = readMap(c.keys);
        EXPECT_EQ(read.report.errors, c.errors) << c.keys;
        EXPECT_EQ(read.record.id, c.id) << c.keys;
        EXPECT_EQ(read.record.name, c.name) << c.keys;
        EXPECT_EQ(read.record.displayName, c.displayName) << c.keys;
        EXPECT_EQ(read.record.start, c.start) << c.keys;
    }
}

TEST(MapRecord, ReadsEveryKey) {
    // Values given against the world defaults, so a key read from the wrong
    // place shows.
    auto read = readMap(R"("kind": "world", "id": "vale", "name": "Vale",
        "displayName": "The Vale", "wrap": false, "music": "vale_theme",
        "start": {"x": 1, "y": 0}, "exit": {"map": "world", "x": 7, "y": 8},
        "encounterPct": 10, "encounters": ["orc", "bat"], "lit": false, "lineOfSight": false, )" +
                        grassGrid(3, 2));
    EXPECT_EQ(read.report.errors, Lines{});
    EXPECT_EQ(read.report.warnings, Lines{});
    const MapDef& m = read.record;
    EXPECT_EQ(m.kind, "world");
    EXPECT_EQ(m.id, "vale");
    EXPECT_EQ(m.name, "Vale");
    EXPECT_EQ(m.displayName, "The Vale");
    EXPECT_FALSE(m.wrap);
    EXPECT_EQ(m.music, "vale_theme");
    EXPECT_EQ(m.start, (GridPoint{1, 0}));
    EXPECT_EQ(m.exit, (MapPoint{{7, 8}, "world"}));
    EXPECT_EQ(m.encounterPct, 10);
    EXPECT_EQ(m.encounters, (Lines{"orc", "bat"}));
    EXPECT_FALSE(m.lineOfSight);
    // (2, 1) is the last cell of the 3 by 2 grid, so the whole grid has to be in place for this to
    // hold.
    EXPECT_EQ(*m.grid.idAt(2, 1), "grass");
}

TEST(MapRecord, SizeKeysOnlyStateTheExpectedSize) {
    struct Case {
        std::string keys;
        Lines errors;
    };
    // Either key may be left out, and just the one given is compared with the rows.
    for (const Case& c : std::vector<Case>{
             {R"("width": 20, "height": 2, )", {}},
             {R"("width": 21, )", {"maps/town1.json: rows: width is 20, expected 21"}},
             {R"("height": 3, )", {"maps/town1.json: rows: height is 2, expected 3"}},
             // present with null: read, so "missing integer", and then expected as 0
             {R"("width": null, )",
              {"maps/town1.json: width: missing integer",
               "maps/town1.json: rows: width is 20, expected 0"}},
         }) {
        auto read = readMap(c.keys + R"("id": "a", )" + grassGrid(20, 2));
        EXPECT_EQ(read.report.errors, c.errors) << c.keys;
        // The size comes from the rows even when the width key disagrees, so code using the map
        // never steps by a width that the grid lacks.
        EXPECT_EQ(read.record.width(), 20) << c.keys;
    }
}

TEST(MapRecord, Exit) {
    struct Case {
        const char* exit;
        Lines errors;
        std::optional<MapPoint> expected;
    };
    // Text or null under exit means no exit and no error, unlike start, where both coordinates
    // would be reported missing. An object always gives an exit, even with its map name missing.
    for (const Case& c : std::vector<Case>{
             {R"("exit": {"map": "world", "x": 4, "y": 5})", {}, MapPoint{{4, 5}, "world"}},
             {R"("exit": "world")", {}, std::nullopt},
             {R"("exit": null)", {}, std::nullopt},
             {R"("exit": {"x": 4, "y": 5})",
              {"maps/town1.json: exit.map: missing string"},
              MapPoint{{4, 5}, ""}},
         }) {
        auto read = readMap(std::string(c.exit) + R"(, "id": "a", )" + grassGrid(2, 2));
        EXPECT_EQ(read.report.errors, c.errors) << c.exit;
        EXPECT_EQ(read.record.exit, c.expected) << c.exit;
    }
}

TEST(MapRecord, Entrances) {
    // tx and ty are optional as a pair, but one of them makes the other required. A tx holding
    // null is present too, so it is reported missing and not ignored. Unknown keys of an entrance,
    // such as "note", raise no warning.
    auto read = readMap(R"("id": "a", )" + grassGrid(2, 2) + R"(, "entrances": [
        {"x": 1, "y": 0, "target": "cave", "note": "unchecked"},
        {"x": 0, "y": 1, "target": "keep", "tx": 3, "ty": -2},
        {"x": 0, "y": 0, "target": "keep", "tx": 3},
        {"x": 0, "y": 0, "target": "keep", "tx": null, "ty": 4},
        {"target": 5}])");
    EXPECT_EQ(read.report.warnings, Lines{});
    EXPECT_EQ(read.report.errors, (Lines{
                                      "maps/town1.json: entrances[2].ty: missing integer",
                                      "maps/town1.json: entrances[3].tx: missing integer",
                                      "maps/town1.json: entrances[4].x: missing integer",
                                      "maps/town1.json: entrances[4].y: missing integer",
                                      "maps/town1.json: entrances[4].target: expected a string",
                                  }));
    const std::vector<Entrance>& e = read.record.entrances;
    ASSERT_EQ(e.size(), 5u);
    // Without tx and ty the arrival cell stays unset, which is not the same as cell (0, 0).
    EXPECT_EQ(e[0], (Entrance{{1, 0}, "cave", std::nullopt}));
    EXPECT_EQ(e[1], (Entrance{{0, 1}, "keep", GridPoint{3, -2}}));  // no minimum on tx, ty
    // A half-given arrival cell is still set, with 0 for the missing coordinate.
    EXPECT_EQ(e[2].targetAt, (GridPoint{3, 0}));
    EXPECT_EQ(e[3].targetAt, (GridPoint{0, 4}));
}

TEST(NpcRecord, Defaults) {
    auto read = readMap(R"("id": "a", )" + grassGrid(2, 2) +
                        R"(, "npcs": [{"id": "bob", "name": "Bob", "x": 1, "y": 0}])");
    EXPECT_EQ(read.report.errors, Lines{});
    // ASSERT ends the test on failure, which keeps the index below from reaching into an empty
    // list.
    ASSERT_EQ(read.record.npcs.size(), 1u);
    const NpcDef& n = read.record.npcs[0];
    EXPECT_EQ(n.at, (GridPoint{1, 0}));
    EXPECT_EQ(n.pronoun, "they");
    EXPECT_EQ(n.sprite, "npc_villager");
    EXPECT_EQ(n.movement, "fixed");
    EXPECT_EQ(n.look, "");
    EXPECT_EQ(n.greeting, "");
    EXPECT_EQ(n.job, "");
    // Some replies have stock text while look, greeting and job default to empty, so an empty
    // string is how the record shows that nothing was written for those three.
    EXPECT_EQ(n.health, "I'm feeling fine.");
    EXPECT_EQ(n.unknown, "I'm not sure about that.");
    EXPECT_EQ(n.bye, "BYE.");
    EXPECT_TRUE(n.topics.empty());
    EXPECT_EQ(n.shop, std::nullopt);
    EXPECT_EQ(n.condition, std::nullopt);
    EXPECT_FALSE(n.guard);
    EXPECT_EQ(n.turnAway, 0);
}

TEST(NpcRecord, ReadsEveryKey) {
    // Each value differs from its default, so a key that was never read would show. The text
    // writes the condition under "if", which C++ reserves as a keyword; the record calls it
    // condition.
    auto read = readMap(R"("id": "a", )" + grassGrid(2, 2) + R"(, "npcs": [{"id": "mara",
        "name": "Mara", "pronoun": "she", "sprite": "npc_smith", "x": 1, "y": 1,
        "movement": "wander", "look": "A smith.", "greeting": "Hail!", "job": "I forge.",
        "health": "Sore arms.", "topics": [{"words": "iron", "text": "Hard to find."}],
        "unknown": "Eh?", "bye": "FARE WELL.", "shop": "forge", "joinClass": "fighter",
        "monster": "brute", "if": "turn > 2", "guard": true, "turnAway": 25}])");
    EXPECT_EQ(read.report.errors, Lines{});
    EXPECT_EQ(read.report.warnings, Lines{});
    ASSERT_EQ(read.record.npcs.size(), 1u);
    const NpcDef& n = read.record.npcs[0];
    EXPECT_EQ(n.id, "mara");
    EXPECT_EQ(n.name, "Mara");
    EXPECT_EQ(n.pronoun, "she");
    EXPECT_EQ(n.sprite, "npc_smith");
    EXPECT_EQ(n.at, (GridPoint{1, 1}));
    EXPECT_EQ(n.movement, "wander");
    EXPECT_EQ(n.look, "A smith.");
    EXPECT_EQ(n.greeting, "Hail!");
    EXPECT_EQ(n.job, "I forge.");
    EXPECT_EQ(n.health, "Sore arms.");
    ASSERT_EQ(n.topics.size(), 1u);
    EXPECT_EQ(n.topics[0].text, "Hard to find.");
    EXPECT_EQ(n.unknown, "Eh?");
    EXPECT_EQ(n.bye, "FARE WELL.");
    EXPECT_EQ(n.shop, "forge");
    EXPECT_EQ(n.joinClass, "fighter");
    EXPECT_EQ(n.monster, "brute");
    EXPECT_EQ(n.condition, "turn > 2");
    EXPECT_TRUE(n.guard);
    EXPECT_EQ(n.turnAway, 25);
}

TEST(TopicRecord, Replies) {
    // Covers the three shapes of "ask": one reply, two empty ones, and plain text in place of an
    // object. None of them is an error, nor is leaving out "no" when "yes" is given.
    auto read = readMap(R"("id": "a", )" + grassGrid(2, 2) + R"(, "npcs": [{"id": "bob",
        "name": "Bob", "x": 0, "y": 0, "topics": [
            {"id": "t", "words": ["join", "party"], "text": "Join us?", "if": "gold > 5",
             "once": true, "actions": [{"do": "say"}],
             "ask": {"yes": {"text": "Good.", "actions": [{"do": "join"}]}}},
            {"words": "hi", "text": "Hello.", "ask": {"yes": null, "no": {}}},
            {"words": "x", "text": "y", "ask": "yes"}]}])");
    EXPECT_EQ(read.report.errors, Lines{});
    const std::vector<Topic>& t = read.record.npcs[0].topics;
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].id, "t");
    EXPECT_EQ(t[0].words, (Lines{"join", "party"}));
    EXPECT_EQ(t[0].condition, "gold > 5");
    EXPECT_TRUE(t[0].once);
    EXPECT_EQ(t[0].actions.size(), 1u);
    // The reply is optional, so it must be known to exist before the lines below reach into it.
    ASSERT_TRUE(t[0].yes.has_value());
    EXPECT_EQ(t[0].yes->text, "Good.");
    EXPECT_EQ(t[0].yes->actions.at(0).dump(), R"({"do":"join"})");
    EXPECT_FALSE(t[0].no.has_value());
    // A reply key holding null is still a reply, an empty one.
    EXPECT_EQ(t[1].yes, (DialogReply{}));
    EXPECT_EQ(t[1].no, (DialogReply{}));
    EXPECT_EQ(t[1].words, Lines{"hi"});
    // An ask that is not an object has neither reply.
    EXPECT_FALSE(t[2].yes.has_value());
    EXPECT_FALSE(t[2].no.has_value());
}

TEST(EventRecord, AreaAndItem) {
    struct Case {
        const char* json;
        Lines errors;
        std::optional<GridPoint> at;
        int64_t w, h;
    };
    // An x key makes the event belong to a cell, and a missing y is then an error that reads as 0.
    // With neither, the event has no place and w and h stay 1. The sizes are checked even without
    // a cell, and a 0 is kept. "climb" is refused because the word in the list is "klimb".
    for (const Case& c : std::vector<Case>{
             {R"({"trigger": "step", "x": 1, "y": 1, "w": 2, "h": 3})", {}, GridPoint{1, 1}, 2, 3},
             {R"({"trigger": "turn"})", {}, std::nullopt, 1, 1},
             {R"({"trigger": "step", "x": 4})",
              {"maps/town1.json: events[0].y: missing integer"},
              GridPoint{4, 0},
              1,
              1},
             {R"({"trigger": "step", "x": null})",
              {"maps/town1.json: events[0].x: missing integer",
               "maps/town1.json: events[0].y: missing integer"},
              GridPoint{0, 0},
              1,
              1},
             {R"({"trigger": "search", "w": 0, "h": 0})",
              {"maps/town1.json: events[0].w: must be >= 1 (got 0)",
               "maps/town1.json: events[0].h: must be >= 1 (got 0)"},
              std::nullopt,
              0,
              0},
             {R"({"trigger": "use_item"})",
              {"maps/town1.json: events[0]: use_item event needs \"item\""},
              std::nullopt,
              1,
              1},
             // the key alone satisfies the check
             {R"({"trigger": "use_item", "item": null})", {}, std::nullopt, 1, 1},
             {R"({"trigger": "use_item", "item": "key"})", {}, std::nullopt, 1, 1},
             {R"({"trigger": "climb", "item": "key"})",
              {"maps/town1.json: events[0].trigger: must be one of "
               "step/search/look/use_item/enter/turn/klimb/descend"},
              std::nullopt,
              1,
              1},
         }) {
        auto read = readMap(R"("id": "a", )" + grassGrid(2, 2) + R"(, "events": [)" + c.json + "]");
        EXPECT_EQ(read.report.errors, c.errors) << c.json;
        // A wrong count ends the whole test, so later cases do not run, whereas the EXPECT checks
        // let the loop go on.
        ASSERT_EQ(read.record.events.size(), 1u);
        const EventDef& e = read.record.events[0];
        EXPECT_EQ(e.at, c.at) << c.json;
        EXPECT_EQ(e.w, c.w) << c.json;
        EXPECT_EQ(e.h, c.h) << c.json;
    }
}

TEST(EventRecord, ReadsEveryKey) {
    // The area is 2 by 4 starting at (1, 0), which reaches past the 2 by 2 grid, yet no error is
    // expected: reading does not compare events with the map size.
    auto read = readMap(R"("id": "a", )" + grassGrid(2, 2) + R"(, "events": [
        {"id": "gate", "trigger": "use_item", "x": 1, "y": 0, "w": 2, "h": 4,
         "if": "!opened", "actions": [{"do": "set", "var": "opened"}], "once": true,
         "item": "brass_key"}])");
    EXPECT_EQ(read.report.errors, Lines{});
    EXPECT_EQ(read.report.warnings, Lines{});
    ASSERT_EQ(read.record.events.size(), 1u);
    const EventDef& e = read.record.events[0];
    EXPECT_EQ(e.id, "gate");
    EXPECT_EQ(e.trigger, "use_item");
    EXPECT_EQ(e.at, (GridPoint{1, 0}));
    EXPECT_EQ(e.w, 2);
    EXPECT_EQ(e.h, 4);
    EXPECT_EQ(e.condition, "!opened");
    ASSERT_EQ(e.actions.size(), 1u);
    EXPECT_EQ(e.actions[0].dump(), R"({"do":"set","var":"opened"})");
    EXPECT_TRUE(e.once);
    EXPECT_EQ(e.item, "brass_key");
}

TEST(MapObjectRecord, ChestAndTrap) {
    // The ids of the second and third objects are missing on purpose; an object needs none, unlike
    // an npc or the map itself.
    auto read = readMap(R"("id": "a", )" + grassGrid(2, 2) + R"(, "objects": [
        {"id": "c1", "type": "chest", "x": 1, "y": 1, "gold": [5, 10],
         "items": {"gem": 2, "key": 1}, "trap": "acid", "if": "turn > 3"},
        {"type": "chest", "x": 0, "y": 0, "trap": "spikes"},
        {"type": "ship", "x": 0, "y": 1}])");
    EXPECT_EQ(read.report.errors,
              Lines{"maps/town1.json: objects[1].trap: must be one of acid/poison/bomb/sleep"});
    const std::vector<MapObject>& o = read.record.objects;
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0].id, "c1");
    EXPECT_EQ(o[0].type, "chest");
    EXPECT_EQ(o[0].at, (GridPoint{1, 1}));
    EXPECT_EQ(o[0].trap, "acid");
    EXPECT_EQ(o[0].gold, (IntRange{5, 10}));
    // Items keep the order in which they were written, so "key" is the second entry.
    EXPECT_EQ(o[0].items[1], (IntMap::Entry{"key", 1}));
    EXPECT_EQ(o[0].condition, "turn > 3");
    EXPECT_EQ(o[1].trap, "spikes");
    EXPECT_EQ(o[2].type, "ship");
    // Gold left out reads as the range 0 to 0, and the check applies to a ship as well as to a
    // chest.
    EXPECT_EQ(o[2].gold, (IntRange{0, 0}));
    EXPECT_EQ(o[2].trap, std::nullopt);
}

TEST(MapRecord, WholeReportOfABrokenMap) {
    // The keys run roughly backwards from the order in which they are read, at the top level and
    // inside the nested records. A reader that reported in document order would therefore fail
    // both lists below.
    auto read = readFileRoot<MapDef>(R"({
        "colour": "red", "lineOfSight": 1, "lit": "yes", "encounters": 5, "encounterPct": 101,
        "events": [{"actions": [{"do": "say"}, "x"], "h": 2, "w": 0, "x": 0, "trigger": "use_item"}],
        "objects": [{"items": {"gem": true}, "y": 0, "x": 0, "trap": "spikes", "type": "chest",
                     "size": 2}],
        "npcs": [{"mood": "happy", "turnAway": 120,
                  "topics": [{"ask": {"yes": {"text": 1, "mood": 2}, "maybe": {}}, "words": "job"},
                             {"actions": [1], "text": "x"}],
                  "y": 1, "x": 1, "name": "Bob", "id": "bob", "movement": "dance"}],
        "entrances": [{"tx": 2, "y": 0, "x": 0, "target": "cave"}],
        "exit": {"y": 1, "x": 1},
        "start": {"x": 9},
        "music": 1, "wrap": "no", "displayName": null, "id": "town1", "name": 4,
        "rows": ["gg", "gx"], "legend": {"g": "grass"},
        "height": "two", "width": 3, "kind": "cave"})",
                                     "maps/town1.json");
    // Unknown keys are reported for the map, for people, for replies and for objects, each with
    // its full path and its own allowed list. The "maybe" beside "yes" draws no warning.
    EXPECT_EQ(read.report.warnings,
              (Lines{
                  "maps/town1.json: colour: unknown key (allowed: id, name, displayName, kind, "
                  "width, height, wrap, legend, rows, music, start, exit, entrances, npcs, "
                  "objects, events, encounterPct, encounters, lit, lineOfSight)",
                  "maps/town1.json: npcs[0].mood: unknown key (allowed: id, name, pronoun, sprite, "
                  "x, y, movement, look, greeting, job, health, topics, unknown, bye, shop, "
                  "joinClass, monster, if, guard, turnAway)",
                  "maps/town1.json: npcs[0].topics[0].ask.yes.mood: unknown key (allowed: text, "
                  "actions)",
                  "maps/town1.json: objects[0].size: unknown key (allowed: id, type, x, y, gold, "
                  "items, trap, if)",
              }));
    // One fault can cause another message: the height "two" is no integer, reads as 0, and so the
    // two rows are reported against an expected height of 0. The rows are checked before the
    // names, and the missing item of an event before its cell. Within a topic, its own text comes
    // before the replies.
    EXPECT_EQ(read.report.errors,
              (Lines{
                  "maps/town1.json: kind: must be one of world/town",
                  "maps/town1.json: height: expected an integer",
                  "maps/town1.json: rows: width is 2, expected 3",
                  "maps/town1.json: rows: height is 2, expected 0",
                  "maps/town1.json: rows: characters not in legend: \"x\"",
                  "maps/town1.json: name: expected a string",
                  "maps/town1.json: wrap: expected true/false",
                  "maps/town1.json: music: expected a string",
                  "maps/town1.json: start.y: missing integer",
                  "maps/town1.json: exit.map: missing string",
                  "maps/town1.json: entrances[0].ty: missing integer",
                  "maps/town1.json: npcs[0].movement: must be one of fixed/wander/follow/hostile",
                  "maps/town1.json: npcs[0].topics[0].text: missing string",
                  "maps/town1.json: npcs[0].topics[0].ask.yes.text: expected a string",
                  "maps/town1.json: npcs[0].topics[1].words: missing list of strings",
                  "maps/town1.json: npcs[0].topics[1].actions[0]: action must be an object",
                  "maps/town1.json: npcs[0].turnAway: must be <= 100 (got 120)",
                  "maps/town1.json: objects[0].trap: must be one of acid/poison/bomb/sleep",
                  "maps/town1.json: objects[0].items.gem: expected an integer",
                  "maps/town1.json: events[0]: use_item event needs \"item\"",
                  "maps/town1.json: events[0].y: missing integer",
                  "maps/town1.json: events[0].w: must be >= 1 (got 0)",
                  "maps/town1.json: events[0].actions[1]: action must be an object",
                  "maps/town1.json: encounterPct: must be <= 100 (got 101)",
                  "maps/town1.json: encounters: expected a list of strings",
                  "maps/town1.json: lit: expected true/false",
                  "maps/town1.json: lineOfSight: expected true/false",
              }));
    const MapDef& m = read.record;
    // A name of the wrong type falls back to the id, and the null displayName then takes that same
    // name.
    EXPECT_EQ(m.name, "town1");
    EXPECT_EQ(m.displayName, "town1");
    // An x of 9 lies outside a grid two cells wide, yet the report has no message for it: the
    // reader takes the start cell without comparing it with the grid.
    EXPECT_EQ(m.start, (GridPoint{9, 0}));
    EXPECT_EQ(m.npcs[0].turnAway, 120);
    EXPECT_EQ(m.npcs[0].movement, "dance");
    EXPECT_EQ(m.encounterPct, 101);
    // The 1 is not accepted as true. The default applies, which is false here because the unknown
    // kind is treated as a town.
    EXPECT_FALSE(m.lineOfSight);
    // Two actions were written, and the plain "x" was left out after being reported.
    EXPECT_EQ(m.events[0].actions.size(), 1u);
}

TEST(MapRecord, FileThatIsNotAnObject) {
    // A list at the top of the file reads as an object without keys, so just the required keys are
    // reported, rows before id. The missing legend gets no message of its own, and kind quietly
    // takes its default.
    auto read = readFileRoot<MapDef>("[1, 2]", "maps/a.json");
    EXPECT_EQ(read.report.errors, (Lines{"maps/a.json: rows: missing list of strings",
                                         "maps/a.json: id: missing string"}));
    EXPECT_EQ(read.record.kind, "town");
    EXPECT_EQ(read.record.height(), 0);
}

}  // namespace
}  // namespace quillmoor
