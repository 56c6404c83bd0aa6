// The validator's checks of maps with their people, objects and events, of
// dungeons with their rooms, and of shops.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/data/validator_support.h"

namespace quillmoor {
namespace {

using testing::expectReports;
using testing::json;
using testing::TestModule;

// ---------------------------------------------------------------- maps

TEST(ValidatorMaps, NamesStartExitAndEntrances) {
    // Exactly 22 units long, the longest name that draws no report. Appending one character gives
    // 23, the shortest that does, so the rows below test both sides of the limit.
    const std::string name22 = "The Long Road to Ashby";  // 22 characters
    // A row holds a label, an edit to the test module, and one or two lists of expected reports;
    // leaving out the second list means it is empty. Edits don't carry over between rows: the
    // empty display name set in one row draws no report in the next, which changes only the start.
    expectReports({
        {"a name too long for the frame, given as name",
         [&](TestModule& m) { m.mapJson("town")["name"] = name22 + "e"; },
         {},
         {"maps/town.json: name: longer than 22 characters: clipped in the map frame (set a "
          "shorter \"displayName\")"}},
        {"a display name too long for the frame",
         [&](TestModule& m) {
             // The name is cut to five characters so that only the display name can be too long.
             // The report must then name displayName as the field at fault, where the row before
             // expects name.
             m.mapJson("town")["name"] = "Ashby";
             m.mapJson("town")["displayName"] = name22 + "!";
         },
         {},
         {"maps/town.json: displayName: longer than 22 characters: clipped in the map frame "
          "(set a shorter \"displayName\")"}},
        {"22 characters fit, counted in UTF-16 units whatever their bytes",
         [&](TestModule& m) {
             m.mapJson("town")["name"] = name22;
             // These 22 letters take two bytes each in UTF-8, 44 in all, so a check that counted
             // bytes would report this map. Counted in UTF-16 units they are exactly 22 and fit.
             m.map("nord", testing::grassRows(5, 5))["displayName"] =
                 "\u00c5\u00e5\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                 "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
         },
         {}},
        {"a character beyond the basic plane counts twice",
         [&](TestModule& m) {
             // The first character lies outside the basic plane and takes a surrogate pair, two
             // UTF-16 units. With the 21 that follow it the name has 22 code points but 23 units,
             // so it is one too long only when units are counted.
             m.mapJson("town")["displayName"] = "\U0001F525 The Long Road to Ash";
         },
         {},
         {"maps/town.json: displayName: longer than 22 characters: clipped in the map frame "
          "(set a shorter \"displayName\")"}},
        {"an empty display name",
         [](TestModule& m) { m.mapJson("town")["displayName"] = ""; },
         {"maps/town.json: displayName: must not be empty"}},
        {"a start outside the map",
         [](TestModule& m) { m.mapJson("town")["start"] = json(R"({"x": 9, "y": 0})"); },
         {"maps/town.json: start: position (9,0) outside 5x5"}},
        {"an exit to a dungeon is to no map, and is not range-checked",
         [](TestModule& m) {
             // The name exists, but as a dungeon, and an exit accepts only maps. The cell (9,9)
             // would be outside the 2x2 dungeon too, yet the single expected report is the one for
             // the target: without a map there is no size to check against.
             m.dungeon("mine", {"..", ".."});
             m.mapJson("town")["exit"] = json(R"({"map": "mine", "x": 9, "y": 9})");
         },
         {"maps/town.json: exit.map: unknown map \"mine\""}},
        {"an exit outside the map it leads to",
         [](TestModule& m) {
             m.map("world", testing::grassRows(8, 3), json(R"({"kind": "world"})"));
             // The cell (4,3) would fit on the 5x5 town but not on the 8x3 world, whose last row
             // is y 2. The row therefore fails if the exit is measured against the map it leaves
             // instead of the one it reaches.
             m.mapJson("town")["exit"] = json(R"({"map": "world", "x": 4, "y": 3})");
         },
         {"maps/town.json: exit: position (4,3) outside 8x3"}},
        {"entrances: their cell, their target, and a map target's cell",
         [](TestModule& m) {
             m.dungeon("mine", {"..", ".."});
             // Entry 0 has a bad cell and an unknown target, and its tx and ty of 99 go unreported
             // because there is nothing to measure them by. Entry 1 leads to a dungeon, where
             // 40,40 is not checked either. Entry 2 leads back to the town, so tx 5 is one past
             // the last column, 4. Entry 3 leaves out tx and ty, which is allowed.
             m.mapJson("town")["entrances"] = json(R"([
                 {"x": 5, "y": 0, "target": "nowhere", "tx": 99, "ty": 99},
                 {"x": 1, "y": 1, "target": "mine", "tx": 40, "ty": 40},
                 {"x": 1, "y": 2, "target": "town", "tx": 5, "ty": 0},
                 {"x": 1, "y": 3, "target": "town"}])");
         },
         {"maps/town.json: entrances[0]: position (5,0) outside 5x5",
          "maps/town.json: entrances[0].target: unknown map/dungeon \"nowhere\"",
          "maps/town.json: entrances[2].tx: position (5,0) outside 5x5"}},
    });
}

TEST(ValidatorMaps, People) {
    expectReports({
        {"a person's cell, shop, class, monster and condition",
         [](TestModule& m) {
             // Bob is hostile and a guard, but the report about having no monster to fight as is
             // not expected: naming one is enough for that check, and the unknown "ogre" gets its
             // own report. The condition has six characters, so the end reported at 7 is the place
             // just after the last one, counted from 1.
             m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 7, "y": 1, "shop": "forge",
                 "joinClass": "bard", "monster": "ogre", "if": "gold >",
                 "movement": "hostile", "guard": true})"));
         },
         {"maps/town.json: npcs[bob]: position (7,1) outside 5x5",
          "maps/town.json: npcs[bob].shop: unknown shop \"forge\"",
          "maps/town.json: npcs[bob].joinClass: unknown class \"bard\"",
          "maps/town.json: npcs[bob].monster: unknown monster \"ogre\"",
          "maps/town.json: npcs[bob].if: condition: unexpected end at 7 in \"gold >\""}},
        {"a hostile person or a guard needs a monster to fight as",
         [](TestModule& m) {
             // This person is both hostile and a guard, yet only the hostile report is expected,
             // so the two never appear together for one person.
             m.npc("town", json(R"({"id": "a", "name": "A", "x": 1, "y": 1,
                                    "movement": "hostile", "guard": true})"));
             m.npc("town", json(R"({"id": "b", "name": "B", "x": 1, "y": 2, "guard": true})"));
             // A guard with a known monster is the passing case and draws no report.
             m.npc("town", json(R"({"id": "c", "name": "C", "x": 1, "y": 3, "guard": true,
                                    "monster": "rat"})"));
         },
         {},
         {"maps/town.json: npcs[a]: hostile npc has no \"monster\" to fight as",
          "maps/town.json: npcs[b]: guard npc has no \"monster\" to fight as"}},
        {"what a person says, in the order of the checks",
         [](TestModule& m) {
             // The tokens {a} to {i} are each used once, so a report shows which text it came
             // from, and the expected lists fix the order in which the texts are visited. A
             // topic's condition comes before its actions, then the yes branch, then the no
             // branch. Ids are compared last: the second "t" is reported at topic 2, the later of
             // the pair, and the id made of one space counts as empty.
             m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 1, "y": 1,
                 "look": "{a}", "greeting": "{b}", "job": "{c}", "health": "{d}",
                 "unknown": "{e}", "bye": "{f}",
                 "topics": [
                     {"words": ["ale"], "text": "{g}", "if": "thirst", "actions": [{"give": "ale"}],
                      "ask": {"yes": {"text": "{h}", "actions": [{"give": "mead"}]},
                              "no": {"text": "{i}", "actions": [{"take": "cider"}]}}},
                     {"id": "t", "words": ["bye"], "text": "Go."},
                     {"id": "t", "words": ["job"], "text": "Work."},
                     {"id": " ", "words": ["name"], "text": "Bob."}]})"));
         },
         {"maps/town.json: npcs[bob].topics[0].if: condition uses undeclared variable "
          "\"thirst\" (add it to variables.json)",
          "maps/town.json: npcs[bob].topics[0].actions[0].give: unknown item \"ale\"",
          "maps/town.json: npcs[bob].topics[0].ask.yes.actions[0].give: unknown item \"mead\"",
          "maps/town.json: npcs[bob].topics[0].ask.no.actions[0].take: unknown item \"cider\"",
          "maps/town.json: npcs[bob].topics[2].id: duplicate id \"t\"",
          "maps/town.json: npcs[bob].topics[3].id: id must not be empty"},
         {"maps/town.json: npcs[bob].look: unknown text token {a}; it is shown as written",
          "maps/town.json: npcs[bob].greeting: unknown text token {b}; it is shown as written",
          "maps/town.json: npcs[bob].job: unknown text token {c}; it is shown as written",
          "maps/town.json: npcs[bob].health: unknown text token {d}; it is shown as written",
          "maps/town.json: npcs[bob].unknown: unknown text token {e}; it is shown as written",
          "maps/town.json: npcs[bob].bye: unknown text token {f}; it is shown as written",
          "maps/town.json: npcs[bob].topics[0].text: unknown text token {g}; it is shown as "
          "written",
          "maps/town.json: npcs[bob].topics[0].ask.yes.text: unknown text token {h}; it is "
          "shown as written",
          "maps/town.json: npcs[bob].topics[0].ask.no.text: unknown text token {i}; it is "
          "shown as written"}},
    });
}

