/*
 * Runs the game's smaller calls one at a time and checks what they leave behind: rows in the log,
 * queued scenes, readers and events, or a pending ending. Each test calls start() before it
 * touches the game, and a second start() in the same test begins afresh. Log checks compare the
 * rows joined by "|", so "||" stands for an empty row between two others. Sounds and changed
 * settings wait in a queue until takeEvents() hands them over and empties it.
 */
#include <gtest/gtest.h>

#include "engine/model/save_json.h"
#include "tests/engine/game_fixture.h"

namespace quillmoor::testing {
namespace {

class Services : public GameTest {};

// Victory has a title and a cutscene, defeat has only text. Defeat therefore reaches the fallbacks
// for a missing title and a missing scene.
TestModule withScenesAndEndings() {
    TestModule m;
    m.cutscenes = json(R"([{"id": "dawn", "stage": {"map": "town", "x": 2, "y": 2}, "steps": []},
                           {"id": "farewell", "stage": {"map": "town", "x": 2, "y": 2}, "steps": []}])");
    m.info["endings"] = json(R"({"victory": {"title": "Won", "cutscene": "farewell"},
                                 "defeat": {"text": ["Alas."]}})");
    return m;
}

TEST_F(Services, MessageAddsOneWrappedEntry) {
    start();
    // At 16 columns "across the empty" fits exactly, so a row may fill the whole width. Adding
    // "across" to the first row would take 21.
    game->log.setWidth(16);
    game->message("The bell tolls across the empty square.");
    EXPECT_EQ(logText(), kPrompt + "|The bell tolls|across the empty|square.");
}

TEST_F(Services, PlayCutsceneQueuesOnlyTheModulesScenes) {
    start(withScenesAndEndings());
    game->playCutscene("nightfall");
    EXPECT_TRUE(game->sceneQueue.empty());
    game->playCutscene("dawn");
    game->playCutscene("dawn");
    EXPECT_EQ(game->sceneQueue, (std::deque<std::string>{"dawn", "dawn"}));
}

TEST_F(Services, EndGameAcceptsVictoryOrDefeatOnce) {
    start(withScenesAndEndings());
    game->endGame("draw");
    EXPECT_FALSE(game->pendingEnding);
    game->endGame("victory");
    EXPECT_EQ(game->pendingEnding, "victory");
    EXPECT_EQ(game->sceneQueue, (std::deque<std::string>{"farewell"}));
    // The first accepted ending stands: a later defeat changes neither the pending ending nor the
    // queue. The field ending is still unset, so endGame only marks what is to come.
    game->endGame("defeat");
    EXPECT_EQ(game->pendingEnding, "victory");
    EXPECT_EQ(game->sceneQueue.size(), 1u);
    EXPECT_FALSE(game->ending);

    start(withScenesAndEndings());
    game->endGame("defeat");
    EXPECT_EQ(game->pendingEnding, "defeat");
    EXPECT_TRUE(game->sceneQueue.empty());
}

TEST_F(Services, EndingTitlesAndSpecs) {
    start(withScenesAndEndings());
    EXPECT_EQ(game->_endingSpec(), nullptr);
    game->ending = "victory";
    ASSERT_NE(game->_endingSpec(), nullptr);
    EXPECT_EQ(game->_endingTitle(), "Won");
    // This spec is found but has no title, which gives "The End". With no endings in the module,
    // as after the next start(), victory is called "Victory!" instead.
    game->ending = "defeat";
    EXPECT_EQ(game->_endingTitle(), "The End");
    start();
    game->ending = "victory";
    EXPECT_EQ(game->_endingSpec(), nullptr);
    EXPECT_EQ(game->_endingTitle(), "Victory!");
}

TEST_F(Services, StartCombatRollsTheGroupOnlyForACountBelowOne) {
    TestModule m;
    m.monsters = json(R"([{"id": "wolf", "name": "Wolf", "group": [2, 5]},
                          {"id": "bear", "name": "Bear", "group": 1}])");
    start(m);
    // The generator's state shows whether a roll took place. The first three calls must leave it
    // alone: the module has no "ghost", the wolf's count of 3 is given, and the bear's group is
    // the fixed number 1. The wolf with count 0 is rolled from its range of 2 to 5.
    const std::uint32_t state = game->rng.state();
    game->startCombat("ghost", 0);
    game->startCombat("wolf", 3);
    game->startCombat("bear", 0);
    EXPECT_EQ(game->rng.state(), state);
    game->startCombat("wolf", 0);
    EXPECT_NE(game->rng.state(), state);
    EXPECT_FALSE(game->combat);
}

