// The Ztats pages of members and of the party's inventory.

#include "data/int_math.h"
#include "data/text.h"
#include "engine/game/game.h"

namespace quillmoor {

std::vector<InventoryPage> Game::_inventoryPages() const {
    return Inventory::visiblePages(*module, party.items, party.mixtures);
}

int Game::_sheetPageCount() const {
    return static_cast<int>(party.members.size() + _inventoryPages().size());
}

void Game::_sheetInput(const GameInput& input) {
    if (!sheet) return;
    const auto members = static_cast<std::int64_t>(party.members.size());
    const std::int64_t count = _sheetPageCount();
    const std::int64_t page = *sheet;
    std::optional<std::int64_t> next;

    // A typed digit, or a pad letter, counts as the number it spells.
    std::optional<std::int64_t> number;
    if (const auto* c = std::get_if<CharInput>(&input)) number = parseDecimalInt64(c->text);
    if (const auto* c = std::get_if<CommandInput>(&input)) number = parseDecimalInt64(c->letter);

    if (const auto* d = std::get_if<DirectionInput>(&input)) {
        const bool forward = d->direction == Direction::east || d->direction == Direction::south;
        next = floorMod(saturatingAdd(page, forward ? 1 : -1), count);
    } else if (const auto* select = std::get_if<SelectInput>(&input)) {
        if (select->index >= 0 && select->index < members) next = select->index;
    } else if (std::holds_alternative<ScrollInput>(input)) {
        // The wheel flips between the members and the pack.
        next = page < members ? members : 0;
    } else if (number == 0) {
        next = members;
    } else if (number && *number >= 1 && *number <= members) {
        next = *number - 1;
    }

    if (next) {
        sheet = static_cast<int>(*next);
        return;
    }
    sheet.reset();
    _done();
}

}  // namespace quillmoor
