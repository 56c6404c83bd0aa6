// The shop catalogue: letters by kind or by stock, the wares offered, healer
// services, what the party can sell, sell prices and the side panel.

#include "engine/systems/shop_catalog.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/test_module.h"

namespace quillmoor::testing {
namespace {

using Lines = std::vector<std::string>;
using Offers = std::vector<ShopOffer>;

Counts counts(std::initializer_list<std::pair<std::string, std::int64_t>> entries) {
    Counts out;
    for (const auto& [id, count] : entries)
        out.put(id, count);
    return out;
}

// The full name differs from the short one, so a test can tell which was used: the panel prints
// "w1" where itemName gives "The w1".
Json item(const std::string& id, const std::string& kind, std::int64_t price = 0) {
    return Json{{"id", id}, {"name", "The " + id}, {"short", id}, {"kind", kind}, {"price", price}};
}

// 27 weapons w1..w27 with an armour and a reagent among them, and the shops
// of the tests.
class Catalog : public ::testing::Test {
  protected:
    Catalog() {
        TestModule m;
        // Drops the module's own items, since a sword ahead of w1 would shift all the weapon
        // letters by one.
        m.items = Json::array();
        // The price of 20 differs from the 25 in the smithy's stock, which shows which of the two
        // a sell price starts from.
        TestModule::add(m.items, item("w1", "weapon", 20));
        TestModule::add(m.items, item("mail", "armour", 90));
        TestModule::add(m.items, item("moss", "reagent", 4));
        for (int i = 2; i <= 27; ++i)
            TestModule::add(m.items, item("w" + std::to_string(i), "weapon", 15));
        // The order inside each stock matters. The smithy names w3 before w1 to show that offers
        // are sorted by letter, while the guild's w9, moss, mail is the order its own letters
        // follow. The smithy also stocks an armour, the 27th weapon and an unknown item, none of
        // which it can offer.
        m.shops = json(R"([
            {"id": "smithy", "kind": "weapons", "name": "Smithy",
             "stock": {"w3": 30, "mail": 90, "w1": 25, "w27": 5, "nothing": 1}},
            {"id": "tailor", "kind": "armour", "name": "Tailor", "stock": {"mail": 80}},
            {"id": "guild", "kind": "guild", "name": "Guild",
             "stock": {"w9": 7, "moss": 3, "mail": 60}},
            {"id": "herbs", "kind": "reagents", "name": "Herbs", "stock": {"moss": 2}},
            {"id": "temple", "kind": "healer", "name": "Temple",
             "prices": {"resurrect": 200, "heal": 30}},
            {"id": "clinic", "kind": "healer", "name": "Clinic",
             "prices": {"heal": 30, "cure": 10, "resurrect": 200}},
            {"id": "rest", "kind": "inn", "name": "Rest", "prices": {"room": 5}}
        ])");
        module = m.build();
    }

    // The id must be one of the seven shops above, as the result of find is dereferenced at once.
    ShopCatalog shop(const std::string& id) const {
        return ShopCatalog(module, *module->shops.find(id));
    }

