// Shops: opening, the menu by kind, buying and selling with affordability,
// room and the re-check of typed numbers, paying, leaving, the side panel,
// and the services of food, inns, healers, taverns and stables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "data/text.h"
#include "engine/systems/shop_catalog.h"
#include "tests/engine/world_fixture.h"

namespace quillmoor::testing {
namespace {

using Sounds = std::vector<std::string>;

// Each test enters a shop, answers its prompts by key and reads the outcome from the log, the
// party and the sounds. When "Anything else?" follows a speech, an empty row lies between them, so
// the speech is the third row from the end; the lookups at size() - 3 rest on that. Reading the
// queued sounds also clears them, so a bare sounds() drops the earlier ones before the step that
// is measured.
class Shops : public WorldTest {
  protected:
    // Weapons sword (the default, A) and axe (B), armour mail, reagent moss,
    // a guild's lamp; a shop of every kind; no meals eaten on the way.
    static TestModule market() {
        TestModule m;
        TestModule::add(m.items,
                        json(R"({"id": "axe", "name": "Axe", "kind": "weapon", "price": 40})"));
        TestModule::add(m.items, json(R"({"id": "mail", "name": "Chain Mail", "short": "Mail",
                                          "kind": "armour", "price": 60})"));
        TestModule::add(m.items, json(R"({"id": "moss", "name": "Moss", "kind": "reagent"})"));
        TestModule::add(m.items, json(R"({"id": "lamp", "name": "Lamp", "kind": "special"})"));
        // Tests change the price of the lamp through index 2, so the guild must keep its place in
        // this list. The smithy also stocks mail, which its weapons menu leaves out. "empty" has
        // no stock, "hermit" no prices and "alehouse" no price for meals, which leads each to a
        // shorter visit or a refusal.
        m.shops = json(R"([
            {"id": "smithy", "kind": "weapons", "name": "Smithy", "greeting": "Steel!",
             "stock": {"sword": 3, "axe": 40, "mail": 50}},
            {"id": "herbs", "kind": "reagents", "name": "Herbs", "stock": {"moss": 2}},
            {"id": "guild", "kind": "guild", "name": "Guild", "stock": {"lamp": 10}},
            {"id": "empty", "kind": "guild", "name": "Empty"},
            {"id": "grocer", "kind": "food", "name": "Grocer", "prices": {"per25": 10}},
            {"id": "rest", "kind": "inn", "name": "Rest", "prices": {"room": 5}},
            {"id": "temple", "kind": "healer", "name": "Temple",
             "prices": {"cure": 10, "heal": 30, "resurrect": 100}},
            {"id": "hermit", "kind": "healer", "name": "Hermit"},
            {"id": "tavern", "kind": "tavern", "name": "Tavern", "prices": {"meal": 2, "tip": 1}},
            {"id": "alehouse", "kind": "tavern", "name": "Alehouse", "prices": {"tip": 1}},
            {"id": "stable", "kind": "stable", "name": "Stable", "prices": {"horse": 50}}
        ])");
        m.rules["foodMovesPerUnit"] = 0;
        return m;
    }

    // Opens the shop with a fresh log, as the end of a command does.
    void enter(const std::string& shopId, std::shared_ptr<const NpcDef> keeper = nullptr) {
        freshLog();
        // The prompt and this empty row take rows 0 and 1, so the shop's name stands in row 2,
        // where shopLog() begins.
        game->log.gap();
        game->_startShop(shopId, std::move(keeper));
    }
    void key(const std::string& text) { press(CharInput{text}); }
    // A count is judged only when Enter is pressed: digits above the prompt's limit can be typed,
    // and the refusal comes afterwards.
    void number(const std::string& digits) {
        type(digits);
        press(kConfirmInput);
    }
    // The log from the shop's name on.
    std::string shopLog() const { return logFrom(2); }
};

// ----------------------------------------------------------------------
// Opening, the menu and leaving

TEST_F(Shops, TheMenuOfAWeaponsShopBuysSellsOrLeaves) {
    start(market());
    enter("smithy");
    EXPECT_EQ(sounds(), Sounds{"talk"});
    key("x");  // asks again
    // Enter at the first question leaves, as Esc does. However many questions were asked, the
    // visit takes one turn, counted on leaving.
    press(kConfirmInput);
    EXPECT_EQ(shopLog(), "Smithy|Steel!|Buy or sell?X|Buy or sell?||Come again!||" + kPrompt);
    EXPECT_FALSE(game->shop);
    EXPECT_EQ(game->turn, 1);
}

TEST_F(Shops, EveryKindAsksItsOwnFirstQuestion) {
    struct Case {
        const char* shop;
        const char* last;  // the open question
    } const cases[] = {
        {"smithy", "Buy or sell?"},          {"herbs", "Your interest?"},
        {"guild", "Your interest?"},         {"grocer", "How many packs?"},
        {"rest", "A room is 5 gold. Stay?"}, {"temple", "Your need?"},
        {"tavern", "Food or ale?"},          {"stable", "A horse is 50 gold. Buy?"},
        {"empty", "Anything else?"},  // "We are sold out."
    };
    // A new game for each shop keeps the turn count at 0 until Esc is pressed. The shop without
    // stock skips its first question but is still open at "Anything else?", so Esc has a prompt to
    // leave there too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shop);
        start(market());
        enter(c.shop);
        EXPECT_EQ(lastLine(), c.last);
        EXPECT_TRUE(game->pending);
        EXPECT_EQ(game->turn, 0);
        // Esc at any prompt leaves, and the visit passes one turn.
        press(kCancelInput);
        EXPECT_EQ(logFrom(lines().size() - 4), "|Come again!||" + kPrompt);
        EXPECT_EQ(game->turn, 1);
    }
}

