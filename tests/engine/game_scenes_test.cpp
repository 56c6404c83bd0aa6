// Cutscenes in the game: starting from the queue, the log held while a scene
// waits for a key, keys, Cancel, windows and the timer, the end with its
// closing actions and the prompt given back, the cast, the view of arena and
// map stages, and the guard against scenes that queue one another for ever.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

using Cell = std::optional<std::string>;

// Plays cutscenes through a whole game: each test writes a scene as JSON into a TestModule, starts
// a game from it, and begins the scene directly or through the queue. Keys and timer ticks then
// drive it, and the tests read the log, the sounds, the scene's state and the two view grids. The
// module has to be complete before the game starts, while changes to the view size, the party or a
// map instance are made on the running game. The helpers below turn grid cells, the scene's id and
// the closing log lines into values that are easy to compare.
class Scenes : public WorldTest {
  protected:
    static void scene(TestModule& m, const char* text) { TestModule::add(m.cutscenes, json(text)); }
    // Cells lie row by row, so column 4 of row 5 in a view of 11 is index 5 * 11 + 4 = 59. The
    // column comes before the row, and neither is checked against n: column 11 would read the
    // first cell of the next row.
    static Cell at(const ViewGrid& grid, int n, int c, int r) {
        return grid.at(static_cast<std::size_t>(r * n + c));
    }
    // The id is wrapped in a Cell, so an empty cell never counts as a match.
    static int count(const ViewGrid& grid, const std::string& id) {
        return static_cast<int>(std::count(grid.begin(), grid.end(), Cell(id)));
    }
    ViewGrid tiles() const { return game->viewTiles(); }
    // Both grids are worked out anew at each call, so a test may change the view size or move an
    // actor and ask again.
    ViewGrid sprites() const { return game->viewSprites(game->viewTiles()); }
    // Gives "none" when no scene plays, so no scene in these tests may take that word as its id.
    std::string playing() const { return game->cutscene ? game->cutscene->def->id : "none"; }
    // The log lines that the end of a command writes now, found on a copy of
    // the log so that the game's own log is left as it stands.
    std::vector<std::string> doneLines() {
        // The log is cleared before _done() so that the result holds just the lines it adds. Only
        // the log is put back afterwards; whatever else _done() changes stays changed.
        const MessageLog saved = game->log;
        game->log.clear();
        game->_done();
        std::vector<std::string> out = game->log.lines();
        game->log = saved;
        return out;
    }
};

// ----------------------------------------------------------------------
// The log, keys and the prompt given back

TEST_F(Scenes, TheCommandPromptLeavesWhileTheSceneWaitsAndComesBackAfterItsEndActions) {
    TestModule m;
    // An empty speaker makes the line plain narration. It waits for a key, so the harp behind it
    // tells whether the scene has moved on.
    scene(m, R"({"id": "tale", "stage": {"map": "town", "x": 2, "y": 2},
                 "steps": [{"say": "", "text": "Once upon a time."}, {"sound": "harp"}],
                 "then": [{"message": "The end."}]})");
    start(m);
    freshLog();
    game->startCutscene("tale");
    ASSERT_EQ(playing(), "tale");
    // The log text is its lines joined by "|", so the bar at the end stands for one empty last
    // line. The command prompt that freshLog() left open is gone.
    EXPECT_EQ(logText(), "Once upon a time.|");
    EXPECT_TRUE(game->cutscene->waitingKey);
    EXPECT_TRUE(game->log.hold());
    // The mark belongs to the tail as it is shown; the log's own last line is still the empty one
    // seen above.
    EXPECT_EQ(game->log.tail(2).back(), "[MORE]");
    EXPECT_FALSE(game->acceptsIdlePass());

    // The idle timer never moves a scene on; a key does.
    press(kIdlePassInput);
    EXPECT_EQ(playing(), "tale");
    EXPECT_TRUE(sounds().empty());
    press(kPassInput);
    EXPECT_EQ(playing(), "none");
    EXPECT_EQ(sounds(), std::vector<std::string>{"harp"});
    // One key does all of this in order: the harp plays, the scene ends, its closing message is
    // written, and then the prompt returns as the last, open line.
    EXPECT_EQ(logText(), "Once upon a time.||The end.||" + kPrompt);
    EXPECT_TRUE(game->log.keepOpen());
    EXPECT_FALSE(game->log.hold());
    // Neither the scene nor the key that ended it costs the party a turn.
    EXPECT_EQ(game->turn, 0);
    EXPECT_TRUE(game->acceptsIdlePass());
}

