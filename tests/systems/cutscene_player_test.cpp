/*
 * Runs small JSON scripts through a CutscenePlayer and checks what it does at each advance. A
 * script is turned into a player with a fixed cast, and a recording host answers its conditions
 * and writes down its requests for sounds, speech and windows. One advance runs steps until
 * something stops it: a key, a window, a delay or the end of the script. The caller resumes by
 * advancing again, so the number and order of those calls is what drives a scene. Actors, camera,
 * tiles, music and portrait are read from the player itself, not from the host.
 */
#include "engine/systems/cutscene_player.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_module.h"

namespace quillmoor {
namespace {

using testing::json;

// Writes down what the scene asked of the game, one text per call.
class RecordingHost : public CutsceneHost {
  public:
    // The question is written down before it is answered, so a condition that fails shows up in
    // the list too. Only the empty text and the entries of trueConditions hold, which makes "yes"
    // true and "no" false.
    bool holds(const std::string& condition) override {
        calls.push_back("if " + condition);
        return condition.empty() || trueConditions.contains(condition);
    }
    void sound(const std::string& soundId) override { calls.push_back("sound " + soundId); }
    void sceneSay(const std::string& speaker, const std::string& text) override {
        calls.push_back("say " + speaker + ": " + text);
    }
    void sceneWindow(const std::string& title, const std::string& text,
                     const std::optional<std::string>& picture) override {
        // A missing picture is written as "-", which keeps it apart from an empty text, written as
        // "[]".
        calls.push_back("window " + title + ": " + text + " [" + picture.value_or("-") + "]");
    }

