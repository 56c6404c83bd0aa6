/*
 * Checks the built-in font table and the functions that turn tile ids into English phrases. Fonts
 * are found by id through a pointer that is null for an unknown id. For tiles, describe makes
 * plain words from an id, and withArticle decides whether a phrase takes "a", "an" or nothing,
 * with mass nouns among those that take nothing. The tile cases run in loops that print the
 * failing input, so one bad row does not hide the rest.
 */
#include "data/builtin_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmoor {
namespace {

TEST(BuiltinFonts, LooksUpByExactIdAndNamesItsSheet) {
    EXPECT_EQ(BuiltinFonts::byId("Classic"), nullptr);
    EXPECT_EQ(BuiltinFonts::byId(""), nullptr);
    const BuiltinFont* spy = BuiltinFonts::byId("spy");
    // Stops the test here on null, since the next lines read through the pointer.
    ASSERT_NE(spy, nullptr);
    EXPECT_EQ(spy->name, "Typewriter");
    EXPECT_EQ(spy->asset(), "assets/fonts/font_spy.png");
    ASSERT_NE(BuiltinFonts::byId("classic"), nullptr);
    // The sheet's file name does not follow from the id: classic uses font_8x8, so paths must come
    // from asset().
    EXPECT_EQ(BuiltinFonts::byId("classic")->asset(), "assets/fonts/font_8x8.png");
    EXPECT_EQ(BuiltinFonts::byId("frontier")->description,
              "wanted-poster wood type, thin stems under heavy slab serifs: westerns");
}

TEST(BuiltinFonts, IdsComeInTableOrder) {
    std::string joined;
    for (const std::string& id : BuiltinFonts::ids())
        joined += (joined.empty() ? "" : "/") + id;
    // One joined string checks the order, the number of ids and the absence of duplicates
    // together.
    EXPECT_EQ(joined, "classic/fantasy/scifi/wasteland/spy/frontier/cyber");
}

TEST(TileNames, Describe) {
    struct Case {
        const char* id;
        const char* words;
    };
    // An empty result means the tile has nothing to say, as with black and the floors. Fixed table
    // entries come first, then the rules for letters, floors and direction suffixes; what is left
    // has its underscores turned into spaces and trimmed at the ends.
    for (const Case& c : std::vector<Case>{
             {"shallow_water", "shallows"},
             {"black", ""},
             {"tile_floor", ""},
             {"sheriff_office", "sheriff's office"},
             {"treasure_x", "an X marked in the sand"},  // the table wins over the suffix rule
             {"maglev_ew", "maglev track"},
             {"letter_q", "letter Q"},
             {"letter_7", "letter 7"},
             {"letter_\xc3\xa9", "letter \xc3\x89"},  // one code unit, upper-cased
             {"letter_ab", "letter ab"},              // too long for a letter
             {"floor_stone", ""},
             {"cave_floor", ""},
             {"bridge_ns", "bridge"},
             {"rock_x", "rock"},
             {"wall_x_ns", "wall x"},  // only one suffix goes
             {"_ns", "ns"},            // nothing but a suffix: it stays
             {"_x", "x"},
             {"dark_forest", "dark forest"},
             {"_odd__", "odd"},
             {"grass", "grass"},
         }) {
        EXPECT_EQ(TileNames::describe(c.id), c.words) << c.id;
    }
}

TEST(TileNames, WithArticle) {
    struct Case {
        const char* name;
        bool properNouns;
        const char* expected;
    };
    // Sound beats spelling: hourglass takes "an", unicorn takes "a". A final s means plural,
    // except in endings such as cactus, oasis and boss. The noun that counts may stand before "of"
    // or a bracket, so "pile of gold" takes an article although gold comes last. With properNouns
    // set, a leading capital suppresses the article; without it, "Old Tom" gets one but "The
    // Crown" already has its own.
    for (const Case& c : std::vector<Case>{
             {"grass", true, "grass"},
             {"tree", true, "a tree"},
             {"oak tree", true, "an oak tree"},
             {"hourglass", true, "an hourglass"},
             {"hour glass", true, "hour glass"},  // glass is a mass noun
             {"unicorn", true, "a unicorn"},
             {"eulogy", true, "a eulogy"},
             {"u-boat", true, "a u-boat"},
             {"honest man", true, "an honest man"},
             {"heir", true, "an heir"},
             {"rails", true, "rails"},
             {"cactus", true, "a cactus"},
             {"bus", true, "a bus"},
             {"oasis", true, "an oasis"},
             {"boss", true, "a boss"},
             {"ox", true, "an ox"},
             {"is", true, "an is"},  // too short to be a plural
             {"standing stone", true, "a standing stone"},
             {"stone", true, "stone"},
             {"pile of gold", true, "a pile of gold"},
             {"ice (cracked)", true, "ice (cracked)"},  // head noun ice
             {"bread and water", true, "a bread and water"},
             {"tree-stumps", true, "tree-stumps"},
             {"fir-tree", true, "a fir-tree"},
             {"", true, ""},
             {"   ", true, ""},
             {"  tree ", true, "a tree"},
             {"Old Tom", true, "Old Tom"},
             {"Old Tom", false, "an Old Tom"},
             {"\xc3\x96"
              "dland",
              true,
              "\xc3\x96"
              "dland"},  // a capital beyond ASCII
             {"an X marked in the sand", true, "an X marked in the sand"},
             {"The Crown", false, "The Crown"},
             {"two swords", true, "two swords"},
             {"nothing", true, "nothing"},
             {"another thing", true, "an another thing"},  // "an" must end a word
             {"a-frame", true, "a-frame"},
         }) {
        // The flag is printed because "Old Tom" appears twice and differs only in it.
        EXPECT_EQ(TileNames::withArticle(c.name, c.properNouns), c.expected)
            << '"' << c.name << "\" properNouns=" << c.properNouns;
    }
}

TEST(TileNames, MassNouns) {
    for (const char* word : {"air", "grass", "shortgrass", "foliage", "livestock", "nothing"})
        EXPECT_TRUE(isMassNoun(word)) << word;
    // The match is exact, so a capital or a trailing space makes it fail; callers must pass a
    // trimmed, lower-case word.
    for (const char* word : {"Grass", "tree", "grass ", "", "stones"})
        EXPECT_FALSE(isMassNoun(word)) << word;
}

}  // namespace
}  // namespace quillmoor