TEST_F(Scenes, InAFightTheCombatPromptComesBack) {
    TestModule m;
    m.member("Ayla", "fighter");
    scene(
        m,
        R"({"id": "storm", "stage": {"arena": "ring"}, "steps": [{"say": "", "text": "Thunder."}]})");
    TestModule::add(m.arenas, json(R"({"id": "ring", "legend": {".": "grass"},
        "rows": ["...........", "...........", "...........", "...........", "...........",
                 "...........", "...........", "...........", "...........", "...........",
                 "..........."],
        "party": [{"x": 1, "y": 1}], "monsters": [{"x": 9, "y": 9}]})"));
    start(m);
    // The fight is built by hand. Member 0 needs a position and must be the acting member, or the
    // prompt would not name anyone.
    game->combat = std::make_unique<Combat>();
    game->combat->positions.put(0, GridPoint{1, 1});
    game->combat->actor = 0;
    freshLog();
    // Taken before the scene starts, as the lines to be found again after it. The last of them
    // must not be empty, or the comparison would prove nothing about a prompt.
    const std::vector<std::string> combatPrompt = doneLines();
    ASSERT_NE(combatPrompt.back(), "");
    game->startCutscene("storm");
    EXPECT_EQ(logText(), "Thunder.|");
    press(kConfirmInput);
    // The scene's own line and a blank one, then the whole block of prompt lines, not just the
    // last of them.
    std::vector<std::string> expected = {"Thunder.", ""};
    expected.insert(expected.end(), combatPrompt.begin(), combatPrompt.end());
    EXPECT_EQ(lines(), expected);
}

TEST_F(Scenes, AQuestionStillOpenIsAskedAgainWordForWordAndTakesItsAnswer) {
    TestModule m;
    scene(m, R"({"id": "omen", "stage": {"map": "town", "x": 2, "y": 2},
                 "steps": [{"say": "", "text": "A crow calls."}]})");
    start(m);
    // The log is built by hand so that the open line is the question and not the command prompt.
    game->log.clear();
    game->log.add("You find a chest.");
    game->log.prompt("Open it (Y/N)?");
    std::optional<std::string> answer;
    // The callback records the key it is given. While the scene plays it must stay unused, which
    // the empty optional shows.
    game->_askKey([&](const std::string& key) { answer = key; }, nullptr);
    game->startCutscene("omen");
    // The question is taken out of the log while the scene waits; the finished line about the
    // chest stays.
    EXPECT_EQ(logText(), "You find a chest.||A crow calls.|");
    // The key ends the scene, not the question.
    press(CharInput{"y"});
    EXPECT_EQ(playing(), "none");
    EXPECT_FALSE(answer);
    EXPECT_EQ(logText(), "You find a chest.||A crow calls.||Open it (Y/N)?");
    EXPECT_TRUE(game->log.keepOpen());
    // The same key again now reaches the question. The callback gets it as a capital letter, and
    // the log writes that letter behind the question.
    press(CharInput{"y"});
    EXPECT_EQ(answer, "Y");
    EXPECT_EQ(lines().back(), "Open it (Y/N)?Y");
}

TEST_F(Scenes, WithoutAnOpenLineTheEndPrintsNothingMore) {
    TestModule m;
    // With a wait of 0 the line asks for no key, so the scene runs to its end inside
    // startCutscene().
    scene(m, R"({"id": "quiet", "stage": {"map": "town", "x": 2, "y": 2},
                 "steps": [{"say": "", "text": "Hush.", "wait": 0}]})");
    start(m);
    game->log.clear();
    // An added line is finished, unlike a prompt, so there is nothing to take away at the start or
    // to give back at the end.
    game->log.add("Old news.");
    game->startCutscene("quiet");
    EXPECT_EQ(playing(), "none");
    EXPECT_EQ(logText(), "Old news.||Hush.|");
    EXPECT_FALSE(game->log.keepOpen());
}

// ----------------------------------------------------------------------
// Cancel, windows and the timer