TEST_F(Shops, PromptsAndSpeechFollowTheModulesCapitals) {
    TestModule m = market();
    m.info["text"] = json(R"({"npcUppercase": true})");
    start(m);
    enter("smithy");
    EXPECT_EQ(shopLog(), "SMITHY|STEEL!|BUY OR SELL?");
}

// ----------------------------------------------------------------------
// Buying

TEST_F(Shops, BuyingAWareInItsExactWords) {
    start(market());
    enter("smithy");
    key("b");
    key("a");
    // The limit is the lower of two: 100 gold at 3 buys 33, and a pack without swords has room for
    // 99. Five swords then cost 15, which leaves 85.
    EXPECT_EQ(game->pending->max, 33);  // 100 gold at 3
    number("5");
    key("n");
    EXPECT_EQ(shopLog(),
              "Smithy|Steel!|Buy or sell?B||We have:|A-Sword|B-Axe|Your interest?A||"
              "Sword costs 3 gold.|How many?5||A fine choice!||Anything else?N||"
              "Come again!||" +
                  kPrompt);
    EXPECT_EQ(sounds(), (Sounds{"talk", "gold"}));
    EXPECT_EQ(game->party.gold, 85);
    EXPECT_EQ(*game->party.items.find("sword"), 5);
    EXPECT_EQ(game->turn, 1);
}

