// Talking: whom the Talk command reaches, who will not talk, the meeting and
// turning away, the word prompt and its answers, yes/no questions and Esc at
// each prompt, the farewell, and what ends a talk. A whole talk passes one
// turn, when it ends.

#include <gtest/gtest.h>

#include "engine/systems/shop_catalog.h"
#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

// Checks a conversation from the Talk command to its last line, mostly by comparing the exact log
// text. A test builds the town, adds a person, starts the game, and drives it through key input:
// talk() sends the command and a direction, say() types a word and Enter. The game's pending
// prompt carries the talk from one input to the next, and the turn counter shows when it is over,
// since it stays put during the talk. Random draws are counted by comparing generator states
// before and after.
class Talking : public WorldTest {
  protected:
    // The 5 by 5 town with the party at 2, 2, a counter tile "=", an inn,
    // and no meals, so that only what a test sets up draws numbers.
    static TestModule town() {
        TestModule m;
        // It is the tile's special kind that lets talk reach across it; the "=" in the legend only
        // makes it available to the map rows.
        TestModule::add(m.tiles, json(R"({"id": "counter", "special": "counter"})"));
        m.mapJson("town")["legend"]["="] = "counter";
        m.map("world", {"..."}, json(R"({"kind": "world"})"));
        m.rules["foodMovesPerUnit"] = 0;
        m.shops = json(R"([{"id": "rest", "kind": "inn", "name": "The Rest",
                            "greeting": "Welcome!", "prices": {"room": 5}}])");
        return m;
    }

    // Mira stands east of the party unless moved.
    static Json mira(std::int64_t atX = 3, std::int64_t atY = 2) {
        // The topics' order matters, because a topic asked once is remembered by its index, gold
        // being 0. The BYE topic adds 1 gold so that a test can tell its text being spoken from
        // its actions being run.
        Json npc = json(R"({"id": "mira", "name": "Mira", "pronoun": "she",
            "look": "a tall fisher", "greeting": "Fair winds!", "job": "I fish.",
            "topics": [
                {"words": ["gold"], "once": true, "text": "Take this.",
                 "actions": [{"add": "gold", "value": 10}]},
                {"words": ["ring"], "text": "Will you take it?",
                 "ask": {"yes": {"text": "Wear it well.", "actions": [{"give": "sword"}]},
                         "no": {"text": "As you like."}}},
                {"words": ["oath"], "once": true, "text": "Swear it?",
                 "ask": {"yes": {"text": "Sworn."}}},
                {"words": ["bye"], "text": "Off with you!", "actions": [{"add": "gold", "value": 1}]}
            ]})");
        npc["x"] = atX;
        npc["y"] = atY;
        return npc;
    }

    // For a person with something to say this stops at the word prompt, and for a shopkeeper
    // inside the shop.
    void talk(Direction direction = Direction::east) {
        press(CharInput{"t"});
        press(DirectionInput{direction});
    }
    // The town with Mira beside the party, and a talk with her begun.
    void talkToMira() {
        TestModule m = town();
        m.npc("town", mira());
        start(m);
        talk();
    }
    // Types the word and Enter.
    void say(const std::string& word) {
        type(word);
        press(kConfirmInput);
    }
    // The draws between two generator states.
    std::uint32_t mark() const { return game->rng.state(); }
};

// Ends on the open prompt line, so the next typed word is expected directly after the question
// mark, as in "?job". The look stands in the place of the name.
const std::string kMeet = "You meet a tall fisher.|Fair winds!||Your interest:|?";

// ----------------------------------------------------------------------
// Whom the command reaches

TEST_F(Talking, OnlyACounterReachesTwoCellsAway) {
    struct Case {
        const char* what;
        const char* row;      // the party's row, the party at column 2
        std::int64_t miraAt;  // Mira's column; -1: nobody there
        bool reached;
    } const cases[] = {
        {"next to the party", ".....", 3, true},
        {"across a counter", "...=.", 4, true},
        {"beyond grass", ".....", 4, false},
        {"a counter with nobody behind it", "...=.", -1, false},
        {"three cells away behind a counter", "...=.", -1, false},
        {"nobody at all", ".....", -1, false},
    };
    // Only the party's row is replaced, so the tile at column 3 decides whether someone at column
    // 4 is reached.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = town();
        m.mapJson("town")["rows"][2] = c.row;
        if (c.miraAt >= 0) m.npc("town", mira(c.miraAt));
        start(m);
        freshLog();
        talk();
        if (c.reached) {
            EXPECT_EQ(logText(), kPrompt + "Talk-East|" + kMeet);
            EXPECT_EQ(game->pending->kind, PromptKind::text);
            EXPECT_EQ(sounds(), std::vector<std::string>{});
        } else {
            EXPECT_EQ(logText(), kPrompt + "Talk-East|No one is there.||" + kPrompt);
            EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
            EXPECT_FALSE(game->pending);
        }
        // Holds for both outcomes: a talk that has begun has not yet cost its turn, and a failed
        // attempt costs none.
        EXPECT_EQ(game->turn, 0);
    }
}

