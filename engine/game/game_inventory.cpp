// Using items: the U command, matching a typed name to an item, and finding
// a carried tool by what it does.

#include <unicode/uchar.h>

#include "data/text.h"
#include "data/text_case.h"
#include "engine/game/action_runner.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// A name as the player may type it: capitals, and no blanks or underscores
// anywhere, so that "short sword", "SHORTSWORD" and "short_sword" are one.
std::u16string normalised(std::string_view text) {
    const std::u16string upper = toUtf16(toUpperCase(text));
    std::u16string out;
    out.reserve(upper.size());
    for (char16_t unit : upper) {
        if (unit == u'_' || u_isUWhiteSpace(unit)) continue;
        out.push_back(unit);
    }
    return out;
}

// Typed text shorter than this matches only exactly, never as the start of
// a name.
constexpr std::size_t kPrefixMin = 4;

}  // namespace

std::optional<std::string> Game::matchItem(const std::string& text) const {
    const std::u16string typedKey = normalised(text);
    if (typedKey.empty()) return std::nullopt;

    std::optional<std::string> best;
    int bestScore = 0;
    for (const auto& [id, item] : module->items) {
        const std::u16string nameKey = normalised(item.name);
        int score = 0;
        if (typedKey == nameKey || typedKey == normalised(id)) {
            score = 2;
        } else if (typedKey.size() >= kPrefixMin && nameKey.starts_with(typedKey)) {
            score = 1;
        } else {
            continue;
        }
        const std::int64_t* held = party.items.find(id);
        if (held != nullptr && *held > 0) score += 2;
        // Strictly higher: on a tie the item earlier in the module stays.
        if (score > bestScore) {
            bestScore = score;
            best = id;
        }
    }
    return best;
}

void Game::_use() {
    _say("Which item:");
    log.prompt("?");
    // No cancel callback: Esc ends the command without a turn.
    _askText([this](const std::string& text) {
        if (text.empty()) {
            _done();
            return;
        }
        const std::optional<std::string> itemId = matchItem(text);
        if (!itemId) {
            _fail("Not a usable item!");
            return;
        }
        if (countItem(*itemId) < 1) {
            _fail("None owned!");
            return;
        }
        // A map event for the item here replaces the item's own use. Events
        // never run in a dungeon, so there the item always acts by itself.
        if (!_runEvents("use_item", RunEventsOptions{.item = *itemId})) {
            const ItemDef* item = module->items.find(*itemId);
            if (item == nullptr || item->use.empty()) {
                _say("No effect!");
            } else {
                ActionRunner::run(item->use, *this);
            }
        }
        _endTurn();
        _done();
    });
}

std::optional<std::string> Game::_ownedWithEffect(const std::string& effect) const {
    for (const auto& [itemId, count] : party.items) {
        if (count < 1) continue;
        const ItemDef* item = module->items.find(itemId);
        if (item != nullptr && item->effect == effect) return itemId;
    }
    return std::nullopt;
}

}  // namespace quillmoor
