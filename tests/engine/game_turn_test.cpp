/*
 * Plays turns through the same inputs a player gives and checks what each turn changes, in what
 * order and at what cost in random draws. A test shapes a TestModule's rules, maps and events as
 * JSON, starts a game on it, presses inputs and then reads the live game state. Events marked
 * "once" with empty actions serve as probes, since the key they leave in firedOnce shows that they
 * ran. Where chance matters, a second Rng is started from the game's own state and draws what the
 * turn should draw; equal states afterwards show that number and order agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

class TurnLoop : public WorldTest {
  protected:
    // Presses the pass input once per turn, so a turn that has an effect is played in full and not
    // skipped by setting a counter.
    void passTurns(int count) {
        for (int i = 0; i < count; ++i)
            press(kPassInput);
    }
    // Copies the spent once-keys in the container's own order. Tests compare that order with the
    // order of firing: "town#@bell" is expected before "town#4", which sorting would reverse.
    std::vector<std::string> fired() const {
        return {game->firedOnce.begin(), game->firedOnce.end()};
    }
};

// ----------------------------------------------------------------------
// Food

TEST_F(TurnLoop, ThePartyEatsOneUnitPerLivingMemberEveryFoodMovesPerUnitTurns) {
    // The checkpoints must have rising turn numbers, because the loop passes only the difference
    // between one and the next: {9, 5} then {10, 2} means nine turns, then one more.
    struct Case {
        const char* name;
        int movesPerUnit;
        int dead;  // of three members
        std::int64_t food;
        std::vector<std::pair<int, std::int64_t>> foodAfter;  // turn, food
    };
    // A meal costs one unit per living member and stops at 0. Three eaters take 5 to 2 on turn 10,
    // and on turn 20 the 2 left become 0, not -1. With one dead, two eaters take 5 to 3, 1 and 0.
    // A unit of 0 switches eating off.
    const Case cases[] = {
        {"three living with five food",
         10,
         0,
         5,
         {{9, 5}, {10, 2}, {19, 2}, {20, 0}, {29, 0}, {30, 0}}},
        {"the dead do not eat", 10, 1, 5, {{10, 3}, {20, 1}, {30, 0}}},
        {"every turn", 1, 0, 7, {{1, 4}, {2, 1}, {3, 0}}},
        {"never", 0, 0, 5, {{25, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule m;
        m.member("Ayla", "fighter").member("Bran", "fighter").member("Cid", "fighter");
        m.rules["foodMovesPerUnit"] = c.movesPerUnit;
        m.info["party"]["food"] = c.food;
        start(m);
        // Members die from the back of the party, index 2 first, so the leader stays alive. The
        // status is set after the start because it belongs to the running game, not to the module.
        for (int i = 0; i < c.dead; ++i)
            game->party.members[static_cast<std::size_t>(2 - i)].status = "D";
        int turns = 0;
        for (const auto& [turn, food] : c.foodAfter) {
            passTurns(turn - turns);
            turns = turn;
            EXPECT_EQ(game->party.food, food) << "turn " << turn;
            // The counter returns to 0 on the turn of the meal: with a unit of 10 it reads 9 on
            // turn 19 and 0 on turn 20. The condition also keeps the test from dividing by zero
            // when eating is off, where the counter is expected to stay at 0.
            EXPECT_EQ(game->foodMoves, c.movesPerUnit > 0 ? turn % c.movesPerUnit : 0)
                << "turn " << turn;
        }
        EXPECT_EQ(game->turn, turns);
    }
}

TEST_F(TurnLoop, ACountCarriedPastTheUnitStillEats) {
    TestModule m;
    m.info["party"]["food"] = 5;
    start(m);
    game->foodMoves = 15;  // as a save of a module with a larger unit may hold
    // This turn finds a count already beyond the unit. A check for equality would miss it and
    // count on without a meal, so reaching or passing the unit must both lead to one. The excess
    // is dropped, not carried over, and only one meal is eaten.
    press(kPassInput);
    EXPECT_EQ(game->foodMoves, 0);
    EXPECT_EQ(game->party.food, 4);
}

// ----------------------------------------------------------------------
// The wind

TEST_F(TurnLoop, TheWindRollDrawsOnlyWhenTheWindMayTurn) {
    for (int pct : {0, 100, 50, -5}) {
        SCOPED_TRACE(pct);
        TestModule m;
        m.rules["wind"] = Json{{"changePct", pct}};
        startAnyway(m, 7);
        for (int turn = 0; turn < 8; ++turn) {
            // The mirror has to be taken before the press, from the state the turn will start
            // with. It then makes the same draws: the chance first, and a direction only if the
            // chance comes up.
            Rng mirror(game->rng.state());
            Direction wind = game->wind;
            if (mirror.chance(pct)) wind = directionAt(mirror.nextInt(4));
            const std::uint32_t before = game->rng.state();
            press(kPassInput);
            EXPECT_EQ(game->wind, wind);
            EXPECT_EQ(game->rng.state(), mirror.state());
            const int draws = drawsBetween(before, game->rng.state());
            // A chance of 0 or less and one of 100 or more are settled without a draw, so at 100
            // the single draw is the direction. At 50 the number depends on the roll, and the
            // state comparison above covers it.
            if (pct <= 0) {
                EXPECT_EQ(draws, 0);
            } else if (pct >= 100) {
                EXPECT_EQ(draws, 1);
            }
        }
    }
}

// ----------------------------------------------------------------------
// Dungeons

TEST_F(TurnLoop, InADungeonOnlyFoodStatusDefeatAndTheWindHappen) {
    TestModule m;
    m.dungeon("crypt", {"..", ".."});
    m.rules["wind"] = json(R"({"changePct": 100})");
    m.rules["foodMovesPerUnit"] = 1;
    // This event has no cell and no condition, so a turn on the town map would fire it at once.
    // Its missing key below shows that the dungeon turn ran no map events.
    m.mapJson("town")["events"] = json(R"([{"trigger": "turn", "once": true, "actions": []}])");
    start(m);
    putInDungeon("crypt");
    // An airborne balloon is set up so that drifting with the wind would show as a changed map
    // position. The dungeon turn must leave the party at 2, 2, although the wind itself turns.
    game->party.transport = Transport::balloon;
    game->party.aloft = true;
    const std::int64_t food = game->party.food;
    const std::uint32_t before = game->rng.state();
    press(kPassInput);
    EXPECT_EQ(game->turn, 1);
    EXPECT_EQ(game->party.food, food - 1);
    EXPECT_EQ(drawsBetween(before, game->rng.state()), 1);  // the wind's direction only
    EXPECT_TRUE(game->firedOnce.empty());
    EXPECT_FALSE(game->lastPartyPos);
    EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(2, 2));

    // Back on the map the rest of the turn runs.
    game->dungeon.reset();
    // On foot the party no longer drifts, so the position recorded at the end of this turn can be
    // compared with the fixed cell 2, 2.
    game->party.transport = Transport::foot;
    press(kPassInput);
    EXPECT_EQ(fired(), std::vector<std::string>{"town#0"});
    EXPECT_EQ(game->lastPartyPos, (GridPoint{2, 2}));
}

// ----------------------------------------------------------------------
// Map events

TEST_F(TurnLoop, OnceEventsFireOnceUnderKeysOfTheirIdOrIndex) {
    TestModule m;
    // A key is the map id, "#" and the event's index, or "#@" and its id if it has one. The index
    // counts every event of the list, whatever its trigger, so the last one is 4. The event at 0,
    // 0 does not fire because the party stands at 2, 2, and three turns still leave one key each.
    m.mapJson("town")["events"] = json(R"([
        {"trigger": "turn", "once": true, "actions": []},
        {"trigger": "klimb", "actions": []},
        {"trigger": "turn", "id": "bell", "once": true, "actions": []},
        {"trigger": "turn", "x": 0, "y": 0, "once": true, "actions": []},
        {"trigger": "turn", "once": true, "actions": []}
    ])");
    start(m);
    passTurns(3);
    EXPECT_EQ(fired(), (std::vector<std::string>{"town#0", "town#@bell", "town#4"}));
}

TEST_F(TurnLoop, OnceKeysOutliveLeavingAndComingBack) {
    TestModule m;
    m.map("world", {"..."}, json(R"({"kind": "world"})"));
    m.mapJson("world")["entrances"] = json(R"([{"x": 1, "y": 0, "target": "town"}])");
    m.mapJson("town")["events"] = json(R"([{"trigger": "enter", "once": true, "actions": []},
                                           {"trigger": "klimb", "once": true, "actions": []}])");
    m.start("world", 1, 0);
    start(m);
    press(CharInput{"e"});
    press(CharInput{"k"});
    EXPECT_EQ(fired(), (std::vector<std::string>{"town#0", "town#1"}));
    // Leaves town and lands on the entrance cell again, so the next "e" is a second arrival on the
    // same map.
    game->teleport("world", 1, 0);
    press(CharInput{"e"});
    freshLog();
    press(CharInput{"k"});
    // The refusal is what a klimb prints when no event answers it. The ladder's key is still spent
    // after the return, so the event is passed over.
    EXPECT_EQ(logText(), kPrompt + "Klimb|Klimb what?||" + kPrompt);
}

TEST_F(TurnLoop, EnterEventsRunWhenPlayBeginsAndOnArrival) {
    TestModule m;
    m.mapJson("town")["events"] = json(R"([{"trigger": "enter", "once": true, "actions": []}])");
    start(m);
    EXPECT_EQ(fired(), std::vector<std::string>{"town#0"});

    // A game that waits for character creation has not begun.
    start(m, 1, GameOptions{.create = true, .title = true});
    EXPECT_TRUE(game->firedOnce.empty());
}

TEST_F(TurnLoop, AnAreaMatchesItsCellsAndNoOthers) {
    TestModule m;
    m.map("yard", std::vector<std::string>(9, "........."));
    m.mapJson("yard")["events"] =
        json(R"([{"trigger": "klimb", "x": 4, "y": 5, "w": 3, "h": 2, "actions": []},
                 {"trigger": "descend", "actions": []}])");
    m.start("yard", 0, 0);
    start(m);
    std::set<std::pair<std::int64_t, std::int64_t>> klimbed;
    for (std::int64_t cy = 0; cy < 9; ++cy) {
        for (std::int64_t cx = 0; cx < 9; ++cx) {
            game->teleport("yard", cx, cy);
            // Reading the sounds also empties them, so this call drops whatever the teleport left
            // behind. Without it the comparison with exactly one "ladder" could fail on an older
            // sound.
            sounds();
            press(CharInput{"k"});
            if (sounds() == std::vector<std::string>{"ladder"}) klimbed.insert({cx, cy});
        }
    }
    const std::set<std::pair<std::int64_t, std::int64_t>> area = {{4, 5}, {5, 5}, {6, 5},
                                                                  {4, 6}, {5, 6}, {6, 6}};
    EXPECT_EQ(klimbed, area);

    // An event without an area matches anywhere, even off the map.
    for (const GridPoint& at : {GridPoint{0, 0}, GridPoint{8, 3}, GridPoint{-4, 40}}) {
        game->teleport("yard", at.x, at.y);
        sounds();
        press(CharInput{"d"});
        EXPECT_EQ(sounds(), std::vector<std::string>{"ladder"});
    }
}

TEST_F(TurnLoop, AnItemNarrowsARunAndARunWithoutOneIgnoresItems) {
    TestModule m;
    m.mapJson("town")["events"] = json(R"([
        {"trigger": "use_item", "item": "torch", "id": "lit", "once": true, "actions": []},
        {"trigger": "klimb", "item": "sword", "actions": []}
    ])");
    start(m);
    // A run for the wrong item reports that nothing ran and must not spend the once-key, or the
    // torch could not light afterwards.
    EXPECT_FALSE(game->_runEvents("use_item", {.item = "sword"}));
    EXPECT_TRUE(game->firedOnce.empty());
    EXPECT_TRUE(game->_runEvents("use_item", {.item = "torch"}));
    EXPECT_EQ(fired(), std::vector<std::string>{"town#@lit"});
    // The item matches again, but the key is spent, and a once-event passed over for that reason
    // does not count as having run.
    EXPECT_FALSE(game->_runEvents("use_item", {.item = "torch"}));
    // The ladder's item plays no part when no item is asked for.
    sounds();
    press(CharInput{"k"});
    EXPECT_EQ(sounds(), std::vector<std::string>{"ladder"});
}

TEST_F(TurnLoop, EventsOnOneCellRunInFileOrderAtTheGivenCell) {
    TestModule m;
    m.mapJson("town")["events"] = json(R"([
        {"trigger": "klimb", "x": 1, "y": 1, "id": "a", "once": true, "actions": []},
        {"trigger": "descend", "x": 1, "y": 1, "id": "x", "once": true, "actions": []},
        {"trigger": "klimb", "x": 1, "y": 1, "id": "b", "once": true, "actions": []}
    ])");
    start(m);
    EXPECT_FALSE(game->_runEvents("klimb"));  // the party stands at 2, 2
    // The cell given here replaces the party's position for the match, which is how events can run
    // for a cell the party does not stand on.
    EXPECT_TRUE(game->_runEvents("klimb", {.atX = 1, .atY = 1}));
    EXPECT_EQ(fired(), (std::vector<std::string>{"town#@a", "town#@b"}));
}

TEST_F(TurnLoop, AFifthNestedRunAndARunInADungeonAreRefused) {
    TestModule m;
    m.dungeon("crypt", {"..", ".."});
    m.mapJson("town")["events"] = json(R"([{"trigger": "klimb", "actions": []}])");
    start(m);
    // Pretends that three runs are already in progress. This one becomes the fourth and is still
    // allowed, and the depth must be back at 3 when it is over.
    game->eventDepth = 3;
    sounds();
    press(CharInput{"k"});
    EXPECT_EQ(sounds(), std::vector<std::string>{"ladder"});
    EXPECT_EQ(game->eventDepth, 3);

    // With four runs in progress the next is refused, so the command behaves as if the map had no
    // ladder. The refused run must leave the counter as it found it, or later runs would be
    // refused too.
    game->eventDepth = 4;
    freshLog();
    press(CharInput{"k"});
    EXPECT_EQ(logText(), kPrompt + "Klimb|Klimb what?||" + kPrompt);
    EXPECT_EQ(game->eventDepth, 4);

    game->eventDepth = 0;
    putInDungeon("crypt");
    // The depth is 0 and the event has no cell, so being in a dungeon is the only reason left for
    // this refusal.
    EXPECT_FALSE(game->_runEvents("klimb"));
    EXPECT_EQ(game->eventDepth, 0);
}

TEST_F(TurnLoop, StepAndTurnEventsFollowTheParty) {
    TestModule m;
    // The comma puts the swamp at 3, 2, directly east of the party's start at 2, 2. The other
    // cells around the start are plain, so the step west arrives.
    m.map("town", {".....", ".....", "...,.", ".....", "....."});
    m.tiles[3]["slow"] = 100;  // the swamp always holds the party back
    m.mapJson("town")["events"] = json(R"([
        {"trigger": "step", "x": 3, "y": 2, "id": "s", "once": true, "actions": []},
        {"trigger": "turn", "x": 3, "y": 2, "id": "t", "once": true, "actions": []},
        {"trigger": "step", "x": 1, "y": 2, "id": "w", "once": true, "actions": []},
        {"trigger": "step", "x": 2, "y": 1, "id": "n", "once": true, "actions": []}
    ])");
    // Ann stands on 2, 1, the cell of event "n". If a blocked move were treated as an arrival,
    // that event would leave its key.
    m.npc("town", json(R"({"id": "ann", "name": "Ann", "x": 2, "y": 1})"));
    start(m);
    // Blocked, then slowed: neither arrives, so no step event runs; the turn
    // event runs where the party still stands.
    press(DirectionInput{Direction::north});
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->x, 2);
    EXPECT_TRUE(game->firedOnce.empty());

    press(DirectionInput{Direction::west});
    EXPECT_EQ(fired(), std::vector<std::string>{"town#@w"});
}

TEST_F(TurnLoop, AStepEventAndTheTurnEventRunAtTheNewCell) {
    TestModule m;
    // The turn event comes first in the file, yet the step event is expected to fire first. File
    // order decides only within one run; the step run comes before the turn run.
    m.mapJson("town")["events"] = json(R"([
        {"trigger": "turn", "x": 3, "y": 2, "id": "t", "once": true, "actions": []},
        {"trigger": "step", "x": 3, "y": 2, "id": "s", "once": true, "actions": []}
    ])");
    start(m);
    press(DirectionInput{Direction::east});
    EXPECT_EQ(fired(), (std::vector<std::string>{"town#@s", "town#@t"}));
}

// Play is over once an ending is asked for: the step that asked for it ends
// no turn, so no poison bites and no turn event runs before the ending.
TEST_F(TurnLoop, NoTurnPassesOnceAnEndingIsAskedFor) {
    TestModule m;
    // Both events lie on 3, 2, the cell the party steps onto, so the turn event would match and
    // log its message if the turn went on.
    m.mapJson("town")["events"] = json(R"([
        {"trigger": "step", "x": 3, "y": 2, "actions": [{"end_game": "victory"}]},
        {"trigger": "turn", "x": 3, "y": 2, "actions": [{"message": "Tick."}]}
    ])");
    start(m);
    game->party.members[0].status = "P";
    const std::int64_t hp = game->party.members[0].hp;
    freshLog();
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->pendingEnding, "victory");
    EXPECT_EQ(game->turn, 0);
    EXPECT_EQ(game->party.members[0].hp, hp);
    EXPECT_EQ(logText().find("Tick."), std::string::npos) << logText();
}

// ----------------------------------------------------------------------
// Map events with their conditions and actions

TEST_F(TurnLoop, ARunStopsOnlyWhenAnEventTakesThePartyToAnotherMap) {
    struct Case {
        const char* name;
        Json firstActions;
        const char* log;  // the messages of the run
        const char* mapAfter;
        int draws;  // the second event's condition draws only when it is looked at
    };
    // In the last case the message follows the teleport and is still logged: the event that moves
    // the party finishes its own actions, and only the events after it are dropped. A teleport
    // within the same map does not stop the run.
    const Case cases[] = {
        {"nothing moves", json(R"([{"message": "One."}])"), "One.|Two.", "town", 1},
        {"a teleport on the same map",
         json(R"([{"message": "One."}, {"teleport": {"map": "town", "x": 0, "y": 0}}])"),
         "One.|Two.", "town", 1},
        {"a teleport to another map",
         json(R"([{"teleport": {"map": "cave", "x": 1, "y": 0}}, {"message": "One."}])"), "One.",
         "cave", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule m;
        m.map("cave", {"..."});
        Json& events = m.mapJson("town")["events"];
        events = Json::array();
        events.push_back(Json{{"trigger", "klimb"}, {"actions", c.firstActions}});
        // The condition holds for either result of rand(2), so it never blocks the message. It is
        // there for its draw, which shows whether the run got as far as this event.
        events.push_back(json(R"({"trigger": "klimb", "if": "rand(2) >= 0",
                                  "actions": [{"message": "Two."}]})"));
        start(m);
        freshLog();
        const std::uint32_t before = game->rng.state();
        EXPECT_TRUE(game->_runEvents("klimb"));
        EXPECT_EQ(logFrom(1), c.log);
        EXPECT_EQ(game->mapInstance->def->id, c.mapAfter);
        EXPECT_EQ(drawsBetween(before, game->rng.state()), c.draws);
        EXPECT_EQ(game->eventDepth, 0);
    }
}

TEST_F(TurnLoop, AOnceEventWhoseConditionFailsKeepsItsKeyUntilItHolds) {
    TestModule m;
    m.variables = json(R"([{"id": "rung", "type": "int", "initial": 0}])");
    // The counting event stands first, so the toll's condition sees the value raised in the same
    // turn. On turn 3 the count goes from 2 to 3 and the bells toll at once, not a turn later.
    m.mapJson("town")["events"] = json(R"([
        {"trigger": "turn", "actions": [{"add": "rung", "value": 1}]},
        {"trigger": "turn", "id": "toll", "once": true, "if": "var('rung') >= 3",
         "actions": [{"message": "The bells toll."}]}
    ])");
    start(m);
    auto tolls = [this] {
        return std::count(lines().begin(), lines().end(), std::string("The bells toll."));
    };
    passTurns(2);
    // Two turns have looked at the condition and found it false. A key stored at that point would
    // silence the event for good.
    EXPECT_EQ(game->vars["rung"], Value(std::int64_t{2}));
    EXPECT_TRUE(game->firedOnce.empty());
    EXPECT_EQ(tolls(), 0);

    passTurns(1);
    EXPECT_EQ(fired(), std::vector<std::string>{"town#@toll"});
    EXPECT_EQ(tolls(), 1);

    // The condition still holds at 4, 5 and 6, so only the stored key keeps the message from
    // repeating.
    passTurns(3);
    EXPECT_EQ(game->vars["rung"], Value(std::int64_t{6}));
    EXPECT_EQ(tolls(), 1);
}

TEST_F(TurnLoop, EventConditionsDrawAfterTheSlowRollAndAroundTheWindRoll) {
    // Each press: the swamp's slow roll, the step event's condition when the
    // party arrives, the wind's direction, then the turn event's condition.
    TestModule m;
    // Sixteen cells in a row leave room for twelve steps east, so the party cannot reach the edge
    // and each press meets a swamp cell.
    m.map("marsh", {std::string(16, ',')});
    m.start("marsh", 0, 0);
    m.rules["wind"] = json(R"({"changePct": 100})");
    m.variables = json(R"([{"id": "steps", "type": "int", "initial": 0},
                           {"id": "turns", "type": "int", "initial": 0}])");
    m.mapJson("marsh")["events"] = json(R"([
        {"trigger": "step", "if": "rand(2) == 0", "actions": [{"add": "steps", "value": 1}]},
        {"trigger": "turn", "if": "rand(3) == 0", "actions": [{"add": "turns", "value": 1}]}
    ])");
    start(m, 11);
    // This mirror is taken once and runs beside the game through all twelve presses. One extra or
    // missing draw in any turn shifts every later roll, so the first failing index points to the
    // turn that went wrong.
    Rng mirror(game->rng.state());
    std::int64_t atX = 0;
    std::int64_t steps = 0;
    std::int64_t turns = 0;
    int slowed = 0;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // A held step draws the slow roll alone; the step event's condition costs a draw only
        // after an arrival. The number of draws per press therefore varies, and the branches must
        // follow the game's.
        if (mirror.chance(50)) {
            ++slowed;
        } else {
            ++atX;
            if (mirror.nextInt(2) == 0) ++steps;
        }
        // At 100 percent the chance itself takes no draw, so only the direction is drawn here.
        const Direction wind = directionAt(mirror.nextInt(4));
        if (mirror.nextInt(3) == 0) ++turns;

        press(DirectionInput{Direction::east});
        EXPECT_EQ(game->x, atX);
        EXPECT_EQ(game->wind, wind);
        EXPECT_EQ(game->vars["steps"], Value(steps));
        EXPECT_EQ(game->vars["turns"], Value(turns));
        EXPECT_EQ(game->rng.state(), mirror.state());
    }
    // The seed plays every branch.
    EXPECT_GT(slowed, 0);
    EXPECT_LT(slowed, 12);
    EXPECT_GT(steps, 0);
    EXPECT_GT(turns, 0);
}

TEST_F(TurnLoop, AWholeTurnDrawsInTheOrderOfItsSteps) {
    // Each pass: the sleeper's wake roll, the ghost's presence condition, the
    // wanderer's chance and direction, the wind's chance and direction, then
    // the turn event's condition. Every chance lies between 1 and 99, so any
    // other order plays out differently.
    TestModule m;
    m.map("field", std::vector<std::string>(9, std::string(9, '.')));
    m.start("field", 0, 0);
    m.member("Ayla", "fighter").member("Bran", "fighter");
    // Food, magic regeneration and encounters are set to 0 so that the turn contains only the
    // rolls the mirror repeats.
    m.rules["foodMovesPerUnit"] = 0;
    m.rules["wind"] = json(R"({"changePct": 30})");
    m.rules["constants"] = Json{{"sleepWakePct", 40}, {"npcWanderPct", 60}, {"mpRegenTurns", 0}};
    m.variables = json(R"([{"id": "tolls", "type": "int", "initial": 0}])");
    m.npc("field",
          json(R"({"id": "ghost", "name": "Ghost", "x": 8, "y": 8, "if": "rand(2) == 0"})"));
    m.npc("field",
          json(R"({"id": "walker", "name": "Walker", "x": 4, "y": 4, "movement": "wander"})"));
    m.mapJson("field")["encounterPct"] = 0;
    m.mapJson("field")["events"] = json(
        R"([{"trigger": "turn", "if": "rand(3) == 0", "actions": [{"add": "tolls", "value": 1}]}])");
    start(m, 29);
    Rng mirror(game->rng.state());
    GridPoint walker{4, 4};
    Direction wind = game->wind;
    std::int64_t tolls = 0;
    int woke = 0;
    int shown = 0;
    int walked = 0;
    int turned = 0;
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // The sleeper is put back to sleep before each pass, because one who woke earlier would no
        // longer take the wake roll and the mirror would be a draw ahead.
        game->party.members[1].status = "S";
        const bool wakes = mirror.chance(40);
        // The ghost's presence is settled before the walker moves, since a ghost that is shown
        // blocks 8, 8 in the same turn and one that is not leaves the cell free.
        const bool ghost = mirror.nextInt(2) == 0;
        if (mirror.chance(60)) {
            const Direction way = directionAt(mirror.nextInt(4));
            const GridPoint to{walker.x + dx(way), walker.y + dy(way)};
            // A step is refused at the map's edge, on the party's cell 0, 0 and on the ghost's
            // cell while it is shown. The direction has been drawn by then, so a refused step
            // costs as many draws as a successful one.
            const bool free = to.x >= 0 && to.y >= 0 && to.x < 9 && to.y < 9 &&
                              !(to.x == 0 && to.y == 0) && !(ghost && to.x == 8 && to.y == 8);
            if (free) {
                walker = to;
                ++walked;
            }
        }
        if (mirror.chance(30)) {
            wind = directionAt(mirror.nextInt(4));
            ++turned;
        }
        if (mirror.nextInt(3) == 0) ++tolls;
        woke += wakes ? 1 : 0;
        shown += ghost ? 1 : 0;

        press(kPassInput);
        EXPECT_EQ(game->party.members[1].status, wakes ? "G" : "S");
        EXPECT_EQ(game->npcs[0].present, ghost);
        EXPECT_EQ((GridPoint{game->npcs[1].x, game->npcs[1].y}), walker);
        EXPECT_EQ(game->wind, wind);
        EXPECT_EQ(game->vars["tolls"], Value(tolls));
        EXPECT_EQ(game->rng.state(), mirror.state());
    }
    // The seed plays every branch of every roll.
    for (const int count : {woke, shown, walked, turned, static_cast<int>(tolls)}) {
        EXPECT_GT(count, 0);
        // Each count must fall between 1 and 15 of the 16 passes, so that both outcomes of each
        // roll have been seen. Another seed may not satisfy this.
        EXPECT_LT(count, 16);
    }
}

TEST_F(TurnLoop, EventsTeleportingBackAndForthStopAtTheNestingLimit) {
    // The enter event of each map sends the party to the other. Play begins
    // on "a": runs on a, b, a and b nest, and the fifth, on a, is refused.
    struct Case {
        bool once;
        std::int64_t onA;
        std::int64_t onB;
    };
    // Without "once", four runs count a and b twice each. With it, a and b run once, and the
    // return to a finds its key spent, so the chain ends there before the nesting limit matters.
    for (const Case& c : {Case{false, 2, 2}, Case{true, 1, 1}}) {
        SCOPED_TRACE(c.once);
        TestModule m;
        m.variables = json(R"([{"id": "a", "type": "int", "initial": 0},
                               {"id": "b", "type": "int", "initial": 0}])");
        for (const auto& [here, there] :
             {std::pair<std::string, std::string>{"a", "b"}, {"b", "a"}}) {
            m.map(here, {"..", ".."});
            // The variable is named after the map, so each run adds one to its own map's count
            // before it teleports away.
            Json event =
                Json{{"trigger", "enter"},
                     {"once", c.once},
                     {"actions",
                      Json::array({Json{{"add", here}, {"value", 1}},
                                   Json{{"teleport", Json{{"map", there}, {"x", 1}, {"y", 1}}}}})}};
            m.mapJson(here)["events"] = Json::array({event});
        }
        m.start("a", 0, 0);
        start(m);
        EXPECT_EQ(game->vars["a"], Value(c.onA));
        EXPECT_EQ(game->vars["b"], Value(c.onB));
        // A refused run does not undo the teleport that led to it: the fourth run, on b, has
        // already moved the party to 1, 1 on a.
        EXPECT_EQ(game->mapInstance->def->id, "a");
        EXPECT_EQ(GridPoint(game->x, game->y), GridPoint(1, 1));
        EXPECT_EQ(game->eventDepth, 0);
        EXPECT_EQ(lastLine(), kPrompt);

        // A later arrival starts a fresh chain, which ends where it began.
        game->teleport("b", 0, 0);
        EXPECT_EQ(game->eventDepth, 0);
        EXPECT_EQ(game->mapInstance->def->id, "b");
        // Starting from b, the runs go b, a, b, a and add two to each count, and the last teleport
        // leads back to b. With "once" both keys are spent, so the arrival runs nothing.
        EXPECT_EQ(game->vars["a"], Value(c.once ? c.onA : c.onA + 2));
        EXPECT_EQ(game->vars["b"], Value(c.once ? c.onB : c.onB + 2));
    }
}

}  // namespace
}  // namespace quillmoor::testing