TEST_F(Services, SceneSayWritesTheSpeakerThenTheSpeechThenAGap) {
    start();
    game->sceneSay("Bob", "Welcome, {name}!");
    game->sceneSay("", "The wind howls.");
    EXPECT_EQ(logText(), kPrompt + "|Bob says:|Welcome, Wanderer!||The wind howls.|");
}

TEST_F(Services, SpeechIsInCapitalsWhenTheModuleSaysSo) {
    TestModule m;
    m.info["text"] = json(R"({"npcUppercase": true})");
    start(m);
    // The two bytes are one sharp s in UTF-8, whose capital form is "SS", so the text grows by a
    // letter. The literal is split because the "e" would otherwise be read as part of the hex
    // escape. The label "Bob says:" keeps its case.
    game->sceneSay("Bob",
                   "stra\xC3\x9F"
                   "e ahead");
    game->_speak({"first line", "second"});
    EXPECT_EQ(logText(), kPrompt + "|Bob says:|STRASSE AHEAD||FIRST LINE|SECOND");
}

TEST_F(Services, SceneWindowQueuesAReaderOfTheTextsParagraphs) {
    start();
    // A row of blanks and a tab separates paragraphs as an empty one does, and the carriage
    // returns are dropped. The single line break before "Soon." stays inside its paragraph.
    game->sceneWindow("Letter", Json("Dear friend,\r\n \t\r\nCome home.\nSoon."), std::nullopt);
    ASSERT_EQ(game->readers.size(), 1u);
    EXPECT_EQ(game->readers[0].title, "Letter");
    EXPECT_EQ(game->readers[0].paragraphs,
              (std::vector<std::string>{"Dear friend,", "Come home.\nSoon."}));

    game->sceneWindow("List", json(R"(["one", "two", 3])"), std::string("map_pic"));
    ASSERT_EQ(game->readers.size(), 2u);
    EXPECT_EQ(game->readers[1].paragraphs, (std::vector<std::string>{"one", "two", "3"}));
    EXPECT_EQ(game->readers[1].image, "map_pic");

    // Blank text, or a value that is neither text nor a list, queues no reader unless there is an
    // image to show.
    game->sceneWindow("Empty", Json("  \n\n  "), std::nullopt);
    game->sceneWindow("Nothing", Json(42), std::nullopt);
    EXPECT_EQ(game->readers.size(), 2u);
    game->sceneWindow("Picture", Json(""), std::string("portrait"));
    EXPECT_EQ(game->readers.size(), 3u);
    EXPECT_TRUE(game->readers[2].paragraphs.empty());
}

TEST_F(Services, FailSaysTheTextPlaysTheErrorSoundAndEndsTheCommand) {
    start();
    game->log.append("Open-", true);
    game->_fail("Not here!");
    EXPECT_EQ(logText(), kPrompt + "Open-|Not here!||" + kPrompt);
    EXPECT_EQ(game->takeEvents(), (std::vector<GameEvent>{SoundEvent{"error"}}));
    EXPECT_TRUE(game->takeEvents().empty());
}

TEST_F(Services, EventsAreTakenInTheOrderQueued) {
    start();
    game->_sfx("step");
    game->_settingsChanged();
    game->_sfx("door");
    const std::vector<GameEvent> events = game->takeEvents();
    EXPECT_EQ(events, (std::vector<GameEvent>{SoundEvent{"step"}, SettingsEvent{settings},
                                              SoundEvent{"door"}}));
}

TEST_F(Services, ModuleResultGoesToTheModulesPage) {
    start(TestModule(), 1,
          {.create = true, .moduleMenu = std::make_shared<ModuleMenu>(), .title = true});
    game->modulesBusy = true;
    game->moduleResult(std::string("Could not open the module: no module.json"));
    EXPECT_FALSE(game->modulesBusy);
    EXPECT_EQ(game->modulesNote, "Could not open the module: no module.json");
    EXPECT_EQ(game->menuPage, MenuPage::modules);

    // The page is set back by hand so that a move to the modules page would show. A result without
    // a message clears the note and leaves the page alone.
    game->menuPage = MenuPage::title;
    game->moduleResult(std::nullopt);
    EXPECT_FALSE(game->modulesNote);
    EXPECT_EQ(game->menuPage, MenuPage::title);

    start(TestModule(), 1, {.create = true, .title = true});
    game->moduleResult(std::string("failed"));
    EXPECT_EQ(game->menuPage, MenuPage::title);
}

