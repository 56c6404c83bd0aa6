#pragma once

// The party's goods as the player sees them: pages by kind, letters and the
// lines of a page. Declared with what the side panel reads; the inventory work
// fills in the letters, stocks and lines with their rules. Until then every
// page lists nothing.

#include <string>
#include <vector>

#include "data/game_module.h"
#include "engine/model/party.h"

namespace quillmoor {

// One page of the inventory: an item kind (or "mixture"), whether its lines
// carry letters, and the word key of its title.
struct InventoryPage {
    std::string kind;
    bool lettered = true;
    std::string title;

    bool operator==(const InventoryPage&) const = default;
};

class Inventory {
  public:
    Inventory() = delete;

    // Filled by the inventory work (the pages the party has goods on). Until
    // then the one page a party with nothing sees: the weapons.
    static std::vector<InventoryPage> visiblePages(const GameModule& /*module*/,
                                                   const Counts& /*items*/,
                                                   const Counts& /*mixtures*/) {
        return {InventoryPage{.kind = "weapon", .lettered = true, .title = "page.weapons"}};
    }

    // Filled by the inventory work (one line per item held). Until then the
    // line of an empty page.
    static std::vector<std::string> lines(const GameModule& /*module*/, const std::string& /*kind*/,
                                          const Counts& /*items*/, bool /*lettered*/ = true) {
        return {"None"};
    }

    // Filled by the inventory work (one line per spell mixed). Until then the
    // line of an empty page.
    static std::vector<std::string> mixtureLines(const GameModule& /*module*/,
                                                 const Counts& /*mixtures*/) {
        return {"None"};
    }
};

}  // namespace quillmoor