TEST_F(Scenes, CancelSkipsASkippableSceneButOnlyAnswersAKeyInOneThatIsNot) {
    for (const bool skippable : {true, false}) {
        SCOPED_TRACE(skippable ? "skippable" : "not skippable");
        TestModule m;
        // Two lines that wait for a key, a timed wait and a late sound: how far the scene got can
        // be read from the log, the delay and the sounds. The closing sound belongs to the end
        // actions.
        Json tale = json(R"({"id": "tale", "stage": {"map": "town", "x": 2, "y": 2},
            "steps": [{"say": "", "text": "One."}, {"say": "", "text": "Two."},
                      {"wait": 500}, {"sound": "late"}],
            "then": [{"sound": "closing"}]})");
        tale["skippable"] = skippable;
        TestModule::add(m.cutscenes, tale);
        start(m);
        freshLog();
        game->startCutscene("tale");
        // The scene stands at "One." here. Skippable, it ends at once; otherwise Cancel counts as
        // any key and brings "Two.".
        press(kCancelInput);
        if (skippable) {
            // The rest never runs; the closing actions do.
            EXPECT_EQ(playing(), "none");
            EXPECT_EQ(sounds(), std::vector<std::string>{"closing"});
            EXPECT_EQ(logText(), "One.||" + kPrompt);
            continue;
        }
        EXPECT_EQ(playing(), "tale");
        EXPECT_EQ(logText(), "One.||Two.|");
        // The second Cancel answers "Two." and the scene runs into the timed wait.
        press(kCancelInput);
        EXPECT_EQ(game->cutscene->delay, 500);
        // Waiting for a time, the scene takes no key at all.
        press(kCancelInput);
        press(kPassInput);
        // The step already points behind the one being waited on: the wait is step 2, so 3 is the
        // late sound that comes next.
        EXPECT_EQ(game->cutscene->step, 3u);
        EXPECT_TRUE(sounds().empty());
        // A tick means that the delay has run out, so a single call ends the whole 500 and nothing
        // has to be counted down.
        game->cutsceneTick();
        EXPECT_EQ(playing(), "none");
        EXPECT_EQ(sounds(), (std::vector<std::string>{"late", "closing"}));
    }
}

TEST_F(Scenes, AWindowHoldsTheSceneUntilItIsClosed) {
    TestModule m;
    // The wave behind the window step must not sound until the window is closed.
    scene(m, R"({"id": "legend", "stage": {"map": "town", "x": 2, "y": 2},
        "actors": [{"id": "sage", "sprite": "npc_sage", "name": "Mira", "portrait": "mira",
                    "x": 1, "y": 1}],
        "steps": [{"say": "sage", "text": "Long ago the sea was dry.", "window": true},
                  {"sound": "wave"}]})");
    start(m);
    game->startCutscene("legend");
    ASSERT_EQ(game->readers.size(), 1u);
    // The window takes its title and picture from the speaking actor's name and portrait.
    EXPECT_EQ(game->readers.front().title, "Mira");
    EXPECT_EQ(game->readers.front().image, "mira");
    EXPECT_TRUE(game->cutscene->windowOpen);
    // The text stands in the window, so the log does not wait with its own mark.
    EXPECT_FALSE(game->log.hold());
    EXPECT_EQ(game->panelTitle(), "Mira");
    // The timer leaves a window alone.
    game->cutsceneTick();
    EXPECT_TRUE(game->cutscene->windowOpen);
    // The key that closes the window lets the scene go on in the same input.
    press(kPassInput);
    EXPECT_TRUE(game->readers.empty());
    EXPECT_EQ(playing(), "none");
    EXPECT_EQ(sounds(), std::vector<std::string>{"wave"});
}

TEST_F(Scenes, TheTimerWalksActorsOnWhileKeysWait) {
    TestModule m;
    // Two steps east at 200 each, then a line that waits for a key, a change of music and a timed
    // wait: the scene passes from timer to key and back to timer.
    scene(m, R"({"id": "arrival", "stage": {"map": "town", "x": 2, "y": 2}, "music": "dread",
        "actors": [{"id": "guard", "sprite": "npc_guard", "x": 0, "y": 2}],
        "steps": [{"move": "guard", "path": "EE", "ms": 200},
                  {"say": "guard", "text": "Halt!"}, {"music": "calm"}, {"wait": 300}]})");
    start(m);
    game->startCutscene("arrival");
    // The first step is taken as the scene starts, and the delay is the pause after it. The guard
    // set at column 0 therefore already stands on column 1.
    EXPECT_EQ(game->cutscene->delay, 200);
    EXPECT_EQ(game->musicCue(), "dread");
    // The camera's cell (2, 2) is drawn in the middle of the view at (5, 5), so map column 1 falls
    // on 1 - 2 + 5 = 4.
    EXPECT_EQ(at(sprites(), 11, 4, 5), "npc_guard");  // map (1, 2)
    press(kPassInput);                                // a key does not hurry a walk
    EXPECT_EQ(at(sprites(), 11, 4, 5), "npc_guard");
    game->cutsceneTick();
    EXPECT_EQ(at(sprites(), 11, 5, 5), "npc_guard");
    // The guard has arrived, but the pause after his last step still runs, so his line has not
    // been spoken. The next tick ends the pause and brings it.
    EXPECT_FALSE(game->log.hold());
    game->cutsceneTick();
    EXPECT_TRUE(game->cutscene->waitingKey);
    EXPECT_TRUE(game->log.hold());
    // The spoken line is followed by an empty one, so the text is the last line but one.
    EXPECT_EQ(lastLine(), "");
    EXPECT_EQ(lines()[lines().size() - 2], "Halt!");
    // Waiting for a key, the timer does nothing.
    game->cutsceneTick();
    EXPECT_TRUE(game->cutscene->waitingKey);
    // One key carries the scene over the music step, which does not wait, into the pause of 300.
    press(kPassInput);
    EXPECT_EQ(game->cutscene->delay, 300);
    EXPECT_EQ(game->musicCue(), "calm");
    game->cutsceneTick();
    EXPECT_EQ(playing(), "none");
}