TEST_F(Talking, AnAbsentPersonIsNoOne) {
    TestModule m = town();
    Json npc = mira();
    // The party starts with 100 gold, so the condition is false and the person counts as not being
    // there, though the map lists one on that cell.
    npc["if"] = "gold > 500";
    m.npc("town", npc);
    start(m);
    freshLog();
    talk();
    EXPECT_EQ(logText(), kPrompt + "Talk-East|No one is there.||" + kPrompt);
    EXPECT_EQ(game->turn, 0);
}

TEST_F(Talking, TheHostileAndThoseWithNothingToSayGiveNoResponse) {
    struct Case {
        const char* what;
        Json npc;
    };
    // The orc has a job and the shopkeeper a shop, so it is hostility that silences them. Ann is
    // peaceful, but a look and a greeting alone do not make a talk.
    const std::vector<Case> cases = {
        {"a hostile person",
         json(R"({"id": "orc", "name": "Orc", "movement": "hostile", "job": "Smash."})")},
        {"a hostile shopkeeper", json(R"({"id": "orc", "name": "Orc", "shop": "rest"})")},
        {"a greeting and a look, but no topics, job or shop",
         json(R"({"id": "ann", "name": "Ann", "look": "a nun", "greeting": "Peace."})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = town();
        // Across a counter, so that a hostile one does not reach the party
        // in the turn that passes.
        m.mapJson("town")["rows"][2] = "...=.";
        Json npc = c.npc;
        npc["x"] = 4;
        npc["y"] = 2;
        m.npc("town", npc);
        start(m);
        // Hostility is set on the running game here, since this person's data does not make him
        // hostile. The case is picked by its label, so renaming the label without changing this
        // line would leave him friendly and open the shop.
        if (std::string(c.what) == "a hostile shopkeeper") game->npcs[0].hostile = true;
        freshLog();
        talk();
        EXPECT_EQ(logText(), kPrompt + "Talk-East|No response!||" + kPrompt);
        EXPECT_EQ(sounds(), std::vector<std::string>{});
        // Unlike finding no one, getting no response costs a turn and makes no error sound.
        EXPECT_EQ(game->turn, 1);
        EXPECT_FALSE(game->shop);
    }
}

// ----------------------------------------------------------------------
// A whole talk

TEST_F(Talking, AWholeTalkPassesOneTurnWhenItEnds) {
    TestModule m = town();
    m.npc("town", mira());
    start(m);
    freshLog();
    talk();
    say("job");
    EXPECT_EQ(game->turn, 0);
    // "name" is answered without a topic of that word, from the person's name and pronoun.
    say("name");
    say("xyzzy");
    EXPECT_EQ(game->turn, 0);
    say("");  // the built-in farewell: Mira's topic of BYE is not asked
    EXPECT_EQ(logText(), kPrompt + "Talk-East|" + kMeet + "job||I fish.||Your interest:|?name||" +
                             "She says: I am Mira.||Your interest:|?xyzzy||" +
                             "I'm not sure about that.||Your interest:|?||BYE.||" + kPrompt);
    EXPECT_EQ(game->turn, 1);
    EXPECT_FALSE(game->pending);
}

TEST_F(Talking, TheTalkEndsOnAnEmptyWordOrEsc) {
    for (const bool esc : {false, true}) {
        SCOPED_TRACE(esc);
        TestModule m = town();
        m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 3, "y": 2, "job": "I fish.",
                              "bye": "So long."})"));
        start(m);
        freshLog();
        talk();
        // Blanks alone count as an empty word, though they are still shown after the question
        // mark.
        type("  ");
        // Both arms are converted so that the conditional has a single type.
        press(esc ? GameInput(kCancelInput) : GameInput(kConfirmInput));
        EXPECT_EQ(logText(),
                  kPrompt + "Talk-East|You meet Bob.||Your interest:|?  ||So long.||" + kPrompt);
        EXPECT_EQ(game->turn, 1);
    }
}

