// Doors that open and close again, locked doors and keys, chests with their
// traps and treasure, gold left by fights, looking and searching.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

// The default legend with doors, locks and a sign.
Json doorLegend() {
    // Keys from "+" to "f" name tiles that town() adds to the module, so a map drawn with this
    // legend needs them too. "?" has no entry here; a test that draws one must add it.
    return json(R"({"legend": {".": "grass", "#": "wall", "~": "water", ",": "swamp", "^": "peak",
                               "+": "door", "'": "open_door", "L": "locked", "D": "locked_twice",
                               "x": "stuck", "s": "sign", "f": "stone_floor"}})");
}

// Tests share one pattern: town() builds a module, the test adjusts its JSON, start() makes the
// game from it, and key presses drive it. Changes to the module belong before start(); later
// adjustments go straight to the fields of game.
class Chests : public WorldTest {
  protected:
    // A town drawn with doorLegend, the party at (start x, start y).
    static TestModule town(std::vector<std::string> rows, std::int64_t atX, std::int64_t atY) {
        TestModule m;
        // opensTo names the tile that the cell takes when opened. The same tile is expected back
        // when the door closes.
        TestModule::add(m.tiles, json(R"({"id": "door", "name": "Door", "special": "door",
                                          "opensTo": "open_door", "flags": ["opaque"]})"));
        TestModule::add(m.tiles, json(R"({"id": "open_door", "flags": ["walk"]})"));
        TestModule::add(m.tiles, json(R"({"id": "locked", "special": "locked_door",
                                          "opensTo": "open_door"})"));
        // Opening leads to another lock instead of an open door, so the way through takes two
        // unlockings: locked_twice, then locked, then open_door.
        TestModule::add(m.tiles, json(R"({"id": "locked_twice", "special": "locked_door",
                                          "opensTo": "locked"})"));
        // Marked as a door but without opensTo, so there is nothing for it to become and the open
        // command must refuse it.
        TestModule::add(m.tiles, json(R"({"id": "stuck", "special": "door"})"));
        TestModule::add(m.tiles, json(R"({"id": "sign", "name": "old sign", "special": "sign",
                                          "flags": ["walk"]})"));
        TestModule::add(m.tiles, json(R"({"id": "stone_floor", "flags": ["walk"]})"));
        // Jimmying spends this item. The party gets it through the items entry under info's party,
        // which each test sets for itself.
        TestModule::add(m.items, json(R"({"id": "key", "name": "Key", "kind": "special",
                                          "effect": "unlock"})"));
        m.map("town", std::move(rows), doorLegend());
        m.start("town", atX, atY);
        return m;
    }

    // With several members the game asks who opens a chest, so tests built on this must answer a
    // prompt after G. The order fixes the numbers: Ayla is key 1 and members[0], Cid is key 3 and
    // members[2].
    static TestModule three(TestModule m) {
        m.member("Ayla", "fighter", "female").member("Bran", "fighter").member("Cid", "fighter");
        return m;
    }

    // This is the tile as it stands now, with temporary changes laid over the grid. To see the
    // grid underneath, ask baseTileAt instead.
    std::optional<std::string> tile(std::int64_t atX, std::int64_t atY) const {
        return game->mapInstance->tileAt(atX, atY);
    }
};

// ----------------------------------------------------------------------
// Doors

TEST_F(Chests, AnOpenedDoorStaysOpenForItsTurnsThenCloses) {
    // The opening turn does not use up the count. With 4, three passes bring it to 3, 2 and 1 with
    // the door still open, and the fourth closes it. A setting of 0 acts like 1: the door still
    // survives its opening turn and closes on the next pass.
    struct Case {
        std::int64_t openTurns;
        int passesOpen;  // passes after the opening turn that still find it open
    } const cases[] = {{4, 3}, {2, 1}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openTurns);
        TestModule m = town({"..+.."}, 1, 0);
        m.rules["constants"] = Json{{"doorOpenTurns", c.openTurns}};
        start(m);
        freshLog();
        press(CharInput{"o"});
        press(DirectionInput{Direction::east});
        EXPECT_EQ(logText(), kPrompt + "Open-East||" + kPrompt);
        EXPECT_EQ(sounds(), std::vector<std::string>{"door"});
        EXPECT_EQ(game->turn, 1);
        EXPECT_EQ(tile(2, 0), "open_door");
        for (int pass = 0; pass < c.passesOpen; ++pass) {
            press(kPassInput);
            EXPECT_EQ(tile(2, 0), "open_door") << "after pass " << pass + 1;
        }
        // This is the pass on which the count runs out.
        press(kPassInput);
        EXPECT_EQ(tile(2, 0), "door");
        // The door's cell shows the grid again: no change is left behind.
        EXPECT_TRUE(game->mapInstance->temp.empty());
        // The countdown entry must go along with the tile change, or later turns would go on
        // handling a door that is already shut.
        EXPECT_TRUE(game->mapInstance->doors.empty());
    }
}