TEST_F(Scenes, AThenThatQueuesTheNextSceneStartsItInTheSameInput) {
    TestModule m;
    scene(m, R"({"id": "first", "stage": {"map": "town", "x": 2, "y": 2},
                 "steps": [{"say": "", "text": "First."}], "then": [{"cutscene": "second"}]})");
    scene(m, R"({"id": "second", "stage": {"map": "town", "x": 2, "y": 2},
                 "steps": [{"say": "", "text": "Second."}], "then": [{"message": "Both done."}]})");
    start(m);
    freshLog();
    // Playing a scene only puts it in the queue; it starts with the next input, unlike
    // startCutscene(), which begins at once.
    game->playCutscene("first");
    game->playCutscene("nowhere");  // no such scene: nothing queued
    EXPECT_EQ(game->sceneQueue.size(), 1u);
    press(kConfirmInput);
    EXPECT_EQ(playing(), "first");
    // This key ends the first scene, whose closing action queues the second, and the queue is
    // looked at again before the input is over.
    press(kConfirmInput);
    EXPECT_EQ(playing(), "second");
    EXPECT_EQ(logText(), "First.||Second.|");
    press(kConfirmInput);
    EXPECT_EQ(playing(), "none");
    // The prompt comes back once, after the last scene of the chain. None is printed between
    // "First." and "Second.".
    EXPECT_EQ(logText(), "First.||Second.||Both done.||" + kPrompt);
}

// ----------------------------------------------------------------------
// The cast

TEST_F(Scenes, TheCastPlaysWhatEachActorNames) {
    TestModule m;
    // Gives the fighters' class a sprite of its own, so that a member drawn by class can be told
    // from one drawn as the party.
    m.classes[0]["sprite"] = "knight";
    m.member("Ayla", "fighter").member("Bran", "fighter");
    m.map("far", {"...", "..."});
    m.npc("town", json(R"({"id": "bob", "name": "Bob", "sprite": "npc_bob", "x": 1, "y": 1})"));
    // Eve has no sprite, which calls for the default villager, and she lives on a map the party is
    // not on.
    m.npc("far", json(R"({"id": "eve", "name": "Eve", "x": 0, "y": 0})"));
    // One actor for each way of naming a part: a sprite, a person, a monster or a party member,
    // with unknown ids among the people and monsters and a third member in a party of two.
    scene(m, R"({"id": "cast", "stage": {"map": "town", "x": 2, "y": 2}, "actors": [
        {"id": "tree", "sprite": "oak", "x": 0, "y": 0},
        {"id": "bob", "npc": "bob", "x": 1, "y": 0},
        {"id": "eve", "npc": "eve", "x": 2, "y": 0},
        {"id": "nobody", "npc": "nobody", "x": 3, "y": 0},
        {"id": "rat", "monster": "rat", "x": 4, "y": 0},
        {"id": "ghoul", "monster": "ghoul", "x": 0, "y": 1},
        {"id": "hero", "party": "leader", "name": "The Hero", "x": 1, "y": 1},
        {"id": "second", "party": 2, "x": 2, "y": 1},
        {"id": "third", "party": 3, "x": 3, "y": 1},
        {"id": "shade", "sprite": "shade", "hidden": true, "portrait": "shade_face", "x": 4, "y": 4}
    ], "steps": [{"say": "", "text": "Hello."}]})");
    startAnyway(m);
    const CutsceneDef& def = *game->module->cutscenes.find("cast");
    // Nine actors come from ten entries, as the third member does not exist. An unknown person or
    // monster keeps its place, drawn as the party and named by the actor's id. The leader is drawn
    // as the party and not as a knight, and a name given in the scene goes before the member's
    // own.
    const std::vector<SceneActor> expected = {
        {.id = "tree", .sprite = "oak", .name = "tree", .x = 0, .y = 0},
        {.id = "bob", .sprite = "npc_bob", .name = "Bob", .x = 1, .y = 0},
        {.id = "eve", .sprite = "npc_villager", .name = "Eve", .x = 2, .y = 0},
        {.id = "nobody", .sprite = "party", .name = "nobody", .x = 3, .y = 0},
        {.id = "rat", .sprite = "monster_rat", .name = "Giant Rat", .x = 4, .y = 0},
        {.id = "ghoul", .sprite = "party", .name = "ghoul", .x = 0, .y = 1},
        {.id = "hero", .sprite = "party", .name = "The Hero", .x = 1, .y = 1},
        {.id = "second", .sprite = "knight", .name = "Bran", .x = 2, .y = 1},
        {.id = "shade",
         .sprite = "shade",
         .name = "shade",
         .portrait = "shade_face",
         .x = 4,
         .y = 4,
         .visible = false},
    };
    EXPECT_EQ(game->_castOf(def), expected);

    // A member of a class the module lacks is drawn as the party; an empty
    // party's leader is named after the actor.
    game->party.members[1].classId = "bard";
    EXPECT_EQ(game->_castOf(def)[7].sprite, "party");
    game->party.members.clear();
    const std::vector<SceneActor> alone = game->_castOf(def);
    // Without members the second one drops out too, leaving 9 - 1 = 8. The leader stays, still at
    // index 6, as the lost entry came after it.
    EXPECT_EQ(alone.size(), 8u);
    EXPECT_EQ(alone[6].name, "The Hero");
}

