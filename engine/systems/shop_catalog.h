#pragma once

// The open shop as its dialogues and the side panel see it: which wares it
// offers under which letters and prices, which healer services it sells,
// what it pays for the party's goods, and the side panel's title and lines.
//
// Two letter schemes. Weapons, armour and reagents shops letter an item as
// the party's inventory page of its kind does (its place among the module's
// items of that kind), so an item bears one letter in every shop and in the
// pack, and a shop's list may skip letters. Every other shop letters its own
// stock in file order. Past Z an item has no letter and is neither offered
// nor bought.
//
// Nothing is cached: every answer is computed afresh from the module and the
// party's items, so a change to the pack shows at once. Each answer finds the
// letters in one walk that stops at the 26th, however many items the module
// or the shop has.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/game_module.h"
#include "engine/model/party.h"

namespace quillmoor {

// One line of a shop's list: an item id (or a healer service), its letter,
// and a price in gold (in the party's stock, a count).
struct ShopOffer {
    std::string id;
    std::string letter;
    std::int64_t value = 0;

    bool operator==(const ShopOffer&) const = default;
};

class ShopCatalog {
  public:
    ShopCatalog(std::shared_ptr<const GameModule> module, const ShopDef& def);

    std::shared_ptr<const GameModule> module;
    const ShopDef& def;  // lives in the module

    // The wares in stock that have a letter here, with their prices, by letter.
    std::vector<ShopOffer> offers() const;
    // Cure, heal and resurrect, those the shop prices, lettered A, B, C in turn.
    std::vector<ShopOffer> services() const;
    // What the shop would buy of the party's items (of its kind; for a shop
    // without one, what it stocks), with the counts held, by letter.
    std::vector<ShopOffer> partyStock(const Counts& items) const;
    // What the shop pays for one: its stock price, else the item's own price,
    // else 0, times the percentage over 100, cut toward zero.
    std::int64_t sellPrice(const std::string& itemId, std::int64_t pct) const;
    // The item's name, or the id when the module has no such item.
    std::string itemName(const std::string& itemId) const;
    std::optional<std::string> letterOf(const std::string& itemId) const;
    // The item kind a weapons, armour or reagents shop deals in; none for the
    // others.
    std::optional<std::string_view> itemKind() const;
    // Weapons, armour, reagents and guild shops.
    bool isItemShop() const;
    // The side panel while the shop is open: none for a shop that does not
    // deal in items (the roster shows); "None" when the party has nothing the
    // shop would take; else letter, "-", the count in two digits (at most
    // 99), a blank and the short name.
    std::optional<std::vector<std::string>> panel(const Counts& items) const;
    // The shop's kind in capitals (WEAPONS, ARMOUR, INN ...).
    std::string title() const;

  private:
    // The ids that bear a letter here, in letter order (A first): the
    // module's first 26 items of the shop's kind, else the first 26 of its
    // stock.
    std::vector<const std::string*> lettered() const;
};

}  // namespace quillmoor