    // What the calls since the last take were.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::set<std::string> trueConditions = {"yes"};
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;
using Delay = std::optional<std::int64_t>;

// A scene of the steps, with a sage (Mira, with a portrait), a guard
// (Bram, without one) and a hidden crow, all on row 5.
CutscenePlayer scene(const char* steps, std::int64_t stepMs = 300) {
    auto def = std::make_shared<CutsceneDef>();
    def->id = "test";
    def->stepMs = stepMs;
    for (const Json& step : json(steps))
        def->steps.push_back(step);
    // The three differ where the rules do: the sage has a portrait, the guard has none, and the
    // crow starts hidden so that showing it can be seen.
    std::vector<SceneActor> cast = {
        {.id = "sage", .sprite = "npc_sage", .name = "Mira", .portrait = "mira", .x = 1, .y = 5},
        {.id = "guard", .sprite = "npc_guard", .name = "Bram", .x = 4, .y = 5},
        {.id = "crow", .sprite = "crow", .name = "crow", .x = 7, .y = 5, .visible = false},
    };
    return CutscenePlayer(def, cast, GridPoint{3, 4});
}

// An unknown id gives (-99, -99), a cell no test places an actor on, so a missing actor fails the
// comparison instead of crashing on a null pointer.
GridPoint at(const CutscenePlayer& player, const std::string& id) {
    const SceneActor* actor = player.actors.find(id);
    return actor != nullptr ? GridPoint{actor->x, actor->y} : GridPoint{-99, -99};
}

TEST(CutscenePlayer, StartsAsItsCastAndCameraSay) {
    CutscenePlayer player = scene("[]");
    EXPECT_EQ(player.cameraX, 3);
    EXPECT_EQ(player.cameraY, 4);
    ASSERT_EQ(player.actors.size(), 3u);
    // The cast keeps its given order; sorted by id, the crow would come first.
    EXPECT_EQ(player.actors.begin()->first, "sage");
    EXPECT_FALSE(player.portrait);
    EXPECT_EQ(player.speaker, "");
    EXPECT_EQ(player.step, 0u);
}

// The end is noticed by advance and not at construction, so even an empty script needs one call
// before it counts as finished. Calls after that are harmless and ask nothing of the host.
TEST(CutscenePlayer, AScriptWithoutStepsFinishesAtItsFirstAdvance) {
    RecordingHost host;
    CutscenePlayer player = scene("[]");
    EXPECT_EQ(player.advance(host), std::nullopt);
    EXPECT_TRUE(player.finished);
    EXPECT_FALSE(player.waitingKey);
    EXPECT_FALSE(player.delay);
    // Nothing of it runs again.
    EXPECT_EQ(player.advance(host), std::nullopt);
    EXPECT_TRUE(host.calls.empty());
    // Nor does a player made without a scene.
    CutscenePlayer none;
    none.advance(host);
    EXPECT_TRUE(none.finished);
}

// Many rows put a sound after the step under test: "sound x" among the calls means the run went
// on, its absence that it stopped. The same bad value can mean different things: a wait of 2.5 on
// a say falls back to waiting for a key, while a step that is just a wait of 1.5 counts as 0 and
// does not stop.
TEST(CutscenePlayer, EachStepStopsTheRunAsItsKindSays) {
    struct Case {
        const char* what;
        const char* steps;
        Calls calls;  // what the first advance asked of the game
        bool waitingKey;
        bool windowOpen;
        // In milliseconds. It is nullopt when no time is to be waited, which is the case for a
        // key, a window and the end of the script alike; the two flags above tell these apart.
        Delay delay;
    } const cases[] = {
        {"a say waits for a key",
         R"([{"say": "guard", "text": "Halt!"}, {"sound": "x"}])",
         {"say Bram: Halt!"},
         true,
         false,
         std::nullopt},
        {"wait key is the same",
         R"([{"say": "", "text": "Night.", "wait": "key"}])",
         {"say : Night."},
         true,
         false,
         std::nullopt},
        {"a timed say stops for its time",
         R"([{"say": "guard", "text": "Halt!", "wait": 1500}, {"sound": "x"}])",
         {"say Bram: Halt!"},
         false,
         false,
         1500},
        {"a say of 0 ms goes on",
         R"([{"say": "", "text": "A", "wait": 0}, {"sound": "x"}])",
         {"say : A", "sound x"},
         false,
         false,
         std::nullopt},
        {"a real wait is no number: the say waits for a key",
         R"([{"say": "", "text": "A", "wait": 2.5}])",
         {"say : A"},
         true,
         false,
         std::nullopt},
        {"a window waits for itself and ignores its wait",
         R"([{"say": "sage", "text": "Long ago", "window": true, "wait": 100}, {"sound": "x"}])",
         {"window Mira: Long ago [mira]"},
         false,
         true,
         std::nullopt},
        {"a window that is not true is speech",
         R"([{"say": "sage", "text": "Hi", "window": "yes", "wait": 0}])",
         {"say Mira: Hi"},
         false,
         false,
         std::nullopt},
        {"a speaker the cast lacks does nothing and the run goes on",
         R"([{"say": "ghost", "text": "Boo"}, {"sound": "x"}])",
         {"sound x"},
         false,
         false,
         std::nullopt},
        {"a say without text says the empty text",
         R"([{"say": "", "wait": 0}])",
         {"say : "},
         false,
         false,
         std::nullopt},
        {"a wait stops for its time", R"([{"wait": 250}, {"sound": "x"}])", {}, false, false, 250},
        {"a wait of 0 goes on",
         R"([{"wait": 0}, {"sound": "x"}])",
         {"sound x"},
         false,
         false,
         std::nullopt},
        {"a wait that is not a whole number counts as 0",
         R"([{"wait": 1.5}, {"wait": "long"}, {"wait": -40}, {"sound": "x"}])",
         {"sound x"},
         false,
         false,
         std::nullopt},
        {"a false if passes the step over without stopping",
         R"([{"if": "no", "say": "", "text": "A"}, {"if": "no", "wait": 500}, {"sound": "x"}])",
         {"if no", "if no", "sound x"},
         false,
         false,
         std::nullopt},
        {"an if that is no text holds",
         R"([{"if": 3, "sound": "a"}, {"if": "yes", "sound": "b"}])",
         {"sound a", "if yes", "sound b"},
         false,
         false,
         std::nullopt},
        {"instant steps run one after another",
         R"([{"show": "crow"}, {"portrait": "moon"}, {"music": "dirge"}, {"sound": "bell"}])",
         {"sound bell"},
         false,
         false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost host;
        CutscenePlayer player = scene(c.steps);
        // The returned delay and the `delay` field must agree, so the same expected value is
        // checked twice, here and after the flags.
        EXPECT_EQ(player.advance(host), c.delay);
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(player.waitingKey, c.waitingKey);
        EXPECT_EQ(player.windowOpen, c.windowOpen);
        EXPECT_EQ(player.delay, c.delay);
    }
}

TEST(CutscenePlayer, TheNextAdvanceGoesOnAfterAKeyAWindowOrATime) {
    RecordingHost host;
    CutscenePlayer player = scene(R"([
        {"say": "guard", "text": "One"},
        {"say": "", "text": "Two", "window": true},
        {"wait": 400},
        {"say": "", "text": "Three", "wait": 0}
    ])");
    // The four advances stop at the key, the window, the 400 ms and the end. Pressing the key,
    // closing the window and letting the time pass all reach the player as the same call, so the
    // caller must hold it back until the right thing has happened.
    player.advance(host);
    EXPECT_TRUE(player.waitingKey);
    player.advance(host);
    EXPECT_FALSE(player.waitingKey);
    EXPECT_TRUE(player.windowOpen);
    EXPECT_EQ(player.advance(host), 400);
    EXPECT_FALSE(player.windowOpen);
    EXPECT_EQ(player.advance(host), std::nullopt);
    EXPECT_TRUE(player.finished);
    EXPECT_EQ(host.calls, (Calls{"say Bram: One", "window : Two [-]", "say : Three"}));
}

// The name is shown only together with a portrait, so whatever clears the portrait clears the
// speaker as well. The guard has no portrait and thus wipes Mira's name without putting up his
// own; given "bram" by the step, he is named. A say by an unknown speaker is dropped whole,
// including its own portrait field.
TEST(CutscenePlayer, PortraitAndSpeakerFollowWhoSpeaks) {
    struct Case {
        const char* what;
        const char* steps;
        std::optional<std::string> portrait;
        std::string speaker;
    } const cases[] = {
        {"a speaker with a portrait shows it", R"([{"say": "sage", "text": "A", "wait": 0}])",
         "mira", "Mira"},
        {"a speaker without one clears portrait and name",
         R"([{"say": "sage", "text": "A", "wait": 0}, {"say": "guard", "text": "B", "wait": 0}])",
         std::nullopt, ""},
        {"narration keeps what shows",
         R"([{"say": "sage", "text": "A", "wait": 0}, {"say": "", "text": "B", "wait": 0}])",
         "mira", "Mira"},
        {"narration with a portrait of its own has no name to show",
         R"([{"say": "sage", "text": "A", "wait": 0},
             {"say": "", "text": "B", "portrait": "map", "wait": 0}])",
         "map", ""},
        {"the step's portrait wins over the speaker's",
         R"([{"say": "guard", "text": "A", "portrait": "bram", "wait": 0}])", "bram", "Bram"},
        {"the empty portrait of a step clears it",
         R"([{"say": "sage", "text": "A", "portrait": "", "wait": 0}])", std::nullopt, ""},
        {"a portrait that is not a text clears it",
         R"([{"say": "sage", "text": "A", "wait": 0},
             {"say": "", "text": "B", "portrait": 7, "wait": 0}])",
         std::nullopt, ""},
        {"a portrait step keeps the speaker",
         R"([{"say": "sage", "text": "A", "wait": 0}, {"portrait": "other"}])", "other", "Mira"},
        {"an empty portrait step clears both",
         R"([{"say": "sage", "text": "A", "wait": 0}, {"portrait": ""}])", std::nullopt, ""},
        {"a silent unknown speaker changes nothing",
         R"([{"say": "sage", "text": "A", "wait": 0},
             {"say": "ghost", "text": "B", "portrait": "", "wait": 0}])",
         "mira", "Mira"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost host;
        CutscenePlayer player = scene(c.steps);
        // One advance is enough because each say has a wait of 0 and a portrait step does not
        // stop, so the script runs to its end before the checks.
        player.advance(host);
        EXPECT_EQ(player.portrait, c.portrait);
        EXPECT_EQ(player.speaker, c.speaker);
    }
}

