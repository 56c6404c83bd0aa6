// The rules of a conversation: word keys, the choice of a reply among topics
// and built-in words, once-only topics and conditions, yes/no answers, and
// the pronoun's verb forms.

#include "engine/systems/conversation.h"

#include <gtest/gtest.h>

#include "tests/support/test_module.h"

namespace quillmoor::testing {
namespace {

using Lines = std::vector<std::string>;

// The person as a module's map holds it.
std::shared_ptr<const NpcDef> npcOf(const Json& object) {
    TestModule m;
    m.npc("town", object);
    const std::shared_ptr<const GameModule> module = m.build();
    // This shared_ptr shares ownership of the whole module but points at the one person inside it.
    // As long as a caller keeps it, the module and its map stay alive. A plain pointer would
    // dangle once `module` goes out of scope here.
    return std::shared_ptr<const NpcDef>(module, &module->maps.find("town")->npcs.at(0));
}

// Mira the fisher: a look, no job, and topics that exercise every rule.
std::shared_ptr<const NpcDef> mira() {
    return npcOf(json(R"({
        "id": "mira", "name": "Mira", "pronoun": "she", "x": 1, "y": 1,
        "look": "a tall fisher", "greeting": "Fair winds!",
        "topics": [
            {"words": ["dragon", "wyrm"], "text": "Beware the dragon."},
            {"words": ["gold"], "once": true, "text": "Take this.",
             "actions": [{"give": "sword"}]},
            {"words": ["gold"], "text": "No more gold."},
            {"id": "secret", "words": ["secret"], "once": true, "if": "open",
             "text": "The key is under the mat."},
            {"words": ["ring"], "text": "Will you take it?",
             "ask": {"yes": {"text": "Good.", "actions": [{"give": "ring"}]}, "no": {}}},
            {"words": ["look"], "once": true, "text": "Look at my boat!"},
            {"words": ["silent"], "text": ""}
        ]
    })"));
}

// GoogleTest builds a new fixture for each TEST_F, so a test starts with no topics used and with
// "open" false, whatever ran before it.
class Talk : public ::testing::Test {
  protected:
    // The condition callback captures `this`, and the conversation writes used topics into the
    // fixture's own `once`, so a returned Conversation must not outlive the test. Two
    // conversations made in one test share both.
    Conversation talkTo(std::shared_ptr<const NpcDef> npc) {
        return Conversation(
            std::move(npc),
            [this](const std::optional<std::string>& condition) {
                // A topic without a condition passes, and so does one with a condition other than
                // "open". For "open" the flag is read at the time of the call, so a test can
                // change it in the middle of a talk.
                return !condition || *condition != "open" || open;
            },
            once);
    }

