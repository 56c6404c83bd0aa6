// Item letters, the inventory pages and their lines.

#include "engine/systems/inventory.h"

#include <gtest/gtest.h>

#include "tests/support/test_module.h"

namespace quillmoor::testing {
namespace {

using Lines = std::vector<std::string>;

// Entries go through put in the order written, zero counts included, so a test can hand over
// something like {"w1", 0} and see how it is treated.
Counts counts(std::initializer_list<std::pair<std::string, std::int64_t>> entries) {
    Counts out;
    for (const auto& [id, count] : entries)
        out.put(id, count);
    return out;
}

// The mp and effect values are the same for each spell, as the tests here look at no more than the
// id, name and letter.
Json spell(const std::string& id, const std::string& name, const std::string& letter) {
    return Json{{"id", id}, {"name", name}, {"letter", letter}, {"mp", 1}, {"effect", "heal"}};
}

// 27 weapons w1..w27 with an armour between the 1st and the 2nd, so that
// letters are seen to count only items of their own kind.
std::shared_ptr<const GameModule> armoury() {
    TestModule m;
    // The module starts out with items of its own, a sword among them. Left in, the sword would be
    // the first weapon and take A from w1.
    m.items = Json::array();
    TestModule::add(m.items,
                    json(R"({"id": "w1", "name": "Weapon 1", "short": "W1", "kind": "weapon"})"));
    // The mail has no short name, so its inventory line has to use the full one.
    TestModule::add(m.items, json(R"({"id": "mail", "name": "Chain Mail", "kind": "armour"})"));
    // Starts at 2 because w1 already stands before the mail. With 27 weapons, w26 gets Z and w27
    // is the first one past the alphabet.
    for (int i = 2; i <= 27; ++i) {
        const std::string id = "w" + std::to_string(i);
        TestModule::add(m.items, Json{{"id", id},
                                      {"name", "Weapon " + std::to_string(i)},
                                      {"short", "W" + std::to_string(i)},
                                      {"kind", "weapon"}});
    }
    return m.build();
}

// A letter is the place among items of the same kind: w2 is the third item of the module but the
// second weapon, so it gets B, and the mail gets A.
TEST(Inventory, LettersFollowTheModulesOrderWithinTheKind) {
    const auto module = armoury();
    struct Case {
        const char* kind;
        const char* id;
        std::optional<std::string> letter;
    };
    const std::vector<Case> cases = {
        {"weapon", "w1", "A"}, {"weapon", "w2", "B"},     {"weapon", "w26", "Z"},
        {"weapon", "w27", {}}, {"armour", "mail", "A"},   {"weapon", "mail", {}},
        {"armour", "w1", {}},  {"weapon", "nothing", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Inventory::letterOf(*module, c.kind, c.id), c.letter) << c.kind << " " << c.id;
    EXPECT_EQ(Inventory::idsOf(*module, "armour"), Lines{"mail"});
    // The list of ids does not stop at Z: w27 is in it although it has no letter.
    EXPECT_EQ(Inventory::idsOf(*module, "weapon").size(), 27u);
}

// The way back from letterOf, from typed text to an id. Small letters count as capitals, so "b"
// finds w2. A letter past the last item of the kind finds nothing, as with "B" for the single
// armour.
TEST(Inventory, ByLetterTakesOneLetterWithinTheKind) {
    const auto module = armoury();
    struct Case {
        const char* kind;
        const char* text;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases = {
        {"weapon", "A", "w1"},   {"weapon", "b", "w2"},      {"weapon", "Z", "w26"},
        {"armour", "A", "mail"}, {"armour", "B", {}},        {"weapon", "AB", {}},
        {"weapon", "", {}},      {"weapon", "1", {}},        {"weapon", "?", {}},
        {"reagent", "A", {}},    {"weapon", "\xC3\xA9", {}},  // one character, not a letter
    };
    for (const Case& c : cases)
        EXPECT_EQ(Inventory::byLetter(*module, c.kind, c.text), c.id) << c.kind << " " << c.text;
}

TEST(Inventory, LinesShowHeldItemsInModuleOrder) {
    const auto module = armoury();
    // The pack's own order does not matter; empty entries are not shown.
    const Counts items = counts({{"w27", 1}, {"w2", 120}, {"w1", 0}, {"w3", 7}, {"mail", 2}});
    // Counts take two digits and stop at 99, so 120 shows as 99 and 7 as 07. An item past Z is
    // still listed, with "?" for its letter.
    EXPECT_EQ(Inventory::lines(*module, "weapon", items),
              (Lines{"B-99 W2", "C-07 W3", "?-01 W27"}));
    // With false as the last argument the letter and its hyphen are left out, while the order and
    // the capped counts stay.
    EXPECT_EQ(Inventory::lines(*module, "weapon", items, false),
              (Lines{"99 W2", "07 W3", "01 W27"}));
    EXPECT_EQ(Inventory::lines(*module, "armour", items), Lines{"A-02 Chain Mail"});
    // A kind with nothing held gives the single line "None", not an empty list.
    EXPECT_EQ(Inventory::lines(*module, "reagent", items), Lines{"None"});
    // The stock keeps the true 120; the cap at 99 belongs to the printed line.
    EXPECT_EQ(Inventory::stock(*module, "weapon", items),
              (std::vector<StockEntry>{{120, "w2"}, {7, "w3"}, {1, "w27"}}));
}

TEST(Inventory, VisiblePagesAreThoseWithSomethingOnThem) {
    TestModule m;  // a sword (weapon) and a torch (consumable)
    TestModule::add(m.items, json(R"({"id": "moss", "name": "Moss", "kind": "reagent"})"));
    TestModule::add(m.spells, spell("heal", "Heal", "H"));
    const auto module = m.build();
    // Folds kind, lettering and title of each page into one text, "+" marking a lettered page, so
    // one comparison checks all three and the page order too.
    auto kinds = [&](const Counts& items, const Counts& mixtures) {
        Lines out;
        for (const InventoryPage& page : Inventory::visiblePages(*module, items, mixtures))
            out.push_back(page.kind + (page.lettered ? "+" : "") + ":" + page.title);
        return out;
    };
    EXPECT_EQ(
        kinds(counts({{"moss", 1}, {"torch", 2}}), counts({{"heal", 1}})),
        (Lines{"consumable:page.equipment", "reagent+:page.reagents", "mixture+:page.mixtures"}));
    // A mixture count of 0 and an unknown item show nothing.
    EXPECT_EQ(kinds(counts({{"ghost", 3}}), counts({{"heal", 0}})), Lines{"weapon+:page.weapons"});
}

// A pack without anything still gives exactly one page. The fixed order of the pages decides
// which, not the order of the items: with a reagent before a weapon the weapon page wins. A module
// with neither items nor spells falls back to weapons.
TEST(Inventory, AnEmptyPackShowsTheFirstPageTheModuleUses) {
    struct Case {
        const char* what;
        std::vector<const char*> items;  // kinds of the module's items, in order
        bool spell;
        const char* page;
    };
    const std::vector<Case> cases = {
        {"weapons first", {"reagent", "weapon"}, true, "weapon"},
        {"only reagents", {"reagent"}, false, "reagent"},
        {"specials before reagents", {"reagent", "special"}, false, "special"},
        {"only spells", {}, true, "mixture"},
        {"nothing at all", {}, false, "weapon"},
    };
    for (const Case& c : cases) {
        TestModule m;
        // Without this the module's own sword would make weapons the answer in each case.
        m.items = Json::array();
        int n = 0;
        for (const char* kind : c.items) {
            const std::string id = "i" + std::to_string(++n);
            TestModule::add(m.items, Json{{"id", id}, {"name", id}, {"kind", kind}});
        }
        if (c.spell) TestModule::add(m.spells, spell("heal", "Heal", "H"));
        const auto module = m.build();
        const auto pages = Inventory::visiblePages(*module, Counts(), Counts());
        // Has to stop the test on a wrong size, since pages[0] is read next.
        ASSERT_EQ(pages.size(), 1u) << c.what;
        EXPECT_EQ(pages[0].kind, c.page) << c.what;
    }
}

// Unlike item lines, these do not follow the module: zap is its first spell but comes last, under
// Z. The letter is the spell's own, so leaving out blink does not move cure up to B.
TEST(Inventory, MixtureLinesAreSortedByTheSpellsLetters) {
    TestModule m;
    TestModule::add(m.spells, spell("zap", "Zap", "Z"));
    TestModule::add(m.spells, spell("cure", "Cure", "C"));
    TestModule::add(m.spells, spell("awake", "Awaken", "A"));
    TestModule::add(m.spells, spell("blink", "Blink", "B"));
    const auto module = m.build();
    EXPECT_EQ(Inventory::mixtureLines(
                  *module, counts({{"zap", 3}, {"awake", 150}, {"blink", 0}, {"cure", 12}})),
              (Lines{"A-99 Awaken", "C-12 Cure", "Z-03 Zap"}));
    EXPECT_EQ(Inventory::mixtureLines(*module, counts({{"blink", 0}})), Lines{"None"});
}

}  // namespace
}  // namespace quillmoor::testing