TEST_F(Scenes, PeopleAreFoundOnTheCurrentMapFirstThenOnEveryMapInOrder) {
    TestModule m;
    m.map("far", {"...", "..."});
    m.map("farther", {"...", "..."});
    m.npc("town", json(R"({"id": "twin", "name": "Town Twin", "x": 1, "y": 1})"));
    m.npc("farther", json(R"({"id": "twin", "name": "Farther Twin", "x": 1, "y": 1})"));
    m.npc("far", json(R"({"id": "eve", "name": "Eve", "x": 0, "y": 0})"));
    m.npc("farther", json(R"({"id": "eve", "name": "Other Eve", "x": 0, "y": 0})"));
    // The party begins on the last map made, so a search that merely went through the maps in
    // order would find the wrong twin and the wrong Eve.
    m.start("farther", 1, 0);
    startAnyway(m);  // the twins share their ids
    ASSERT_NE(game->_npcDef("twin"), nullptr);
    EXPECT_EQ(game->_npcDef("twin")->name, "Farther Twin");
    EXPECT_EQ(game->_npcDef("eve")->name, "Other Eve");
    // The town has a twin but no Eve, so she is looked for on the maps in order, and "far" comes
    // before "farther".
    game->_goTo("town", 0, 0);
    EXPECT_EQ(game->_npcDef("twin")->name, "Town Twin");
    EXPECT_EQ(game->_npcDef("eve")->name, "Eve");
    EXPECT_EQ(game->_npcDef("ghost"), nullptr);
}

// ----------------------------------------------------------------------
// The view

