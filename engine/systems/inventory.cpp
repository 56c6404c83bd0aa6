/*
 * Turns the party's counts into pages and text lines, and translates between items and their
 * letters. The lists walk the module's items or spells, not the counts, so they follow the
 * module's order and an id the module does not define gets no line. A letter is the item's place
 * among all items of its kind, held or not. letterOf, byLetter and lines each count that place
 * themselves and must agree, or a letter shown on a page would pick another item.
 */
#include "engine/systems/inventory.h"

#include <algorithm>

#include "data/int_math.h"
#include "data/text.h"
#include "data/text_case.h"

namespace quillmoor {
namespace {

// The one page kind filled from the module's spells and the mixture counts instead of its items.
constexpr std::string_view kMixture = "mixture";
constexpr std::string_view kNone = "None";

// A count as the pages show it: two digits, at most 99.
std::string twoDigits(std::int64_t count) {
    // Limits what is shown, not what is held: 7 gives 07, 250 gives 99 and a negative count 00.
    const std::int64_t shown = clampInt(count, 0, 99);
    return (shown < 10 ? "0" : "") + std::to_string(shown);
}

// An id without an entry counts as zero, so callers need not tell the two apart.
std::int64_t held(const Counts& counts, const std::string& id) {
    const std::int64_t* count = counts.find(id);
    return count ? *count : 0;
}

// Whether the module has anything a page could ever list.
bool moduleUses(const GameModule& module, const InventoryPage& page) {
    if (page.kind == kMixture) return !module.spells.empty();
    return std::any_of(module.items.begin(), module.items.end(),
                       [&](const auto& entry) { return entry.second.kind == page.kind; });
}

}  // namespace

// The order matters: visiblePages keeps it, and the first page is its last resort.
const std::array<InventoryPage, 6>& Inventory::pages() {
    static const std::array<InventoryPage, 6> kPages = {{
        {"weapon", true, "page.weapons"},
        {"armour", true, "page.armour"},
        {"consumable", false, "page.equipment"},
        {"special", false, "page.items"},
        {"reagent", true, "page.reagents"},
        {std::string(kMixture), true, "page.mixtures"},
    }};
    return kPages;
}

std::vector<std::string> Inventory::idsOf(const GameModule& module, std::string_view kind) {
    std::vector<std::string> ids;
    for (const auto& [id, item] : module.items) {
        if (item.kind == kind) ids.push_back(id);
    }
    return ids;
}

std::optional<std::string> Inventory::letterOf(const GameModule& module, std::string_view kind,
                                               const std::string& itemId) {
    std::int64_t position = 0;
    for (const auto& [id, item] : module.items) {
        if (item.kind != kind) continue;
        // Tested before the id, so an item beyond the last letter gives none even though the
        // module has it.
        if (position >= kLetters) return std::nullopt;
        if (id == itemId) return std::string(1, static_cast<char>('A' + position));
        ++position;
    }
    return std::nullopt;
}

std::optional<std::string> Inventory::byLetter(const GameModule& module, std::string_view kind,
                                               std::string_view text) {
    // Refuses empty text and longer words, and also a single character that needs two UTF-16
    // units.
    if (utf16Length(text) != 1) return std::nullopt;
    // Case-mapped as a whole character, as the key prompt maps the key.
    const std::string upper = toUpperCase(text);
    // The size is in bytes, so a letter whose capital is not plain ASCII is refused here, as
    // digits and signs are.
    if (upper.size() != 1 || upper[0] < 'A' || upper[0] > 'Z') return std::nullopt;
    const std::int64_t wanted = upper[0] - 'A';
    std::int64_t position = 0;
    for (const auto& [id, item] : module.items) {
        if (item.kind != kind) continue;
        // The item is returned whether or not the party holds it, so a caller that means to use it
        // must look at the count.
        if (position == wanted) return id;
        ++position;
    }
    return std::nullopt;
}

std::vector<StockEntry> Inventory::stock(const GameModule& module, std::string_view kind,
                                         const Counts& items) {
    std::vector<StockEntry> entries;
    for (const auto& [id, item] : module.items) {
        if (item.kind != kind) continue;
        const std::int64_t count = held(items, id);
        if (count > 0) entries.push_back(StockEntry{count, id});
    }
    return entries;
}

std::vector<InventoryPage> Inventory::visiblePages(const GameModule& module, const Counts& items,
                                                   const Counts& mixtures) {
    std::vector<InventoryPage> shown;
    for (const InventoryPage& page : pages()) {
        // An entry left at zero does not fill a page; at least one count above zero is needed.
        const bool filled = page.kind == kMixture
                                ? std::any_of(mixtures.begin(), mixtures.end(),
                                              [](const auto& entry) { return entry.second > 0; })
                                : !stock(module, page.kind, items).empty();
        if (filled) shown.push_back(page);
    }
    if (!shown.empty()) return shown;
    // An empty pack still shows a page, and the one the module would fill.
    for (const InventoryPage& page : pages()) {
        if (moduleUses(module, page)) return {page};
    }
    // Reached when the module has nothing for any page, so the result is never empty.
    return {pages().front()};
}

std::vector<std::string> Inventory::lines(const GameModule& module, std::string_view kind,
                                          const Counts& items, bool lettered) {
    // The walk that finds what the party holds also counts each item's place
    // among its kind, which is its letter.
    std::vector<std::string> out;
    std::int64_t position = 0;
    for (const auto& [id, item] : module.items) {
        if (item.kind != kind) continue;
        // Taken before the count is looked at, so an item the party lacks still uses up its
        // letter. If the first weapon has count 0 and the second is an Axe with count 2, the
        // lettered line is "B-02 Axe".
        const std::int64_t place = position++;
        const std::int64_t count = held(items, id);
        if (count <= 0) continue;
        std::string line;
        if (lettered)
            line = (place < kLetters ? std::string(1, static_cast<char>('A' + place)) : "?") + "-";
        line += twoDigits(count) + " " + item.shortName;
        out.push_back(std::move(line));
    }
    // A page with nothing on it shows this one word instead of staying blank.
    if (out.empty()) return {std::string(kNone)};
    return out;
}

std::vector<std::string> Inventory::mixtureLines(const GameModule& module, const Counts& mixtures) {
    struct Mixed {
        // Points into the module's spells, which spares a copy; the list is gone before the method
        // returns.
        const SpellDef* spell;
        std::int64_t doses;
    };
    std::vector<Mixed> mixed;
    for (const auto& [id, spell] : module.spells) {
        const std::int64_t doses = held(mixtures, id);
        if (doses > 0) mixed.push_back(Mixed{&spell, doses});
    }
    if (mixed.empty()) return {std::string(kNone)};
    // Stable, so that spells sharing a letter keep the module's order.
    std::stable_sort(mixed.begin(), mixed.end(), [](const Mixed& a, const Mixed& b) {
        // Mixtures go by the spell's own letter, not by its place in the module as items do.
        return a.spell->letter < b.spell->letter;
    });
    std::vector<std::string> out;
    out.reserve(mixed.size());
    for (const Mixed& entry : mixed)
        out.push_back(entry.spell->letter + "-" + twoDigits(entry.doses) + " " + entry.spell->name);
    return out;
}

}  // namespace quillmoor