    std::shared_ptr<const GameModule> module;
};

// A shop for one kind of item uses the inventory's letters, stocked or not: w26 is Z at the smithy
// though it is not sold there. A guild numbers its own stock instead, so the mail is C there but A
// at the tailor.
TEST_F(Catalog, ItemShopsLetterByTheInventoryAndOthersByTheirStock) {
    struct Case {
        const char* shop;
        const char* item;
        std::optional<std::string> letter;
    } const cases[] = {
        {"smithy", "w1", "A"},
        {"smithy", "w3", "C"},  // letters may be skipped
        {"smithy", "w26", "Z"},
        {"smithy", "w27", std::nullopt},   // past Z
        {"smithy", "mail", std::nullopt},  // another kind
        {"smithy", "nothing", std::nullopt},
        {"tailor", "mail", "A"},
        {"herbs", "moss", "A"},
        {"guild", "w9", "A"},
        {"guild", "moss", "B"},
        {"guild", "mail", "C"},
        {"guild", "w1", std::nullopt},  // not stocked
        {"rest", "w1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shop(c.shop).letterOf(c.item), c.letter) << c.shop << " " << c.item;
}

// The last value of an offer is the price from the shop's stock, not the item's own, so w1 costs
// 25 here and not 20.
TEST_F(Catalog, OffersAreTheLetteredStockByLetter) {
    EXPECT_EQ(shop("smithy").offers(),
              (Offers{{"w1", "A", 25}, {"w3", "C", 30}}));  // not the armour, not the 27th
    EXPECT_EQ(shop("guild").offers(),
              (Offers{{"w9", "A", 7}, {"moss", "B", 3}, {"mail", "C", 60}}));
    EXPECT_TRUE(shop("rest").offers().empty());
}

// None of these 27 ids is an item of the module, and the guild offers them all the same. Letters
// follow the order of insertion, so i26 is the 26th and gets Z; sorted as text, i10 would come
// right after i1.
TEST_F(Catalog, AShopOfOwnLettersStopsAtZ) {
    TestModule m;
    Json stock = Json::object();
    for (int i = 1; i <= 27; ++i)
        stock["i" + std::to_string(i)] = i;
    TestModule::add(
        m.shops, Json{{"id", "bazaar"}, {"kind", "guild"}, {"name", "Bazaar"}, {"stock", stock}});
    const auto big = m.build();
    const ShopCatalog bazaar(big, *big->shops.find("bazaar"));
    const Offers offers = bazaar.offers();
    // Must stop the test on a wrong size, because back() on an empty list is undefined.
    ASSERT_EQ(offers.size(), 26u);
    EXPECT_EQ(offers.back(), (ShopOffer{"i26", "Z", 26}));
    EXPECT_EQ(bazaar.letterOf("i27"), std::nullopt);
    // What has no letter cannot be sold either, even though the shop stocks it and the party holds
    // three.
    EXPECT_TRUE(bazaar.partyStock(counts({{"i27", 3}})).empty());
}

// Services come in the order cure, heal, resurrect, however the prices are written, and letters go
// to the priced ones without gaps. Heal is therefore A at the temple, which has no cure, and B at
// the clinic.
TEST_F(Catalog, HealerServicesAreLetteredInTurn) {
    EXPECT_EQ(shop("temple").services(), (Offers{{"heal", "A", 30}, {"resurrect", "B", 200}}));
    EXPECT_EQ(shop("clinic").services(),
              (Offers{{"cure", "A", 10}, {"heal", "B", 30}, {"resurrect", "C", 200}}));
    // The inn has a price for a room, but that is no healer service.
    EXPECT_TRUE(shop("rest").services().empty());
}

// In these offers the last value is the number the party holds, not a price. The smithy takes w2
// without stocking it, but not w27, which has no letter, nor w1, of which there are none.
TEST_F(Catalog, ThePartysStockIsWhatTheShopTakesByLetter) {
    const Counts party = counts(
        {{"w3", 2}, {"mail", 1}, {"w1", 0}, {"moss", 5}, {"w2", 1}, {"w27", 4}, {"ghost", 3}});
    // The kind, whatever the stock, by letter and not in the pack's order.
    EXPECT_EQ(shop("smithy").partyStock(party), (Offers{{"w2", "B", 1}, {"w3", "C", 2}}));
    EXPECT_EQ(shop("tailor").partyStock(party), (Offers{{"mail", "A", 1}}));
    // A guild takes only what it stocks, under its own letters.
    EXPECT_EQ(shop("guild").partyStock(party), (Offers{{"moss", "B", 5}, {"mail", "C", 1}}));
}

// The base price times the percentage, divided by 100: w2 is not in the smithy's stock, so its own
// 15 gives 750 / 100 = 7, while w1 starts from the stock's 25 and gives 12. More than 100 percent
// is allowed, 80 at 150 being 120. An item found in neither place is worth 0.
TEST_F(Catalog, SellPricesComeFromTheStockElseTheItemCutTowardZero) {
    struct Case {
        const char* shop;
        const char* item;
        std::int64_t pct;
        std::int64_t price;
    } const cases[] = {
        {"smithy", "w2", 50, 7},   // the item's own 15
        {"smithy", "w1", 50, 12},  // the stock's 25
        {"smithy", "w1", 0, 0},     {"smithy", "w1", 100, 25},
        {"smithy", "ghost", 50, 0}, {"tailor", "mail", 150, 120},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shop(c.shop).sellPrice(c.item, c.pct), c.price) << c.item << " " << c.pct;

    TestModule m;
    // Two extreme stock prices: a negative one to show the direction of rounding, and the largest
    // 64-bit number, which overflows when multiplied by 50.
    m.shops = json(R"([{"id": "odd", "kind": "weapons", "name": "Odd",
                        "stock": {"sword": -15, "torch": 9223372036854775807}}])");
    const auto odd = m.build();
    const ShopCatalog oddShop(odd, *odd->shops.find("odd"));
    // -15 * 50 / 100 is -7.5, which rounding down would make -8.
    EXPECT_EQ(oddShop.sellPrice("sword", 50), -7);  // toward zero, not down
    // The product is held at the largest value before the division by 100, so the result is a
    // hundredth of that value and not half of it, and it does not wrap to a negative number.
    EXPECT_EQ(oddShop.sellPrice("torch", 50), std::numeric_limits<std::int64_t>::max() / 100);
}

TEST_F(Catalog, ThePanelListsWhatThePartyCanSell) {
    // The lines have the inventory's form, with two digits and a cap at 99, and leave out the
    // mail, which the smithy does not take.
    EXPECT_EQ(shop("smithy").panel(counts({{"w3", 120}, {"w1", 5}, {"mail", 2}})),
              (Lines{"A-05 w1", "C-99 w3"}));
    // An item shop with nothing to buy from the party says "None", whereas a shop that does not
    // trade in items, such as the inn below, has no panel at all.
    EXPECT_EQ(shop("smithy").panel(counts({{"mail", 2}})), Lines{"None"});
    // The guild's letters set the order, so w9 comes first although the party's mail is named
    // before it.
    EXPECT_EQ(shop("guild").panel(counts({{"mail", 10}, {"w9", 1}})),
              (Lines{"A-01 w9", "C-10 mail"}));
    EXPECT_EQ(shop("rest").panel(counts({{"w1", 1}})), std::nullopt);

    // An item the module lacks shows its id.
    TestModule m;
    // A guild takes its letters from its stock, so the bone gets A without being an item of the
    // module.
    m.shops = json(R"([{"id": "junk", "kind": "guild", "name": "Junk", "stock": {"bone": 1}}])");
    const auto junk = m.build();
    EXPECT_EQ(ShopCatalog(junk, *junk->shops.find("junk")).panel(counts({{"bone", 3}})),
              Lines{"A-03 bone"});
    EXPECT_EQ(ShopCatalog(junk, *junk->shops.find("junk")).itemName("bone"), "bone");
}

TEST_F(Catalog, TitlesAndKinds) {
    // The title is the shop's kind in capitals, not its name, which would be "Tailor".
    EXPECT_EQ(shop("tailor").title(), "ARMOUR");
    EXPECT_EQ(shop("rest").title(), "INN");
    EXPECT_EQ(shop("smithy").itemName("w1"), "The w1");
    // These four cover the kinds weapons, armour, guild and reagents; a healer and an inn sell
    // services and do not count.
    for (const char* id : {"smithy", "tailor", "guild", "herbs"})
        EXPECT_TRUE(shop(id).isItemShop()) << id;
    for (const char* id : {"temple", "rest"})
        EXPECT_FALSE(shop(id).isItemShop()) << id;
}

}  // namespace
}  // namespace quillmoor::testing