// Each advance moves the guard one cell and then asks for 200 ms, so three cells take three
// delays, the last one after the final cell. North lowers y: from (4, 5) the path NNE leads
// through (4, 4) and (4, 3) to (5, 3).
TEST(CutscenePlayer, AMoveWalksItsFirstCellAtOnceAndTheRestAtLaterAdvances) {
    RecordingHost host;
    CutscenePlayer player = scene(R"([
        {"move": "guard", "path": "NNE", "ms": 200},
        {"sound": "done"}
    ])");
    EXPECT_EQ(player.advance(host), 200);
    EXPECT_EQ(at(player, "guard"), (GridPoint{4, 4}));
    EXPECT_EQ(player.advance(host), 200);
    EXPECT_EQ(at(player, "guard"), (GridPoint{4, 3}));
    EXPECT_EQ(player.advance(host), 200);
    EXPECT_EQ(at(player, "guard"), (GridPoint{5, 3}));
    EXPECT_TRUE(host.calls.empty());
    // The advance after the last cell finds no walk left and goes on.
    EXPECT_EQ(player.advance(host), std::nullopt);
    EXPECT_EQ(host.calls, (Calls{"sound done"}));
    EXPECT_TRUE(player.finished);
}

// "sXw?s" is read as SWS and leads from (4, 5) through (4, 6) and (3, 6) to (3, 7). A path with no
// usable letter, or an unknown actor, is passed over and the scene still finishes.
TEST(CutscenePlayer, PathsAreReadInCapitalsKeepingOnlyTheFourLetters) {
    struct Case {
        const char* what;
        const char* step;
        GridPoint end;  // after the walk, where the guard stands
    } const cases[] = {
        {"lower case and blanks", R"({"move": "guard", "path": "n e", "ms": 1})", {5, 4}},
        {"other letters are dropped", R"({"move": "guard", "path": "sXw?s", "ms": 1})", {3, 7}},
        {"no letter left: no walk", R"({"move": "guard", "path": "xyz", "ms": 1})", {4, 5}},
        {"a path that is not a text", R"({"move": "guard", "path": 5, "ms": 1})", {4, 5}},
        {"an actor the cast lacks", R"({"move": "ghost", "path": "N", "ms": 1})", {4, 5}},
        {"at the scene's own pace", R"({"move": "guard", "path": "W"})", {3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost host;
        // The joined text is a temporary that lives until the end of this statement. That is long
        // enough, since scene() parses it before it returns.
        CutscenePlayer player = scene(("[" + std::string(c.step) + "]").c_str());
        // The longest path here needs four advances, three cells and one to finish. The limit of
        // ten turns a scene that never ends into a failed check instead of a hang.
        for (int i = 0; i < 10 && !player.finished; ++i)
            player.advance(host);
        EXPECT_TRUE(player.finished);
        EXPECT_EQ(at(player, "guard"), c.end);
    }
}

// Text and 12.5 are not whole numbers and give way to the scene's 300. A value of -5 is one, so it
// replaces the 300, but like 0 it leaves no time to wait and the run goes on.
TEST(CutscenePlayer, AWalkTakesTheScenesPaceUnlessItsOwnIsAWholeNumber) {
    struct Case {
        const char* ms;
        Delay delay;
    } const cases[] = {{"", 300},
                       {R"(, "ms": 120)", 120},
                       {R"(, "ms": "fast")", 300},
                       {R"(, "ms": 12.5)", 300},
                       {R"(, "ms": -5)", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        RecordingHost host;
        CutscenePlayer player =
            scene(("[{\"move\": \"guard\", \"path\": \"NN\"" + std::string(c.ms) + "}]").c_str());
        EXPECT_EQ(player.advance(host), c.delay);
    }
}

// The steps inside start in one advance, and each later advance moves every walk still going by
// one cell. The delay is the largest among them, so the sage's 200 gives way to the guard's 500.
// Entries that are no object, and a say, are passed over without a stop.
TEST(CutscenePlayer, MovesTogetherGoInLockStepAtTheSlowestPace) {
    RecordingHost host;
    CutscenePlayer player = scene(R"([
        {"together": [
            {"move": "sage", "path": "EE", "ms": 200},
            {"move": "guard", "path": "WWW", "ms": 500},
            {"show": "crow"},
            {"if": "no", "sound": "skipped"},
            {"if": "yes", "sound": "caw"},
            "not a step",
            {"say": "sage", "text": "not spoken together"}
        ]},
        {"sound": "after"}
    ])");
    EXPECT_EQ(player.advance(host), 500);
    EXPECT_EQ(at(player, "sage"), (GridPoint{2, 5}));
    EXPECT_EQ(at(player, "guard"), (GridPoint{3, 5}));
    EXPECT_TRUE(player.actors.find("crow")->visible);
    // The list holds no "say" entry, which shows that the sage's line in the group was dropped,
    // and the failed condition kept "skipped" from sounding.
    EXPECT_EQ(host.take(), (Calls{"if no", "if yes", "sound caw"}));
    EXPECT_EQ(player.advance(host), 500);
    EXPECT_EQ(at(player, "sage"), (GridPoint{3, 5}));
    EXPECT_EQ(at(player, "guard"), (GridPoint{2, 5}));
    // The sage is done; the guard alone sets the pace now.
    EXPECT_EQ(player.advance(host), 500);
    EXPECT_EQ(at(player, "guard"), (GridPoint{1, 5}));
    // The guard's third cell was the last, so this advance finds no walk and moves on to the step
    // after the group.
    EXPECT_EQ(player.advance(host), std::nullopt);
    EXPECT_EQ(host.take(), (Calls{"sound after"}));
}

// With 0 ms a move does not stop the run, so its remaining cells are left over for later advances.
// While any are left, an advance moves the walk and returns before it looks at the next step.
TEST(CutscenePlayer, AQuickWalkGoesOnBesideTheStepsAfterIt) {
    RecordingHost host;
    CutscenePlayer player = scene(R"([
        {"move": "guard", "path": "NNNN", "ms": 0},
        {"say": "sage", "text": "Look!"},
        {"sound": "after"}
    ])");
    // The walk's first cell, then the say waits for its key.
    EXPECT_EQ(player.advance(host), std::nullopt);
    EXPECT_TRUE(player.waitingKey);
    EXPECT_EQ(at(player, "guard"), (GridPoint{4, 4}));
    // The key steps the walk on once, with no time to wait, and so on.
    EXPECT_EQ(player.advance(host), 0);
    EXPECT_EQ(at(player, "guard"), (GridPoint{4, 3}));
    EXPECT_EQ(player.advance(host), 0);
    EXPECT_EQ(player.advance(host), 0);
    EXPECT_EQ(at(player, "guard"), (GridPoint{4, 1}));
    // `step` is the index of the next step to run. It has stood at the sound since the say was
    // done, and waits there until the walk is over.
    EXPECT_EQ(player.step, 2u);
    EXPECT_EQ(host.take(), (Calls{"say Mira: Look!"}));
    EXPECT_EQ(player.advance(host), std::nullopt);
    EXPECT_EQ(host.take(), (Calls{"sound after"}));
    EXPECT_TRUE(player.finished);
}

TEST(CutscenePlayer, AMoveStepsEveryWalkEvenWhenItsOwnDoesNothing) {
    RecordingHost host;
    CutscenePlayer player = scene(R"([
        {"move": "guard", "path": "NNN", "ms": 0},
        {"move": "sage", "path": "", "ms": 100},
        {"wait": 50}
    ])");
    // One advance gets through all three steps. The guard's move takes him to (4, 4), and the
    // sage's empty move adds no walk but still steps the guard on to (4, 3). Her 100 ms go unused,
    // since she has no walk to pace, so the 50 comes from the wait.
    EXPECT_EQ(player.advance(host), 50);
    EXPECT_EQ(at(player, "guard"), (GridPoint{4, 3}));
    EXPECT_EQ(at(player, "sage"), (GridPoint{1, 5}));
    // The wait is already behind, yet the guard has one cell left. It is walked first, with a
    // delay of 0, and the advance after it finds the end.
    EXPECT_EQ(player.advance(host), 0);
    EXPECT_EQ(at(player, "guard"), (GridPoint{4, 2}));
    EXPECT_EQ(player.advance(host), std::nullopt);
    EXPECT_TRUE(player.finished);
}

