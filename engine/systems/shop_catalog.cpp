#include "engine/systems/shop_catalog.h"

#include <array>
#include <utility>

#include "data/int_math.h"
#include "data/text_case.h"
#include "engine/systems/inventory.h"

namespace quillmoor {
namespace {

constexpr std::array<std::string_view, 3> kServices = {"cure", "heal", "resurrect"};

std::string letterAt(std::int64_t position) {
    return std::string(1, static_cast<char>('A' + position));
}

std::string twoDigits(std::int64_t count) {
    const std::int64_t shown = clampInt(count, 0, 99);
    return (shown < 10 ? "0" : "") + std::to_string(shown);
}

}  // namespace

ShopCatalog::ShopCatalog(std::shared_ptr<const GameModule> moduleArg, const ShopDef& defArg)
    : module(std::move(moduleArg)), def(defArg) {}

std::optional<std::string_view> ShopCatalog::itemKind() const {
    if (def.kind == "weapons") return "weapon";
    if (def.kind == "armour") return "armour";
    if (def.kind == "reagents") return "reagent";
    return std::nullopt;
}

bool ShopCatalog::isItemShop() const {
    return def.kind == "weapons" || def.kind == "armour" || def.kind == "reagents" ||
           def.kind == "guild";
}

std::vector<const std::string*> ShopCatalog::lettered() const {
    // One walk, which ends at the last letter: a module of many items (or a
    // long stock) costs no more than the items before the 26th lettered one.
    std::vector<const std::string*> ids;
    ids.reserve(Inventory::kLetters);
    if (const std::optional<std::string_view> kind = itemKind()) {
        for (const auto& [id, item] : module->items) {
            if (static_cast<std::int64_t>(ids.size()) >= Inventory::kLetters) break;
            if (item.kind == *kind) ids.push_back(&id);
        }
    } else {
        for (const auto& [id, price] : def.stock) {
            if (static_cast<std::int64_t>(ids.size()) >= Inventory::kLetters) break;
            ids.push_back(&id);
        }
    }
    return ids;
}

std::optional<std::string> ShopCatalog::letterOf(const std::string& itemId) const {
    const std::vector<const std::string*> ids = lettered();
    for (std::size_t position = 0; position < ids.size(); ++position) {
        if (*ids[position] == itemId) return letterAt(static_cast<std::int64_t>(position));
    }
    return std::nullopt;
}

std::vector<ShopOffer> ShopCatalog::offers() const {
    // Only a lettered ware is offered, so the lettered items are looked up
    // in the stock rather than the whole stock walked; taken in letter
    // order, the list needs no sorting.
    std::vector<ShopOffer> out;
    const std::vector<const std::string*> ids = lettered();
    for (std::size_t position = 0; position < ids.size(); ++position) {
        if (const std::int64_t* price = def.stock.find(*ids[position])) {
            out.push_back(ShopOffer{.id = *ids[position],
                                    .letter = letterAt(static_cast<std::int64_t>(position)),
                                    .value = *price});
        }
    }
    return out;
}

std::vector<ShopOffer> ShopCatalog::services() const {
    std::vector<ShopOffer> out;
    for (const std::string_view service : kServices) {
        const std::int64_t* price = def.prices.find(std::string(service));
        if (price == nullptr) continue;
        out.push_back(ShopOffer{.id = std::string(service),
                                .letter = letterAt(static_cast<std::int64_t>(out.size())),
                                .value = *price});
    }
    return out;
}

std::vector<ShopOffer> ShopCatalog::partyStock(const Counts& items) const {
    // The lettered items are exactly those of the shop's kind (or of its
    // stock) that have a letter: each is looked up in the pack, in letter
    // order.
    std::vector<ShopOffer> out;
    const std::vector<const std::string*> ids = lettered();
    for (std::size_t position = 0; position < ids.size(); ++position) {
        const std::int64_t* count = items.find(*ids[position]);
        if (count == nullptr || *count <= 0) continue;
        out.push_back(ShopOffer{.id = *ids[position],
                                .letter = letterAt(static_cast<std::int64_t>(position)),
                                .value = *count});
    }
    return out;
}

std::int64_t ShopCatalog::sellPrice(const std::string& itemId, std::int64_t pct) const {
    std::int64_t price = 0;
    if (const std::int64_t* stocked = def.stock.find(itemId)) {
        price = *stocked;
    } else if (const ItemDef* item = module->items.find(itemId)) {
        price = item->price;
    }
    // Integer division cuts toward zero, as the shop counts.
    return saturatingMul(price, pct) / 100;
}

std::string ShopCatalog::itemName(const std::string& itemId) const {
    const ItemDef* item = module->items.find(itemId);
    return item != nullptr ? item->name : itemId;
}

std::optional<std::vector<std::string>> ShopCatalog::panel(const Counts& items) const {
    if (!isItemShop()) return std::nullopt;
    const std::vector<ShopOffer> stock = partyStock(items);
    if (stock.empty()) return std::vector<std::string>{"None"};
    std::vector<std::string> lines;
    lines.reserve(stock.size());
    for (const ShopOffer& entry : stock) {
        const ItemDef* item = module->items.find(entry.id);
        lines.push_back(entry.letter + "-" + twoDigits(entry.value) + " " +
                        (item != nullptr ? item->shortName : entry.id));
    }
    return lines;
}

std::string ShopCatalog::title() const {
    return toUpperCase(def.kind);
}

}  // namespace quillmoor