TEST_F(Scenes, AnArenaStageIsCentredInTheViewAsInAFight) {
    // An arena is 11 by 11 and is shifted by (n - 11) / 2, a division that drops the fraction: 13
    // gives 1, 12 gives 0, 9 gives -1. With 9 the corner of the view shows arena (1, 1), which is
    // grass, and the orc's cell would be column 9, one past the edge.
    struct Case {
        int n;
        std::optional<GridPoint> knight;  // view cell of arena (0, 0)
        std::optional<GridPoint> orc;     // of arena (10, 10)
        GridPoint water;                  // of arena (5, 5), the scene's own tile
        Cell corner;                      // the tile at view (0, 0)
    } const cases[] = {
        {11, GridPoint{0, 0}, GridPoint{10, 10}, {5, 5}, "wall"},
        {13, GridPoint{1, 1}, GridPoint{11, 11}, {6, 6}, std::nullopt},
        {12, GridPoint{0, 0}, GridPoint{10, 10}, {5, 5}, "wall"},
        {10, GridPoint{0, 0}, std::nullopt, {5, 5}, "wall"},  // -1 / 2 is 0
        {9, std::nullopt, std::nullopt, {4, 4}, "grass"},
    };
    TestModule m;
    m.member("Ayla", "fighter").member("Bran", "fighter");
    TestModule::add(m.arenas, json(R"({"id": "ring", "legend": {".": "grass", "#": "wall"},
        "rows": ["#..........", "...........", "...........", "...........", "...........",
                 "...........", "...........", "...........", "...........", "...........",
                 ".........#."],
        "party": [{"x": 1, "y": 1}], "monsters": [{"x": 9, "y": 9}]})"));
    // The third actor has no member to play it, yet steps name it. They have to pass without
    // effect, so that the scene still reaches its last line.
    scene(m, R"({"id": "duel", "stage": {"arena": "ring"}, "actors": [
        {"id": "k", "sprite": "knight", "x": 0, "y": 0},
        {"id": "o", "sprite": "orc", "x": 10, "y": 10},
        {"id": "third", "party": 3, "x": 5, "y": 5}
    ], "steps": [{"set_tile": {"x": 5, "y": 5, "tile": "water"}},
                 {"move": "third", "path": "N", "ms": 0}, {"show": "third"},
                 {"say": "", "text": "Fight!"}]})");
    start(m);
    game->startCutscene("duel");
    ASSERT_EQ(playing(), "duel");
    // Member 3 of a party of two plays no part.
    EXPECT_FALSE(game->cutscene->actors.contains("third"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // The size changes while the scene waits, so the same arena, tiles and actors are drawn
        // anew for each case.
        game->viewSize = c.n;
        const ViewGrid t = tiles();
        const ViewGrid s = sprites();
        ASSERT_EQ(t.size(), static_cast<std::size_t>(c.n * c.n));
        ASSERT_EQ(s.size(), t.size());
        EXPECT_EQ(at(t, c.n, c.water.x, c.water.y), "water");
        EXPECT_EQ(at(t, c.n, 0, 0), c.corner);
        // Counting over the whole grid also catches a sprite that was put in a wrong cell instead
        // of being left out.
        EXPECT_EQ(count(s, "knight"), c.knight ? 1 : 0);
        if (c.knight) {
            EXPECT_EQ(at(s, c.n, c.knight->x, c.knight->y), "knight");
        }
        EXPECT_EQ(count(s, "orc"), c.orc ? 1 : 0);
        if (c.orc) {
            EXPECT_EQ(at(s, c.n, c.orc->x, c.orc->y), "orc");
        }
        // Only the scene's cast is drawn: the party's own members and its map sprite stay out of
        // the view.
        EXPECT_EQ(count(s, "party") + count(s, "class_fighter"), 0);
    }
    game->viewSize = 11;
    // The mark at (9, 10) has no twin at (10, 9), so a mix-up of columns and rows would show.
    EXPECT_EQ(at(tiles(), 11, 9, 10), "wall");
    EXPECT_EQ(at(tiles(), 11, 10, 10), "grass");
}

TEST_F(Scenes, AWrappingMapStageShowsItsCellsAndActorsAtEveryRepeat) {
    TestModule m;
    m.map("isle", {"....", ".~..", "...."}, json(R"({"kind": "world", "wrap": true})"));
    m.object("isle", json(R"({"type": "ship", "x": 0, "y": 2})"));
    // The map is 4 by 3 with the camera on (1, 1), so view column c shows map column (c - 4) mod 4
    // and view row r shows map row (r - 4) mod 3. View (7, 6) is thus map (3, 2), and view (3, 9)
    // is the same cell again.
    scene(m, R"({"id": "shore", "stage": {"map": "isle", "x": 1, "y": 1}, "actors": [
        {"id": "gull", "sprite": "gull", "x": 2, "y": 1},
        {"id": "far", "sprite": "far", "x": 2, "y": 1}
    ], "steps": [{"set_tile": {"x": 3, "y": 2, "tile": "peak"}},
                 {"place": "far", "x": 5, "y": 1}, {"say": "", "text": "Waves."}]})");
    startAnyway(m);  // the far actor stands off the stage
    // The party has not been to this map, so any instance found later was made by the scene.
    ASSERT_FALSE(game->maps.contains("isle"));
    game->startCutscene("shore");
    // The stage map's instance is made, with its ship parked, as the scene starts.
    ASSERT_TRUE(game->maps.contains("isle"));
    // Changed after the start, to show that the view reads the map's live tiles and not a copy
    // taken when the scene began.
    game->_instance("isle")->setTile(0, 0, "swamp");

    const ViewGrid t = tiles();
    EXPECT_EQ(at(t, 11, 5, 5), "water");  // map (1, 1), the camera's cell
    EXPECT_EQ(at(t, 11, 1, 5), "water");  // the same cell, a map's width to the west
    EXPECT_EQ(at(t, 11, 7, 6), "peak");   // map (3, 2), the scene's own tile
    EXPECT_EQ(at(t, 11, 3, 9), "peak");   // and where it repeats
    EXPECT_EQ(at(t, 11, 4, 4), "swamp");  // map (0, 0), changed on the map
    EXPECT_EQ(at(t, 11, 6, 5), "grass");  // map (2, 1)

    const ViewGrid s = sprites();
    // Columns 2, 6 and 10 by rows 2, 5 and 8.
    EXPECT_EQ(count(s, "gull"), 9);
    EXPECT_EQ(at(s, 11, 6, 5), "gull");
    EXPECT_EQ(at(s, 11, 2, 8), "gull");
    // Wrapping would bring column 5 back to 1, but no actor stands off the map.
    EXPECT_EQ(count(s, "far"), 0);
    // The place step keeps the column as given; it is not brought back into the map's width.
    EXPECT_EQ(game->cutscene->actors.find("far")->x, 5);
    EXPECT_EQ(at(s, 11, 4, 6), Vehicle::spriteFor(Transport::ship, Direction::west));
    // The ship at (0, 2) falls on columns 0, 4 and 8 and rows 0, 3, 6 and 9, and 3 * 4 = 12.
    EXPECT_EQ(count(s, Vehicle::spriteFor(Transport::ship, Direction::west)), 12);
}

