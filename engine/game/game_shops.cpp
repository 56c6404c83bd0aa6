// Shops: how one opens, the prompts every shop uses, paying, the question
// after each deal, leaving, the trade in items of the weapons, armour,
// reagents and guild shops, and the services of the food, inn, healer,
// tavern and stable shops. Wares, letters and prices come from ShopCatalog.
//
// What a shopkeeper says is speech (filled, and in capitals when the
// module's people speak so); prompt texts only follow the capitals. The
// party's gold and food stay within 0 and 9999 on every change, and paying
// never adds gold.

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "data/int_math.h"
#include "data/text.h"
#include "data/text_case.h"
#include "engine/game/game.h"
#include "engine/systems/conversation.h"
#include "engine/systems/shop_catalog.h"

namespace quillmoor {
namespace {

constexpr std::int64_t kMostGoldOrFood = 9999;
// Serves two ends: the most of one item a party may hold when buying, and the largest count
// _affordable gives, so no number prompt here offers more than 99 even for free goods.
constexpr std::int64_t kMostOfAnItem = 99;
// The price of a pack is read from the key "per25" in _buyFood, so this number and that key have
// to change together.
constexpr std::int64_t kFoodPack = 25;

// A service's price; 0 when the shop does not name one.
std::int64_t priceOf(const ShopDef& def, const std::string& key) {
    // A price of 0 makes the goods free: _affordable then gives 99 and _pay succeeds without a
    // sound. The tavern looks its prices up directly instead, because there a missing price means
    // the thing is not on offer.
    const std::int64_t* price = def.prices.find(key);
    return price != nullptr ? *price : 0;
}

// The result points into the list passed in, so it is good only as long as that list lives.
// Letters are compared exactly, the first match wins, and null means that no offer has the letter.
const ShopOffer* byLetter(const std::vector<ShopOffer>& offers, const std::string& key) {
    for (const ShopOffer& offer : offers) {
        if (offer.letter == key) return &offer;
    }
    return nullptr;
}

// The first character of a word, trimmed, in capitals, when it is a letter
// A to Z; else none.
std::optional<std::string> keyLetter(std::string_view word) {
    // An empty word gives an empty string, which the size test turns away before first[0] is read.
    // The same test drops a first letter that takes more than one byte, so "meal" gives "M" while
    // a word starting with an accented letter gives none.
    const std::string first = toUpperCase(utf16Slice(trimAsciiBlanks(word), 0, 1));
    if (first.size() != 1 || first[0] < 'A' || first[0] > 'Z') return std::nullopt;
    return first;
}

// What a counted sale says where its flows differ.
struct CountedSale {
    std::string question;  // the number prompt
    std::string full;      // no room at all
    std::string tooMany;   // a typed count past the room
    std::string thanks;    // after the goods are handed over
};

// The end of every sale by count (wares, food packs, meals): the most the
// gold buys within the room, the number prompt, and the re-check of the typed
// count, which may pass the prompt's maximum; then "Anything else?".
void sellByCount(Game& game, std::int64_t price, std::int64_t room, CountedSale sale,
                 std::function<void(std::int64_t)> deliver) {
    // With 120 gold, a price of 50 and room for 7, the gold buys 2 and the prompt offers 2; with
    // room for only 1 it offers 1.
    const std::int64_t most = clampInt(game._affordable(price), 0, room);
    if (most == 0) {
        // Lack of room is named first: a party with neither gold nor room hears the full text, and
        // the gold is blamed only when there was room for at least one.
        game._speak({room > 0 ? "You cannot afford it." : sale.full});
        game._anythingElse();
        return;
    }
    // The handler owns copies of the price, the room and the texts, since it may run after this
    // function has returned. Price and room are those worked out before the prompt, so the sale is
    // settled on the figures the player was shown.
    game._shopNumber(sale.question, most,
                     [&game, price, room, sale, deliver = std::move(deliver)](std::int64_t n) {
                         game.log.gap();
                         // With room for 7 and gold for 2, a typed 9 stops here, while a typed 5
                         // goes on to _pay, which refuses it and says so itself. A count of 0 buys
                         // nothing and goes straight to the closing question.
                         if (n > room) {
                             game._speak({sale.tooMany});
                         } else if (n > 0 && game._pay(saturatingMul(n, price))) {
                             // Goods are handed over only once _pay has taken the gold, so a
                             // refused payment changes neither the purse nor the pack.
                             deliver(n);
                             game._speak({sale.thanks});
                         }
                         game._anythingElse();
                     });
}

}  // namespace

// ----------------------------------------------------------------------
// Opening and leaving

void Game::openShop(const std::string& shopId) {
    // Only notes the shop; nothing opens here. An unknown id is ignored and leaves an earlier
    // queued shop in place, while a known one replaces it.
    if (module->shops.contains(shopId)) queuedShop = shopId;
}

// Sets up the visit's shared state, shop and shopkeeper, which the prompts below rely on until the
// visit ends, then greets and hands over to _shopMenu. An unknown shop fails before any of that
// state is touched.
void Game::_startShop(const std::string& shopId, std::shared_ptr<const NpcDef> keeper) {
    const ShopDef* def = module->shops.find(shopId);
    if (def == nullptr) {
        _fail("Closed!");
        return;
    }
    // The catalog is shared so that an answer handler can keep its own hold on it while its prompt
    // is open.
    shop = std::make_shared<ShopCatalog>(module, *def);
    shopkeeper = std::move(keeper);
    _sfx("talk");
    std::vector<std::string> lines = {def->name};
    if (!def->greeting.empty()) lines.push_back(def->greeting);
    _speak(lines);
    _shopMenu();
}

// The hub of a visit: _startShop enters here, and _anythingElse comes back here after a deal when
// the player wants more. The shop's kind picks the flow; a kind not listed takes the farewell at
// once. With no shop open, control just goes back to the normal prompt.
void Game::_shopMenu() {
    if (!shop) {
        _done();
        return;
    }
    const std::string& kind = shop->def.kind;
    if (kind == "weapons" || kind == "armour") {
        _shopKey("Buy or sell?", [this](const std::string& key) {
            if (key == "B") {
                _buyList();
            } else if (key == "S") {
                _sellList();
            } else if (key.empty()) {
                // An empty key counts as choosing nothing and ends the visit; a letter other than
                // B or S puts the same question again.
                _leaveShop();
            } else {
                _shopMenu();
            }
        });
    } else if (kind == "reagents" || kind == "guild") {
        _buyList();
    } else if (kind == "food") {
        _buyFood();
    } else if (kind == "inn") {
        _inn();
    } else if (kind == "healer") {
        _healer();
    } else if (kind == "tavern") {
        _tavern();
    } else if (kind == "stable") {
        _stable();
    } else {
        _leaveShop();
    }
}

// The ordinary end of a visit, costing the party a turn. The shop and its keeper are cleared
// before _endTurn and _done, so both run with no visit open.
void Game::_leaveShop() {
    log.gap();
    _speak({"Come again!"});
    shop.reset();
    shopkeeper.reset();
    _endTurn();
    _done();
}

// ----------------------------------------------------------------------
// The prompts

std::string Game::_up(const std::string& text) const {
    return module->info.npcUppercase ? toUpperCase(text) : text;
}

// Cancelling a key prompt leaves the shop without calling onAnswer. An empty key is different: it
// does reach onAnswer, and each flow decides what it means.
void Game::_shopKey(const std::string& text, std::function<void(const std::string&)> onAnswer) {
    log.prompt(_up(text));
    _askKey(std::move(onAnswer), [this] { _leaveShop(); });
}

// Y is yes, N or an empty key is no, and any other key asks again. The text is kept as it was
// passed in, because _shopKey applies the capitals each time. Cancel leaves the shop and gives no
// answer at all.
void Game::_shopYesNo(const std::string& text, std::function<void(bool)> onAnswer) {
    _shopKey(text, [this, text, onAnswer](const std::string& key) {
        if (key == "Y") {
            onAnswer(true);
        } else if (key == "N" || key.empty()) {
            onAnswer(false);
        } else {
            _shopYesNo(text, onAnswer);
        }
    });
}

// As with keys, cancelling leaves the shop. The handler must check the number against its own
// limits, as sellByCount does, and not rely on max.
void Game::_shopNumber(const std::string& text, std::int64_t max,
                       std::function<void(std::int64_t)> onAnswer) {
    log.prompt(_up(text));
    _askNumber(max, std::move(onAnswer), [this] { _leaveShop(); });
}

// ----------------------------------------------------------------------
// Paying

bool Game::_pay(std::int64_t amount) {
    // A module's negative price must not pay the party.
    amount = std::max<std::int64_t>(amount, 0);
    // The refusal is spoken here, so a caller that gets false only has to choose the next prompt
    // and must not add a message of its own.
    if (party.gold < amount) {
        _speak({"You cannot afford that!"});
        _sfx("error");
        return false;
    }
    party.gold = clampInt(saturatingSub(party.gold, amount), 0, kMostGoldOrFood);
    if (amount > 0) _sfx("gold");
    return true;
}

// A price of 0 or less must be caught before the division, and counts as free. Otherwise 250 gold
// at 40 gives 6, and 5000 gold at 10 would give 500 but is held to 99.
std::int64_t Game::_affordable(std::int64_t price) const {
    if (price <= 0) return kMostOfAnItem;
    return clampInt(party.gold / price, 0, kMostOfAnItem);
}

// Most deals, done or refused, come through here, which makes the visit a loop: yes returns to
// _shopMenu and no leaves. A flow that calls neither this nor _leaveShop has to set up the next
// prompt itself.
void Game::_anythingElse() {
    log.gap();
    _shopYesNo("Anything else?", [this](bool yes) {
        if (yes) {
            log.gap();
            _shopMenu();
        } else {
            _leaveShop();
        }
    });
}

// ----------------------------------------------------------------------
// Trade in items

void Game::_buyList() {
    // The handler below gets a copy of this list, so the letter typed is matched against the very
    // offers that were read out.
    const std::vector<ShopOffer> offers = shop->offers();
    log.gap();
    if (offers.empty()) {
        _speak({"We are sold out."});
        _anythingElse();
        return;
    }
    std::vector<std::string> lines = {"We have:"};
    for (const ShopOffer& offer : offers)
        lines.push_back(offer.letter + "-" + shop->itemName(offer.id));
    _speak(lines);

    _shopKey("Your interest?", [this, catalog = shop, offers](const std::string& key) {
        if (key.empty()) {
            _anythingElse();
            return;
        }
        log.gap();
        const ShopOffer* offer = byLetter(offers, key);
        // A letter not on the list is not asked for again; the closing question follows, and a yes
        // there brings the list back.
        if (offer == nullptr) {
            _speak({"We have none of those."});
            _anythingElse();
            return;
        }
        // The offer lies in this handler's own copy of the list, so its id and price are copied
        // out for the number prompt's handler, which may outlive that list.
        const std::string id = offer->id;
        const std::int64_t price = offer->value;
        const std::string name = catalog->itemName(id);
        _speak({name + " costs " + std::to_string(price) + " " + module->info.terms("word.gold") +
                "."});

        // An item the party does not hold has no entry and counts as 0. Holding 95 leaves room for
        // 4, even if the gold would buy 10.
        const std::int64_t* held = party.items.find(id);
        const std::int64_t room = saturatingSub(kMostOfAnItem, held != nullptr ? *held : 0);
        sellByCount(*this, price, room,
                    {.question = "How many?",
                     .full = "You cannot carry more!",
                     .tooMany = "You cannot carry that many!",
                     .thanks = "A fine choice!"},
                    [this, id](std::int64_t n) { giveItem(id, n); });
    });
}

void Game::_sellList() {
    // Built from what the party holds now and rebuilt each time the player comes back to sell, so
    // letters may stand for other items after a sale.
    const std::vector<ShopOffer> stock = shop->partyStock(party.items);
    log.gap();
    if (stock.empty()) {
        _speak({"You have nothing to sell."});
        _anythingElse();
        return;
    }
    _shopKey("What will you sell?", [this, catalog = shop, stock](const std::string& key) {
        if (key.empty()) {
            _anythingElse();
            return;
        }
        log.gap();
        const ShopOffer* entry = byLetter(stock, key);
        if (entry == nullptr) {
            _speak({"You have none of those."});
            _anythingElse();
            return;
        }
        const std::string id = entry->id;
        // Worked out once, before the question, and kept by the handler, so the party is paid
        // exactly the sum it was offered.
        const std::int64_t price =
            catalog->sellPrice(id, _rule("shopSellPct", ruleConstant("shopSellPct").def));
        // Without this stop the party could give an item away for nothing, or a negative price
        // would take gold from it.
        if (price <= 0) {
            _speak({"I cannot use that."});
            _anythingElse();
            return;
        }
        // One item changes hands per question. Selling another means answering yes to "Anything
        // else?" and going through the menu again.
        _shopYesNo("I will pay " + std::to_string(price) + " " + module->info.terms("word.gold") +
                       " for your " + catalog->itemName(id) + ". Deal?",
                   [this, id, price](bool yes) {
                       log.gap();
                       if (yes) {
                           takeItem(id, 1);
                           // Gold over the limit is lost: 9990 plus a price of 25 ends at 9999,
                           // not 10015.
                           party.gold =
                               clampInt(saturatingAdd(party.gold, price), 0, kMostGoldOrFood);
                           _sfx("gold");
                           _speak({"Done!"});
                       } else {
                           _speak({"As you wish."});
                       }
                       _anythingElse();
                   });
    });
}

// ----------------------------------------------------------------------
// Services

void Game::_buyFood() {
    const std::int64_t price = priceOf(shop->def, "per25");
    _speak({std::to_string(price) + " " + module->info.terms("word.gold") + " buys " +
            std::to_string(kFoodPack) + " food."});
    // Only whole packs count. With 9900 food there is room for 3 packs (99 / 25), and with 9980
    // for none, so the party is told it cannot carry more although 19 would still fit.
    const std::int64_t room = saturatingSub(kMostGoldOrFood, party.food) / kFoodPack;
    sellByCount(*this, price, room,
                {.question = "How many packs?",
                 .full = "You cannot carry more!",
                 .tooMany = "You cannot carry that much!",
                 .thanks = "Enjoy!"},
                [this](std::int64_t n) {
                    party.food = clampInt(saturatingAdd(party.food, saturatingMul(n, kFoodPack)), 0,
                                          kMostGoldOrFood);
                });
}

// One question and out: whether the party stays, declines or cannot pay, the visit ends with the
// farewell and not with "Anything else?".
void Game::_inn() {
    const std::int64_t price = priceOf(shop->def, "room");
    _shopYesNo(
        "A room is " + std::to_string(price) + " " + module->info.terms("word.gold") + ". Stay?",
        [this, price](bool yes) {
            log.gap();
            // Payment is tried only after a yes. When the gold is short _pay has already said so,
            // and nobody is healed.
            if (yes && _pay(price)) {
                // The night heals and wakes; it cures no poison and
                // raises no one.
                for (PartyMember& member : party.members) {
                    if (!member.alive()) continue;
                    member.hp = member.maxHp;
                    if (member.status == "S") member.status = "G";
                }
                _sfx("heal");
                _speak({"You wake rested."});
            }
            _leaveShop();
        });
}

void Game::_healer() {
    const std::vector<ShopOffer> services = shop->services();
    // A healer with nothing to offer goes straight to the farewell, so the player never faces a
    // prompt without a valid letter.
    if (services.empty()) {
        _leaveShop();
        return;
    }
    std::vector<std::string> lines = {"We can:"};
    for (const ShopOffer& service : services)
        lines.push_back(service.letter + "-" + service.id + " " + std::to_string(service.value) +
                        "g");
    _speak(lines);

    _shopKey("Your need?", [this, services](const std::string& key) {
        if (key.empty()) {
            _anythingElse();
            return;
        }
        const ShopOffer* chosen = byLetter(services, key);
        if (chosen == nullptr) {
            log.gap();
            _speak({"We cannot do that."});
            _anythingElse();
            return;
        }
        // The service's id steers both the checks and the effect further down. Any id other than
        // "cure" or "heal" is handled as raising the dead.
        const std::string service = chosen->id;
        const std::int64_t price = chosen->value;
        log.prompt(_up("Who?"));
        _askPlayer(
            [this, service, price](int index) {
                if (index < 0 || static_cast<std::size_t>(index) >= party.members.size()) return;
                // Members are counted from 0 in the code and from 1 on screen, so index 2 is shown
                // as 3. A party of one gets no number.
                if (party.members.size() > 1) log.append(std::to_string(index + 1));
                log.gap();
                PartyMember& member = party.members[static_cast<std::size_t>(index)];
                // Every reason to refuse is looked for before payment, so gold is never taken for
                // a service that would do nothing: cure needs status "P", heal a member who is not
                // dead and is below full hit points, and the rest status "D".
                std::optional<std::string> refusal;
                if (service == "cure") {
                    if (member.status != "P") refusal = member.name + " is not poisoned.";
                } else if (service == "heal") {
                    if (member.status == "D") {
                        refusal = member.name + " is dead!";
                    } else if (member.hp >= member.maxHp) {
                        refusal = member.name + " is not hurt.";
                    }
                } else if (member.status != "D") {
                    refusal = member.name + " is not dead.";
                }
                if (refusal) {
                    _speak({*refusal});
                    _anythingElse();
                    return;
                }
                if (!_pay(price)) {
                    _anythingElse();
                    return;
                }
                std::string done;
                // Each service changes only its own part: cure leaves hit points alone, heal
                // leaves the status alone, so a poisoned member stays poisoned, and raising sets
                // both.
                if (service == "cure") {
                    member.status = "G";
                    done = "cured";
                } else if (service == "heal") {
                    member.hp = member.maxHp;
                    done = "healed";
                } else {
                    member.status = "G";
                    member.hp = member.maxHp;
                    done = "restored";
                }
                _sfx("heal");
                _speak({member.name + " is " + done + "!"});
                _anythingElse();
            },
            AskPlayerOptions{.onCancel = [this] {
                log.append("");
                _leaveShop();
            }});
    });
}

std::pair<std::string, std::string> Game::_tavernKeys() const {
    const Terms& words = module->info.terms;
    const std::optional<std::string> meal = keyLetter(words("word.meal"));
    const std::optional<std::string> ale = keyLetter(words("word.ale"));
    // The words' own letters are used only as a pair. If both began with M, or one gave no letter,
    // both fall back to F and A, so the two keys always differ.
    if (meal && ale && *meal != *ale) return {*meal, *ale};
    return {"F", "A"};
}

// showKeys is false when a stray key makes the question come round again, which keeps the list
// from being spoken twice.
void Game::_tavern(bool showKeys) {
    const Terms& words = module->info.terms;
    // Plain variables, not a structured binding: clang 14 cannot capture one.
    const std::pair<std::string, std::string> keys = _tavernKeys();
    // These names refer to the local pair, but the handler captures them by copy and so owns its
    // strings after the pair is gone.
    const std::string& mealKey = keys.first;
    const std::string& aleKey = keys.second;
    // Empty means the shop names no such price: the entry is not listed and its key is answered
    // with "We have none." A price of 0 is still an offer, and a free one.
    std::optional<std::int64_t> meal;
    std::optional<std::int64_t> tip;
    if (const std::int64_t* price = shop->def.prices.find("meal")) meal = *price;
    if (const std::int64_t* price = shop->def.prices.find("tip")) tip = *price;
    if (showKeys) {
        std::vector<std::string> lines;
        if (meal) lines.push_back(mealKey + "-" + std::string(trimAsciiBlanks(words("word.meal"))));
        if (tip) lines.push_back(aleKey + "-" + std::string(trimAsciiBlanks(words("word.ale"))));
        _speak(lines);
    }
    _shopKey(words("msg.foodOrAle"), [this, mealKey, aleKey, meal, tip](const std::string& key) {
        if (key.empty()) {
            _leaveShop();
            return;
        }
        log.gap();
        if (key == mealKey && meal) {
            _meals(*meal);
        } else if (key == aleKey && tip) {
            _ale(*tip);
        } else if (key != mealKey && key != aleKey) {
            // Only a key that is neither of the two asks again; a valid key for something this
            // tavern lacks falls to the last branch.
            _tavern(false);
        } else {
            _speak({"We have none."});
            _anythingElse();
        }
    });
}

void Game::_meals(std::int64_t price) {
    const std::int64_t per = _rule("tavernMealFood", ruleConstant("tavernMealFood").def);
    _speak({"A meal is " + std::to_string(price) + " " + module->info.terms("word.gold") + "."});
    // A meal that gives no food, or takes some, fills nobody up, so the room is a flat 99 and the
    // division by per is avoided. With 9990 food and 5 per meal the room is 1.
    const std::int64_t room =
        per <= 0 ? kMostOfAnItem : saturatingSub(kMostGoldOrFood, party.food) / per;
    sellByCount(*this, price, room,
                {.question = "How many?",
                 .full = "You are full!",
                 .tooMany = "You cannot eat that much!",
                 .thanks = "Here you are."},
                [this, per](std::int64_t n) {
                    // A module's negative meal takes food, but never below none.
                    party.food = clampInt(saturatingAdd(party.food, saturatingMul(n, per)), 0,
                                          kMostGoldOrFood);
                });
}

// One tip buys one question. It is paid before the question is typed, so cancelling there leaves
// the shop with the gold spent, and asking about something else means coming back through the menu
// and paying again.
void Game::_ale(std::int64_t tip) {
    _shopYesNo("Ale and talk cost " + std::to_string(tip) + " " + module->info.terms("word.gold") +
                   ". Pay?",
               [this, tip](bool yes) {
                   log.gap();
                   if (!yes || !_pay(tip)) {
                       _anythingElse();
                       return;
                   }
                   _sfx("talk");
                   _say("Your interest:");
                   log.prompt("?");
                   // The value of arrivals is taken when the question is put, before any action of
                   // the reply can run, and is handed to _stillHere afterwards.
                   _askText(
                       [this, arrival = arrivals](const std::string& text) {
                           log.gap();
                           // A shop without a keeper can still sell ale; the question then gets
                           // the same stock answer as an empty one.
                           if (shopkeeper && !text.empty()) {
                               Conversation talk(
                                   shopkeeper,
                                   [this](const std::optional<std::string>& condition) {
                                       return _holds(condition);
                                   },
                                   firedOnce);
                               // The question of a topic is not asked over ale.
                               const DialogResult result = talk.reply(text);
                               // A reply that ends the talk has its own lines replaced by the
                               // stock answer, but its actions still run below.
                               if (result.ended) {
                                   _speak({"I hear nothing of that."});
                               } else {
                                   _speak(result.lines);
                               }
                               // The actions must run before the check that follows, because they
                               // are what can start a fight or take the keeper away.
                               _sayActions(result.actions);
                               // As in a talk, the visit goes on only with
                               // the keeper still standing here and no fight
                               // begun by the reply; else it ends without a
                               // farewell, the turn passes and the next
                               // prompt (a fight's) follows.
                               if (combat || !_stillHere(*shopkeeper, arrival)) {
                                   shop.reset();
                                   shopkeeper.reset();
                                   _endTurn();
                                   _done();
                                   return;
                               }
                           } else {
                               _speak({"I hear nothing of that."});
                           }
                           _anythingElse();
                       },
                       [this] { _leaveShop(); });
               });
}

// Like the inn, the stable asks once and then ends the visit, whatever the answer was.
void Game::_stable() {
    const Terms& words = module->info.terms;
    const std::int64_t price = priceOf(shop->def, "horse");
    _shopYesNo("A " + toLowerCase(words("vehicle.horse")) + " is " + std::to_string(price) + " " +
                   words("word.gold") + ". Buy?",
               [this, price](bool yes) {
                   log.gap();
                   if (yes) {
                       const Terms& terms = module->info.terms;
                       // Checked before paying, so a party that is not on foot keeps its gold and
                       // its present transport.
                       if (party.transport != Transport::foot) {
                           _speak({terms("msg.mounted")});
                       } else if (_pay(price)) {
                           party.transport = Transport::horse;
                           party.facing = Direction::west;
                           _speak({terms("msg.horseBought")});
                       }
                   }
                   _leaveShop();
               });
}

}  // namespace quillmoor