TEST_F(Chests, SomeoneInTheDoorwayKeepsItOpen) {
    for (const bool person : {false, true}) {
        SCOPED_TRACE(person ? "a person" : "the party");
        TestModule m = town({"..+.."}, 1, 0);
        m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 4, "y": 0})"));
        // Two turns would close an empty doorway on the second pass, so the five passes below go
        // well beyond the normal time.
        m.rules["constants"] = Json{{"doorOpenTurns", 2}};
        start(m);
        press(CharInput{"o"});
        press(DirectionInput{Direction::east});
        if (person) {
            // Bob is moved in after the opening because a person standing in the doorway makes the
            // open command refuse. Writing x directly takes no turn.
            game->npcs[0].x = 2;
        } else {
            press(DirectionInput{Direction::east});
        }
        for (int pass = 0; pass < 5; ++pass)
            press(kPassInput);
        EXPECT_EQ(tile(2, 0), "open_door");
        // Doors are keyed by cell number, which in the top row equals x. The count waits at 1
        // while the cell is occupied instead of running out, which is why the door can close on
        // the very turn the doorway empties.
        EXPECT_EQ(game->mapInstance->doors.find(2)->turns, 1);
        // Once the doorway is empty it closes at the end of that turn.
        if (person) {
            game->npcs[0].x = 4;
            press(kPassInput);
        } else {
            // The step out is itself a turn, so no extra pass is needed here.
            press(DirectionInput{Direction::east});
            EXPECT_EQ(game->x, 3);
        }
        EXPECT_EQ(tile(2, 0), "door");
    }
}

TEST_F(Chests, AClosingDoorRestoresItsClosedTileOverAChangedBase) {
    // Unlocked, then opened: it closes as the plain door it was unlocked to,
    // not locked again.
    TestModule m = town({"..L.."}, 1, 0);
    m.info["party"]["items"] = Json{{"key", 1}};
    m.rules["constants"] = Json{{"doorOpenTurns", 1}};
    // This lock opens to the closed door rather than to open_door, so the cell goes through three
    // tiles: lock_to_door in the grid, door after the key, open_door after opening.
    TestModule::add(m.tiles, json(R"({"id": "lock_to_door", "special": "locked_door",
                                      "opensTo": "door"})"));
    // The legend is altered before start(), so the same row drawn with L now stands for the new
    // tile.
    m.mapJson("town")["legend"]["L"] = "lock_to_door";
    start(m);
    press(CharInput{"j"});
    press(DirectionInput{Direction::east});
    EXPECT_EQ(tile(2, 0), "door");
    press(CharInput{"o"});
    press(DirectionInput{Direction::east});
    EXPECT_EQ(tile(2, 0), "open_door");
    press(kPassInput);
    EXPECT_EQ(tile(2, 0), "door");
    // Closing must put the temporary "door" back rather than clear the cell's entry. Clearing it
    // would bring up the grid tile, and the door would be locked again after the key was spent.
    EXPECT_EQ(*game->mapInstance->temp.find(2), "door");
    EXPECT_EQ(game->mapInstance->baseTileAt(2, 0), "lock_to_door");
}

TEST_F(Chests, ADoorChangedForGoodByTheTurnsEventsIsNotClosedAgain) {
    // Even a change to the open door's own tile is the event's to keep.
    for (const char* changed : {"stone_floor", "open_door"}) {
        SCOPED_TRACE(changed);
        TestModule m = town({"..+.."}, 1, 0);
        // Without the event the door would close on the second pass, so the four passes below
        // would show a countdown that was still running.
        m.rules["constants"] = Json{{"doorOpenTurns", 2}};
        // Opening the door is the first turn, so the condition holds at the end of that very turn,
        // just after the door was given its countdown. "once" keeps the event from running again.
        m.mapJson("town")["events"] = Json::array({Json{
            {"trigger", "turn"},
            {"once", true},
            {"if", "turn == 1"},
            {"actions",
             Json::array({Json{{"set_tile", Json{{"x", 2}, {"y", 0}, {"tile", changed}}}}})}}});
        start(m);
        press(CharInput{"o"});
        press(DirectionInput{Direction::east});
        EXPECT_EQ(tile(2, 0), changed);
        // set_tile has to drop the countdown even when it sets the same tile the door already
        // shows. Comparing tiles alone would miss the open_door case.
        EXPECT_TRUE(game->mapInstance->doors.empty());
        for (int pass = 0; pass < 4; ++pass)
            press(kPassInput);
        EXPECT_EQ(tile(2, 0), changed);
        // The event's change goes into the map itself and not into the temporary layer, so the
        // cell has no entry there although it differs from the drawn row.
        EXPECT_TRUE(game->mapInstance->temp.empty());
    }
}

