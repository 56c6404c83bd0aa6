#include "data/text_case.h"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

TEST(TextCase, UpperCaseUsesFullUnicodeMapping) {
    struct Case {
        std::string text;
        std::string upper;
    };
    for (const Case& c : {
             Case{"", ""},
             Case{"Hello, world 42!", "HELLO, WORLD 42!"},
             Case{"stra\xC3\x9F"
                  "e",
                  "STRASSE"},  // sharp s grows to two letters
             Case{"\xC3\xA9"
                  "cole",
                  "\xC3\x89"
                  "COLE"},
             Case{"\xCF\x80\xCE\xB1", "\xCE\xA0\xCE\x91"},  // Greek
             Case{"\xC2\xA2"
                  "attack-",
                  "\xC2\xA2"
                  "ATTACK-"},  // the prompt glyph has no case
             Case{"\xF0\x9F\x90\x89 x", "\xF0\x9F\x90\x89 X"},
         }) {
        EXPECT_EQ(toUpperCase(c.text), c.upper) << c.text;
    }
}

TEST(TextCase, LowerCaseUsesFullUnicodeMapping) {
    EXPECT_EQ(toLowerCase("KEY"), "key");
    EXPECT_EQ(toLowerCase("\xC3\x89"
                          "COLE"),
              "\xC3\xA9"
              "cole");
    // Capital I with dot above lowers to i and a combining dot, whatever the
    // player's language.
    EXPECT_EQ(toLowerCase("\xC4\xB0"), "i\xCC\x87");
}

TEST(TextCase, CaseBlindEqualityLowerCasesBothSides) {
    EXPECT_TRUE(equalsIgnoringCase("Key", "kEY"));
    EXPECT_TRUE(
        equalsIgnoringCase("\xC3\x89"
                           "cole",
                           "\xC3\xA9"
                           "COLE"));
    EXPECT_TRUE(equalsIgnoringCase("\xE2\x84\xAA", "k"));  // the Kelvin sign lowers to k
    EXPECT_FALSE(equalsIgnoringCase("key", "keys"));
    EXPECT_FALSE(equalsIgnoringCase("a", "b"));
    // Lower-casing keeps the sharp s, so it does not meet SS.
    EXPECT_FALSE(
        equalsIgnoringCase("stra\xC3\x9F"
                           "e",
                           "STRASSE"));
}

}  // namespace
}  // namespace quillmoor
