/*
 * Checks the table of built-in game texts and the lookup that turns a key and arguments into a
 * finished text. A lookup takes an override if there is one, then the built-in row, then the key
 * itself, and fills the placeholders in whatever it found. The first test pins down the table, the
 * second runs lookups on one Terms without overrides and one with them.
 */
#include "data/terms.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace quillmoor {
namespace {

// Takes the entries by value and loops over them by non-const reference, so that the strings can
// be moved into the map, which is then moved into the Terms.
Terms withOverrides(std::vector<std::pair<std::string, std::string>> entries) {
    OrderedMap<std::string> overrides;
    for (auto& [key, text] : entries)
        overrides.put(std::move(key), std::move(text));
    return Terms(std::move(overrides));
}

TEST(TermsTable, BuiltinRows) {
    // Adding or removing a row means changing this number and the count of its group below; the
    // group counts add up to 81.
    EXPECT_EQ(kBuiltinTerms.size(), 81u);
    std::set<std::string_view> keys;
    std::map<std::string_view, int> perGroup;
    for (const TermDef& row : kBuiltinTerms) {
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        // Compares addresses, so a second row with the same key would fail here as well as in the
        // set.
        EXPECT_EQ(Terms::byKey(row.key), &row);
        ++perGroup[row.group];
    }
    EXPECT_EQ(perGroup, (std::map<std::string_view, int>{{"Commands", 26},
                                                         {"Vehicles", 3},
                                                         {"Places", 3},
                                                         {"Pages", 6},
                                                         {"Travel", 15},
                                                         {"Gear", 15},
                                                         {"Magic", 8},
                                                         {"Creation", 5}}));
    struct Case {
        std::string_view key, text, group;
    };
    // The group does not follow from the key's prefix: word.gold belongs to Places, word.meal to
    // Gear.
    for (const auto& c : std::vector<Case>{
             {"cmd.A", "Attack-", "Commands"},
             {"cmd.Q", "Quit & save", "Commands"},
             {"cmd.Z", "Ztats for-", "Commands"},
             {"word.gold", "gold", "Places"},
             {"page.armour", "ARMOR", "Pages"},
             {"prompt.armour", "Armor:", "Gear"},
             {"msg.armourRemoved", "Armor removed.", "Gear"},
             {"word.meal", "food", "Gear"},
             {"msg.magicOrb", "{name} touches a magic orb!", "Gear"},
             {"msg.starving", "Starving!!!", "Gear"},
             {"msg.horseBought", "She is yours. Ride well!", "Travel"},
             {"msg.notEnoughMp", "Not enough MP!", "Magic"},
             {"create.confirm", "{name}, you shall be a {sex} {class}.", "Creation"},
             {"create.begin", "Begin your journey (Y/N)?", "Creation"},
         }) {
        const TermDef* row = Terms::byKey(c.key);
        ASSERT_NE(row, nullptr) << c.key;
        EXPECT_EQ(row->text, c.text) << c.key;
        EXPECT_EQ(row->group, c.group) << c.key;
    }
    EXPECT_EQ(kBuiltinTerms.front().key, "cmd.A");
    EXPECT_EQ(kBuiltinTerms.back().key, "create.begin");
    EXPECT_EQ(Terms::byKey("msg.something"), nullptr);
    EXPECT_EQ(Terms::byKey("CMD.A"), nullptr);
}

TEST(TermsCall, Lookup) {
    const Terms plain;
    // msg.custom has no built-in row, which shows that an override can also add a key.
    const Terms own = withOverrides({{"page.armour", "ARMOUR"},
                                     {"cmd.Q", ""},
                                     {"msg.custom", "Hello {name}"},
                                     {"create.sex", "{name}? {name}! M or F?"},
                                     {"create.confirm", "A {class} {sex} named {name}."}});
    struct Case {
        const Terms* terms;
        std::string_view key;
        std::vector<TermArg> args;
        std::string expected;
    };
    // Arguments are applied one after another in list order, each replacing all its placeholders
    // in the text so far. With name first, "{name}, are you" becomes "{class} {sex}, are you", and
    // the later sex and class entries turn that into "Mage male, are you". A placeholder without
    // an argument stays as written, and an argument without a placeholder has no effect.
    for (const auto& c : std::vector<Case>{
             {&plain, "cmd.Q", {}, "Quit & save"},
             {&plain, "page.armour", {}, "ARMOR"},
             {&own, "page.armour", {}, "ARMOUR"},
             {&own, "cmd.Q", {}, ""},  // an empty override is the text, not a fallback
             {&own, "cmd.A", {}, "Attack-"},
             {&plain, "msg.something", {}, "msg.something"},
             {&plain, "msg.{name}", {{"name", "x"}}, "msg.x"},  // a key shown is filled too
             {&own, "msg.custom", {{"name", "Ayla"}}, "Hello Ayla"},
             {&plain, "msg.magicOrb", {{"name", "Ayla"}}, "Ayla touches a magic orb!"},
             {&plain, "msg.magicOrb", {}, "{name} touches a magic orb!"},
             {&plain, "msg.magicOrb", {{"nom", "Ayla"}}, "{name} touches a magic orb!"},
             {&plain,
              "create.confirm",
              {{"name", "Ayla"}, {"sex", "female"}, {"class", "Ranger"}},
              "Ayla, you shall be a female Ranger."},
             {&own, "create.sex", {{"name", "Bo"}}, "Bo? Bo! M or F?"},
             {&own,
              "create.confirm",
              {{"name", "Ayla"}, {"sex", "female"}, {"class", "Ranger"}},
              "A Ranger female named Ayla."},
             // A value carrying a later entry's placeholder is filled by that entry...
             {&plain,
              "create.sex",
              {{"name", "{class} {sex}"}, {"sex", "male"}, {"class", "Mage"}},
              "Mage male, are you male or female?"},
             // ...but not by an earlier one, and never by its own entry again.
             {&plain,
              "create.sex",
              {{"sex", "male"}, {"name", "{sex}"}},
              "{sex}, are you male or female?"},
             {&plain,
              "msg.magicOrb",
              {{"name", "{name}{name}"}},
              "{name}{name} touches a magic orb!"},
             {&plain, "create.sex", {{"name", 42}}, "42, are you male or female?"},
             {&plain, "create.sex", {{"name", int64_t{-7}}}, "-7, are you male or female?"},
             {&plain, "cmd.A", {{"name", "x"}}, "Attack-"},
         }) {
        EXPECT_EQ(c.terms->call(c.key, c.args), c.expected) << c.key;
    }
    // The call operator, used without arguments, finds the override just as call does.
    EXPECT_EQ(own("page.armour"), "ARMOUR");
}

}  // namespace
}  // namespace quillmoor