TEST_F(Shops, BuyingChecksGoldRoomAndTheTypedNumber) {
    struct Case {
        const char* what;
        std::int64_t gold;
        std::int64_t held;  // swords before
        const char* count;  // typed; nullptr: no number is asked
        const char* said;   // the last speech before "Anything else?"; nullptr: none
        std::int64_t goldAfter;
        std::int64_t heldAfter;
        Sounds sounds;
    };
    // Two cases are refused before a number is asked: 99 swords are the most a pack holds, and 2
    // gold is less than the price of 3. After a typed number room comes before gold, so 999 is too
    // many to carry, although it is too dear as well. Of the refusals only the one for a count
    // beyond the gold has the error sound. Filling the pack exactly is allowed: 97 and 2 make 99,
    // and 100 less 6 leaves 94 gold.
    const std::vector<Case> cases = {
        {"a full pack", 100, 99, nullptr, "You cannot carry more!", 100, 99, {}},
        {"an empty purse", 2, 0, nullptr, "You cannot afford it.", 2, 0, {}},
        {"a count the gold does not reach",
         10,
         0,
         "5",
         "You cannot afford that!",
         10,
         0,
         {"error"}},
        {"a count past the room", 100, 97, "5", "You cannot carry that many!", 100, 97, {}},
        {"a typed count past both", 100, 0, "999", "You cannot carry that many!", 100, 0, {}},
        {"none at all", 100, 0, "0", nullptr, 100, 0, {}},
        {"exactly the room", 100, 97, "2", "A fine choice!", 94, 99, {"gold"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(market());
        game->party.gold = c.gold;
        if (c.held > 0) game->party.items.put("sword", c.held);
        enter("smithy");
        key("b");
        key("a");
        sounds();
        if (c.count != nullptr) number(c.count);
        // With a count of 0 nothing is said, so the third row from the end is the question with
        // the typed 0.
        EXPECT_EQ(lines()[lines().size() - 3],
                  c.said != nullptr ? std::string(c.said) : "How many?" + std::string(c.count));
        EXPECT_EQ(lastLine(), "Anything else?");
        EXPECT_EQ(game->party.gold, c.goldAfter);
        const std::int64_t* held = game->party.items.find("sword");
        EXPECT_EQ(held != nullptr ? *held : 0, c.heldAfter);
        EXPECT_EQ(sounds(), c.sounds);
    }
}

TEST_F(Shops, AFreeWareIsLimitedOnlyByRoomAndPaysNoSound) {
    TestModule m = market();
    m.shops[2]["stock"]["lamp"] = 0;
    start(m);
    // An empty purse must not stop a free ware. The limit is then the room alone, 99 less the 90
    // held, and as nothing is paid there is no gold sound.
    game->party.gold = 0;
    game->party.items.put("lamp", 90);
    enter("guild");
    key("a");
    EXPECT_EQ(game->pending->max, 9);
    sounds();
    number("9");
    EXPECT_EQ(*game->party.items.find("lamp"), 99);
    EXPECT_EQ(sounds(), Sounds{});
}

TEST_F(Shops, ANegativePriceIsPaidAsNothing) {
    TestModule m = market();
    // Taken as written, 3 lamps at -5 would hand the party 15 gold. The price counts as 0 instead,
    // so the lamps are given and the gold stays at 100.
    m.shops[2]["stock"]["lamp"] = -5;
    start(m);
    game->party.gold = 100;
    enter("guild");
    key("a");
    number("3");
    EXPECT_EQ(game->party.gold, 100);
    EXPECT_EQ(*game->party.items.find("lamp"), 3);
    EXPECT_EQ(lines()[lines().size() - 3], "A fine choice!");

    // However many at however low a price.
    m.shops[2]["stock"]["lamp"] = std::numeric_limits<std::int64_t>::min();
    start(m);
    enter("guild");
    key("a");
    // 99 times the lowest 64-bit number does not fit in 64 bits, so a total must not be worked out
    // from the raw price.
    number("99");
    EXPECT_EQ(game->party.gold, 100);
}

TEST_F(Shops, AnUnknownLetterOrEnterGoesOnToAnythingElse) {
    start(market());
    enter("smithy");
    key("b");
    // A letter outside the list gets a reply and plain Enter gets none, but both go on to
    // "Anything else?" without ending the visit, so no turn has passed.
    key("z");
    EXPECT_EQ(logFrom(lines().size() - 5),
              "Your interest?Z||We have none of those.||Anything else?");
    key("y");  // back to the first question
    EXPECT_EQ(lastLine(), "Buy or sell?");
    key("b");
    press(kConfirmInput);
    EXPECT_EQ(logFrom(lines().size() - 3), "Your interest?||Anything else?");
    EXPECT_EQ(game->turn, 0);
}

TEST_F(Shops, EscAtHowManyLeavesWithOneTurn) {
    start(market());
    enter("smithy");
    key("b");
    // The first b picks buying, the second picks the axe by its letter. The digit typed before Esc
    // stays in the log but buys nothing.
    key("b");
    type("1");
    press(kCancelInput);
    EXPECT_EQ(logFrom(lines().size() - 5), "How many?1||Come again!||" + kPrompt);
    EXPECT_EQ(game->party.gold, 100);
    EXPECT_EQ(game->turn, 1);
}

TEST_F(Shops, ThePanelShowsWhatThePartyCanSell) {
    start(market());
    // The panel shows at most 99, though the party holds 120. The mail is missing because it is
    // armour, and the axe has the same letter B as in the buying list even though no sword is
    // held.
    game->party.items.put("axe", 120);
    game->party.items.put("mail", 1);
    enter("smithy");
    EXPECT_EQ(game->panelTitle(), "WEAPONS");
    EXPECT_EQ(game->panelLines(12), (std::vector<std::string>{"B-99 Axe"}));
    press(kCancelInput);
    EXPECT_EQ(game->panelTitle(), "");
    EXPECT_EQ(game->panelLines(12), std::nullopt);
}

// ----------------------------------------------------------------------
// Selling

TEST_F(Shops, SellingOneItemADeal) {
    struct Case {
        const char* what;
        std::int64_t pct;
        std::int64_t gold;
        std::vector<std::string> keys;  // after S
        const char* said;               // the last speech before "Anything else?"
        std::int64_t goldAfter;
        std::int64_t axesAfter;
    };
    // A deal pays the given percentage of the price: half of 40 is 20, so 100 becomes 120. At 0
    // percent there would be nothing to pay, and the item is turned down before any deal is asked.
    // Gold stops at 9999, so a sale at 9990 loses 11 of the 20, and the axe is gone all the same.
    const std::vector<Case> cases = {
        {"a deal", 50, 100, {"b", "y"}, "Done!", 120, 1},
        {"no deal", 50, 100, {"b", "n"}, "As you wish.", 100, 2},
        {"Enter is no deal", 50, 100, {"b", ""}, "As you wish.", 100, 2},
        {"an item the party lacks", 50, 100, {"a"}, "You have none of those.", 100, 2},
        {"nothing the shop uses", 0, 100, {"b"}, "I cannot use that.", 100, 2},
        {"gold at most 9999", 50, 9990, {"b", "y"}, "Done!", 9999, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = market();
        m.rules["constants"] = Json{{"shopSellPct", c.pct}};
        start(m);
        game->party.gold = c.gold;
        game->party.items.put("axe", 2);
        game->party.items.put("moss", 3);  // not the smithy's kind
        enter("smithy");
        key("s");
        EXPECT_EQ(lastLine(), "What will you sell?");
        for (const std::string& k : c.keys) {
            if (k.empty()) {
                press(kConfirmInput);
            } else {
                key(k);
            }
        }
        EXPECT_EQ(lines()[lines().size() - 3], c.said);
        EXPECT_EQ(lastLine(), "Anything else?");
        EXPECT_EQ(game->party.gold, c.goldAfter);
        // Of two axes at most one is sold, so an entry is left and find() does not return null
        // here.
        EXPECT_EQ(*game->party.items.find("axe"), c.axesAfter);
    }
}

TEST_F(Shops, TheSellOfferNamesThePriceAndTheItem) {
    start(market());
    game->party.items.put("axe", 1);
    enter("smithy");
    key("s");
    key("b");
    sounds();
    EXPECT_EQ(lastLine(), "I will pay 20 gold for your Axe. Deal?");
    key("y");
    EXPECT_EQ(sounds(), Sounds{"gold"});
    // Selling the last one removes the entry rather than leaving a count of 0.
    EXPECT_FALSE(game->party.items.contains("axe"));
    // Nothing is left to sell.
    key("y");
    key("s");
    EXPECT_EQ(logFrom(lines().size() - 5),
              "Buy or sell?S||You have nothing to sell.||Anything else?");
}

// ----------------------------------------------------------------------
// Food

TEST_F(Shops, FoodIsSoldInPacksOf25) {
    struct Case {
        std::int64_t food;
        std::int64_t gold;
        std::int64_t max;  // 0: no number is asked
        const char* count;
        const char* said;
        std::int64_t foodAfter;
    } const cases[] = {
        {50, 100, 10, "3", "Enjoy!", 125},
        {9990, 100, 0, nullptr, "You cannot carry more!", 9990},
        {9974, 100, 1, "2", "You cannot carry that much!", 9974},
        {9974, 100, 1, "1", "Enjoy!", 9999},
        {50, 5, 0, nullptr, "You cannot afford it.", 50},
    };
    // The limit is the lower of what the gold buys and the whole packs that fit up to 9999. With
    // 50 food and 100 gold at 10 a pack it is 10, and 3 packs make 125. At 9974 there is room for
    // one pack of 25, which fills the store exactly, so 2 are refused. At 9990 only 9 more would
    // fit, less than a pack, so no number is asked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.food);
        start(market());
        game->party.food = c.food;
        game->party.gold = c.gold;
        enter("grocer");
        EXPECT_EQ(lines()[2], "Grocer");
        EXPECT_EQ(lines()[3], "10 gold buys 25 food.");
        if (c.count != nullptr) {
            EXPECT_EQ(game->pending->max, c.max);
            number(c.count);
        }
        EXPECT_EQ(lines()[lines().size() - 3], c.said);
        EXPECT_EQ(game->party.food, c.foodAfter);
    }
}

// The grocer's question fills a message area of 15 columns: the count typed
// goes on the row below it, never onto the frame.
TEST_F(Shops, TheCountGoesBelowAQuestionAsWideAsTheArea) {
    // The question has exactly 15 characters, so no column is left behind it. The prompt opens an
    // empty row at once, before a digit is typed.
    logWidth = 15;
    start(market());
    enter("grocer");
    ASSERT_EQ(game->pending->kind, PromptKind::number);
    EXPECT_EQ(lines()[lines().size() - 2], "How many packs?");
    EXPECT_EQ(lastLine(), "");
    press(CharInput{"3"});
    EXPECT_EQ(lines()[lines().size() - 2], "How many packs?");
    EXPECT_EQ(lastLine(), "3");
    for (const std::string& line : lines())
        EXPECT_LE(utf16Length(line), 15u) << line;
}

// ----------------------------------------------------------------------
// The inn

TEST_F(Shops, TheInnRestsTheLivingAndAlwaysLeaves) {
    TestModule m = market();
    m.member("Ayla", "fighter")
        .member("Bran", "fighter")
        .member("Cid", "fighter")
        .member("Dana", "fighter");
    start(m);
    auto& members = game->party.members;
    // Four members cover four statuses, and starting at 3 hit points makes the rest visible. The
    // one with "S" wakes as "G", "P" is filled up but stays "P", and "D" keeps 0. The room is paid
    // once, 5 gold for the whole party.
    const std::vector<std::string> before = {"G", "S", "P", "D"};
    for (std::size_t i = 0; i < members.size(); ++i) {
        members[i].status = before[i];
        members[i].hp = before[i] == "D" ? 0 : 3;
    }
    enter("rest");
    sounds();
    key("y");
    EXPECT_EQ(logFrom(2),
              "Rest|A room is 5 gold. Stay?Y||You wake rested.||Come again!||" + kPrompt);
    EXPECT_EQ(sounds(), (Sounds{"gold", "heal"}));
    EXPECT_EQ(game->party.gold, 95);
    const std::vector<std::string> after = {"G", "G", "P", "D"};
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].status, after[i]) << i;
        // The turn that passes on leaving hurts the poisoned again.
        const std::int64_t rested = after[i] == "D"   ? 0
                                    : after[i] == "P" ? members[i].maxHp - 1
                                                      : members[i].maxHp;
        EXPECT_EQ(members[i].hp, rested) << i;
    }
    EXPECT_EQ(game->turn, 1);

    // Said no, or unable to pay: the inn is left all the same.
    for (const std::int64_t gold : {100, 4}) {
        start(m);
        game->party.gold = gold;
        game->party.members[0].hp = 1;
        enter("rest");
        // With 100 gold the answer is no; with 4 it is yes, one short of the price of 5. Neither
        // visit heals, and neither goes on to "Anything else?": the inn puts its question once,
        // then the visit ends and takes its turn.
        key(gold == 100 ? "n" : "y");
        EXPECT_EQ(lines()[lines().size() - 3], "Come again!");
        EXPECT_EQ(game->party.members[0].hp, 1);
        EXPECT_EQ(game->turn, 1);
    }
}