TEST_F(Scenes, APlainMapStageShowsItsPeopleOnlyWhenAskedAndOnlyOnTheCurrentMap) {
    struct Case {
        const char* what;
        const char* stage;
        bool bob;
    } const cases[] = {
        {"people asked for", R"({"map": "town", "x": 2, "y": 2, "npcs": true})", true},
        {"people not asked for", R"({"map": "town", "x": 2, "y": 2})", false},
        {"another map", R"({"map": "far", "x": 2, "y": 2, "npcs": true})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m;
        m.map("far", {".....", ".....", ".....", ".....", "....."});
        m.npc("town", json(R"({"id": "bob", "name": "Bob", "sprite": "npc_bob", "x": 1, "y": 1})"));
        m.npc("town", json(R"({"id": "ann", "name": "Ann", "sprite": "npc_ann", "x": 3, "y": 3})"));
        // The stage is filled in for each case; the actor who plays Ann stays the same, even where
        // the stage is a map she does not live on.
        Json def = json(R"({"id": "meeting", "actors": [{"id": "a", "npc": "ann", "x": 0, "y": 4}],
                            "steps": [{"say": "a", "text": "Hello."}]})");
        def["stage"] = json(c.stage);
        TestModule::add(m.cutscenes, def);
        start(m);
        game->startCutscene("meeting");
        const ViewGrid s = sprites();
        // With the camera on (2, 2) a map cell is drawn 3 further right and down, so Bob's (1, 1)
        // is view (4, 4), and the actor's (0, 4) is (3, 7).
        EXPECT_EQ(at(s, 11, 4, 4) == "npc_bob", c.bob);
        // Ann is played by an actor: drawn where the actor stands, not at home.
        EXPECT_EQ(count(s, "npc_ann"), 1);
        EXPECT_EQ(at(s, 11, 3, 7), "npc_ann");
        // The party stands on the town map, but a scene does not draw it there.
        EXPECT_EQ(count(s, "party"), 0);
        const ViewGrid t = tiles();
        EXPECT_EQ(at(t, 11, 3, 3), "grass");  // map (0, 0)
        // This map does not wrap: view (2, 3) would be map column -1 and view (7, 8) map row 5 of
        // a map with rows 0 to 4, so both stay empty.
        EXPECT_EQ(at(t, 11, 2, 3), std::nullopt);
        EXPECT_EQ(at(t, 11, 7, 8), std::nullopt);
    }
}