TEST(ValidatorMaps, TopicWordsThatNeverMatch) {
    auto withTopics = [](const char* topics) {
        // The pointer must be captured by value, since the parameter of the outer lambda is gone
        // by the time the edit runs. The text it points to is a string literal, which lives as
        // long as the program.
        return [topics](TestModule& m) {
            Json npc = json(R"({"id": "n", "name": "N", "x": 1, "y": 1})");
            npc["topics"] = json(topics);
            m.npc("town", npc);
        };
    };
    expectReports({
        {"a later topic's word with the key of an earlier one",
         withTopics(R"([{"words": ["weapons"], "text": "a"},
                        {"words": ["WEAPon", "arms"], "text": "b"}])"),
         {},
         {"maps/town.json: npcs[n].topics[1].words: \"WEAPon\" never matches: topic 0 answers "
          "\"WEAP\" first"}},
        {"a topic with a condition, or said once, claims no word",
         withTopics(R"([{"words": ["gold"], "text": "a", "if": "gold > 5"},
                        {"words": ["gold"], "text": "b", "once": true},
                        {"words": ["gold"], "text": "c"}])"),
         {}},
        {"but can itself be shadowed; the first claim stays",
         withTopics(R"([{"words": ["gold"], "text": "a"},
                        {"words": ["gold"], "text": "b"},
                        {"words": [" Golden "], "text": "c", "if": "gold > 5"}])"),
         {},
         {"maps/town.json: npcs[n].topics[1].words: \"gold\" never matches: topic 0 answers "
          "\"GOLD\" first",
          "maps/town.json: npcs[n].topics[2].words: \" Golden \" never matches: topic 0 "
          "answers \"GOLD\" first"}},
        {"short words stay whole, and one topic's words never clash among themselves",
         withTopics(R"([{"words": ["ab", "abc", "ABCD"], "text": "a"},
                        {"words": ["ABX", "abcdef"], "text": "b"}])"),
         {},
         {"maps/town.json: npcs[n].topics[1].words: \"abcdef\" never matches: topic 0 answers "
          "\"ABCD\" first"}},
        {"keys are cut at four UTF-16 units, after full case mapping",
         withTopics(R"([{"words": ["stra\u00dfe"], "text": "a"},
                        {"words": ["STRAND"], "text": "b"}])"),
         {},
         {"maps/town.json: npcs[n].topics[1].words: \"STRAND\" never matches: topic 0 answers "
          "\"STRA\" first"}},
    });
}