// ----------------------------------------------------------------------
// The healer

TEST_F(Shops, TheHealerServesOneMemberAtATime) {
    struct Case {
        const char* what;
        const char* service;
        const char* status;
        std::int64_t hp;  // of 100
        const char* said;
        const char* statusAfter;
        std::int64_t hpAfter;
        std::int64_t goldAfter;
    };
    // Each service mends only its own trouble. A cure takes 10 gold and leaves the 40 hit points,
    // healing fills them up but leaves the poison, and raising sets the status to "G" and the
    // points to 100. Where a service does not apply, nothing changes and nothing is paid. The dead
    // are not healed, only raised.
    const std::vector<Case> cases = {
        {"cure the poisoned", "a", "P", 40, "Bran is cured!", "G", 40, 90},
        {"cure the healthy", "a", "G", 40, "Bran is not poisoned.", "G", 40, 100},
        {"heal the hurt", "b", "P", 40, "Bran is healed!", "P", 100, 70},
        {"heal the whole", "b", "G", 100, "Bran is not hurt.", "G", 100, 100},
        {"heal the dead", "b", "D", 0, "Bran is dead!", "D", 0, 100},
        {"raise the dead", "c", "D", 0, "Bran is restored!", "G", 100, 0},
        {"raise the living", "c", "S", 10, "Bran is not dead.", "S", 10, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = market();
        m.member("Ayla", "fighter").member("Bran", "fighter");
        // This gives Bran a maximum of 100 hit points, which the numbers in the table are measured
        // against.
        m.rules["hpPerLevel"] = 100;
        start(m);
        PartyMember& bran = game->party.members[1];
        bran.status = c.status;
        bran.hp = c.hp;
        enter("temple");
        EXPECT_EQ(logFrom(2), "Temple|We can:|A-cure 10g|B-heal 30g|C-resurrect 100g|Your need?");
        key(c.service);
        EXPECT_EQ(lastLine(), "Who?");
        sounds();
        key("2");
        EXPECT_EQ(lines()[lines().size() - 5], "Who?2");
        EXPECT_EQ(lines()[lines().size() - 3], c.said);
        EXPECT_EQ(lastLine(), "Anything else?");
        EXPECT_EQ(bran.status, c.statusAfter);
        EXPECT_EQ(bran.hp, c.hpAfter);
        EXPECT_EQ(game->party.gold, c.goldAfter);
        EXPECT_EQ(sounds(), c.goldAfter == 100 ? Sounds{} : (Sounds{"gold", "heal"}));
    }
}

TEST_F(Shops, TheHealerRefusesWhatItCannotDo) {
    TestModule m = market();
    m.member("Ayla", "fighter").member("Bran", "fighter");
    start(m);
    game->party.members[1].status = "D";
    game->party.gold = 50;
    enter("temple");
    // Resurrection costs 100 and the party has 50. The refusal comes only after a member was
    // chosen, and Bran stays dead.
    key("c");
    key("2");
    EXPECT_EQ(lines()[lines().size() - 3], "You cannot afford that!");
    EXPECT_EQ(game->party.members[1].status, "D");
    key("y");
    key("x");
    EXPECT_EQ(logFrom(lines().size() - 5), "Your need?X||We cannot do that.||Anything else?");
    key("y");
    press(kConfirmInput);
    EXPECT_EQ(lastLine(), "Anything else?");
    key("y");
    key("a");
    press(kCancelInput);  // at "Who?"
    EXPECT_EQ(logFrom(lines().size() - 5), "Who?||Come again!||" + kPrompt);
    EXPECT_EQ(game->turn, 1);

    // A healer without a priced service closes at once.
    enter("hermit");
    // With no prices there is nothing to list, so the visit ends without a question. It still
    // takes a turn, the second of this game.
    EXPECT_EQ(logFrom(2), "Hermit||Come again!||" + kPrompt);
    EXPECT_EQ(game->turn, 2);
}

TEST_F(Shops, AHealerServesAPartyOfOneWithoutAsking) {
    start(market());
    game->party.members[0].hp = 1;
    enter("temple");
    key("b");
    // "Who?" is written but waits for no key, as only one member can be meant. The service follows
    // at once.
    EXPECT_EQ(logFrom(lines().size() - 6), "Your need?B|Who?||Wanderer is healed!||Anything else?");
    EXPECT_EQ(game->party.members[0].hp, game->party.members[0].maxHp);
}

// ----------------------------------------------------------------------
// The tavern

TEST_F(Shops, TavernKeysComeFromTheWordsFirstLetters) {
    struct Case {
        const char* meal;  // nullptr: the default
        const char* ale;
        const char* mealKey;
        const char* aleKey;
    } const cases[] = {
        {nullptr, nullptr, "F", "A"},
        {"  stew", "beer", "S", "B"},
        {"Meat", "mead", "F", "A"},
        {"42 pies", "ale", "F", "A"},
        {"\xC3\xA9"
         "clair",
         "ale", "F", "A"},
        {"", "grog", "F", "A"},
    };
    // Leading blanks are skipped, and the first letter, as a capital, becomes the key. Both keys
    // fall back to F and A together when either word will not do: "Meat" and "mead" would share M,
    // "42 pies" begins with a digit, the accented e is outside A to Z, and the empty word has no
    // letter. In that last case "grog" does not get its G either.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mealKey + std::string(c.aleKey));
        TestModule m = market();
        if (c.meal != nullptr) m.info["terms"] = Json{{"word.meal", c.meal}, {"word.ale", c.ale}};
        start(m);
        EXPECT_EQ(game->_tavernKeys(),
                  std::make_pair(std::string(c.mealKey), std::string(c.aleKey)));
    }
}