TEST_F(Chests, DoorsCloseInTheOrderTheyWereOpenedOnTheirOwnMap) {
    // The party stands between the two doors and can open both without moving, which keeps the
    // turn count down to the two openings.
    TestModule m = town({"+.+"}, 1, 0);
    m.rules["constants"] = Json{{"doorOpenTurns", 3}};
    start(m);
    press(CharInput{"o"});
    press(DirectionInput{Direction::east});
    press(CharInput{"o"});
    press(DirectionInput{Direction::west});
    std::vector<std::int64_t> order;
    for (const auto& [cell, door] : game->mapInstance->doors)
        order.push_back(cell);
    // The order is that of opening, not of cell number: cell 2 was opened first and so comes
    // before cell 0.
    EXPECT_EQ(order, (std::vector<std::int64_t>{2, 0}));
    // The second opening counted as a turn for the first door, 3 down to 2, while the door just
    // opened keeps its full 3. Two passes then close cell 2 with cell 0 at 1, and a third closes
    // cell 0.
    EXPECT_EQ(game->mapInstance->doors.find(2)->turns, 2);
    EXPECT_EQ(game->mapInstance->doors.find(0)->turns, 3);
    press(kPassInput);
    press(kPassInput);
    EXPECT_EQ(tile(2, 0), "door");
    EXPECT_EQ(tile(0, 0), "open_door");
    press(kPassInput);
    EXPECT_EQ(tile(0, 0), "door");
}

TEST_F(Chests, RefusalsOfOpenAndJimmy) {
    // The key is carried in all rows but the "No keys!" one, so no other refusal can be put down
    // to a missing key. The first row also shows that the open command does not use a key by
    // itself.
    struct Case {
        char key;
        const char* row;
        std::int64_t partyAt;
        Direction way;
        bool withKey;
        const char* said;
    } const cases[] = {
        {'o', "..L..", 1, Direction::east, true, "Locked!"},
        {'o', "..#..", 1, Direction::east, true, "Nothing to open!"},
        {'o', "..x..", 1, Direction::east, true, "Nothing to open!"},  // no opensTo
        {'o', "..+..", 0, Direction::west, true, "Nothing to open!"},  // off the map
        {'o', "..'..", 1, Direction::east, true, "Nothing to open!"},  // already open
        {'j', "..+..", 1, Direction::east, true, "Not locked!"},
        {'j', "..L..", 1, Direction::east, false, "No keys!"},
        {'j', "..#..", 1, Direction::east, true, "Nothing to jimmy!"},
        {'j', "..+..", 0, Direction::west, true, "Nothing to jimmy!"},
        {'j', "..'..", 1, Direction::east, true, "Nothing to jimmy!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + " " + c.row + " " + c.said);
        TestModule m = town({c.row}, c.partyAt, 0);
        // A key entry of 0 is no key.
        m.info["party"]["items"] = Json{{"key", c.withKey ? 1 : 0}};
        start(m);
        freshLog();
        press(CharInput{std::string(1, c.key)});
        press(DirectionInput{c.way});
        EXPECT_EQ(lines()[1], c.said);
        EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
        // A refusal costs no turn, so the world does not move on for a mistaken key.
        EXPECT_EQ(game->turn, 0);
        EXPECT_TRUE(game->mapInstance->temp.empty());
    }
}

TEST_F(Chests, APersonInTheDoorwayStopsOpenButNotJimmy) {
    // Bob stands first on the plain door at x 2 and later on the lock at x 3. The party works from
    // the near side, then from the far side at x 4.
    TestModule m = town({"..+L."}, 1, 0);
    m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 2, "y": 0})"));
    m.info["party"]["items"] = Json{{"key", 1}};
    start(m);
    freshLog();
    press(CharInput{"o"});
    press(DirectionInput{Direction::east});
    EXPECT_EQ(lines()[1], "Nothing to open!");
    // Jimmying from the other side with Bob in the lock's cell.
    game->npcs[0].x = 3;
    // Both positions are set directly, so no turn passes and no walking through the door is
    // needed.
    game->x = 4;
    freshLog();
    press(CharInput{"j"});
    press(DirectionInput{Direction::west});
    EXPECT_EQ(logText(), kPrompt + "Jimmy-West|Unlocked!||" + kPrompt);
}