// Running out of steps finishes the scene even while a walk has cells left. The guard gets one
// cell of his four, to (5, 5), and further advances do not move him. A script that needs the whole
// walk must give it a time or let a stopping step follow.
TEST(CutscenePlayer, AQuickMoveAsTheLastStepLeavesItsWalkUnfinished) {
    RecordingHost host;
    CutscenePlayer player = scene(R"([{"move": "guard", "path": "EEEE", "ms": 0}])");
    EXPECT_EQ(player.advance(host), std::nullopt);
    EXPECT_TRUE(player.finished);
    EXPECT_EQ(at(player, "guard"), (GridPoint{5, 5}));
    player.advance(host);
    EXPECT_EQ(at(player, "guard"), (GridPoint{5, 5}));
}

// None of these steps stops, so one advance runs them all and the checks see the sum of their
// effects. Later steps overwrite earlier ones, as with "ash" over "lava" on the same cell.
TEST(CutscenePlayer, InstantStepsChangeTheStageAndTryTheNextVerbOnAWrongValue) {
    RecordingHost host;
    CutscenePlayer player = scene(R"([
        {"hide": "sage"}, {"show": "crow"}, {"show": "ghost"},
        {"place": "guard", "x": 9, "y": 0},
        {"place": "sage", "x": 2, "y": "top"},
        {"set_tile": {"x": 2, "y": 3, "tile": "lava"}},
        {"set_tile": {"x": 2, "y": 3, "tile": "ash"}},
        {"set_tile": {"x": 5, "y": 5, "tile": 4}, "camera": {"x": 8, "y": 9}},
        {"portrait": 5, "sound": "thunder"},
        {"sound": false, "music": "storm"},
        {"music": null, "set_tile": {"x": 0, "y": 0, "tile": "rock"}},
        {"show": 12, "sound": "never"},
        {"camera": {"x": 1}}
    ])");
    player.advance(host);
    EXPECT_FALSE(player.actors.find("sage")->visible);
    EXPECT_TRUE(player.actors.find("crow")->visible);
    EXPECT_EQ(at(player, "guard"), (GridPoint{9, 0}));
    // A place with one bad coordinate moves nothing: the valid x of 2 is not applied on its own.
    EXPECT_EQ(at(player, "sage"), (GridPoint{1, 5}));
    EXPECT_EQ(player.tileAt(2, 3), "ash");
    EXPECT_EQ(player.tileAt(0, 0), "rock");
    // The tile of 4 is no text, so that step sets no tile and its camera is used instead. The same
    // giving way leads from the bad portrait to the thunder, from the false sound to the storm,
    // and from the null music to the rock.
    EXPECT_EQ(player.tileAt(5, 5), std::nullopt);
    // Asking with x and y swapped finds nothing, which shows that the two are not mixed up in the
    // lookup.
    EXPECT_EQ(player.tileAt(3, 2), std::nullopt);
    // The last step gives an x of 1 but no y, so the camera stays where the earlier step put it.
    EXPECT_EQ(player.cameraX, 8);
    EXPECT_EQ(player.cameraY, 9);
    EXPECT_EQ(player.music, "storm");
    // Music is kept on the player and sounds go to the host. "never" is missing here: a show with
    // a number for its value does not pass the step on to its sound.
    EXPECT_EQ(host.calls, (Calls{"sound thunder"}));
    EXPECT_TRUE(player.finished);
}

// The actors are kept by id, so three entries leave two. The later "a" brings its own name and
// position but stands where the earlier one stood, ahead of "b".
TEST(CutscenePlayer, ALaterActorOfTheSameIdTakesThePlaceOfTheEarlier) {
    auto def = std::make_shared<CutsceneDef>();
    CutscenePlayer player(def,
                          {{.id = "a", .name = "First", .x = 1},
                           {.id = "b", .name = "B"},
                           {.id = "a", .name = "Second", .x = 2}},
                          GridPoint{});
    ASSERT_EQ(player.actors.size(), 2u);
    EXPECT_EQ(player.actors.begin()->second.name, "Second");
    EXPECT_EQ(player.actors.begin()->second.x, 2);
}

}  // namespace
}  // namespace quillmoor
