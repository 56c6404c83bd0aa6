/*
 * Checks fillText, which replaces tokens in braces with words about a party, and tokensIn, which
 * lists tokens without filling them. Most tests build a party with partyOf, fill one text and
 * compare the whole result, so a token that is not recognised must come back with its braces.
 * Variables take a separate path through the party's lookup callback, and the tests record or
 * count its calls to fix when it is asked and with what name. The last fill test holds the output
 * to kMaxFilledBytes.
 */
#include "engine/core/text_fill.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quillmoor {
namespace {

enum class Sex { male, female, other };

// Male sets neither flag, so it is the form used when nothing else is said. The lookup is not set
// here; tests that use variables assign it afterwards.
FillParty partyOf(Sex sex, std::vector<std::string> names = {"Ayla", "Bram"},
                  std::string className = "Fighter") {
    FillParty party;
    party.names = std::move(names);
    party.className = std::move(className);
    party.female = sex == Sex::female;
    party.other = sex == Sex::other;
    return party;
}

TEST(FillText, TextsWithoutTokensComeBackUnchanged) {
    const FillParty party = partyOf(Sex::female);
    // Each text misses the token form in one way: nothing inside, a space, a leading digit or
    // hyphen, a lost brace, an empty argument or a second colon. The hero is female so that a
    // wrongly accepted he would turn into she and fail the comparison.
    for (const char* text : {"", "Plain words.", "{}", "{two words}", "{9lives}", "{-he}", "{he",
                             "he}", "{he }", "{name:}", "{a:b:c}", "{ name}"}) {
        EXPECT_EQ(fillText(text, party), text) << text;
    }
}

TEST(FillText, SexWordsFollowTheHeroAndTheCaseOfTheToken) {
    struct Case {
        Sex sex;
        const char* text;
        const char* filled;
    };
    // The first letter decides between lower case and a capital, and all capitals give all
    // capitals. So {hIS} starts low and gives her, while {HiM} starts high but is mixed and gives
    // Them.
    for (const Case& c : std::vector<Case>{
             {Sex::female, "{He}", "She"},
             {Sex::female, "{HE}", "SHE"},
             {Sex::female, "{he}", "she"},
             {Sex::female, "{hIS}", "her"},
             {Sex::female, "{HIMSELF}", "HERSELF"},
             {Sex::female, "{man} {sir} {lad} {him}", "woman madam lass her"},
             {Sex::other, "{His}", "Their"},
             {Sex::other, "{himself}", "themself"},
             {Sex::other, "{HiM}", "Them"},
             {Sex::other, "{he} {man} {Sir} {LAD}", "they person Friend YOUNGSTER"},
             {Sex::male, "{sir}", "sir"},
             {Sex::male, "{He} {his} {Himself} {MAN}", "He his Himself MAN"},
         }) {
        EXPECT_EQ(fillText(c.text, partyOf(c.sex)), c.filled) << c.text;
    }
    // Nobody to lead: the male forms, and names and class as empty.
    EXPECT_EQ(fillText("{sir} [{name}] [{class}]", partyOf(Sex::male, {}, "")), "sir [] []");
}

TEST(FillText, NamesAndClassAreInsertedAsStored) {
    const FillParty party = partyOf(Sex::male, {"ayla", "Bram"}, "sword master");
    struct Case {
        const char* text;
        const char* filled;
    };
    // The token's case has no effect on stored text. With two names, name3 to name8 are known but
    // empty, while name1, name9 and name10 are not tokens and keep their braces.
    for (const Case& c : std::vector<Case>{
             {"{name}", "ayla"},
             {"{NAME} {Name}", "ayla ayla"},
             {"{name2}", "Bram"},
             {"[{name3}] [{name8}]", "[] []"},
             {"{name1} {name9} {name10}", "{name1} {name9} {name10}"},
             {"{Class} {CLASS}", "sword master sword master"},
         }) {
        EXPECT_EQ(fillText(c.text, party), c.filled) << c.text;
    }
}

TEST(FillText, VariablesComeFromTheLookup) {
    std::map<std::string, Value> values = {{"gold", std::int64_t{120}},
                                           {"turn", std::int64_t{-7}},
                                           {"lamp_lit", Null{}},
                                           {"door_open", true},
                                           {"motto", std::string("Be {he}")}};
    FillParty party = partyOf(Sex::female);
    std::vector<std::string> asked;
    // The callback holds references to values and asked, so the party must not be used after they
    // go out of scope.
    party.lookup = [&](const std::string& name) {
        asked.push_back(name);
        auto it = values.find(name);
        return it == values.end() ? Value{} : it->second;
    };
    struct Case {
        const char* text;
        const char* filled;
    };
    for (const Case& c : std::vector<Case>{
             {"{var:gold} gold", "120 gold"},
             {"{VAR:turn}", "-7"},
             {"[{var:lamp_lit}]", "[]"},
             {"{var:door_open}", "true"},
             {"{var}", "{var}"},
             {"{name:x} {foo} {foo:bar}", "{name:x} {foo} {foo:bar}"},
             // The value is not filled in its turn.
             {"{var:motto}!", "Be {he}!"},
         }) {
        EXPECT_EQ(fillText(c.text, party), c.filled) << c.text;
    }
    // One call for each filled variable, in text order. A bare {var}, {name:x} and {foo:bar} never
    // reach the lookup.
    EXPECT_EQ(asked, (std::vector<std::string>{"gold", "turn", "lamp_lit", "door_open", "motto"}));
    // The argument goes to the lookup as written.
    asked.clear();
    fillText("{var:Gold}", party);
    EXPECT_EQ(asked, std::vector<std::string>{"Gold"});
}

TEST(FillText, OnePassLeavesFilledTextAlone) {
    // A player may type a name that looks like a token.
    const FillParty party = partyOf(Sex::female, {"{he}", "{name2}"});
    // If the result were scanned again, the first name would turn into she and the second into a
    // name.
    EXPECT_EQ(fillText("{name} and {name2} met {him}.", party), "{he} and {name2} met her.");
    // Tokens next to each other and inside stray braces.
    EXPECT_EQ(fillText("{{he}}{he}{", party), "{she}she{");
}

TEST(FillText, AFilledTextIsCutAtItsBound) {
    // A variable of 40 KiB named twenty times would fill 800 KiB; the lookup
    // is asked only while there is room.
    const std::string big(40 * 1024, 'x');
    FillParty party = partyOf(Sex::male);
    int asked = 0;
    party.lookup = [&](const std::string&) {
        ++asked;
        return Value{big};
    };
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "{var:s}";
    const std::string filled = fillText(text, party);
    EXPECT_EQ(filled, std::string(kMaxFilledBytes, 'x'));
    // After the first 40 KiB there is still room, and the second value reaches the bound, so the
    // other eighteen tokens are not looked up.
    EXPECT_EQ(asked, 2);

    // Between two characters: a two-byte letter that would straddle the
    // bound is cut whole, with or without tokens.
    const std::string letters = "a" + [] {
        std::string out;
        // The leading "a" puts each two-byte letter at an odd offset, so with an even bound the
        // last one has a byte on either side of it.
        for (std::size_t i = 0; i < kMaxFilledBytes; i += 2)
            out += "\xC3\xA9";  // é
        return out;
    }();
    EXPECT_EQ(fillText(letters, party), letters.substr(0, kMaxFilledBytes - 1));
    // The name adds one byte and moves the letters to even offsets. The cut now falls between two
    // letters and the result is exactly kMaxFilledBytes long.
    EXPECT_EQ(fillText("{name}" + letters, partyOf(Sex::male, {"B"})),
              "B" + letters.substr(0, kMaxFilledBytes - 1));
    // A text at the bound stays whole.
    const std::string full(kMaxFilledBytes, 'y');
    EXPECT_EQ(fillText(full, party), full);
    EXPECT_EQ(fillText(full.substr(4) + "{he}", party), full.substr(4) + "he");
}

TEST(TokensIn, ListsEveryTokenAsWritten) {
    EXPECT_EQ(tokensIn("Hello {name}, {var:gold} and {x:y}"),
              (std::vector<TextToken>{{"name", std::nullopt}, {"var", "gold"}, {"x", "y"}}));
    // Case is kept, and braces that do not form a token are skipped without ending the search.
    EXPECT_EQ(tokensIn("{HE} {} {two words} {Name2}{he"),
              (std::vector<TextToken>{{"HE", std::nullopt}, {"Name2", std::nullopt}}));
    EXPECT_TRUE(tokensIn("no tokens").empty());
}

TEST(TokensIn, KnownNamesAreThoseThatFillWithoutAnArgument) {
    const auto& names = textTokens();
    // Eight name tokens (name and name2 to name8), class, and the seven sex words make 16. The set
    // holds lower case only, so a token listed as He must be lowered before it is looked up here.
    EXPECT_EQ(names.size(), 16u);
    for (const char* name :
         {"name", "name2", "name8", "class", "he", "him", "his", "himself", "man", "sir", "lad"}) {
        EXPECT_TRUE(names.contains(name)) << name;
    }
    for (const char* name : {"name1", "name9", "var", "He"})
        EXPECT_FALSE(names.contains(name)) << name;
}

}  // namespace
}  // namespace quillmoor