TEST_F(Shops, TheTavernListsItsServicesAndAsksAgainWithoutThem) {
    TestModule m = market();
    m.info["terms"] = json(R"({"word.meal": " stew ", "word.ale": "beer"})");
    start(m);
    enter("tavern");
    // An unknown key brings the question again after an empty row, but the services are not listed
    // a second time.
    key("q");
    EXPECT_EQ(logFrom(2), "Tavern|S-stew|B-beer|Food or ale?Q||Food or ale?");
    press(kConfirmInput);  // Enter leaves at once
    EXPECT_EQ(logFrom(lines().size() - 4), "|Come again!||" + kPrompt);
    EXPECT_EQ(game->turn, 1);

    // A tavern without meals lists only its ale and has none to sell.
    start(market());
    enter("alehouse");
    // Without a price for meals the row for F is not listed, but the key is still known and gets
    // an answer of its own.
    key("f");
    EXPECT_EQ(logFrom(2), "Alehouse|A-ale|Food or ale?F||We have none.||Anything else?");
}

TEST_F(Shops, MealsFillThePartyUpToItsLimit) {
    struct Case {
        const char* what;
        std::int64_t per;
        std::int64_t food;
        std::int64_t max;  // 0: no number is asked
        const char* count;
        const char* said;
        std::int64_t foodAfter;
    } const cases[] = {
        {"three meals", 10, 50, 50, "3", "Here you are.", 80},
        {"full", 10, 9995, 0, nullptr, "You are full!", 9995},
        {"more than fits", 10, 9980, 1, "2", "You cannot eat that much!", 9980},
        {"meals without food", 0, 50, 50, "3", "Here you are.", 50},
        {"meals that cost food", -10, 15, 50, "3", "Here you are.", 0},
    };
    // The limit is the lower of what the gold buys and what the party can still eat. At 2 gold a
    // meal, 100 gold buys 50; at 9980 food 19 more would fit, which is one meal of 10, and at 9995
    // not one fits. A meal worth 0 or less sets no limit by food, so 50 remains. Three meals at
    // -10 would bring 15 food to -15, but it stops at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModule m = market();
        m.rules["constants"] = Json{{"tavernMealFood", c.per}};
        start(m);
        game->party.food = c.food;
        enter("tavern");
        key("f");
        EXPECT_EQ(lines()[7], "A meal is 2 gold.");
        if (c.count != nullptr) {
            EXPECT_EQ(game->pending->max, c.max);
            number(c.count);
        }
        EXPECT_EQ(lines()[lines().size() - 3], c.said);
        EXPECT_EQ(game->party.food, c.foodAfter);
    }
}

