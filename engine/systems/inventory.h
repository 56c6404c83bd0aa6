#pragma once

// What the party carries, as the player sees and picks it: pages by kind,
// the letter of each item within its kind, and the lines of a page.
//
// An item's letter depends only on the module (its place among the module's
// items of that kind, A for the first, none past the 26th), never on what the
// party holds, so an item keeps its letter on the inventory pages, in Ready
// and Wear, when mixing and in the shops. Inventory has no state: every
// operation takes the module and the party's counts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/game_module.h"
#include "engine/model/party.h"

namespace quillmoor {

// One inventory page: the item kind it lists ("mixture" for mixed spells),
// whether its lines carry letters, and the term key of its title.
struct InventoryPage {
    std::string kind;
    bool lettered = false;
    std::string title;

    bool operator==(const InventoryPage&) const = default;
};

// One line of a page before it is written: how many, of which item.
struct StockEntry {
    std::int64_t count = 0;
    std::string id;

    bool operator==(const StockEntry&) const = default;
};

class Inventory {
  public:
    Inventory() = delete;

    // Letters run A to Z; later items of a kind have none.
    static constexpr std::int64_t kLetters = 26;

    // The six pages, always in this order.
    static const std::array<InventoryPage, 6>& pages();

    // The ids of the module's items of the kind, in module order.
    static std::vector<std::string> idsOf(const GameModule& module, std::string_view kind);
    // "A" for the first item of the kind; none for an item of another kind,
    // an unknown id, or one past the 26th.
    static std::optional<std::string> letterOf(const GameModule& module, std::string_view kind,
                                               const std::string& itemId);
    // The item of the kind whose letter is the text: exactly one character,
    // taken in capitals, A to Z, within the kind's items; else none.
    static std::optional<std::string> byLetter(const GameModule& module, std::string_view kind,
                                               std::string_view text);
    // The module's items of the kind that the party holds one or more of, in
    // module order.
    static std::vector<StockEntry> stock(const GameModule& module, std::string_view kind,
                                         const Counts& items);
    // The pages with something on them, in page order; when none has, the
    // first page the module has anything for (weapons when it has nothing),
    // so the list is never empty.
    static std::vector<InventoryPage> visiblePages(const GameModule& module, const Counts& items,
                                                   const Counts& mixtures);
    // The lines of an item page: letter (or "?"), "-", the count in two
    // digits (at most 99), a blank and the short name; "None" when empty.
    static std::vector<std::string> lines(const GameModule& module, std::string_view kind,
                                          const Counts& items, bool lettered = true);
    // The spells mixed, by their letters: letter, "-", the doses in two
    // digits, a blank and the name; "None" when there are none.
    static std::vector<std::string> mixtureLines(const GameModule& module, const Counts& mixtures);
};

}  // namespace quillmoor