TEST_F(Chests, JimmyUsesOneKeyAndTheDoorStaysUnlocked) {
    // The second row holds the doubly locked door, at the same x, so changing y alone brings the
    // party next to it.
    TestModule m = town({"..L..", "..D.."}, 1, 0);
    m.info["party"]["items"] = Json{{"torch", 1}, {"key", 3}};
    start(m);
    freshLog();
    press(CharInput{"j"});
    press(DirectionInput{Direction::east});
    EXPECT_EQ(logText(), kPrompt + "Jimmy-East|Unlocked!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"unlock"});
    EXPECT_EQ(game->turn, 1);
    // One of the three keys is gone. The other two are just enough for the double lock below.
    EXPECT_EQ(*game->party.items.find("key"), 2);
    EXPECT_EQ(tile(2, 0), "open_door");
    // An unlocked door gets no countdown entry, unlike one opened with O; that is what keeps it
    // open through the passes that follow.
    EXPECT_TRUE(game->mapInstance->doors.empty());
    for (int pass = 0; pass < 8; ++pass)
        press(kPassInput);
    EXPECT_EQ(tile(2, 0), "open_door");
    // The open cell is no lock any more.
    freshLog();
    press(CharInput{"j"});
    press(DirectionInput{Direction::east});
    EXPECT_EQ(lines()[1], "Nothing to jimmy!");

    // A door with two locks takes two keys.
    game->y = 1;
    press(CharInput{"j"});
    press(DirectionInput{Direction::east});
    // The first key leads only to the inner lock, which is still shut.
    EXPECT_EQ(tile(2, 1), "locked");
    press(CharInput{"j"});
    press(DirectionInput{Direction::east});
    EXPECT_EQ(tile(2, 1), "open_door");
    // Spending the last key removes the entry instead of leaving it at 0.
    EXPECT_FALSE(game->party.items.contains("key"));
}

// ----------------------------------------------------------------------
// Chests

TEST_F(Chests, WhatAChestHoldsIsToldAndHandedOver) {
    // Party gold is capped at 9999: 9990 + 25 would be 10015, so the excess is lost, yet the full
    // 25 is announced. A count of 1 shows just the name and larger ones are prefixed, as in "3
    // Torch". Entries with a count of 0 are neither told nor handed over, and an item without a
    // definition goes by its id.
    struct Case {
        const char* what;
        const char* chest;  // the object's gold and items
        std::int64_t gold;  // the party's gold before
        const char* said;   // after the command's line, before the gap
        std::int64_t goldAfter;
        std::vector<std::pair<std::string, std::int64_t>> itemsAfter;
    } const cases[] = {
        {"nothing", R"({"gold": 0})", 100, "It is empty.", 100, {}},
        {"gold", R"({"gold": 25})", 100, "The chest holds:|25 gold", 125, {}},
        {"too much gold",
         R"({"gold": 25})",
         9990,
         "The chest holds:|25 gold|You cannot carry it all!",
         9999,
         {}},
        {"items",
         R"({"items": {"sword": 1, "torch": 3, "nothing": 0}})",
         100,
         "The chest holds:|Sword|3 Torch",
         100,
         {{"sword", 1}, {"torch", 3}}},
        {"gold and an item the module lacks",
         R"({"gold": 7, "items": {"idol": 2}})",
         0,
         "The chest holds:|7 gold|2 idol",
         7,
         {{"idol", 2}}},
        {"only empty entries", R"({"items": {"torch": 0}})", 100, "It is empty.", 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = town({"....."}, 2, 0);
        Json chest = json(c.chest);
        chest["type"] = "chest";
        chest["x"] = 2;
        chest["y"] = 0;
        m.object("town", chest);
        m.info["party"]["gold"] = c.gold;
        startAnyway(m);
        freshLog();
        press(CharInput{"g"});
        EXPECT_EQ(logText(), kPrompt + "Get chest|" + c.said + "||" + kPrompt);
        EXPECT_EQ(sounds(), std::vector<std::string>{"chest"});
        // Opening takes the turn even when there was nothing inside.
        EXPECT_EQ(game->turn, 1);
        EXPECT_EQ(game->party.gold, c.goldAfter);
        // Copying to a vector makes the comparison cover the order of the items as well as their
        // counts.
        std::vector<std::pair<std::string, std::int64_t>> items;
        for (const auto& [id, count] : game->party.items)
            items.emplace_back(id, count);
        EXPECT_EQ(items, c.itemsAfter);
        // Opened, also when empty: no longer shown nor found.
        EXPECT_TRUE(game->mapInstance->chests.contains(0));
        // The opened chest is recorded by its object index, 0, while chestCells holds the cells
        // where a chest is to be drawn.
        EXPECT_TRUE(game->chestCells.empty());
        freshLog();
        press(CharInput{"g"});
        EXPECT_EQ(lines()[1], "Not here!");
    }
}

TEST_F(Chests, ChestWordsAreTheModules) {
    TestModule m = town({"....."}, 2, 0);
    m.info["terms"] = json(R"({"word.gold": "crowns", "msg.chestHolds": "Inside:",
                               "msg.chestEmpty": "Dust."})");
    // Two chests share the party's cell. They are opened in object order, so the first G finds the
    // gold and the second the empty one.
    m.object("town", json(R"({"type": "chest", "x": 2, "y": 0, "gold": 3})"));
    m.object("town", json(R"({"type": "chest", "x": 2, "y": 0})"));
    start(m);
    freshLog();
    press(CharInput{"g"});
    press(CharInput{"g"});
    EXPECT_EQ(logText(),
              kPrompt + "Get chest|Inside:|3 crowns||" + kPrompt + "Get chest|Dust.||" + kPrompt);
}

TEST_F(Chests, TheGoldRollIsTheChestsRangeAfterItsTrap) {
    TestModule m = town({"....."}, 2, 0);
    // A certain evasion is settled without a roll, so the trap leaves the random sequence
    // untouched and the gold roll comes first in it.
    m.rules["constants"] = Json{{"chestTrapAvoidPct", 100}};
    m.object("town",
             json(R"({"type": "chest", "x": 2, "y": 0, "gold": [10, 12], "trap": "acid"})"));
    for (std::int64_t seed = 1; seed <= 6; ++seed) {
        start(m, seed);
        const std::uint32_t before = game->rng.state();
        press(CharInput{"g"});
        // One draw: the gold (the trap is evaded without one).
        EXPECT_EQ(drawsBetween(before, game->rng.state()), 1);
        EXPECT_GE(game->party.gold, 110);
        EXPECT_LE(game->party.gold, 112);
        // A generator built from the saved state repeats the draw that the game made. The party
        // starts with 100 gold, so the result must match exactly and not merely lie within 110 to
        // 112.
        Rng replay(before);
        EXPECT_EQ(game->party.gold, 100 + replay.range(10, 12));
    }
}

TEST_F(Chests, AChestIsOpenedOnlyByTheMemberChosen) {
    TestModule m = three(town({"....."}, 2, 0));
    // Evasion is ruled out, so the poison below is certain to strike whoever opens the chest.
    m.rules["constants"] = Json{{"chestTrapAvoidPct", 0}};
    m.object("town", json(R"({"type": "chest", "x": 2, "y": 0, "gold": 5, "trap": "poison"})"));
    start(m);
    freshLog();
    // With three members G does not open at once but leaves a prompt pending. Nothing about the
    // chest may change until it is answered.
    press(CharInput{"g"});
    ASSERT_TRUE(game->pending);
    EXPECT_EQ(game->pending->kind, PromptKind::player);
    // Cancel opens nothing and takes no turn.
    press(kCancelInput);
    EXPECT_EQ(logText(), kPrompt + "Get chest||" + kPrompt);
    EXPECT_EQ(game->turn, 0);
    EXPECT_TRUE(game->chestCells.contains(2));
    EXPECT_TRUE(game->mapInstance->chests.empty());

    press(CharInput{"g"});
    // Keys count from 1, so this picks members[1], Bran. He alone is poisoned, while the gold goes
    // to the whole party.
    press(CharInput{"2"});
    EXPECT_EQ(game->party.members[0].status, "G");
    EXPECT_EQ(game->party.members[1].status, "P");
    EXPECT_EQ(game->party.gold, 105);
    EXPECT_EQ(game->turn, 1);
}

TEST_F(Chests, AChestWhoseConditionFailsIsNeitherShownNorFound) {
    TestModule m = town({"....."}, 2, 0);
    // The variable starts false, which hides the chest on the party's own cell.
    TestModule::add(m.variables, json(R"({"id": "lit", "type": "bool", "initial": false})"));
    m.object("town", json(R"({"type": "chest", "x": 2, "y": 0, "gold": 5, "if": "lit"})"));
    // A condition of nothing but blanks counts as no condition, so this chest is shown from the
    // start.
    m.object("town", json(R"({"type": "chest", "x": 4, "y": 0, "if": "  "})"));
    start(m);
    EXPECT_EQ(game->chestCells, (std::set<std::int64_t>{4}));
    freshLog();
    press(CharInput{"g"});
    EXPECT_EQ(lines()[1], "Not here!");

    // Shown once the next input has been handled.
    game->setVariable("lit", true);
    // Setting a variable does not recompute the cells; that waits for the end of input handling,
    // so the set is stale until then.
    EXPECT_EQ(game->chestCells, (std::set<std::int64_t>{4}));
    press(kConfirmInput);
    EXPECT_EQ(game->chestCells, (std::set<std::int64_t>{2, 4}));
    press(CharInput{"g"});
    EXPECT_EQ(game->party.gold, 105);
}

TEST_F(Chests, ChestConditionsAreAskedOnlyAsFarAsTheSearchGoes) {
    TestModule m = town({"....."}, 2, 0);
    // The condition is true whatever is rolled, but each evaluation makes one draw, so the number
    // of draws counts how often a chest was asked.
    m.object("town", json(R"({"type": "chest", "x": 2, "y": 0, "if": "rand(4) >= 0"})"));
    m.object("town", json(R"({"type": "chest", "x": 2, "y": 0, "if": "rand(4) >= 0"})"));
    start(m);
    // Refreshing the cells asks every chest, in object order.
    std::uint32_t before = game->rng.state();
    game->_refreshChests();
    EXPECT_EQ(drawsBetween(before, game->rng.state()), 2);
    // G stops at the first chest under the party.
    before = game->rng.state();
    // Called directly rather than by pressing G, since handling an input also refreshes the cells
    // and would add draws of its own.
    game->_getChest();
    EXPECT_EQ(drawsBetween(before, game->rng.state()), 1);
    EXPECT_TRUE(game->mapInstance->chests.contains(0));
    EXPECT_FALSE(game->mapInstance->chests.contains(1));
}

TEST_F(Chests, ChestsOfATownAreFullAgainOnTheNextVisit) {
    TestModule m = town({"....."}, 2, 0);
    m.object("town", json(R"({"type": "chest", "x": 2, "y": 0, "gold": 5})"));
    m.map("world", {"..."}, json(R"({"kind": "world"})"));
    start(m);
    press(CharInput{"g"});
    EXPECT_EQ(game->party.gold, 105);
    // Opened chests are remembered on the map instance, not in the party or the module. Leaving
    // for the world and coming back therefore finds the same 5 gold again: 105, then 110.
    game->teleport("world", 1, 0);
    game->teleport("town", 2, 0);
    press(CharInput{"g"});
    EXPECT_EQ(game->party.gold, 110);
}

TEST_F(Chests, TrapsHurtPoisonAndPutToSleep) {
    struct Case {
        const char* trap;
        std::int64_t avoidPct;
        int opener;                               // 0-based
        std::vector<std::string> statusesBefore;  // Ayla, Bran, Cid
        std::vector<std::int64_t> hpBefore;
        const char* said;
        std::vector<std::string> statusesAfter;
        std::vector<std::int64_t> hpAfter;
        std::vector<std::string> sounds;
    };
    // Acid and poison strike the opener alone, bomb and sleep the whole party. Damage spares the
    // dead, and poison and sleep change only members whose status is "G": a sleeping opener is not
    // poisoned, and a poisoned one does not fall asleep. With a damage of 1, a member at 1 hp dies
    // and gets status "D". The contents are told after the trap, even then.
    const std::vector<Case> cases = {
        {"acid",
         100,
         1,
         {"G", "G", "G"},
         {50, 50, 50},
         "Acid trap!|Evaded!",
         {"G", "G", "G"},
         {50, 50, 50},
         {"chest"}},
        {"acid",
         0,
         1,
         {"G", "G", "G"},
         {50, 50, 50},
         "Acid trap!",
         {"G", "G", "G"},
         {50, 49, 50},
         {"chest", "trap"}},
        {"acid",
         0,
         1,
         {"G", "G", "G"},
         {50, 1, 50},
         "Acid trap!|Bran has died!",
         {"G", "D", "G"},
         {50, 0, 50},
         {"chest", "trap", "player_death"}},
        {"bomb",
         0,
         0,
         {"G", "P", "D"},
         {50, 50, 0},
         "Bomb trap!",
         {"G", "P", "D"},
         {49, 49, 0},
         {"chest", "trap"}},
        {"poison",
         0,
         0,
         {"G", "G", "G"},
         {50, 50, 50},
         "Poison trap!",
         {"P", "G", "G"},
         {50, 50, 50},
         {"chest", "trap"}},
        {"poison",
         0,
         1,
         {"G", "S", "G"},
         {50, 50, 50},
         "Poison trap!",
         {"G", "S", "G"},
         {50, 50, 50},
         {"chest", "trap"}},
        {"sleep",
         0,
         1,
         {"G", "P", "D"},
         {50, 50, 0},
         "Sleep trap!",
         {"S", "P", "D"},
         {50, 50, 0},
         {"chest", "trap"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trap) + " opened by " + std::to_string(c.opener + 1));
        TestModule m = three(town({"....."}, 2, 0));
        // The turn that G takes must neither hurt the poisoned nor wake the
        // sleeping, so that only the trap shows.
        m.rules["constants"] = Json{{"chestTrapAvoidPct", c.avoidPct},
                                    {"trapDamage", 1},
                                    {"poisonDamage", 0},
                                    {"sleepWakePct", 0}};
        Json chest = json(R"({"type": "chest", "x": 2, "y": 0})");
        chest["trap"] = c.trap;
        m.object("town", chest);
        start(m);
        // Set after start(), as the members exist only in the running game, and before G, so the
        // trap meets exactly these states.
        for (std::size_t i = 0; i < 3; ++i) {
            game->party.members[i].status = c.statusesBefore[i];
            game->party.members[i].hp = c.hpBefore[i];
        }
        press(CharInput{"g"});
        freshLog();
        // Taken after G and before the answer, so the draw count covers just the opening and the
        // turn it takes.
        const std::uint32_t before = game->rng.state();
        press(CharInput{std::to_string(c.opener + 1)});
        // With a damage of 1 nothing is rolled for the hurt.
        EXPECT_EQ(drawsBetween(before, game->rng.state()), 0);
        EXPECT_EQ(logFrom(1), std::string(c.said) + "|It is empty.||" + kPrompt);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(game->party.members[i].status, c.statusesAfter[i]) << i;
            EXPECT_EQ(game->party.members[i].hp, c.hpAfter[i]) << i;
        }
        EXPECT_EQ(sounds(), c.sounds);
        EXPECT_TRUE(game->mapInstance->chests.contains(0));
    }
}