TEST_F(Talking, SpeechFollowsTheModulesCapitalsAndTokens) {
    TestModule m = town();
    // Only what the person's side says turns to capitals; the prompts and the typed word keep
    // their case. The name filled in for the token is capitalised too, giving AYLA.
    m.info["text"] = json(R"({"npcUppercase": true})");
    m.member("Ayla", "fighter", "female");
    m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 3, "y": 2,
                          "greeting": "Hello, {name}!", "job": "Fish for {name}."})"));
    start(m);
    freshLog();
    talk();
    say("job");
    EXPECT_EQ(logText(), kPrompt + "Talk-East|YOU MEET BOB.|HELLO, AYLA!||Your interest:|?job||" +
                             "FISH FOR AYLA.||Your interest:|?");
}

// ----------------------------------------------------------------------
// Turning away

TEST_F(Talking, APersonMayTurnAwayAfterTheMeeting) {
    struct Case {
        std::int64_t pct;
        int draws;  // from the direction to the word prompt
    } const cases[] = {{0, 0}, {100, 0}, {50, 1}, {1, 1}, {99, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pct);
        TestModule m = town();
        Json npc = mira();
        npc["turnAway"] = c.pct;
        m.npc("town", npc);
        start(m, 7);
        freshLog();
        press(CharInput{"t"});
        // Taken after the command key and before the direction, so that only the draws of the
        // meeting itself are counted.
        const std::uint32_t before = mark();
        // A second generator started from the same state predicts the result. This works only
        // while the turning away is the first thing drawn after the direction.
        Rng expected(before);
        const bool turns = expected.chance(c.pct);
        press(DirectionInput{Direction::east});
        EXPECT_EQ(drawsBetween(before, mark()), c.draws);
        if (turns) {
            EXPECT_EQ(logText(), kPrompt + "Talk-East|You meet a tall fisher.|Fair winds!|" +
                                     "She turns away!||" + kPrompt);
            // Turning away ends the talk, so the turn passes at once; otherwise it waits for the
            // talk's end.
            EXPECT_EQ(game->turn, 1);
        } else {
            EXPECT_EQ(logText(), kPrompt + "Talk-East|" + kMeet);
            EXPECT_EQ(game->turn, 0);
        }
        // Pins the two certain cases to fixed results, so the test does not rest on the prediction
        // alone.
        if (c.pct == 100 || c.pct == 0) {
            EXPECT_EQ(turns, c.pct == 100);
        }
    }
}

TEST_F(Talking, AShopkeeperOpensTheShopWithoutMeetingOrTurningAway) {
    TestModule m = town();
    m.mapJson("town")["rows"][2] = "...=.";
    // With a turn-away chance of 50 a meeting would take one draw, so zero draws shows that the
    // shop opens before that step. The look is there for the same reason: "You meet" must not
    // appear.
    m.npc("town", json(R"({"id": "inez", "name": "Inez", "x": 4, "y": 2, "shop": "rest",
                          "look": "a smiling host", "turnAway": 50})"));
    m.npc("town", json(R"({"id": "gil", "name": "Gil", "x": 2, "y": 1, "shop": "gone"})"));
    start(m);
    freshLog();
    const std::uint32_t before = mark();
    talk();
    EXPECT_EQ(drawsBetween(before, mark()), 0);
    EXPECT_EQ(logText(), kPrompt + "Talk-East|The Rest|Welcome!|A room is 5 gold. Stay?");
    EXPECT_EQ(sounds(), std::vector<std::string>{"talk"});
    ASSERT_TRUE(game->shop);
    EXPECT_EQ(game->shopkeeper->id, "inez");
    EXPECT_EQ(game->turn, 0);
    // Leaving the shop is what passes the turn, just as the end of a talk does.
    press(kCancelInput);
    EXPECT_FALSE(game->shop);
    EXPECT_FALSE(game->shopkeeper);
    EXPECT_EQ(game->turn, 1);

    // A shop the module lacks is closed, and no turn passes.
    freshLog();
    talk(Direction::north);
    EXPECT_EQ(logText(), kPrompt + "Talk-North|Closed!||" + kPrompt);
    EXPECT_EQ(sounds(), std::vector<std::string>{"error"});
    EXPECT_EQ(game->turn, 1);
}

// ----------------------------------------------------------------------
// Topics and questions