TEST_F(Shops, AleBuysOneQuestionOfTheShopkeeper) {
    TestModule m = market();
    m.npc("town", json(R"({"id": "tom", "name": "Tom", "x": 0, "y": 0, "shop": "tavern",
        "topics": [
            {"words": ["rumour"], "once": true, "text": "The mill is haunted.",
             "actions": [{"add": "gold", "value": 5}]},
            {"words": ["ring"], "text": "Want it?", "ask": {"yes": {"text": "Yours."}}}
        ]})"));
    struct Case {
        const char* word;
        bool keeper;
        const char* said;
        std::int64_t goldAfter;
    } const cases[] = {
        {"rumour", true, "The mill is haunted.", 104},
        {"ring", true, "Want it?", 99},  // the question is not asked
        {"job", true, "I'm not sure about that.", 99},
        {"bye", true, "I hear nothing of that.", 99},
        {"", true, "I hear nothing of that.", 99},
        {"rumour", false, "I hear nothing of that.", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word + std::string(c.keeper ? " to Tom" : " to nobody"));
        start(m);
        enter("tavern", c.keeper ? game->npcs[0].def : nullptr);
        key("a");
        EXPECT_EQ(lastLine(), "Ale and talk cost 1 gold. Pay?");
        sounds();
        key("y");
        EXPECT_EQ(logFrom(lines().size() - 3), "|Your interest:|?");
        EXPECT_EQ(sounds(), (Sounds{"gold", "talk"}));
        type(c.word);
        press(kConfirmInput);
        EXPECT_EQ(logFrom(lines().size() - 5),
                  "?" + std::string(c.word) + "||" + c.said + "||Anything else?");
        EXPECT_EQ(game->party.gold, c.goldAfter);
        // A topic told once is recorded under the keeper's id and the topic's place in the list, 0
        // for the rumour.
        EXPECT_EQ(game->firedOnce.contains("talk:tom#0"),
                  c.keeper && std::string(c.word) == "rumour");
    }

    // No ale, or no money: the question after a deal; Esc at the word leaves.
    start(m);
    game->party.gold = 0;
    enter("tavern");
    key("a");
    key("y");
    EXPECT_EQ(lines()[lines().size() - 3], "You cannot afford that!");
    key("y");
    key("a");
    key("n");
    EXPECT_EQ(lastLine(), "Anything else?");
    game->party.gold = 10;
    key("y");
    key("a");
    key("y");
    press(kCancelInput);
    EXPECT_EQ(logFrom(lines().size() - 5), "?||Come again!||" + kPrompt);
}