TEST(ValidatorMaps, ObjectsEventsAndEncounters) {
    expectReports({
        {"an object's cell, items and condition, then the object ids",
         [](TestModule& m) {
             // The torch is a known item and the gem is not, so only the gem is reported. The
             // variable in the condition counts as unknown because the module does not declare it.
             m.object("town", json(R"({"id": "c", "type": "chest", "x": 9, "y": 9,
                                       "items": {"torch": 1, "gem": 2}, "if": "door_open"})"));
             // This object is fine in itself and is reported only for reusing the id "c". Ids are
             // compared after the objects' own checks, so its report comes last.
             m.object("town", json(R"({"id": "c", "type": "ship", "x": 1, "y": 1})"));
         },
         {"maps/town.json: objects[0]: position (9,9) outside 5x5",
          "maps/town.json: objects[0].items: unknown item \"gem\"",
          "maps/town.json: objects[0].if: condition uses undeclared variable \"door_open\" (add "
          "it to variables.json)",
          "maps/town.json: objects[1].id: duplicate id \"c\""}},
        {"an event's cell and its far corner, item, condition and actions; then the ids",
         [](TestModule& m) {
             // The raw string needs its own delimiter j, because the condition contains a closing
             // parenthesis followed by a quote, which would end a plain raw string early. Event 0
             // starts inside at (4,4), and with w 2 and no h its far corner is (4+2-1, 4) = (5,4).
             // Event 2 starts outside and ends at (6, 0+9-1) = (6,8), so both corners are
             // reported. Event 1 has no cell and gets no position report. The duplicate id comes
             // after event 2's reports, since ids are compared last.
             m.mapJson("town")["events"] = json(R"j([
                 {"id": "e", "trigger": "use_item", "item": "key", "x": 4, "y": 4, "w": 2,
                  "if": "has_item('key')", "actions": [{"give": "gem"}]},
                 {"id": "e", "trigger": "turn"},
                 {"trigger": "step", "x": 6, "y": 0, "h": 9}])j");
         },
         {"maps/town.json: events[0]: position (5,4) outside 5x5",
          "maps/town.json: events[0].item: unknown item \"key\"",
          "maps/town.json: events[0].if: unknown item \"key\"",
          "maps/town.json: events[0].actions[0].give: unknown item \"gem\"",
          "maps/town.json: events[2]: position (6,0) outside 5x5",
          "maps/town.json: events[2]: position (6,8) outside 5x5",
          "maps/town.json: events[1].id: duplicate id \"e\""}},
        {"an event's corner far past the end of the numbers",
         [](TestModule& m) {
             // The width is the largest signed 64-bit number. The far corner is 1 + w - 1, which
             // is that same number and still fits, but adding x and w first would overflow on the
             // way. The sum has to be formed without passing the limit.
             m.mapJson("town")["events"] = json(R"([
                 {"trigger": "step", "x": 1, "y": 1, "w": 9223372036854775807}])");
         },
         {"maps/town.json: events[0]: position (9223372036854775807,1) outside 5x5"}},
        {"encounters",
         [](TestModule& m) { m.mapJson("town")["encounters"] = json(R"(["rat", "ogre"])"); },
         {"maps/town.json: encounters: unknown monster \"ogre\""}},
    });
}