TEST_F(Chests, TrapDamageRollsOncePerVictim) {
    struct Case {
        const char* trap;
        // Acid rolls for the opener alone; bomb rolls separately for each of the two living
        // members.
        int draws;
    } const cases[] = {{"acid", 1}, {"bomb", 2}};  // the dead third member is spared
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trap);
        TestModule m = three(town({"....."}, 2, 0));
        m.rules["constants"] = Json{{"chestTrapAvoidPct", 0}, {"trapDamage", 10}};
        Json chest = json(R"({"type": "chest", "x": 2, "y": 0})");
        chest["trap"] = c.trap;
        m.object("town", chest);
        start(m);
        game->party.members[2].status = "D";
        press(CharInput{"g"});
        const std::uint32_t before = game->rng.state();
        press(CharInput{"1"});
        EXPECT_EQ(drawsBetween(before, game->rng.state()), c.draws);
        // Members start at 100 hp, and a damage setting of 10 means a roll from 1 to 10, never 0.
        const std::int64_t lost = 100 - game->party.members[0].hp;
        EXPECT_GE(lost, 1);
        EXPECT_LE(lost, 10);
    }
}

TEST_F(Chests, AGoldDropIsTakenAfterTheMapChestOnItsCell) {
    TestModule m = town({"....."}, 2, 0);
    // A chance of 0 is settled without a roll, which is why three tries below make no draws.
    m.rules["constants"] = Json{{"dropChestTrapPct", 0}};
    m.object("town", json(R"({"type": "chest", "x": 2, "y": 0, "gold": 5})"));
    start(m);
    // Drops are keyed by cell and hold an amount of gold. The second one lies beside the party to
    // show that G reaches only its own cell.
    game->mapInstance->drops.put(2, 40);
    game->mapInstance->drops.put(3, 8);
    freshLog();
    const std::uint32_t before = game->rng.state();
    press(CharInput{"g"});
    press(CharInput{"g"});
    press(CharInput{"g"});
    EXPECT_EQ(drawsBetween(before, game->rng.state()), 0);
    EXPECT_EQ(logText(), kPrompt + "Get chest|The chest holds:|5 gold||" + kPrompt +
                             "Get chest|The chest holds:|40 gold||" + kPrompt +
                             "Get chest|Not here!||" + kPrompt);
    // The starting 100, plus 5 from the map's chest and 40 from the drop.
    EXPECT_EQ(game->party.gold, 145);
    // The third G found nothing and was refused, so it took no turn.
    EXPECT_EQ(game->turn, 2);
    EXPECT_FALSE(game->mapInstance->drops.contains(2));
    EXPECT_TRUE(game->mapInstance->drops.contains(3));
}