// A reply over ale that begins a fight, or takes the keeper away, ends the
// visit as it would end a talk: the shop closes without a farewell, the turn
// passes and the next prompt follows, the fight's when one began.
TEST_F(Shops, AFightOrTheKeeperGoneOverAleLeavesTheShop) {
    struct Case {
        const char* word;
        bool fight;
        const char* after;  // the log from the typed word on
    } const cases[] = {
        {"brawl", true, "?brawl||Outside, then!||Wanderer|W:Hands|"},
        {"leave", false, "?leave||Farewell!||"},
        {"away", false, "?away||Come along!||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        TestModule m = market();
        Json yard = json(R"({"id": "yard", "legend": {".": "grass"},
                             "party": [{"x": 5, "y": 9}], "monsters": [{"x": 5, "y": 1}]})");
        // The ground for the brawl is 11 rows of 11 grass squares, with one starting place each
        // for the party and the monsters.
        yard["rows"] = std::vector<std::string>(11, std::string(11, '.'));
        m.arenas = Json::array({yard});
        m.map("camp", {"..."});
        m.npc("town", json(R"({"id": "tom", "name": "Tom", "x": 0, "y": 0, "shop": "tavern",
            "topics": [
                {"words": ["brawl"], "text": "Outside, then!", "actions": [{"combat": "rat"}]},
                {"words": ["leave"], "text": "Farewell!", "actions": [{"remove_npc": "tom"}]},
                {"words": ["away"], "text": "Come along!",
                 "actions": [{"teleport": {"map": "camp", "x": 1, "y": 0}}]}]})"));
        start(m);
        enter("tavern", game->npcs[0].def);
        key("a");
        key("y");
        type(c.word);
        press(kConfirmInput);
        EXPECT_EQ(static_cast<bool>(game->combat), c.fight);
        EXPECT_FALSE(game->shop);
        EXPECT_FALSE(game->shopkeeper);
        EXPECT_FALSE(game->pending);
        EXPECT_EQ(game->turn, 1);
        const std::string after = c.after + kPrompt;
        // Rows are joined by "|", so the expected text spans one row more than it has bars. For
        // "brawl" that is 6 bars and 7 rows, counted back from the end of the log.
        EXPECT_EQ(logFrom(lines().size() - static_cast<std::size_t>(
                                               std::count(after.begin(), after.end(), '|') + 1)),
                  after);
    }
}

