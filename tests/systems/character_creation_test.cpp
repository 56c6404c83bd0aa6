/*
 * Checks how CharacterCreation leads from key presses to a new party member: which steps a
 * module's settings give, what each step accepts, how going back works, how answers choose a class
 * and raise stats, and what text each page shows. A test usually builds a module with
 * creationModule, feeds inputs to handle() and then looks at the step and the public fields. Some
 * tests set those fields directly to skip the keys. lines() does more than return text: it also
 * sets the number of intro pages and holds the current page within it, so its place among the
 * inputs matters.
 */
#include "engine/systems/character_creation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_module.h"

namespace quillmoor {
namespace {

using testing::json;
using testing::TestModule;
using Step = CreationStep;
using Lines = std::vector<std::string>;

// Three classes (fighter, mage, thief) with the test module's three stats,
// and the creation settings given.
std::shared_ptr<const GameModule> creationModule(const Json& creation) {
    // The numbers serve later tests: the thief's dexterity of 48 lies just under the cap of 50,
    // the mage's magic points come from a multiplier, and only the fighter has a start level of
    // its own.
    TestModule m;
    m.classes = json(R"([
        {"id": "fighter", "name": "Fighter", "stats": {"str": 12, "dex": 9, "int": 4},
         "startLevel": 2},
        {"id": "mage", "name": "Mage", "stats": {"str": 5, "dex": 8, "int": 14},
         "mp": {"stat": "int", "mult": 1.5}},
        {"id": "thief", "name": "Thief", "stats": {"str": 7, "dex": 48, "int": 8}}
    ])");
    // A member of level 1 thus has 30 hit points, which the confirm page and the finished member
    // both show.
    m.rules["hpPerLevel"] = 30;
    m.info["creation"] = creation;
    return m.build();
}

// Three questions: the first two vote fighter (A) or mage (B), the third
// thief (A) or nobody (B); each option adds to one stat.
const char* const kQuestionnaire = R"({
    "mode": "questionnaire",
    "questions": [
        {"text": "First?", "options": [
            {"text": "Sword", "class": "fighter", "stats": {"str": 2}},
            {"text": "Book", "class": "mage", "stats": {"int": 3}}]},
        {"text": "Second?", "options": [
            {"text": "Shield", "class": "fighter", "stats": {"str": 1}},
            {"text": "Staff", "class": "mage", "stats": {"int": 1, "dex": 1}}]},
        {"text": "Third?", "options": [
            {"text": "Lockpick", "class": "thief", "stats": {"dex": 5}},
            {"text": "Nothing", "stats": {"str": 40}}]}
    ]})";

// Takes a string and not a char, because some tests need a character of several bytes or two
// letters in one input.
GameInput ch(const std::string& text) {
    return CharInput{text};
}

// Sends the inputs without looking at the steps between them; walk is the one that checks after
// each.
void handleAll(CharacterCreation& creation, const std::vector<GameInput>& inputs) {
    for (const GameInput& input : inputs)
        creation.handle(input);
}

// Sends one input for each byte, so the keys have to be plain ASCII.
void typeAll(CharacterCreation& creation, const std::string& keys) {
    for (char c : keys)
        creation.handle(ch(std::string(1, c)));
}

TEST(CreationSteps, FollowTheModulesSettings) {
    // Each case gives the settings and the full list of steps. A questionnaire has one question
    // step for every question, so three questions put the same value in the list three times, and
    // they take the place of the class pick.
    struct Case {
        const char* creation;
        std::vector<Step> steps;
    } const cases[] = {
        {"{}", {Step::name, Step::sex, Step::pickClass, Step::confirm}},
        {R"({"askSex": false, "intro": ["Once upon a time."]})",
         {Step::intro, Step::name, Step::pickClass, Step::confirm}},
        {R"({"mode": "questionnaire", "askSex": false, "questions": [
            {"text": "1", "options": []}, {"text": "2", "options": []},
            {"text": "3", "options": []}]})",
         {Step::name, Step::question, Step::question, Step::question, Step::confirm}},
        // Questions count only in questionnaire mode, and that mode only with
        // a question.
        {R"({"questions": [{"text": "1", "options": []}]})",
         {Step::name, Step::sex, Step::pickClass, Step::confirm}},
        {R"({"mode": "questionnaire", "questions": []})",
         {Step::name, Step::sex, Step::pickClass, Step::confirm}},
    };
    for (const Case& c : cases) {
        CharacterCreation creation(creationModule(json(c.creation)));
        EXPECT_EQ(creation.steps(), c.steps) << c.creation;
        // A new creation stands on the first step of its list, which is the intro only when the
        // module has one.
        EXPECT_EQ(creation.step(), c.steps.front());
    }
}

