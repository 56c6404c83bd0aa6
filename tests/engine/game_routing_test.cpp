/*
 * Checks which part of the game takes an input when several could. A test starts a fresh game,
 * opens pages, readers, scenes or prompts by setting the game's state directly, and sends inputs
 * through press(). It then looks both at the part that should have reacted and at traces
 * elsewhere, such as the turn count, the log and how far it is scrolled back. In the order that
 * emerges an open page comes first, then the readers, the log's marker and a waiting scene, and
 * after these the member sheet, the peer view and an open prompt.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/engine/game_fixture.h"

namespace quillmoor::testing {
namespace {

// With three members the sheet numbers 0, 1 and 2 are people and 3 is the first inventory page;
// the selection and sheet tests count on this.
class Routing : public GameTest {
  protected:
    // A party of three, so that member numbers mean something.
    Game& startThree() {
        TestModule m;
        m.member("Ayla", "fighter", "female").member("Bran", "fighter").member("Cid", "fighter");
        return start(m);
    }
};

// A store whose content is fixed when it is made: slot 5 reads as a text or all slots read as
// empty, and writes are dropped. The text is no loadable save, yet it is enough for the way back
// from character creation, which asks no more than whether a slot is in use.
class FixedStore : public SaveStore {
  public:
    explicit FixedStore(bool holdsAGame) : holdsAGame_(holdsAGame) {}
    int slotCount() const override { return 8; }
    std::optional<std::string> read(int slot) const override {
        if (holdsAGame_ && slot == 5) return std::string("{}");
        return std::nullopt;
    }
    void write(int, const std::string&) override {}

  private:
    bool holdsAGame_;
};

// ----------------------------------------------------------------------
// The log's paging

TEST_F(Routing, AnIdlePassWhileTheMarkerShowsDoesNothingAtAll) {
    start();
    fillPastAPage();
    // Two values are kept because a wrong reaction could show in either: turning the page would
    // move seen(), and returning the view to the end would reset scrollBack().
    const int seen = game->log.seen();
    game->log.scroll(true);
    const int scrolled = game->log.scrollBack();
    press(kIdlePassInput);
    EXPECT_EQ(game->log.seen(), seen);
    EXPECT_EQ(game->log.scrollBack(), scrolled);
    EXPECT_TRUE(game->log.showsMore());
    EXPECT_EQ(game->turn, 0);
}

TEST_F(Routing, WhileTheMarkerShowsAKeyOnlyTurnsThePage) {
    const GameInput keys[] = {kPassInput, CharInput{"a"}, DirectionInput{Direction::east},
                              kConfirmInput};
    for (const GameInput& key : keys) {
        // The game is started anew for each key, since a turned page moves seen() and the next key
        // would begin from another place.
        start();
        fillPastAPage();
        const std::vector<std::string> before = lines();
        const int seen = game->log.seen();
        press(key);
        EXPECT_EQ(lines(), before) << key.index();
        // A page turn moves by rows() - 1, so one line of the old page stays in view. The
        // unchanged lines and turn show that the key did not also act as a command.
        EXPECT_EQ(game->log.seen(), seen + game->log.rows() - 1) << key.index();
        EXPECT_EQ(game->turn, 0) << key.index();
    }
}

TEST_F(Routing, AHeldLogStillGivesTheKeyToTheWaitingScene) {
    start();
    game->log.setPaged(true);
    game->cutscene = std::make_unique<CutscenePlayer>();
    game->cutscene->waitingKey = true;
    // The hold raises the marker although no unread page lies behind it. With nothing to turn, the
    // same key releases the hold and goes on to the scene.
    game->log.setHold(true);
    ASSERT_TRUE(game->log.showsMore());
    press(kPassInput);
    // The key went to the scene, which (having no steps of its own) ended.
    EXPECT_FALSE(game->cutscene);
    EXPECT_FALSE(game->log.hold());
}

TEST_F(Routing, PageUpDuringAPromptScrollsBackAndTheNextKeyGoesToThePrompt) {
    start();
    for (int i = 0; i < 30; ++i)
        game->log.add("old line " + std::to_string(i));
    game->log.prompt("Slot:");
    std::string answer = "none";
    game->_askKey([&](const std::string& key) { answer = key; }, nullptr);
    press(ScrollInput{.up = true});
    EXPECT_GT(game->log.scrollBack(), 0);
    EXPECT_TRUE(game->pending);
    // One press does two things here: it brings the view back to the end and answers the prompt.
    // The letter arrives in capitals, so "b" is both stored and echoed as "B".
    press(CharInput{"b"});
    EXPECT_EQ(game->log.scrollBack(), 0);
    EXPECT_EQ(answer, "B");
    EXPECT_EQ(lastLine(), "Slot:B");
}

TEST_F(Routing, EveryInputButAnIdlePassReturnsTheViewToTheEnd) {
    start();
    for (int i = 0; i < 30; ++i)
        game->log.add("old line " + std::to_string(i));
    // Help ignores both inputs below, so only the routing touches the view.
    game->_openHelp(true);
    game->log.scroll(true);
    const int scrolled = game->log.scrollBack();
    ASSERT_GT(scrolled, 0);
    press(kIdlePassInput);
    EXPECT_EQ(game->log.scrollBack(), scrolled);
    press(kBackspaceInput);
    EXPECT_EQ(game->log.scrollBack(), 0);
    EXPECT_TRUE(game->help);
}

// ----------------------------------------------------------------------
// Pages and modes before play

TEST_F(Routing, ReadersComeFirstWhileNoPageIsOpen) {
    start();
    game->read("Note", {"Beware."}, std::nullopt);
    game->read("Second", {"Again."}, std::nullopt);
    // The note is a single page, so one letter closes it and brings the second to the front. The
    // idle pass after it must not close that one too.
    press(CharInput{"a"});
    ASSERT_EQ(game->readers.size(), 1u);
    EXPECT_EQ(game->readers.front().title, "Second");
    press(kIdlePassInput);
    EXPECT_EQ(game->readers.size(), 1u);
    // With a page open the reader waits behind it.
    game->help = Help{};
    // Cancel would close a reader as well, so the queue's size tells which of the two took it.
    press(kCancelInput);
    EXPECT_FALSE(game->help);
    EXPECT_EQ(game->readers.size(), 1u);
}

TEST_F(Routing, AReaderComesBeforeTheMarkerAndTheMarkerBeforeAScene) {
    start();
    fillPastAPage();
    game->cutscene = std::make_unique<CutscenePlayer>();
    game->cutscene->waitingKey = true;
    game->read("Note", {"Beware."}, std::nullopt);
    // Three things wait for a key at once. The first press closes the reader and leaves seen()
    // alone, the second turns the page while the scene stays, and the third reaches the scene and
    // ends it.
    const int seen = game->log.seen();
    press(kPassInput);
    EXPECT_TRUE(game->readers.empty());
    EXPECT_EQ(game->log.seen(), seen);
    press(kPassInput);
    EXPECT_GT(game->log.seen(), seen);
    EXPECT_TRUE(game->cutscene);
    press(kPassInput);
    EXPECT_FALSE(game->cutscene);
}

TEST_F(Routing, InPlayTheSheetComesBeforeThePeerViewAndThePeerViewBeforeAPrompt) {
    startThree();
    std::optional<std::string> answer;
    game->_askKey([&](const std::string& key) { answer = key; }, nullptr);
    game->peer = std::make_unique<PeerView>();
    game->sheet = 1;
    // The same letter is sent three times. The first closes the sheet, the second the peer view,
    // and the third is left for the prompt, which stores it as "K".
    press(CharInput{"k"});
    EXPECT_FALSE(game->sheet);
    EXPECT_TRUE(game->peer);
    press(CharInput{"k"});
    EXPECT_FALSE(game->peer);
    EXPECT_FALSE(answer);
    press(CharInput{"k"});
    EXPECT_EQ(answer, "K");
}

TEST_F(Routing, APendingEndingWaitsUntilTheLastReaderCloses) {
    start();
    // endGame() notes the result but leaves ending unset; a key that finds no reader open then
    // shows it. With two readers of one page each, that is the third press.
    game->endGame("victory");
    game->read("A", {"one"}, std::nullopt);
    game->read("B", {"two"}, std::nullopt);
    press(kPassInput);
    press(kPassInput);
    EXPECT_TRUE(game->readers.empty());
    EXPECT_FALSE(game->ending);
    press(kPassInput);
    EXPECT_EQ(game->ending, "victory");
    // The ending's one page: the next key finishes it and asks for the title.
    press(kIdlePassInput);
    EXPECT_FALSE(game->endingDone);
    press(kPassInput);
    EXPECT_TRUE(game->endingDone);
    // takeEvents() also empties the list, so the second call below shows whether a further key
    // asks for the title again.
    EXPECT_EQ(game->takeEvents(), (std::vector<GameEvent>{kTitleEvent}));
    press(kPassInput);
    EXPECT_TRUE(game->takeEvents().empty());
}

TEST_F(Routing, HelpTakesInputBeforeTheTitleMenu) {
    start(TestModule(), 1, {.create = true, .title = true});
    game->titleNote = "note";
    press(CharInput{"?"});
    // "?" on the title page is the menu's key: it clears the note and opens
    // the key guide.
    ASSERT_TRUE(game->help);
    EXPECT_TRUE(game->help->keysOnly);
    EXPECT_FALSE(game->titleNote);
    // The note serves as a probe. The title menu clears it when it takes a key, so a note that
    // survives Cancel proves that help kept the key to itself.
    game->titleNote = "note";
    press(kCancelInput);
    EXPECT_FALSE(game->help);
    EXPECT_EQ(game->titleNote, "note");
}

TEST_F(Routing, ScrollingGoesToTheSheetTheModulesPageOrTheLog) {
    start();
    // Thirty lines give the log room to scroll, as the last check shows. A scrollBack() of 0
    // before that means the input went elsewhere, not that there was nothing to move.
    for (int i = 0; i < 30; ++i)
        game->log.add("old line " + std::to_string(i));
    game->sheet = 0;
    press(ScrollInput{.up = true});
    EXPECT_EQ(game->sheet, 1);  // the sheet took it: from the member to the pack
    game->sheet.reset();
    EXPECT_EQ(game->log.scrollBack(), 0);

    game->menuPage = MenuPage::modules;
    game->titleNote = "note";
    press(ScrollInput{.up = true});
    EXPECT_FALSE(game->titleNote);  // the title menu took it
    EXPECT_EQ(game->log.scrollBack(), 0);

    game->menuPage = MenuPage::load;
    press(ScrollInput{.up = true});
    EXPECT_EQ(game->log.scrollBack(), 0);  // no one takes it

    game->menuPage.reset();
    press(ScrollInput{.up = true});
    EXPECT_GT(game->log.scrollBack(), 0);
}

TEST_F(Routing, ScrollingDuringCharacterCreationIsIgnored) {
    start(TestModule(), 1, {.create = true, .title = true});
    // The title page is taken away and the creation put in its place by hand, so the test does not
    // depend on the menu's keys to get there.
    game->menuPage.reset();
    game->creation = std::make_unique<CharacterCreation>(game->module);
    for (int i = 0; i < 30; ++i)
        game->log.add("old line " + std::to_string(i));
    press(ScrollInput{.up = true});
    EXPECT_EQ(game->log.scrollBack(), 0);
    EXPECT_TRUE(game->creation);
}

TEST_F(Routing, CancelOnTheFirstCreationScreenGoesBackOnlyWithATitleOrASave) {
    // The rows show that a title or a stored game is enough by itself to go back to, and that with
    // neither of them the creation stays open.
    struct Case {
        bool title;
        bool save;
        bool backToTitle;
    } const cases[] = {
        {true, false, true},
        {false, true, true},
        {false, false, false},
    };
    for (const Case& c : cases) {
        start(TestModule(), 1,
              {.create = true, .saves = std::make_shared<FixedStore>(c.save), .title = c.title});
        game->menuPage.reset();
        game->creation = std::make_unique<CharacterCreation>(game->module);
        press(kCancelInput);
        // Comparing with backToTitle tests both directions in one line: the creation is gone
        // exactly when the title page is expected.
        EXPECT_EQ(!game->creation, c.backToTitle) << c.title << c.save;
        EXPECT_EQ(game->menuPage == MenuPage::title, c.backToTitle) << c.title << c.save;
    }
    // Past the first screen Cancel is the creation's own.
    start(TestModule(), 1, {.create = true, .title = true});
    game->menuPage.reset();
    game->creation = std::make_unique<CharacterCreation>(game->module);
    game->creation->stepIndex = 1;
    press(kCancelInput);
    EXPECT_TRUE(game->creation);
}

TEST_F(Routing, AFinishedCharacterLeadsThePartyAndPlayBegins) {
    TestModule m;
    m.info["intro"] = "opening";
    m.member("Old Friend", "fighter");
    start(m, 1, {.create = true, .title = true});
    ASSERT_EQ(game->party.members.size(), 1u);
    game->menuPage.reset();
    game->creation = std::make_unique<CharacterCreation>(game->module);
    // With the member already made, Confirm is all the creation needs to finish. Hero then goes to
    // the front of the party, so Old Friend moves from place 0 to 1.
    game->creation->member = PartyMember::create(*game->module, "fighter", "Hero", "female");
    // The intro names no cutscene of the module: it is queued, then dropped.
    press(kConfirmInput);
    EXPECT_FALSE(game->creation);
    ASSERT_EQ(game->party.members.size(), 2u);
    EXPECT_EQ(game->party.members[0].name, "Hero");
    EXPECT_EQ(game->party.members[1].name, "Old Friend");
    EXPECT_TRUE(game->begun);
    EXPECT_EQ(logText(), kPrompt);
    EXPECT_TRUE(game->sceneQueue.empty());
}

// ----------------------------------------------------------------------
// Two screens open: which one takes the key

// One screen that can be open in front of play: how to open it and how to
// tell that it took a key. A game that is over shows nothing that changes: it
// swallows the key.
struct Screen {
    const char* name;
    // A prompt's callback keeps a reference to answer, so the caller must keep that variable alive
    // until the key has been pressed.
    std::function<void(Game&, std::optional<std::string>& answer)> open;
    // Looks for the trace a key leaves on this screen. open() must therefore leave the game in a
    // state where the trace is not there yet.
    std::function<bool(const Game&, const std::optional<std::string>& answer)> took;
};

// Help may turn to its next page or close, depending on how many pages it has, so both count as
// taking the key.
const Screen kHelp{"help", [](Game& g, auto&) { g._openHelp(true); },
                   [](const Game& g, const auto&) { return !g.help || g.help->page > 0; }};
const Screen kPendingEnding{"an ending not yet shown", [](Game& g, auto&) { g.endGame("victory"); },
                            [](const Game& g, const auto&) { return g.ending.has_value(); }};
const Screen kEnding{"the ending",
                     [](Game& g, auto&) {
                         // Setting ending as well skips the key that would first show it. The next
                         // key then finishes the ending, which is what endingDone tells; the
                         // pending one above stops a step earlier.
                         g.endGame("defeat");
                         g.ending = "defeat";
                     },
                     [](const Game& g, const auto&) { return g.endingDone; }};
const Screen kTitleMenu{"the title menu",
                        [](Game& g, auto&) {
                            g.menuPage = MenuPage::title;
                            g.titleNote = "note";
                        },
                        [](const Game& g, const auto&) { return !g.titleNote; }};
// Defeat leaves no trace to look for, so took() is false and the test relies on the other screen
// staying untouched.
const Screen kDefeat{"defeat", [](Game& g, auto&) { g.gameOver = true; },
                     [](const Game&, const auto&) { return false; }};
const Screen kSheet{"a member sheet", [](Game& g, auto&) { g.sheet = 1; },
                    [](const Game& g, const auto&) { return !g.sheet; }};
const Screen kScene{
    "a scene",
    [](Game& g, auto&) {
        g.cutscene = std::make_unique<CutscenePlayer>();
        // The scene has to be waiting for a key, or there would be no change to see when one
        // arrives.
        g.cutscene->waitingKey = true;
    },
    [](const Game& g, const auto&) { return !g.cutscene || !g.cutscene->waitingKey; }};
const Screen kPrompt_{"a prompt",
                      [](Game& g, std::optional<std::string>& answer) {
                          g._askKey([&answer](const std::string& key) { answer = key; }, nullptr);
                      },
                      [](const Game&, const auto& answer) { return answer.has_value(); }};

TEST_F(Routing, WithTwoScreensOpenTheRightOneTakesTheKey) {
    struct Case {
        const Screen& first;
        const Screen& second;
        // The taker is recognised by its address, so the rows hold references to the constants
        // above. Copies would compare as different even for the same screen.
        const Screen& taker;
    };
    const Case cases[] = {
        {kHelp, kEnding, kHelp},
        {kHelp, kTitleMenu, kHelp},
        {kHelp, kDefeat, kHelp},
        {kHelp, kScene, kHelp},  // a scene waits while a page is open
        {kHelp, kSheet, kHelp},
        {kEnding, kTitleMenu, kEnding},
        {kEnding, kScene, kEnding},
        {kPendingEnding, kScene, kScene},  // until it shows, the ending waits for the scene
        {kEnding, kDefeat, kEnding},
        {kTitleMenu, kScene, kTitleMenu},
        {kTitleMenu, kSheet, kTitleMenu},
        {kTitleMenu, kDefeat, kTitleMenu},
        {kDefeat, kSheet, kDefeat},
        {kDefeat, kPrompt_, kDefeat},
        {kSheet, kPrompt_, kSheet},
        {kScene, kSheet, kScene},
        {kScene, kPrompt_, kScene},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.first.name) + " and " + c.second.name;
        startThree();
        std::optional<std::string> answer;
        c.first.open(*game, answer);
        c.second.open(*game, answer);
        const int turn = game->turn;
        press(CharInput{"k"});
        // The other screen is whichever of the two is not the taker. For the pending ending and
        // the scene the taker is the second, so the ending is checked for having left the key
        // alone.
        const Screen& other = &c.taker == &c.first ? c.second : c.first;
        if (&c.taker != &kDefeat) {
            EXPECT_TRUE(c.taker.took(*game, answer)) << what;
        }
        // A key that reached both screens would pass the check above and fail here. This one also
        // covers the rows where defeat takes the key.
        EXPECT_FALSE(other.took(*game, answer)) << what << ": " << other.name << " took it";
        EXPECT_EQ(game->turn, turn) << what;
    }
}

// ----------------------------------------------------------------------
// Play

TEST_F(Routing, AGameThatIsOverSwallowsEveryInput) {
    start();
    game->gameOver = true;
    const std::vector<std::string> before = lines();
    // In play "?" opens help, a selection opens a sheet, and a pass or a letter writes to the log,
    // so a key that slipped through would show in one of the checks below.
    for (const GameInput& input : {GameInput{kPassInput}, GameInput{CharInput{"?"}},
                                   GameInput{SelectInput{0}}, GameInput{CharInput{"a"}}}) {
        press(input);
    }
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(game->turn, 0);
    EXPECT_FALSE(game->help);
    EXPECT_FALSE(game->sheet);
}

TEST_F(Routing, ThePeerViewClosesOnAnyInputWithoutOtherEffect) {
    start();
    game->peer = std::make_unique<PeerView>();
    press(kPassInput);
    EXPECT_FALSE(game->peer);
    EXPECT_EQ(game->turn, 0);
    EXPECT_EQ(logText(), kPrompt);
}

TEST_F(Routing, APromptTakesInputBeforePlay) {
    start();
    game->_askText([](const std::string&) {});
    // A text prompt takes the pass as a typed space: it lands in typed and behind the open prompt,
    // and the turn does not end.
    press(kPassInput);
    EXPECT_EQ(game->typed, " ");
    EXPECT_EQ(game->turn, 0);
    EXPECT_EQ(lastLine(), kPrompt + " ");
}

TEST_F(Routing, AFailureUnderAnInputIsReportedAndPlayGoesOn) {
    start();
    // The callback runs inside press(), so its exception would come out there if the input
    // handling did not catch it, report it and end the prompt.
    game->_askDirection([](Direction) { throw std::runtime_error("the answer broke"); });
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(press(DirectionInput{Direction::north}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "input failed, play goes on: the answer broke\n");
    // The command prompt is back and the next key plays.
    EXPECT_FALSE(game->pending);
    EXPECT_EQ(lastLine(), kPrompt);
    press(kPassInput);
    EXPECT_EQ(game->turn, 1);
    EXPECT_EQ(lastLine(), kPrompt);
}

TEST_F(Routing, APassAppendsPassAndEndsTheTurn) {
    start();
    press(kPassInput);
    EXPECT_EQ(game->turn, 1);
    // logText() sets a bar between lines. This reads as Pass on the open prompt line, a blank
    // line, and a new prompt.
    EXPECT_EQ(logText(), kPrompt + "Pass||" + kPrompt);
    // In a fight the acting member's turn ends instead of the world's.
    game->combat = std::make_unique<Combat>();
    press(kPassInput);
    EXPECT_EQ(game->turn, 1);
}

TEST_F(Routing, APassWithoutAnOpenLineIsALineOfItsOwn) {
    start();
    // Adding a line closes the open prompt line, which is why Pass has to start a line of its own.
    game->log.add("Hello");
    press(kPassInput);
    EXPECT_EQ(logText(), kPrompt + "|Hello|Pass||" + kPrompt);
}

TEST_F(Routing, LettersGoToTheCommandsInCapitalsAndOtherKeysDoNothing) {
    start();
    // The third key is one UTF-8 character of two bytes, neither of them an ASCII letter, so it
    // must be ignored like the digit and the sign.
    for (const char* key : {"5", "!", "\xC3\xA9"}) {
        press(CharInput{key});
        EXPECT_EQ(logText(), kPrompt) << key;
    }
    press(CharInput{"h"});
    EXPECT_EQ(logText(), kPrompt + "Hole up|Not yet!||" + kPrompt);
    press(CommandInput{"b"});
    // The first command left four lines, the last being the open prompt at index 3, where Board is
    // then written. Three further lines bring the count to 7.
    EXPECT_EQ(lines().size(), 7u);
    EXPECT_EQ(lines()[3], kPrompt + "Board");
}

TEST_F(Routing, AQuestionMarkOpensTheKeyGuide) {
    start();
    press(CharInput{"?"});
    ASSERT_TRUE(game->help);
    EXPECT_TRUE(game->help->keysOnly);
    EXPECT_FALSE(game->help->about);
    EXPECT_EQ(game->help->page, 0);
    press(kIdlePassInput);
    EXPECT_TRUE(game->help);
}

TEST_F(Routing, ASelectionOpensThatMembersSheet) {
    startThree();
    // With three members 5 is past the last, and -2 lies below -1, the number that opens the
    // inventory in the next test.
    press(SelectInput{5});
    EXPECT_FALSE(game->sheet);
    press(SelectInput{-2});
    EXPECT_FALSE(game->sheet);
    // Sheets count from 0 and the echo from 1, so member 2 is written as 3. By the same sum -1 is
    // written as 0.
    press(SelectInput{2});
    EXPECT_EQ(game->sheet, 2);
    EXPECT_EQ(lastLine(), kPrompt + "3");
}

TEST_F(Routing, ShowSheetOfMinusOneOpensTheFirstInventoryPage) {
    startThree();
    game->_showSheet(-1);
    // -1 has become the number of members, 3, which is the first number after the sheets 0 to 2.
    EXPECT_EQ(game->sheet, 3);
    EXPECT_EQ(lastLine(), kPrompt + "0");
    EXPECT_FALSE(game->log.keepOpen());
    // Without an open line nothing is written.
    game->sheet.reset();
    game->_showSheet(1);
    EXPECT_EQ(game->sheet, 1);
    EXPECT_EQ(lastLine(), kPrompt + "0");
}

TEST_F(Routing, InputsWithoutAMeaningInPlayAreIgnored) {
    start();
    for (const GameInput& input : {GameInput{kConfirmInput}, GameInput{kCancelInput},
                                   GameInput{kBackspaceInput}, GameInput{TextInput{"hello"}}}) {
        press(input);
    }
    EXPECT_EQ(logText(), kPrompt);
    EXPECT_EQ(game->turn, 0);
}

TEST_F(Routing, DirectionsMoveOnMapsAndStepInDungeons) {
    TestModule m;
    m.dungeon("crypt", {"..", ".."});
    start(m);
    press(DirectionInput{Direction::north});
    EXPECT_EQ(lines().front(), kPrompt + "North");
    // The log is emptied and a prompt opened again, so that front() is once more the line the next
    // command writes to.
    game->log.clear();
    game->log.commandPrompt();
    // The pointer to the definition shares ownership of the whole module, so the definition cannot
    // go away while the instance still uses it.
    auto instance = std::make_shared<DungeonInstance>(
        std::shared_ptr<const DungeonDef>(game->module, game->module->dungeons.find("crypt")));
    game->dungeon = DungeonState{.instance = instance};
    press(DirectionInput{Direction::north});
    EXPECT_EQ(lines().front(), kPrompt + "Advance");
}

TEST_F(Routing, ACutsceneTakesInputBeforeAnOpenPrompt) {
    start();
    bool answered = false;
    game->_askKey([&](const std::string&) { answered = true; }, nullptr);
    game->cutscene = std::make_unique<CutscenePlayer>();
    // A scene that is not waiting still stands in front of the prompt. The key is dropped and not
    // kept for later: answered is still false after the scene has ended.
    press(CharInput{"x"});
    EXPECT_FALSE(answered);
    EXPECT_TRUE(game->pending);
    // An idle pass never reaches a scene; a key reaches one that waits for it.
    game->cutscene->waitingKey = true;
    press(kIdlePassInput);
    EXPECT_TRUE(game->cutscene);
    press(CharInput{"x"});
    EXPECT_FALSE(game->cutscene);
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace quillmoor::testing
