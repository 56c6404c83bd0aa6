// Variables, the party's purse and provisions, and the items it carries.

#include "data/int_math.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// The upper bound of gold and food alike; setVariable applies it.
constexpr std::int64_t kMostGoldOrFood = 9999;

}  // namespace

void Game::setVariable(const std::string& name, const Value& value) {
    if (name == "gold") {
        party.gold = clampInt(Expr::asInt(value), 0, kMostGoldOrFood);
    } else if (name == "food") {
        party.food = clampInt(Expr::asInt(value), 0, kMostGoldOrFood);
    } else {
        vars.set(name, value);
    }
}

// Gold and food go through setVariable to get its bounds: 9990 gold plus 20 ends at 9999, and a
// loss beyond the purse ends at 0.
void Game::addTo(const std::string& name, std::int64_t n) {
    if (name == "gold") {
        setVariable(name, saturatingAdd(n, party.gold));
    } else if (name == "food") {
        setVariable(name, saturatingAdd(n, party.food));
    } else {
        vars.add(name, n);
    }
}

// A count below 1 is ignored, so a negative gift takes nothing away.
void Game::giveItem(const std::string& itemId, std::int64_t count) {
    if (count < 1) return;
    const std::int64_t* held = party.items.find(itemId);
    const std::int64_t total = saturatingAdd(held ? *held : 0, count);
    // An entry restored from a save may already lie below 1.
    if (total < 1) {
        // With -5 held, a gift of 3 makes -2, and the entry goes.
        party.items.erase(itemId);
    } else {
        party.items.put(itemId, total);
    }
}

// Taking more than is held removes the entry: 2 less 5 is below 1.
void Game::takeItem(const std::string& itemId, std::int64_t count) {
    if (count < 1) return;
    std::int64_t* held = party.items.find(itemId);
    if (held == nullptr) return;
    *held = saturatingSub(*held, count);
    if (*held < 1) party.items.erase(itemId);
}

}  // namespace quillmoor