// One row of a walk through a creation: an input, then the step it leaves
// the creation on.
struct Key {
    GameInput input;
    Step after;
};

// ASSERT_EQ leaves only this function: after a wrong step the remaining keys are not sent, but the
// calling test carries on. The index in the message counts from 0.
void walk(CharacterCreation& creation, const std::vector<Key>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        creation.handle(keys[i].input);
        ASSERT_EQ(creation.step(), keys[i].after) << "after key " << i;
    }
}

TEST(CreationKeys, AQuestionnaireFromTheIntroToTheMember) {
    // The two questions have different numbers of options on purpose: the digit 3 is refused by
    // the first, which has two, and accepted by the second, which has three.
    CharacterCreation creation(
        creationModule(json(R"({"intro": ["Long ago."], "mode": "questionnaire", "questions": [
            {"text": "First?", "options": [
                {"text": "Sword", "class": "fighter"}, {"text": "Book", "class": "mage"}]},
            {"text": "Second?", "options": [
                {"text": "Shield", "class": "fighter"}, {"text": "Staff", "class": "mage"},
                {"text": "Dagger", "class": "thief"}]}]})")));
    walk(creation, {
                       {kIdlePassInput, Step::intro},  // the idle pass does not turn the page
                       {ch("x"), Step::name},          // any other key does
                       {kConfirmInput, Step::name},    // no name yet
                       {ch("A"), Step::name},
                       {ch("l"), Step::name},
                       {kConfirmInput, Step::sex},
                       {ch("x"), Step::sex},
                       {CommandInput{"F"}, Step::question},
                       {ch("C"), Step::question},  // the first question has two options
                       {ch("3"), Step::question},
                       {kPassInput, Step::question},
                       {ch("b"), Step::question},
                       {ch("3"), Step::confirm},  // the digit 3 is the third option
                       {ch("x"), Step::confirm},
                       {ch("y"), Step::confirm},
                   });
    // Answers are option indexes from 0: B in the first question is 1, and the digit 3 in the
    // second is 2.
    EXPECT_EQ(creation.answers, (std::vector<int>{1, 2}));
    // The member exists once Y is given on the confirm step. Checked fatally, because the lines
    // below read through it.
    ASSERT_TRUE(creation.member);
    EXPECT_EQ(creation.member->name, "Al");
    EXPECT_EQ(creation.member->sex, "female");
    // One vote each: the later question's class.
    EXPECT_EQ(creation.member->classId, "thief");

    // A finished creation takes nothing more.
    creation.handle(kCancelInput);
    creation.handle(ch("n"));
    // The step stays at confirm even when finished, so it is the member, not the step, that tells
    // a finished creation from a waiting one.
    EXPECT_EQ(creation.step(), Step::confirm);
    EXPECT_EQ(creation.member->name, "Al");
}

TEST(CreationKeys, APickFromTheNameToTheMemberWithARestart) {
    CharacterCreation creation(creationModule(json("{}")));
    // D and 4 both stand for a fourth class, and 0 for none at all, so the step stays until 2
    // picks the mage.
    walk(creation, {
                       {ch("B"), Step::name},
                       {ch("o"), Step::name},
                       {kConfirmInput, Step::sex},
                       {ch("m"), Step::pickClass},
                       {ch("D"), Step::pickClass},  // three classes
                       {ch("4"), Step::pickClass},
                       {ch("0"), Step::pickClass},
                       {ch("2"), Step::confirm},
                       {ch("n"), Step::name},  // N starts again from the name
                   });
    // Starting again keeps the name and the sex and drops only the class. That is why the next
    // walk can confirm the name at once without typing it.
    EXPECT_EQ(creation.name, "Bo");
    EXPECT_EQ(creation.sex, "male");
    EXPECT_FALSE(creation.pickedClass);
    // The second round answers differently, so the member can be seen to come from it: female
    // instead of male, and C, the thief, instead of the mage. Letters sent as commands count like
    // typed ones.
    walk(creation, {
                       {kConfirmInput, Step::sex},
                       {ch("f"), Step::pickClass},
                       {CommandInput{"C"}, Step::confirm},
                       {CommandInput{"Y"}, Step::confirm},
                   });
    ASSERT_TRUE(creation.member);
    EXPECT_EQ(creation.member->classId, "thief");
    EXPECT_EQ(creation.member->sex, "female");
    EXPECT_EQ(creation.member->name, "Bo");
}