// ---------------------------------------------------------------- dungeons

// A room of grass on an 11 by 11 ground, entered from any side.
Json room(const char* id, int level, int x, int y) {
    // The entry cell (5,9) lies inside the 11 by 11 ground and the legend names a known tile, so a
    // room from here draws no report of its own. Tests can then change one thing and expect only
    // what follows from it.
    Json r = json(R"({"legend": {".": "grass"}, "party": {"any": [{"x": 5, "y": 9}]}})");
    r["id"] = id;
    r["level"] = level;
    // Together with the level, x and y give the dungeon cell the room belongs to, not a place on
    // the room's own ground. They must point at a cell whose legend entry is "room", or the room
    // is reported.
    r["x"] = x;
    r["y"] = y;
    r["rows"] = testing::grassRows(11, 11);
    return r;
}

TEST(ValidatorDungeons, StartRoomsEncountersAndArena) {
    expectReports({
        {"a dungeon without levels is passed over",
         [](TestModule& m) {
             Json& d = m.dungeon("mine", {"..", ".."});
             // With no levels there is no size to measure the start by. The start at x 50 and the
             // unknown ogre below would both be reported in a dungeon with levels; here neither
             // is, which shows that the remaining checks are skipped altogether.
             d["levels"] = Json::array();
             d["start"] = json(R"({"x": 50, "y": 0})");
             d["encounters"] = json(R"(["ogre"])");
         },
         {}},
        {"a start off the levels, or on a wall",
         [](TestModule& m) {
             m.dungeon("mine", {"....", "....", "....", "...."})["start"] =
                 json(R"({"x": 4, "y": 0})");
             // The start is left as the helper sets it. The only wall of this dungeon is at (0,0),
             // so the expected report also relies on that being the default start.
             m.dungeon("pit", {"#...", "....", "....", "...."});
         },
         {"dungeons/mine.json: start: position (4,0) outside 4x4",
          "dungeons/pit.json: start: start cell is a wall"}},
        {"a start past a short row of the first level is no wall",
         [](TestModule& m) {
             // Row 1 is a single character long, so x 2 lies past its end though still within the
             // 4x4 size. Reading the cell must not run off the string, and the missing cell counts
             // as no wall: only the row length is reported.
             m.dungeon("mine", {"....", "#", "....", "...."})["start"] =
                 json(R"({"x": 2, "y": 1})");
         },
         {"dungeons/mine.json: levels[0].rows[1]: row length 1, expected 4"}},
        {"room cells and rooms: one left without a room, one room on a floor cell",
         [](TestModule& m) {
             Json& d = m.dungeon("mine", {"....", ".R.R", "..R.", "...."});
             // The room cells of level 0 are now (1,1), (3,1) and (2,2). "hall" and "den" take two
             // of them, which leaves (3,1) without a room.
             d["legend"]["R"] = "room";
             // The second level has its room cell at (0,0), where level 0 has floor. "nook" and
             // "deep" share those coordinates, and only "nook" on level 0 is reported, so the
             // level must be part of the lookup.
             d["levels"].push_back(Json{{"rows", {"R...", "....", "....", "...."}}});
             d["rooms"] = Json::array({room("hall", 0, 1, 1), room("den", 0, 2, 2),
                                       room("nook", 0, 0, 0), room("deep", 1, 0, 0)});
         },
         {"dungeons/mine.json: rooms[nook]: cell (0,0) on level 0 is not a room cell",
          "dungeons/mine.json: levels[0]: room cell (3,1) has no room definition"}},
        {"a room on a level that does not exist gets nothing more; a negative one is no room "
         "cell",
         [](TestModule& m) {
             Json& d = m.dungeon("mine", {"....", ".R..", "....", "...."});
             d["legend"]["R"] = "room";
             Json beyond = room("beyond", 1, 1, 1);
             // The monster is unknown and its cell lies outside the ground, but neither is
             // reported: once a room's level is past the last one, its contents are not looked at.
             beyond["monsters"] = json(R"([{"monster": "ogre", "x": 20, "y": 0}])");
             // The negative level is reported twice, first by index for its value and later by id
             // as not being a room cell. "hall" is there to fill the cell (1,1), which would
             // otherwise add a report of a room cell without a definition.
             d["rooms"] = Json::array({beyond, room("under", -1, 1, 1), room("hall", 0, 1, 1)});
         },
         {"dungeons/mine.json: rooms[1].level: must be >= 0 (got -1)",
          "dungeons/mine.json: rooms[beyond].level: dungeon has 1 levels",
          "dungeons/mine.json: rooms[under]: cell (1,1) on level -1 is not a room cell"}},
        {"a room's ground, foes, sides and events",
         [](TestModule& m) {
             Json& d = m.dungeon("mine", {"....", ".R..", "....", "...."});
             d["legend"]["R"] = "room";
             Json hall = room("hall", 0, 1, 1);
             // No monster, party place or event uses this tile; the entry in the legend is enough
             // to be reported.
             hall["legend"]["x"] = "lava";
             // The ogre draws two reports, for its name and for its cell, so an unknown monster
             // does not stop the position check. The rat is right in both and draws none.
             hall["monsters"] = json(R"([{"monster": "ogre", "x": 11, "y": 0},
                                         {"monster": "rat", "x": 3, "y": 3}])");
             // "up" is not a side, so the key itself is reported. The place under "any" has y 11,
             // one past the last row, 10.
             hall["party"] = json(R"({"up": [{"x": 5, "y": 9}], "any": [{"x": 5, "y": 11}]})");
             // The far corner is (10+2-1, 10) = (11,10). It is measured against the room's 11x11
             // ground and not the dungeon's 4x4, where the starting cell (10,10) would already be
             // outside.
             hall["events"] = json(R"([{"trigger": "step", "x": 10, "y": 10, "w": 2,
                                        "actions": [{"give": "gem"}]}])");
             d["rooms"] = Json::array({hall});
         },
         {"dungeons/mine.json: rooms[hall].legend.x: unknown tile \"lava\"",
          "dungeons/mine.json: rooms[hall].monsters: unknown monster \"ogre\"",
          "dungeons/mine.json: rooms[hall].monsters: position (11,0) outside 11x11",
          "dungeons/mine.json: rooms[hall].party.up: expected north/east/south/west/any",
          "dungeons/mine.json: rooms[hall].party.any: position (5,11) outside 11x11",
          "dungeons/mine.json: rooms[hall].events[0]: position (11,10) outside 11x11",
          "dungeons/mine.json: rooms[hall].events[0].actions[0].give: unknown item \"gem\""}},
        {"a room whose ground reaches no edge; one without any ground; one whose ground runs "
         "to its east edge",
         [](TestModule& m) {
             Json& d = m.dungeon("mine", {"....", ".RR.", ".R..", "...."});
             d["legend"]["R"] = "room";
             Json shut = room("shut", 0, 1, 1);
             Json bare = room("bare", 0, 2, 1);
             Json door = room("door", 0, 1, 2);
             std::vector<std::string> walled(11, "###########");
             // The three open cells, columns 4 to 6 of the middle row, are walled in on all sides,
             // so this ground reaches no edge.
             walled[5] = "####...####";
             // The loop goes over pointers so that the three rooms themselves are changed. A
             // braced list of the rooms would hold constant copies, which cannot be edited.
             for (Json* r : {&shut, &bare, &door}) {
                 (*r)["legend"]["#"] = "wall";
                 (*r)["rows"] = walled;
             }
             // A room without any open cell is not reported as shut: the check needs some ground
             // to begin with.
             bare["rows"] = std::vector<std::string>(11, "###########");
             // Columns 4 to 10 are open, and column 10 is the east edge, so one open edge cell is
             // enough to pass.
             door["rows"][5] = "####.......";
             // The array takes copies, so the rooms have to be finished before this line.
             d["rooms"] = Json::array({shut, bare, door});
         },
         {},
         {"dungeons/mine.json: rooms[shut]: no walkable ground reaches the edge: nobody can walk "
          "out of the room"}},
        {"wandering monsters and the corridor arena",
         [](TestModule& m) {
             Json& d = m.dungeon("mine", {"..", ".."});
             d["encounters"] = json(R"(["rat", "ogre"])");
             // Naming an arena, even an unknown one, rules out the report about having no corridor
             // arena; only the bad name is reported.
             d["arena"] = "pit";
             Json& calm = m.dungeon("cellar", {"..", ".."});
             calm["encounters"] = json(R"(["rat"])");
             // Like "crypt" below, this dungeon has a known monster and no arena. The encounter
             // chance of 0 is the one difference, and it silences the report, since no wandering
             // monster will need a place to fight.
             calm["encounterPct"] = 0;
             m.dungeon("crypt", {"..", ".."})["encounters"] = json(R"(["rat"])");
         },
         {"dungeons/mine.json: encounters: unknown monster \"ogre\"",
          "dungeons/mine.json: arena: unknown arena \"pit\""},
         {"dungeons/crypt.json: arena: no corridor arena: wandering monsters fight on the first "
          "arena that fits"}},
    });
}