    LinkedSet<std::string> once;
    bool open = false;  // whether the condition "open" holds
};

// Blanks at the ends go first, then the cut is made, which is why "  drag " gives DRAG and "two
// words" keeps its inner blank as "TWO ". Shorter words are not padded, so JOB and JOBS are
// different keys. The cut counts characters, not bytes: the accented capital takes two bytes, so
// that key is five bytes long.
TEST(WordKey, IsTrimmedCapitalisedAndCutToFourCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"dragon", "DRAG"},
        {"Dragons", "DRAG"},
        {"  drag ", "DRAG"},
        {"job", "JOB"},
        {"jobs", "JOBS"},
        {"a", "A"},
        {"", ""},
        {"   ", ""},
        {"two words", "TWO "},
        {"\tbye\n", "BYE"},
        {"\xC3\xA9lan", "\xC3\x89LAN"},  // élan
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(Conversation::key(text), key) << text;
}

// Three outcomes are told apart: yes, no, and nullopt for text that answers neither. Leading
// blanks are skipped before the first letter is read, so "  yep" is a yes while "   " is no
// answer.
TEST(WordKey, YesOrNoByTheFirstLetter) {
    const std::vector<std::pair<std::string, std::optional<bool>>> cases = {
        {"y", true},         {"Yes", true},         {"  yep", true},
        {"n", false},        {"No way", false},     {"nay", false},
        {"", std::nullopt},  {"   ", std::nullopt}, {"maybe", std::nullopt},
        {"1", std::nullopt},
    };
    for (const auto& [text, answer] : cases)
        EXPECT_EQ(Conversation::yesNo(text), answer) << text;
}

// An id, when there is one, wins over the index. The "@" keeps the two forms apart: an id of "3"
// would give "#@3", not the "#3" of the fourth topic. An empty id still counts as an id, hence the
// bare "#@".
TEST(WordKey, OnceKeysNameTheTopicByIndexOrId) {
    EXPECT_EQ(Conversation::onceKey("mira", 3, std::nullopt), "talk:mira#3");
    EXPECT_EQ(Conversation::onceKey("mira", 3, "secret"), "talk:mira#@secret");
    EXPECT_EQ(Conversation::onceKey("mira", 0, ""), "talk:mira#@");
}

// Only "They" takes the plain verb; the other pronouns, even the unusual "xe", get the form with
// an s. The pronoun is trimmed and capitalised first, so "  he " becomes "He", and an empty one
// falls back to "They" just as a missing one does.
TEST_F(Talk, PronounsGiveTheSubjectAndItsVerb) {
    struct Case {
        const char* pronoun;  // nullptr: the default
        const char* says;
        const char* turns;
    } const cases[] = {
        {"she", "She says: I am Mira.", "She turns away!"},
        {nullptr, "They say: I am Mira.", "They turn away!"},
        {"They", "They say: I am Mira.", "They turn away!"},
        {"  he ", "He says: I am Mira.", "He turns away!"},
        {"", "They say: I am Mira.", "They turn away!"},
        {"it", "It says: I am Mira.", "It turns away!"},
        {"xe", "Xe says: I am Mira.", "Xe turns away!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pronoun ? c.pronoun : "(default)");
        Json object = json(R"({"id": "mira", "name": "Mira", "x": 0, "y": 0})");
        // The field is left out altogether for nullptr, which tests the default; the row with ""
        // tests a field that is present but empty.
        if (c.pronoun != nullptr) object["pronoun"] = c.pronoun;
        Conversation talk = talkTo(npcOf(object));
        EXPECT_EQ(talk.reply("name").lines, Lines{c.says});
        EXPECT_EQ(talk.turnAway(), c.turns);
    }
    EXPECT_EQ(Conversation::third("say"), "says");
    EXPECT_EQ(Conversation::third("turn"), "turns");
    EXPECT_EQ(Conversation::third("run"), "runs");
}

TEST_F(Talk, MeetingNamesTheLookOrTheNameAndGreets) {
    // A look is preferred to the name, and the greeting is a line of its own that drops out when
    // there is none. The parentheses are needed because the macro would otherwise split the braced
    // list at its comma.
    EXPECT_EQ(talkTo(mira()).meet(), (Lines{"You meet a tall fisher.", "Fair winds!"}));
    Conversation plain = talkTo(npcOf(json(R"({"id": "bob", "name": "Bob", "x": 0, "y": 0})")));
    EXPECT_EQ(plain.meet(), Lines{"You meet Bob."});
}

TEST_F(Talk, RepliesComeFromTopicsThenTheBuiltInWords) {
    struct Case {
        const char* text;
        Lines lines;
        bool ended;
    };
    // Matching is by key, so "names" and "health" reach NAME and HEAL, while "byebye" becomes BYEB
    // and misses BYE. The rows keep to replies without actions or a question, because the loop
    // expects both to be absent; "gold" or "ring" would fail there.
    const std::vector<Case> cases = {
        {"dragon", {"Beware the dragon."}, false},
        {"DRAGONS", {"Beware the dragon."}, false},
        {" Drag", {"Beware the dragon."}, false},
        {"wyrm", {"Beware the dragon."}, false},
        {"dra", {"I'm not sure about that."}, false},  // the key DRA is not DRAG
        {"name", {"She says: I am Mira."}, false},
        {"names", {"She says: I am Mira."}, false},
        {"job", {"I'm not sure about that."}, false},  // no job
        {"heal", {"I'm feeling fine."}, false},
        {"health", {"I'm feeling fine."}, false},
        {"bye", {"BYE."}, true},
        {"byebye", {"I'm not sure about that."}, false},
        {"", {"BYE."}, true},
        {"   ", {"BYE."}, true},
        {"xyzzy", {"I'm not sure about that."}, false},
        {"silent", {}, false},  // a topic without text says nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row gets its own conversation, but `once` is shared by them all, so a row that used
        // up a once topic would change the rows after it.
        Conversation talk = talkTo(mira());
        const DialogResult result = talk.reply(c.text);
        EXPECT_EQ(result.lines, c.lines);
        EXPECT_EQ(result.ended, c.ended);
        EXPECT_TRUE(result.actions.empty());
        EXPECT_EQ(result.question, nullptr);
    }
}

TEST_F(Talk, BuiltInWordsFollowTheirFields) {
    const auto bob = npcOf(json(R"({"id": "bob", "name": "Bob", "x": 0, "y": 0,
        "look": "an old man", "job": "I mend nets.", "health": "",
        "unknown": "Eh?", "bye": "So long."})"));
    // Bob has no topics, so each word falls through to the built-in replies. "jobs" has the key
    // JOBS and gets his own "Eh?" instead of the job line.
    Conversation talk = talkTo(bob);
    EXPECT_EQ(talk.reply("job").lines, Lines{"I mend nets."});
    EXPECT_EQ(talk.reply("jobs").lines, Lines{"Eh?"});
    EXPECT_EQ(talk.reply("look").lines, Lines{"You see an old man."});
    // Health is answered even when empty: one empty line.
    EXPECT_EQ(talk.reply("heal").lines, Lines{""});
    EXPECT_EQ(talk.reply("bye").lines, Lines{"So long."});

    const auto plain = npcOf(json(R"({"id": "ann", "name": "Ann", "x": 0, "y": 0})"));
    // Without a look of her own, Ann treats the word as unknown and gives the default reply, since
    // she has no "unknown" text either.
    EXPECT_EQ(talkTo(plain).reply("look").lines, Lines{"I'm not sure about that."});
}

TEST_F(Talk, TopicsShadowTheBuiltInWords) {
    const auto bob = npcOf(json(R"({"id": "bob", "name": "Bob", "x": 0, "y": 0,
        "job": "I mend nets.", "topics": [
            {"words": ["job"], "text": "Ask me later."},
            {"words": ["name"], "text": "Names are for friends."},
            {"words": ["bye"], "text": "Wait!", "actions": [{"give": "sword"}]}]})"));
    Conversation talk = talkTo(bob);
    EXPECT_EQ(talk.reply("job").lines, Lines{"Ask me later."});
    EXPECT_EQ(talk.reply("Name").lines, Lines{"Names are for friends."});
    // A topic of BYE does not end the talk by itself.
    const DialogResult bye = talk.reply("bye");
    EXPECT_EQ(bye.lines, Lines{"Wait!"});
    EXPECT_FALSE(bye.ended);
    // The action is handed back to the caller in the result, along with the text.
    EXPECT_EQ(bye.actions.size(), 1u);
}

TEST_F(Talk, AOnceTopicAnswersOnceThenTheNextMatchAnswers) {
    Conversation talk = talkTo(mira());
    const DialogResult first = talk.reply("gold");
    EXPECT_EQ(first.lines, Lines{"Take this."});
    ASSERT_EQ(first.actions.size(), 1u);
    // Recorded as it is chosen, before the caller runs its actions.
    EXPECT_TRUE(once.contains("talk:mira#1"));
    // Topic 1 is now in the set, so the search passes it and stops at topic 2, which has the same
    // word and no "once". It can answer again and again, and adds no key of its own.
    EXPECT_EQ(talk.reply("gold").lines, Lines{"No more gold."});
    EXPECT_EQ(talk.reply("GOLDEN").lines, Lines{"No more gold."});

    // A once topic over a built-in word gives way to it.
    EXPECT_EQ(talk.reply("look").lines, Lines{"Look at my boat!"});
    EXPECT_EQ(talk.reply("look").lines, Lines{"You see a tall fisher."});

    // The set is the game's: another conversation sees the topics used.
    Conversation later = talkTo(mira());
    EXPECT_EQ(later.reply("gold").lines, Lines{"No more gold."});
    // Two keys for five replies about gold and the look: topic 1 is the gift and topic 5 the boat.
    // Repeatable topics and built-in words leave no trace in the set.
    EXPECT_EQ((std::vector<std::string>(once.begin(), once.end())),
              (std::vector<std::string>{"talk:mira#1", "talk:mira#5"}));
}

TEST_F(Talk, AConditionThatFailsSkipsTheTopicWithoutUsingIt) {
    Conversation talk = talkTo(mira());
    EXPECT_EQ(talk.reply("secret").lines, Lines{"I'm not sure about that."});
    EXPECT_FALSE(once.contains("talk:mira#@secret"));
    // The same conversation goes on, which shows that the condition is asked again at each reply
    // and not fixed when the talk begins.
    open = true;
    EXPECT_EQ(talk.reply("secret").lines, Lines{"The key is under the mat."});
    EXPECT_TRUE(once.contains("talk:mira#@secret"));
    EXPECT_EQ(talk.reply("secret").lines, Lines{"I'm not sure about that."});
}

TEST_F(Talk, AQuestionIsOpenedAndAnswered) {
    // The person is held here so that the question can be compared by address with a topic of the
    // same object. A second call of mira() would build another module with other addresses.
    const auto npc = mira();
    Conversation talk = talkTo(npc);
    const DialogResult asked = talk.reply("ring");
    EXPECT_EQ(asked.lines, Lines{"Will you take it?"});
    // The question points into the person's own topics, here the fifth. ASSERT stops the test if
    // it is wrong, because the pointer is dereferenced below.
    ASSERT_EQ(asked.question, &npc->topics[4]);
    EXPECT_FALSE(asked.ended);

    const DialogResult yes = talk.answer(*asked.question, true);
    EXPECT_EQ(yes.lines, Lines{"Good."});
    EXPECT_EQ(yes.actions.size(), 1u);
    EXPECT_EQ(yes.question, nullptr);
    EXPECT_FALSE(yes.ended);
    // A reply without text says nothing; a missing reply is the empty result.
    EXPECT_EQ(talk.answer(*asked.question, false), DialogResult::empty());
    // Topic 0 asks nothing, so answering it yields the empty result, not a failure.
    EXPECT_EQ(talk.answer(npc->topics[0], true), DialogResult::empty());
}

}  // namespace
}  // namespace quillmoor::testing