// Letters of either case count from A and digits from 1, so both "a" and "1" give index 0. The
// index must lie below the count: "9" is good for nine options and not for eight. Among 27 options
// "z" still gives 25, and the last one has no letter. Pasted text, a selection and the confirm key
// are no option keys.
TEST(CreationKeys, OptionKeysAreOneLetterOrADigitBelowTheCount) {
    struct Case {
        GameInput input;
        std::size_t count;
        std::optional<std::size_t> index;
    } const cases[] = {
        {ch("a"), 3, 0},
        {ch("C"), 3, 2},
        {ch("D"), 3, std::nullopt},
        {CommandInput{"B"}, 3, 1},
        {ch("1"), 3, 0},
        {ch("2"), 3, 1},
        {ch("9"), 9, 8},
        {ch("9"), 8, std::nullopt},
        {ch("0"), 30, std::nullopt},
        {ch("Z"), 26, 25},
        {ch("z"), 27, 25},
        {ch("AB"), 30, std::nullopt},
        {ch("?"), 30, std::nullopt},
        {TextInput{"A"}, 3, std::nullopt},
        {SelectInput{0}, 3, std::nullopt},
        {kConfirmInput, 3, std::nullopt},
    };
    // The message shows which kind of input it was by its index, not its text.
    for (const Case& c : cases)
        EXPECT_EQ(CharacterCreation::letterIndex(c.input, c.count), c.index)
            << ::testing::PrintToString(c.input.index()) << " of " << c.count;
}