// ----------------------------------------------------------------------
// The stable

TEST_F(Shops, TheStableSellsAHorseToThoseOnFoot) {
    struct Case {
        const char* what;
        Transport transport;
        std::int64_t gold;
        const char* answer;
        const char* said;  // nullptr: nothing before leaving
        Transport after;
        std::int64_t goldAfter;
    } const cases[] = {
        {"on foot", Transport::foot, 100, "y", "She is yours. Ride well!", Transport::horse, 50},
        {"said no", Transport::foot, 100, "n", nullptr, Transport::foot, 100},
        {"too poor", Transport::foot, 49, "y", "You cannot afford that!", Transport::foot, 49},
        {"on a ship", Transport::ship, 100, "y", "You are already mounted.", Transport::ship, 100},
    };
    for (const Case& c : cases) {
        // The party faces north at first so that the turn to the west shows, which comes only with
        // a bought horse. The price is 50, so 49 gold is refused. On a ship the question is asked
        // all the same, and a yes costs nothing. Whatever the answer, the visit ends after it,
        // without "Anything else?".
        SCOPED_TRACE(c.what);
        start(market());
        game->party.transport = c.transport;
        game->party.facing = Direction::north;
        game->party.gold = c.gold;
        enter("stable");
        key(c.answer);
        // The typed letter is echoed as a capital. A case without a speech adds neither the speech
        // nor its empty row, so the farewell follows the answer directly.
        const std::string expected = std::string("A horse is 50 gold. Buy?") +
                                     static_cast<char>(std::toupper(c.answer[0])) + "||" +
                                     (c.said != nullptr ? c.said + std::string("||") : "") +
                                     "Come again!||" + kPrompt;
        EXPECT_EQ(logFrom(3), expected);
        EXPECT_EQ(game->party.transport, c.after);
        EXPECT_EQ(game->party.gold, c.goldAfter);
        EXPECT_EQ(game->party.facing,
                  c.after == Transport::horse ? Direction::west : Direction::north);
        EXPECT_EQ(game->turn, 1);
    }
}

}  // namespace
}  // namespace quillmoor::testing