TEST_F(Chests, AGoldDropMayHideARandomTrap) {
    // The order matters: the drawn number is the index, so 0 is acid and 3 is sleep.
    const char* const kinds[] = {"Acid trap!", "Poison trap!", "Bomb trap!", "Sleep trap!"};
    TestModule m = town({"....."}, 2, 0);
    m.rules["constants"] = Json{{"dropChestTrapPct", 100}, {"chestTrapAvoidPct", 100}};
    for (std::int64_t seed = 1; seed <= 8; ++seed) {
        start(m, seed);
        game->mapInstance->drops.put(2, 9);
        freshLog();
        const std::uint32_t before = game->rng.state();
        press(CharInput{"g"});
        // The kind is the one draw: the trap chance is certain and so is evasion.
        Rng replay(before);
        // Repeats the game's draw from the saved state to learn which trap it must have picked.
        const std::int64_t kind = replay.nextInt(4);
        EXPECT_EQ(drawsBetween(before, game->rng.state()), 1);
        EXPECT_EQ(logText(), kPrompt + "Get chest|" + kinds[kind] +
                                 "|Evaded!|The chest holds:|9 gold||" + kPrompt);
    }
}

// ----------------------------------------------------------------------
// Looking and searching

TEST_F(Chests, LookDescribesWhatStandsOrLiesThere) {
    // What stands on a cell hides its tile: Bob is seen, not the sign. A person's own look text
    // replaces the name, with {name} filled in from the party. A monster that has terrains gets an
    // article, "a Giant Rat", and one without is named bare. An unnamed floor tile gives the
    // general answer.
    struct Case {
        const char* what;
        const char* row;
        const char* npc;      // a person east of the party, if any
        const char* monster;  // a monster's extra keys, if one stands east
        const char* seen;
    } const cases[] = {
        {"grass", "..", nullptr, nullptr, "You see grass."},
        {"a named tile", ".s", nullptr, nullptr, "You see an old sign."},
        {"a tile with nothing to say", ".f", nullptr, nullptr,
         "You see nothing out of the ordinary."},
        {"a person on a sign", ".s", R"({"id": "bob", "name": "Bob", "x": 1, "y": 0})", nullptr,
         "You see Bob."},
        {"a person's own look", ".s",
         R"({"id": "bob", "name": "Bob", "x": 1, "y": 0, "look": "{name}'s shadow"})", nullptr,
         "You see Ayla's shadow."},
        {"a beast of the wild", "..", nullptr, R"({"terrains": ["grass"]})",
         "You see a Giant Rat."},
        {"a monster of no terrain", "..", nullptr, "{}", "You see Giant Rat."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = town({c.row}, 0, 0);
        m.member("Ayla", "fighter", "female");
        if (c.npc != nullptr) m.npc("town", json(c.npc));
        if (c.monster != nullptr) {
            Json rat = json(c.monster);
            rat["id"] = "rat";
            rat["name"] = "Giant Rat";
            // It only stands there: it neither attacks nor moves at the turn's end.
            rat["flags"] = Json::array({"peaceful", "immobile"});
            m.monsters = Json::array({rat});
        }
        start(m);
        // Monsters are placed in the running game, so this must follow start().
        if (c.monster != nullptr) addMonster("rat", 1, 0);
        freshLog();
        press(CharInput{"l"});
        press(DirectionInput{Direction::east});
        EXPECT_EQ(logText(), kPrompt + "Look-East|" + c.seen + "||" + kPrompt);
        EXPECT_EQ(game->turn, 1);
    }
}

TEST_F(Chests, LookAtAnUndefinedTileOrOffTheMap) {
    TestModule m = town({".?"}, 0, 0);
    // The legend points to a tile id that has no definition. Looking at it must still give an
    // answer, and it takes a turn like any other look.
    m.mapJson("town")["legend"]["?"] = "mystery";
    startAnyway(m);
    freshLog();
    press(CharInput{"l"});
    press(DirectionInput{Direction::east});
    EXPECT_EQ(logText(), kPrompt + "Look-East|You see nothing out of the ordinary.||" + kPrompt);
    EXPECT_EQ(game->turn, 1);

    freshLog();
    press(CharInput{"l"});
    press(DirectionInput{Direction::west});
    EXPECT_EQ(logText(), kPrompt + "Look-West|Nothing to see!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
    // Still 1 from the look before: there is nothing to see off the map, so this one is refused
    // and takes no turn.
    EXPECT_EQ(game->turn, 1);

    // Over the edge of a wrapping map the far column is seen.
    TestModule world = town({"~.."}, 2, 0);
    // From x 2 in a row of three, one step east wraps to x 0, where the water is.
    world.mapJson("town")["wrap"] = true;
    start(world);
    freshLog();
    press(CharInput{"l"});
    press(DirectionInput{Direction::east});
    EXPECT_EQ(lines()[1], "You see water.");
}

TEST_F(Chests, ALookEventTakesThePlaceOfTheDescription) {
    TestModule m = town({".s."}, 0, 0);
    m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 1, "y": 0})"));
    // Only the event on the looked-at cell runs, and its message stands instead of both Bob and
    // the sign beneath him. The event at x 2 is there to show that other cells' look events stay
    // quiet.
    m.mapJson("town")["events"] =
        json(R"([{"trigger": "look", "x": 1, "y": 0, "actions": [{"message": "Words, faded."}]},
                 {"trigger": "look", "x": 2, "y": 0, "actions": [{"message": "Not here."}]}])");
    start(m);
    freshLog();
    press(CharInput{"l"});
    press(DirectionInput{Direction::east});
    EXPECT_EQ(logText(), kPrompt + "Look-East|Words, faded.||" + kPrompt);
    EXPECT_EQ(game->turn, 1);
}

TEST_F(Chests, SearchRunsTheEventsHereAndAlwaysTakesTheTurn) {
    TestModule m = town({"..."}, 1, 0);
    // The event lies one step east of the party: a search covers the cell it stands on, not its
    // neighbours.
    m.mapJson("town")["events"] =
        json(R"([{"trigger": "search", "x": 2, "y": 0, "actions": [{"message": "A coin!"}]}])");
    start(m);
    freshLog();
    press(CharInput{"s"});
    EXPECT_EQ(logText(), kPrompt + "Search|Nothing here!||" + kPrompt);
    // Unlike a refused command, a search without result gives no error sound and still takes its
    // turn.
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(game->turn, 1);
    press(DirectionInput{Direction::east});
    freshLog();
    press(CharInput{"s"});
    EXPECT_EQ(logText(), kPrompt + "Search|A coin!||" + kPrompt);
    // The fruitless search, the step east and the second search take one turn each.
    EXPECT_EQ(game->turn, 3);
}

}  // namespace
}  // namespace quillmoor::testing