// ---------------------------------------------------------------- shops

TEST(ValidatorShops, StockShops) {
    // The base module knows the sword but not this item, so a row that needs a known piece of
    // armour has to add it first. Otherwise "mail" would be reported as unknown and not as the
    // wrong kind.
    auto addMail = [](TestModule& m) {
        TestModule::add(m.items, json(R"({"id": "mail", "name": "Mail", "kind": "armour"})"));
    };
    expectReports({
        {"a weapons shop stocking armour and an unknown item; a guild sells anything",
         [&](TestModule& m) {
             addMail(m);
             m.shops = json(R"([
                 {"id": "arms", "kind": "weapons", "name": "Arms",
                  "stock": {"sword": 10, "mail": 20, "gem": 5}},
                 {"id": "guild", "kind": "guild", "name": "Guild", "stock": {"mail": 20}}])");
         },
         {"shops.json: shops[arms].stock: \"mail\" is a armour item; this shop sells weapon "
          "items",
          "shops.json: shops[arms].stock: unknown item \"gem\""}},
        {"nothing to sell, and prices a stock shop ignores",
         [](TestModule& m) {
             // Without stock the shop is reported as having nothing to sell, and its prices do not
             // make up for that. Both reports belong to the second list.
             m.shops = json(R"([{"id": "bare", "kind": "armour", "name": "Bare",
                                 "prices": {"room": 5}}])");
         },
         {},
         {"shops.json: shops[bare].stock: shop has nothing to sell",
          "shops.json: shops[bare].prices: ignored by a armour shop (use stock)"}},
        {"more than 26 weapons in the module need letters, whatever the stock",
         [](TestModule& m) {
             // The base module already has a weapon, the sword, so 26 more make 27, one over the
             // 26 letters. The shop stocks only the sword and is still reported, because its
             // letters are counted over the module's weapons.
             for (int i = 0; i < 26; ++i) {
                 Json blade = json(R"({"name": "Blade", "kind": "weapon"})");
                 blade["id"] = "blade" + std::to_string(i);
                 TestModule::add(m.items, blade);
             }
             m.shops = json(R"([{"id": "arms", "kind": "weapons", "name": "Arms",
                                 "stock": {"sword": 10}},
                                {"id": "herbs", "kind": "reagents", "name": "Herbs"}])");
         },
         {},
         {"shops.json: shops[arms].stock: only the first 26 items get a letter",
          "shops.json: shops[herbs].stock: shop has nothing to sell"}},
        {"a guild letters its own stock",
         [](TestModule& m) {
             Json stock = Json::object();
             // The stock gets 27 entries, "sword" for 0 and then "sword1" to "sword26". A guild is
             // counted by these, unlike the weapons shop above.
             for (int i = 0; i < 27; ++i)
                 stock["sword" + std::string(i ? std::to_string(i) : "")] = 1;
             // The count starts at 1 because the module already has "sword"; the loop adds the
             // other 26 so that no stock entry is unknown.
             for (int i = 1; i < 27; ++i) {
                 Json blade = json(R"({"name": "Sword", "kind": "weapon"})");
                 blade["id"] = "sword" + std::to_string(i);
                 TestModule::add(m.items, blade);
             }
             Json guild = json(R"({"id": "guild", "kind": "guild", "name": "Guild"})");
             guild["stock"] = stock;
             m.shops = Json::array({guild});
         },
         {},
         {"shops.json: shops[guild].stock: only the first 26 items get a letter"}},
    });
}