TEST(CreationBack, EveryStepGoesBackOneStepAndTakesItsAnswerAlong) {
    CharacterCreation creation(creationModule(json(R"({"intro": ["One.", "Two."], "mode":
        "questionnaire", "questions": [
            {"text": "First?", "options": [{"text": "Sword", "class": "fighter"}]},
            {"text": "Second?", "options": [{"text": "Book", "class": "mage"}]}]})")));
    // The page count is known only after the text has been laid out, so this call has to come
    // before the first key. Without it the two passes below could not be counted on to turn two
    // pages.
    creation.lines(36, 4);  // two intro pages at this size
    ASSERT_EQ(creation.introPages, 2);

    // Forward through every step, then back from each: the page or step
    // before, the answers of the steps left behind dropped.
    const std::vector<GameInput> forward = {kPassInput, kPassInput, ch("K"), kConfirmInput,
                                            ch("M"),    ch("A"),    ch("A")};
    // Two passes for the intro pages, K and confirm for the name, M for the sex, and one A for
    // each question.
    for (const GameInput& input : forward)
        creation.handle(input);
    ASSERT_EQ(creation.step(), Step::confirm);
    ASSERT_EQ(creation.answers, (std::vector<int>{0, 0}));
    struct Back {
        Step step;
        int introPage;
        std::size_t answers;
    } const backs[] = {
        {Step::question, 1, 1},  // the second question, its answer dropped
        {Step::question, 1, 0},  // the first question
        {Step::sex, 1, 0},      {Step::name, 1, 0},  {Step::intro, 1, 0},  // the intro's last page
        {Step::intro, 0, 0},    {Step::intro, 0, 0},  // the very first screen: nowhere further
    };
    // One cancel for each row. The intro page stays at 1 through all the later steps, which is why
    // going back from the name lands on the last page and not the first.
    for (const Back& back : backs) {
        creation.handle(kCancelInput);
        EXPECT_EQ(creation.step(), back.step);
        EXPECT_EQ(creation.introPage, back.introPage);
        EXPECT_EQ(creation.answers.size(), back.answers);
    }
    // Going back drops answers but leaves the typed name, ready to be changed or confirmed again.
    EXPECT_EQ(creation.name, "K");

    // Answering the question again votes anew.
    CharacterCreation picked(creationModule(json(R"({"askSex": false})")));
    // Without the question of sex the name leads straight to the class pick, where B is the mage.
    handleAll(picked, {ch("K"), kConfirmInput, ch("B")});
    ASSERT_EQ(picked.step(), Step::confirm);
    EXPECT_EQ(picked.chosenClass(), "mage");
    picked.handle(kCancelInput);
    EXPECT_EQ(picked.step(), Step::pickClass);
    // An empty pick and the class chosen are two things: chosenClass still names a class here, so
    // a test for "nothing picked" has to look at pickedClass.
    EXPECT_FALSE(picked.pickedClass);
    EXPECT_EQ(picked.chosenClass(), "fighter");  // the first offered while none is picked
    picked.handle(ch("C"));
    EXPECT_EQ(picked.chosenClass(), "thief");
}

TEST(CreationKeys, AQuestionWithoutOptionsIsPassedByAnyKey) {
    CharacterCreation creation(creationModule(json(R"({"mode": "questionnaire", "askSex": false,
        "questions": [{"text": "Empty?", "options": []},
                      {"text": "Then?", "options": [{"text": "Book", "class": "mage",
                                                     "stats": {"int": 2}}]}]})")));
    // The idle pass is the exception: it leaves an empty question standing, as it does the intro.
    walk(creation, {
                       {ch("K"), Step::name},
                       {kConfirmInput, Step::question},
                       {kIdlePassInput, Step::question},
                       {kConfirmInput, Step::question},  // the second question
                       {ch("A"), Step::confirm},
                   });
    // The question without options is recorded as -1. This keeps one answer for each question
    // passed, so the second answer still belongs to the second question.
    EXPECT_EQ(creation.answers, (std::vector<int>{-1, 0}));
    EXPECT_EQ(creation.chosenClass(), "mage");
    EXPECT_EQ(*creation.bonus().find("int"), 2);
    // Back over both: one answer a step.
    creation.handle(kCancelInput);
    // The first cancel leads to the second question and this one to the empty first question. Both
    // are question steps, so the empty list of answers is what shows how far back it went.
    creation.handle(kCancelInput);
    EXPECT_EQ(creation.step(), Step::question);
    EXPECT_TRUE(creation.answers.empty());
}

TEST(CreationVote, MostVotesWinAndATieGoesToTheLaterQuestion) {
    // The answers are option indexes into the questionnaire above. For example {1, 1, 0} is Book,
    // Staff and Lockpick: two votes for the mage against one for the thief. In {1, 0, 1} mage and
    // fighter have one each and Nothing has no class, so the fighter wins as the later vote.
    struct Case {
        std::vector<int> answers;
        const char* chosen;
    } const cases[] = {
        {{}, "fighter"},         // no vote: the first offered class
        {{0, 1}, "mage"},        // one each: the second question's
        {{1, 0}, "fighter"},     // likewise, the other way round
        {{0, 1, 0}, "thief"},    // one each of three: the last
        {{1, 1, 0}, "mage"},     // two against one
        {{0, 0, 0}, "fighter"},  // two against one, the one later
        {{1, 0, 1}, "fighter"},  // the option without a class counts for nothing
        {{0, 1, 1}, "mage"},     // a tie of the first two: the later one
    };
    for (const Case& c : cases) {
        CharacterCreation creation(creationModule(json(kQuestionnaire)));
        // Set directly, so that lists shorter than the three questions can be judged too.
        creation.answers = c.answers;
        EXPECT_EQ(creation.chosenClass(), c.chosen) << ::testing::PrintToString(c.answers);
    }

    // No option names a class: the first offered class, with the bonuses.
    CharacterCreation classless(creationModule(json(R"({"mode": "questionnaire",
        "classes": ["thief", "mage"], "questions": [{"text": "Q", "options": [
            {"text": "Up", "stats": {"str": 3}}, {"text": "Down", "stats": {"str": -3}}]}]})")));
    // The thief comes first in the settings' own list, although the module defines the fighter
    // first.
    classless.answers = {0};
    EXPECT_EQ(classless.chosenClass(), "thief");
    // Looks the stat up before reading it, so that a missing bonus fails as 0 instead of reading
    // through an empty result.
    EXPECT_EQ(classless.bonus().find("str") ? *classless.bonus().find("str") : 0, 3);
}

TEST(CreationMember, IsTheClassWithTheAnswersBonusesWithinEachCap) {
    CharacterCreation creation(creationModule(json(kQuestionnaire)));
    // Mage twice; the third answer, with no class, adds 40 strength.
    typeAll(creation, "Ivy");
    // Confirm ends the name, F gives the sex, the three Bs answer the questions and Y accepts the
    // member.
    handleAll(creation, {kConfirmInput, ch("F"), ch("B"), ch("B"), ch("B"), ch("Y")});
    ASSERT_TRUE(creation.member);
    const PartyMember& ivy = *creation.member;
    EXPECT_EQ(ivy.classId, "mage");
    EXPECT_EQ(ivy.stat("str"), 45);  // 5 + 40
    EXPECT_EQ(ivy.stat("dex"), 9);   // 8 + 1
    EXPECT_EQ(ivy.stat("int"), 18);  // 14 + 3 + 1
    // The mage has no start level in the module, and so begins at 1 with a single level's 30 hit
    // points.
    EXPECT_EQ(ivy.level, 1);
    EXPECT_EQ(ivy.hp, 30);
    EXPECT_EQ(ivy.maxHp, 30);
    EXPECT_EQ(ivy.mp, 27);  // full: 18 * 1.5
    EXPECT_EQ(ivy.status, "G");

    // A bonus beyond the cap stops at it; one below 1 at 1.
    CharacterCreation thief(creationModule(json(R"({"mode": "questionnaire", "questions": [
        {"text": "Q", "options": [{"text": "All", "class": "thief",
                                   "stats": {"dex": 9, "str": -20}}]}]})")));
    thief.answers = {0};
    // Both stats are in the bonus, the lowered one as well as the raised one; the limits show only
    // in the member.
    EXPECT_EQ(thief.bonus().size(), 2u);
    typeAll(thief, "T");
    handleAll(thief, {kConfirmInput, ch("M"), ch("A"), ch("Y")});
    ASSERT_TRUE(thief.member);
    // Already 48 + 9 is 57 and beyond the cap of 50, while 7 - 20 is -13 and below the least value
    // of 1.
    EXPECT_EQ(thief.member->stat("dex"), 50);
    EXPECT_EQ(thief.member->stat("str"), 1);

    // Without the questionnaire there is no bonus.
    CharacterCreation picked(creationModule(json("{}")));
    EXPECT_TRUE(picked.bonus().empty());
}

TEST(CreationClasses, TheListedOnesTheModuleDefinesElseEveryClass) {
    // With no list in the settings, the order is that of the module's classes. With one, the
    // list's order holds, so the thief comes before the mage, and "bard", which the module does
    // not define, is left out.
    EXPECT_EQ(CharacterCreation(creationModule(json("{}"))).offeredClasses(),
              (std::vector<std::string>{"fighter", "mage", "thief"}));
    EXPECT_EQ(CharacterCreation(creationModule(json(R"({"classes": ["thief", "bard", "mage"]})")))
                  .offeredClasses(),
              (std::vector<std::string>{"thief", "mage"}));
}

TEST(CreationName, TakesLettersDigitsAndSingleSpacesUpToItsLength) {
    // The names are compared while still being typed. No case confirms, so blanks at the ends have
    // not been trimmed yet.
    struct Case {
        const char* what;
        std::vector<GameInput> inputs;
        std::string name;
    } const cases[] = {
        {"six letters keep five", {ch("a"), ch("b"), ch("c"), ch("d"), ch("e"), ch("f")}, "abcde"},
        {"pad letters count as typed", {CommandInput{"K"}, ch("7")}, "K7"},
        {"a space first adds nothing", {kPassInput, ch("a")}, "a"},
        {"one space between words", {ch("a"), kPassInput, kPassInput, ch("b")}, "a b"},
        {"an idle pass adds nothing", {ch("a"), kIdlePassInput}, "a"},
        {"no space past the length",
         {ch("a"), ch("b"), ch("c"), ch("d"), ch("e"), kPassInput},
         "abcde"},
        {"other characters are not taken",
         {ch("-"), ch("?"), ch("\xC3\xA9"), ch("ab"), TextInput{""}, SelectInput{1}},
         ""},
        {"backspace takes the last", {ch("a"), ch("b"), kBackspaceInput}, "a"},
        {"backspace on nothing", {kBackspaceInput}, ""},
        {"a paste is filtered, then cut",
         {ch("x"), TextInput{"ab-c d\xC3\xA9"
                             "ef"}},
         "abc d"},
        {"a paste keeps blanks where they stand", {TextInput{" a  b"}}, " a  b"},
    };
    // A paste replaces the name instead of adding to it: in the filtered case the typed x is gone,
    // the dash and the accented letter drop out, "abc def" remains and is cut to five characters,
    // "abc d". Its literal is written in two parts because e and f are hex digits and would
    // otherwise belong to the escape before them. A paste also keeps first and double blanks,
    // which the space key does not add.
    for (const Case& c : cases) {
        CharacterCreation creation(creationModule(json(R"({"nameLength": 5})")));
        for (const GameInput& input : c.inputs)
            creation.handle(input);
        EXPECT_EQ(creation.name, c.name) << c.what;
        EXPECT_EQ(creation.step(), Step::name) << c.what;
    }
}

TEST(CreationName, ConfirmTrimsAndNeedsSomethingLeft) {
    CharacterCreation blank(creationModule(json("{}")));
    // Pasted, because a space typed first would add nothing and leave no blanks to trim.
    blank.handle(TextInput{"   "});
    blank.handle(kConfirmInput);
    EXPECT_EQ(blank.step(), Step::name);
    // The name is trimmed even when confirm is refused, so the blanks are gone and the prompt is
    // empty again.
    EXPECT_EQ(blank.name, "");

    CharacterCreation spaced(creationModule(json("{}")));
    spaced.handle(TextInput{"  Ann Lee "});
    spaced.handle(kConfirmInput);
    EXPECT_EQ(spaced.step(), Step::sex);
    // Only the ends are trimmed; the blank between the words stays.
    EXPECT_EQ(spaced.name, "Ann Lee");
}

TEST(CreationLines, TheNameSexPickAndConfirmPages) {
    CharacterCreation creation(creationModule(json(R"({"classes": ["mage", "thief"]})")));
    // The name being typed follows the question mark on the last line, so an empty name leaves the
    // mark alone.
    EXPECT_EQ(creation.lines(36, 20), (Lines{"What is your name?", "", "?"}));
    creation.handle(TextInput{"Ann "});
    // The blank at the end is shown as typed. It goes with the confirm below, after which the next
    // page says "Ann," without it.
    EXPECT_EQ(creation.lines(36, 20), (Lines{"What is your name?", "", "?Ann "}));
    creation.handle(kConfirmInput);
    EXPECT_EQ(creation.lines(36, 20), (Lines{"Ann, are you male or female?", "", "(M/F)?"}));
    creation.handle(ch("F"));
    EXPECT_EQ(creation.lines(36, 20),
              (Lines{"Choose your calling:", "", "A) Mage", "B) Thief", "", "Your choice?"}));
    // Letters follow the classes offered, not those the module defines, so A is the mage here.
    creation.handle(ch("A"));
    // The page shows the member to come, before Y makes one: the mage's own stats without a bonus,
    // 30 hit points for one level and 14 * 1.5 = 21 magic points. The blank after "Dexterity:8" is
    // part of the line.
    EXPECT_EQ(creation.lines(36, 20),
              (Lines{"Ann, you shall be a female Mage.", "", "Strength:5  Dexterity:8 ",
                     "Intelligence:14", "HP:30  MP:21", "", "Begin your journey (Y/N)?"}));
    // Only the last rows lines of a page that does not fit.
    EXPECT_EQ(creation.lines(36, 3), (Lines{"HP:30  MP:21", "", "Begin your journey (Y/N)?"}));
}

TEST(CreationLines, TheModulesTermsAndAClassItDoesNotDefine) {
    TestModule m;
    // The terms stand beside the creation settings in module.json and not inside them. A term may
    // hold {name}, {class} and {sex}, which the page fills in.
    m.info["terms"] = json(R"({"create.name": "Who goes there?",
        "create.confirm": "Hail {name}, {class} ({sex})!", "create.begin": "Ready?"})");
    m.member("Ayla", "fighter");
    auto module = m.build();
    CharacterCreation creation(module);
    EXPECT_EQ(creation.lines(36, 20).front(), "Who goes there?");
    creation.name = "Bo";
    // No key could pick this class, since classes that the module does not define are not offered,
    // so the field is set directly. The page then shows the id where the class name would stand.
    creation.pickedClass = "ghost";
    // Confirm is the last of the steps, so its index is one less than their number. The sex step
    // was jumped over, and the page says male.
    creation.stepIndex = int(creation.steps().size()) - 1;
    const Lines page = creation.lines(36, 20);
    EXPECT_EQ(page.front(), "Hail Bo, ghost (male)!");
    EXPECT_EQ(page.back(), "Ready?");
}

TEST(CreationLines, AQuestionWithItsNumberAndLetteredOptions) {
    CharacterCreation creation(creationModule(json(R"({"mode": "questionnaire", "askSex": false,
        "questions": [
            {"text": "Which way home through the fog?", "options": [
                {"text": "Follow the old road along the cliffs"}, {"text": "Sail"}]},
            {"text": "Then?", "options": [{"text": "Rest"}]}]})")));
    creation.handle(ch("Q"));
    creation.handle(kConfirmInput);
    // At 20 columns "Which way home through" would take 22, so the line breaks before "through".
    // The later lines of a long option are indented by three blanks, to stand under its text and
    // not under its letter.
    EXPECT_EQ(creation.lines(20, 20),
              (Lines{"1 of 2", "", "Which way home", "through the fog?", "", "A) Follow the old",
                     "   road along the", "   cliffs", "B) Sail", "", "Your choice?"}));
    creation.handle(ch("2"));
    EXPECT_EQ(creation.lines(20, 20).front(), "2 of 2");
    // The whole page has seven lines; four rows keep the last four, so the options and the prompt
    // stay in view and the question itself is lost.
    EXPECT_EQ(creation.lines(20, 4), (Lines{"", "A) Rest", "", "Your choice?"}));
}

TEST(CreationLines, TheIntroInPagesThatFollowTheLayout) {
    // The blank line between the two paragraphs falls on the page break: the first page has just
    // one blank before its prompt, and the second begins with text. The prompt itself is not
    // wrapped, though it is longer than 12 columns.
    CharacterCreation creation(creationModule(
        json(R"({"intro": ["One two three four five six.", "Seven eight nine ten."]})")));
    // At 12 columns: "One two", "three four", "five six.", "", "Seven eight",
    // "nine ten.", "", "Press any key." (8 lines) in pages of 6 rows.
    EXPECT_EQ(creation.lines(12, 6),
              (Lines{"One two", "three four", "five six.", "", "Press any key to continue."}));
    EXPECT_EQ(creation.introPages, 2);
    // The key turns the page because the layout above found two of them. The last page then has a
    // shorter prompt.
    creation.handle(kPassInput);
    EXPECT_EQ(creation.introPage, 1);
    EXPECT_EQ(creation.lines(12, 6), (Lines{"Seven eight", "nine ten.", "", "Press any key."}));
    // A taller page holds it all: the page shown is held to the last one.
    EXPECT_EQ(creation.lines(12, 20).size(), 8u);
    // It was lines, not a key, that moved the page from 1 to 0, because only one page is left at
    // this height.
    EXPECT_EQ(creation.introPage, 0);
    EXPECT_EQ(creation.introPages, 1);
    // On the only page any further key leaves the intro.
    creation.handle(ch("x"));
    EXPECT_EQ(creation.step(), Step::name);
}

// A question of thirty options, "Way 1" to "Way 30", after an intro page.
Json thirtyWays() {
    Json creation = json(R"({"intro": ["Long ago."], "mode": "questionnaire", "askSex": false,
        "questions": [{"text": "Which way?", "options": []}]})");
    // Thirty is more than the 26 letters and more than a page of 20 rows holds, so both limits are
    // met. The options name no class and no stats, as only their paging matters.
    for (int i = 1; i <= 30; ++i)
        creation["questions"][0]["options"].push_back(Json{{"text", "Way " + std::to_string(i)}});
    return creation;
}

// The option lines of ways first to last, lettered A to Z and then blank.
Lines ways(int first, int last) {
    Lines lines;
    // Way 26 gets 'A' + 25, which is Z; from way 27 on, three blanks take the place of the letter
    // and its bracket, so the texts stay in one column.
    for (int i = first; i <= last; ++i)
        lines.push_back((i <= 26 ? std::string(1, char('A' + i - 1)) + ") " : "   ") + "Way " +
                        std::to_string(i));
    return lines;
}

// The question page at 36 by 20: the head, a marker, the ways, a marker, the foot.
Lines wayPage(const std::string& above, int first, int last, const std::string& below) {
    // Twelve ways fill the 20 rows: five lines before them and three after. The marker lines are
    // there even when empty, so the ways do not move up or down when a marker appears.
    Lines page{"1 of 1", "", "Which way?", "", above};
    for (std::string& line : ways(first, last))
        page.push_back(std::move(line));
    page.insert(page.end(), {below, "", "Your choice?"});
    return page;
}

TEST(CreationLines, OptionsMoreThanAPageHoldsGoByPagesUnderTheQuestion) {
    CharacterCreation creation(creationModule(thirtyWays()));
    // The page keys neither turn an intro page nor type a name.
    creation.handle(ScrollInput{.up = false});
    EXPECT_EQ(creation.step(), Step::intro);
    creation.handle(ch("x"));
    // The page key on the name step leaves the creation there with nothing typed; the paste then
    // gives the name.
    handleAll(creation, {ScrollInput{.up = false}, TextInput{"Ann"}, kConfirmInput});
    ASSERT_EQ(creation.step(), Step::question);

    // Twelve ways a page; the last page is a full one.
    struct Turn {
        GameInput input;
        Lines page;
    };
    // The turns build on one another. From way 1 a page down shows 13, the next would show 25 but
    // stops at 19, the last start with twelve ways to show, and stays there. A page up from 19
    // gives 7, north and south move by one way, east does nothing, and a page up from 7 stops at
    // 1. The pass at the start answers nothing and moves nothing.
    const std::vector<Turn> turns = {
        {kPassInput, wayPage("", 1, 12, "  ... 18 more below")},
        {ScrollInput{.up = false}, wayPage("  ... 12 more above", 13, 24, "  ... 6 more below")},
        {ScrollInput{.up = false}, wayPage("  ... 18 more above", 19, 30, "")},
        {ScrollInput{.up = false}, wayPage("  ... 18 more above", 19, 30, "")},
        {ScrollInput{.up = true}, wayPage("  ... 6 more above", 7, 18, "  ... 12 more below")},
        {DirectionInput{Direction::north},
         wayPage("  ... 5 more above", 6, 17, "  ... 13 more below")},
        {DirectionInput{Direction::south},
         wayPage("  ... 6 more above", 7, 18, "  ... 12 more below")},
        {DirectionInput{Direction::east},
         wayPage("  ... 6 more above", 7, 18, "  ... 12 more below")},
        {ScrollInput{.up = true}, wayPage("", 1, 12, "  ... 18 more below")},
        {DirectionInput{Direction::north}, wayPage("", 1, 12, "  ... 18 more below")},
    };
    for (std::size_t i = 0; i < turns.size(); ++i) {
        creation.handle(turns[i].input);
        EXPECT_EQ(creation.lines(36, 20), turns[i].page) << "after input " << i;
    }

    // A letter picks its option whatever page shows; going back shows the
    // first page again.
    handleAll(creation, {ScrollInput{.up = false}, ch("Z")});
    // Z is way 26, index 25, while the page down has just moved from way 1 to ways 13 to 24, so
    // the option picked is not in view.
    ASSERT_EQ(creation.step(), Step::confirm);
    EXPECT_EQ(creation.answers, std::vector<int>{25});
    creation.handle(kCancelInput);
    EXPECT_EQ(creation.lines(36, 20), wayPage("", 1, 12, "  ... 18 more below"));
    // A taller page holds them all, without markers.
    EXPECT_EQ(creation.lines(36, 40).size(), 4u + 30u + 2u);

    // The pick of a class pages the same way.
    Json classes = json(R"({"askSex": false, "classes": []})");
    // The list names two classes over and over. Each entry is offered, repeated or not, which
    // gives thirty options from a module of three classes.
    for (int i = 0; i < 30; ++i)
        classes["classes"].push_back(i % 2 == 0 ? "fighter" : "mage");
    CharacterCreation pick(creationModule(classes));
    handleAll(pick, {TextInput{"Bo"}, kConfirmInput});
    // Ten rows leave room for four classes: two lines of head, two markers, a blank and the prompt
    // take the other six. Hence 30 - 4 = 26 more below, and after one page down 4 above and 22
    // below.
    EXPECT_EQ(pick.lines(36, 10),
              (Lines{"Choose your calling:", "", "", "A) Fighter", "B) Mage", "C) Fighter",
                     "D) Mage", "  ... 26 more below", "", "Your choice?"}));
    pick.handle(ScrollInput{.up = false});
    EXPECT_EQ(pick.lines(36, 10),
              (Lines{"Choose your calling:", "", "  ... 4 more above", "E) Fighter", "F) Mage",
                     "G) Fighter", "H) Mage", "  ... 22 more below", "", "Your choice?"}));
}

}  // namespace
}  // namespace quillmoor