// A game without the title's modules page still tells the player why the
// chosen module did not open: in the log, above the command line, which stays
// open for the next command.
TEST_F(Services, WithoutAModulesPageTheResultIsWrittenInTheLog) {
    // Set before start() so that the log is built at this width. The 22 characters of the message
    // then break after "Cannot read".
    logWidth = 15;
    start();
    ASSERT_EQ(logText(), kPrompt);
    game->moduleResult(std::string("Cannot read /tmp/m.zip"));
    // The unanswered prompt ends up below the message instead of staying above it.
    EXPECT_EQ(logText(), "Cannot read|/tmp/m.zip||" + kPrompt);
    EXPECT_TRUE(game->log.keepOpen());
    EXPECT_EQ(game->modulesNote, "Cannot read /tmp/m.zip");
    game->moduleResult(std::nullopt);
    EXPECT_EQ(logText(), "Cannot read|/tmp/m.zip||" + kPrompt);
}

TEST_F(Services, TheCutsceneTimerStepsOnlyASceneWaitingOnItsDelay) {
    start();
    // With no scene the tick does nothing. Then one obstacle at a time is tried: a key awaited, a
    // window open, no delay set. Once all three are out of the way the tick goes on, and a player
    // that was given no steps is at its end and is removed.
    game->cutsceneTick();
    game->cutscene = std::make_unique<CutscenePlayer>();
    game->cutscene->delay = 300;
    game->cutscene->waitingKey = true;
    game->cutsceneTick();
    EXPECT_TRUE(game->cutscene);
    game->cutscene->waitingKey = false;
    game->cutscene->windowOpen = true;
    game->cutsceneTick();
    EXPECT_TRUE(game->cutscene);
    game->cutscene->windowOpen = false;
    game->cutscene->delay.reset();
    game->cutsceneTick();
    EXPECT_TRUE(game->cutscene);
    game->cutscene->delay = 300;
    game->cutsceneTick();
    EXPECT_FALSE(game->cutscene);
}

TEST_F(Services, ASceneWaitingOnItsWindowGoesOnOnceTheReadersAreRead) {
    start();
    game->cutscene = std::make_unique<CutscenePlayer>();
    game->cutscene->windowOpen = true;
    game->read("Sign", {"Keep out."}, std::nullopt);
    // The idle input does not close the reader, so the scene waits on. The pass input closes it,
    // and the scene goes on within the same handle() and ends.
    game->handle(kIdlePassInput);
    EXPECT_TRUE(game->cutscene);
    game->handle(kPassInput);
    EXPECT_TRUE(game->readers.empty());
    EXPECT_FALSE(game->cutscene);
}

TEST_F(Services, QuittingWithoutASaveStoreCannotSave) {
    start();
    game->_quitSave();
    EXPECT_EQ(logText(), kPrompt + "|Cannot save!||" + kPrompt);
    EXPECT_EQ(game->takeEvents(), (std::vector<GameEvent>{SoundEvent{"error"}}));
    EXPECT_FALSE(game->_anySave());
}

TEST_F(Services, TheTitleMapIsTheTitleScreensElseTheStartMap) {
    TestModule m;
    m.map("coast", {"~~~"}, json(R"({"kind": "world"})"));
    m.info["titleScreen"] = json(R"({"map": "coast", "byline": "A tale"})");
    start(m);
    EXPECT_EQ(game->_titleMap()->id, "coast");
    EXPECT_TRUE(game->_titleView().pan);
    EXPECT_EQ(game->_titleView().byline, "A tale");
    EXPECT_EQ(game->_titleView().version, "v0.8");
    // Replacing the whole titleScreen also drops its byline, so the author stands in. No map is
    // called "nowhere", which leaves the start map.
    m.info["titleScreen"] = json(R"({"map": "nowhere"})");
    m.info["author"] = "Ann Author";
    start(m);
    EXPECT_EQ(game->_titleMap()->id, "town");
    EXPECT_FALSE(game->_titleView().pan);
    EXPECT_EQ(game->_titleView().byline, "Ann Author");
}

TEST_F(Services, ASaveThatFailsToReadLeavesTheRunningPartyUntouched) {
    start();
    game->party.items.put("torch", 2);
    const Party before = game->party;
    Json saved = before.toJson();
    saved["members"][0].erase("hp");
    try {
        // The save is read into a separate Party first, and the running one is replaced only once
        // that has succeeded. The missing "hp" makes fromJson throw, so replaceWith is not
        // reached.
        Party read = Party::fromJson(saved);
        game->party.replaceWith(std::move(read));
        FAIL() << "read a member without hit points";
    } catch (const SaveFormatError&) {
    }
    EXPECT_EQ(game->party, before);
}

}  // namespace
}  // namespace quillmoor::testing