TEST(ValidatorShops, ServiceShops) {
    expectReports({
        {"an inn with an extra price",
         [](TestModule& m) {
             m.shops = json(R"([{"id": "inn", "kind": "inn", "name": "Inn",
                                 "prices": {"room": 5, "tip": 1}}])");
         },
         {},
         {"shops.json: shops[inn].prices.tip: unknown price; expected room"}},
        {"a healer without prices; a food shop with the wrong one; a tavern with stock",
         [](TestModule& m) {
             // The healer needs just one of its three prices but has none. The food shop is
             // reported twice, in the first list for the missing per25 and in the second for the
             // per10 it does not know. The tavern's price is accepted and only its stock is
             // ignored. The stable is the passing case.
             m.shops = json(R"([
                 {"id": "healer", "kind": "healer", "name": "Healer"},
                 {"id": "food", "kind": "food", "name": "Food", "prices": {"per10": 2}},
                 {"id": "tavern", "kind": "tavern", "name": "Tavern", "stock": {"sword": 3},
                  "prices": {"tip": 1}},
                 {"id": "stable", "kind": "stable", "name": "Stable", "prices": {"horse": 200}}])");
         },
         {"shops.json: shops[healer].prices: a healer shop needs cure or heal or resurrect",
          "shops.json: shops[food].prices: a food shop needs per25"},
         {"shops.json: shops[food].prices.per10: unknown price; expected per25",
          "shops.json: shops[tavern].stock: ignored by a tavern shop (use prices)"}},
        {"a shop of an unknown kind gets only its stock checked",
         [](TestModule& m) {
             // The bad kinds are reported by index, the stock by shop id. With no known kind there
             // is no set of expected prices, so "loan" passes, and "void" is not reported for
             // having nothing to sell.
             m.shops = json(R"([{"id": "bank", "kind": "bank", "name": "Bank",
                                 "stock": {"gem": 1}, "prices": {"loan": 5}},
                                {"id": "void", "kind": "bank", "name": "Void"}])");
         },
         {"shops.json: [0].kind: must be one of "
          "weapons/armour/food/reagents/healer/inn/tavern/guild/stable",
          "shops.json: [1].kind: must be one of "
          "weapons/armour/food/reagents/healer/inn/tavern/guild/stable",
          "shops.json: shops[bank].stock: unknown item \"gem\""}},
    });
}

}  // namespace
}  // namespace quillmoor
