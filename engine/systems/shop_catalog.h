#pragma once

// The open shop as its dialogues and the side panel see it. Declared with
// what the side panel reads; the shops' work fills in the offers, prices and
// the panel with their rules.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/game_module.h"
#include "data/text_case.h"
#include "engine/model/party.h"

namespace quillmoor {

class ShopCatalog {
  public:
    ShopCatalog(std::shared_ptr<const GameModule> module, const ShopDef& def)
        : module(std::move(module)), def(def) {}

    std::shared_ptr<const GameModule> module;
    const ShopDef& def;  // lives in the module

    // The shop's kind in capitals (WEAPONS, INN ...).
    std::string title() const { return toUpperCase(def.kind); }

    // Filled by the shops' work (what the shop buys of the party's goods).
    // Until then no shop lists anything and the roster stays.
    std::optional<std::vector<std::string>> panel(const Counts& /*items*/) const {
        return std::nullopt;
    }
};

}  // namespace quillmoor
