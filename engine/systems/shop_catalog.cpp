#include "engine/systems/shop_catalog.h"

#include <algorithm>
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

// Letters are unique within a shop, so this order is total.
std::vector<ShopOffer> sorted(std::vector<ShopOffer> offers) {
    std::stable_sort(offers.begin(), offers.end(),
                     [](const ShopOffer& a, const ShopOffer& b) { return a.letter < b.letter; });
    return offers;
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

std::optional<std::string> ShopCatalog::letterOf(const std::string& itemId) const {
    if (const std::optional<std::string_view> kind = itemKind())
        return Inventory::letterOf(*module, *kind, itemId);
    std::int64_t position = 0;
    for (const auto& [id, price] : def.stock) {
        if (position >= Inventory::kLetters) break;
        if (id == itemId) return letterAt(position);
        ++position;
    }
    return std::nullopt;
}

std::vector<ShopOffer> ShopCatalog::offers() const {
    std::vector<ShopOffer> out;
    for (const auto& [id, price] : def.stock) {
        if (std::optional<std::string> letter = letterOf(id))
            out.push_back(ShopOffer{.id = id, .letter = std::move(*letter), .value = price});
    }
    return sorted(std::move(out));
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
    const std::optional<std::string_view> kind = itemKind();
    std::vector<ShopOffer> out;
    for (const auto& [id, count] : items) {
        if (count <= 0) continue;
        if (kind) {
            const ItemDef* item = module->items.find(id);
            if (item == nullptr || item->kind != *kind) continue;
        } else if (!def.stock.contains(id)) {
            continue;
        }
        if (std::optional<std::string> letter = letterOf(id))
            out.push_back(ShopOffer{.id = id, .letter = std::move(*letter), .value = count});
    }
    return sorted(std::move(out));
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