TEST_F(Scenes, TheLocationLineNamesTheSceneThenItsStageThenThePlace) {
    // The first that applies gives the line: a title that is not empty, the name of the stage's
    // map, then the name of the map the party is on. An arena scene in a dungeon has none of these
    // and leaves the line blank.
    struct Case {
        const char* what;
        const char* scene;
        bool inDungeon;
        std::string location;
    } const cases[] = {
        {"a title", R"({"id": "s", "title": "The Vision", "stage": {"arena": "ring"}})", true,
         "The Vision"},
        {"an empty title", R"({"id": "s", "title": "", "stage": {"map": "far", "x": 0, "y": 0}})",
         false, "Farland"},
        {"a map stage", R"({"id": "s", "stage": {"map": "far", "x": 0, "y": 0}})", true, "Farland"},
        {"an arena in a dungeon", R"({"id": "s", "stage": {"arena": "ring"}})", true, ""},
        {"an arena on a map", R"({"id": "s", "stage": {"arena": "ring"}})", false, "Emberford"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m;
        m.mapJson("town")["displayName"] = "Emberford";
        m.map("far", {"..", ".."}, json(R"({"displayName": "Farland"})"));
        m.dungeon("crypt", {"..", ".."});
        TestModule::add(m.arenas, json(R"({"id": "ring", "legend": {".": "grass"},
            "rows": ["...........", "...........", "...........", "...........", "...........",
                     "...........", "...........", "...........", "...........", "...........",
                     "..........."],
            "party": [{"x": 1, "y": 1}], "monsters": [{"x": 9, "y": 9}]})"));
        Json def = json(c.scene);
        // The one line waits for a key, so the scene is still playing when the texts are read.
        def["steps"] = json(R"([{"say": "", "text": "..."}])");
        TestModule::add(m.cutscenes, def);
        start(m);
        if (c.inDungeon) putInDungeon("crypt");
        game->startCutscene("s");
        ASSERT_EQ(playing(), "s");
        EXPECT_EQ(game->locationText(), c.location);
        // The level and the coordinates stay blank even in the dungeon cases while the scene
        // plays.
        EXPECT_EQ(game->levelText(), "");
        EXPECT_EQ(game->coordXText(), "");
    }
}

// ----------------------------------------------------------------------
// Scenes that queue one another for ever

TEST_F(Scenes, AChainOfScenesThatEndAtOnceStopsAfterAHundred) {
    TestModule m;
    TestModule::add(m.variables, json(R"({"id": "starts", "type": "int", "initial": 0})"));
    // Neither scene waits for anything, so each ends as it starts and queues the other. The
    // variable counts the ends and the sounds count the starts.
    scene(m,
          R"({"id": "ping", "stage": {"map": "town", "x": 2, "y": 2}, "steps": [{"sound": "ping"}],
                 "then": [{"add": "starts", "value": 1}, {"cutscene": "pong"}]})");
    scene(m,
          R"({"id": "pong", "stage": {"map": "town", "x": 2, "y": 2}, "steps": [{"sound": "pong"}],
                 "then": [{"add": "starts", "value": 1}, {"cutscene": "ping"}]})");
    start(m);
    freshLog();
    ::testing::internal::CaptureStderr();
    // The whole chain runs inside this one call, which returns because the scenes in a row are
    // counted.
    game->startCutscene("ping");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // Ping has the odd turns and pong the even ones, so the hundredth is pong, and the scene that
    // is refused is ping.
    EXPECT_EQ(game->variable("starts"), Value(std::int64_t{100}));
    EXPECT_EQ(sounds().size(), 100u);
    EXPECT_EQ(playing(), "none");
    // The refused scene is dropped, not kept for later, or the next input would start the chain
    // again.
    EXPECT_TRUE(game->sceneQueue.empty());
    // One line, naming the scene that did not start.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("\"ping\""), std::string::npos) << errors;
    // Play goes on at the prompt the last scene gave back.
    EXPECT_EQ(lastLine(), kPrompt);
    EXPECT_TRUE(game->log.keepOpen());
    press(DirectionInput{Direction::east});
    EXPECT_EQ(game->x, 3);
}

TEST_F(Scenes, ASceneQueuingItselfBehindAConditionIsStoppedAtEachInput) {
    TestModule m;
    // The scene queues itself from inside a condition, so the limit has to work on the scenes as
    // they run.
    scene(m,
          R"({"id": "loop", "stage": {"map": "town", "x": 2, "y": 2}, "steps": [{"sound": "tick"}],
                 "then": [{"if": "true", "then": [{"cutscene": "loop"}]}]})");
    start(m);
    game->playCutscene("loop");
    ::testing::internal::CaptureStderr();
    press(kConfirmInput);
    // Ends the capture. Googletest allows one capture of stderr at a time, so it must be closed
    // before the next begins.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(sounds().size(), 100u);
    EXPECT_NE(errors.find("\"loop\""), std::string::npos) << errors;
    EXPECT_EQ(playing(), "none");
    EXPECT_TRUE(game->sceneQueue.empty());
    // The next input starts nothing more.
    press(kConfirmInput);
    EXPECT_TRUE(sounds().empty());
    // The count starts afresh with each input.
    game->playCutscene("loop");
    ::testing::internal::CaptureStderr();
    game->cutsceneTick();  // no scene plays: the tick does nothing
    press(kConfirmInput);
    ::testing::internal::GetCapturedStderr();
    // A full hundred again: had the count gone on from the earlier input, the scene would have
    // been refused at once.
    EXPECT_EQ(sounds().size(), 100u);
}

}  // namespace
}  // namespace quillmoor::testing