TEST_F(Talking, AOnceTopicRunsItsActionsOnceAndIsSaved) {
    talkToMira();
    say("gold");
    EXPECT_EQ(game->party.gold, 110);
    // The key joins the person's id and the topic's index. Moving the gold topic in mira() would
    // change it.
    EXPECT_TRUE(game->firedOnce.contains("talk:mira#0"));
    freshLog();
    // A typed word is drawn after its own question mark, whatever the fresh
    // log left on the open line.
    say("gold");
    EXPECT_EQ(logText(), "?gold||I'm not sure about that.||Your interest:|?");
    EXPECT_EQ(game->party.gold, 110);
}

TEST_F(Talking, QuestionsAreAnsweredYesOrNo) {
    struct Case {
        std::vector<std::string> answers;
        const char* log;  // after the question
        bool sword;
    };
    // Y and N work as single letters in either case. Any other answer, an empty one included, asks
    // again and leaves the question open, so the talk cannot slip past it.
    const std::vector<Case> cases = {
        {{"yes"}, "?yes||Wear it well.||Your interest:|?", true},
        {{"N"}, "?N||As you like.||Your interest:|?", false},
        {{"maybe", "y"},
         "?maybe||Yes or no?||Your answer:|?y||Wear it well.||Your interest:|?",
         true},
        {{""}, "?||Yes or no?||Your answer:|?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        talkToMira();
        say("ring");
        freshLog();
        game->log.clear();
        // Puts an open question mark in place of the prompt that freshLog leaves, so that the
        // expected texts start with the answer's own line.
        game->log.prompt("?");
        for (const std::string& answer : c.answers)
            say(answer);
        EXPECT_EQ(logText(), c.log);
        EXPECT_EQ(game->party.items.contains("sword"), c.sword);
        EXPECT_EQ(game->turn, 0);
    }
}

TEST_F(Talking, EscAtAQuestionSaysFarewellUnlessItIsAskedOnce) {
    talkToMira();
    say("ring");
    freshLog();
    press(kCancelInput);
    // The farewell is the topic of BYE, spoken without its actions.
    EXPECT_EQ(logText(), kPrompt + "||Off with you!||" + kPrompt);
    // Running the farewell topic's actions would have made this 101.
    EXPECT_EQ(game->party.gold, 100);
    EXPECT_EQ(game->turn, 1);

    talk();
    say("oath");
    freshLog();
    press(kCancelInput);
    // A topic asked once would be used up without an answer, so Esc repeats the question instead
    // of leaving. The second press shows that repeating does not wear off.
    press(kCancelInput);
    EXPECT_EQ(logText(), kPrompt + "||Yes or no?||Your answer:|?||Yes or no?||Your answer:|?");
    say("yes");
    // Counted from the end, the lines are the open question mark, "Your interest:", a blank one,
    // and then the reply.
    EXPECT_EQ(lines()[lines().size() - 4], "Sworn.");
    EXPECT_EQ(game->turn, 1);
    // The question is never asked again.
    freshLog();
    say("oath");
    EXPECT_EQ(logText(), "?oath||I'm not sure about that.||Your interest:|?");
}

TEST_F(Talking, AWordOfByeRunsTheTopicAndTheTalkGoesOn) {
    talkToMira();
    freshLog();
    say("bye");
    EXPECT_EQ(logText(), "?bye||Off with you!||Your interest:|?");
    // Typed as a word, BYE is an ordinary topic: its action runs, 100 becomes 101, and the
    // interest prompt comes back.
    EXPECT_EQ(game->party.gold, 101);
    EXPECT_EQ(game->turn, 0);
}

// ----------------------------------------------------------------------
// What ends a talk

TEST_F(Talking, TheTalkEndsWhenThePersonIsNoLongerHere) {
    struct Case {
        const char* what;
        const char* actions;
    } const cases[] = {
        {"removed", R"([{"remove_npc": "mira"}])"},
        {"gone absent", R"([{"set": "away", "value": true}])"},
        {"the party away and back",
         R"([{"teleport": {"map": "world", "x": 0, "y": 0}},
             {"teleport": {"map": "town", "x": 2, "y": 2}}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = town();
        TestModule::add(m.variables, json(R"({"id": "away", "type": "bool", "initial": false})"));
        Json npc = mira();
        // Ties her presence to the variable, so that setting it makes her absent in the middle of
        // her own reply.
        npc["if"] = "!away";
        npc["topics"].push_back(Json{{"words", json(R"(["leave"])")},
                                     {"text", "Farewell then."},
                                     {"actions", json(c.actions)}});
        m.npc("town", npc);
        start(m);
        talk();
        freshLog();
        say("leave");
        // The topic's text is the last thing said. No farewell follows it, because there is no
        // longer anyone to speak it.
        EXPECT_EQ(logText(), std::string("?leave||Farewell then.||") + kPrompt);
        EXPECT_FALSE(game->pending);
        // The third case brings the party back to the cell beside her, and the talk is still over:
        // having left the map once is enough.
        EXPECT_EQ(game->turn, 1);
    }
}

TEST_F(Talking, AFightBegunDuringTheTalkEndsIt) {
    talkToMira();
    // Sets up just enough of a fight by hand, one placed member whose move it is, for the fight to
    // show its prompt. The answer to the word is still given first.
    game->combat = std::make_unique<Combat>();
    game->combat->positions.put(0, GridPoint{5, 9});
    game->combat->actor = 0;
    freshLog();
    say("job");
    // The next prompt is the fight's.
    EXPECT_EQ(logText(), std::string("?job||I fish.||Wanderer|W:Hands|") + kPrompt);
    EXPECT_EQ(game->turn, 1);
}

// An ending asked for by a word or by an answer ends the talk, and the
// ending's scene follows its last line without another question; play being
// over, no turn passes (a poisoned member takes no more harm).
TEST_F(Talking, AnEndingAskedForDuringTheTalkEndsIt) {
    struct Case {
        const char* what;
        std::vector<std::string> words;
        std::string log;
    } const cases[] = {
        {"by a word", {"row"}, "?row||Off we go.||Fog.||" + kPrompt},
        {"by an answer",
         {"sail", "yes"},
         "?sail||Shall we?||Your answer:|?yes||Off we go.||Fog.||" + kPrompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = town();
        Json npc = mira();
        npc["topics"].push_back(json(R"({"words": ["row"], "text": "Off we go.",
                                         "actions": [{"end_game": "defeat"}]})"));
        npc["topics"].push_back(json(R"({"words": ["sail"], "text": "Shall we?", "ask":
            {"yes": {"text": "Off we go.", "actions": [{"end_game": "defeat"}]}}})"));
        m.npc("town", npc);
        m.info["endings"] = json(R"({"defeat": {"title": "Lost", "text": ["Gone."],
                                                 "cutscene": "fog"}})");
        TestModule::add(m.cutscenes, json(R"({"id": "fog", "stage": {"map": "town", "x": 2, "y": 2},
            "steps": [{"say": "", "text": "Fog."}]})"));
        start(m);
        // Poison makes a passed turn visible: if the end of the talk ran the status tick, the hit
        // points compared below would drop.
        game->party.members[0].status = "P";
        const std::int64_t hp = game->party.members[0].hp;
        talk();
        freshLog();
        for (const std::string& word : c.words)
            say(word);
        // Finishes the scene. The ending itself is taken only by the next input.
        press(kPassInput);
        EXPECT_FALSE(game->cutscene);
        EXPECT_EQ(logText(), c.log);
        EXPECT_FALSE(game->pending);
        EXPECT_EQ(game->turn, 0);
        EXPECT_EQ(game->party.members[0].hp, hp);
        press(kPassInput);
        EXPECT_EQ(game->ending, "defeat");
    }
}

TEST_F(Talking, AShopNamedInTheTalkOpensWhenTheTalkEnds) {
    TestModule m = town();
    Json npc = mira();
    npc["topics"].push_back(json(R"({"words": ["room"], "text": "Try the inn.",
                                     "actions": [{"shop": "rest"}]})"));
    m.npc("town", npc);
    start(m);
    talk();
    say("room");
    // The shop is only noted for now, so that the talk can go on to its next word prompt.
    EXPECT_EQ(game->queuedShop, "rest");
    EXPECT_FALSE(game->shop);
    EXPECT_EQ(lastLine(), "?");
    freshLog();
    press(kCancelInput);
    // The order counts: the farewell comes first and the shop after it, and the talk's turn has
    // already passed while the shop stands open.
    EXPECT_EQ(logText(), kPrompt + "||Off with you!||The Rest|Welcome!|A room is 5 gold. Stay?");
    EXPECT_EQ(game->turn, 1);
    ASSERT_TRUE(game->shop);
    // Opened by an action: no shopkeeper.
    EXPECT_FALSE(game->shopkeeper);
    EXPECT_FALSE(game->queuedShop);
}

}  // namespace
}  // namespace quillmoor::testing
