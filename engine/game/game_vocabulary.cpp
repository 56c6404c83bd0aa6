// The vocabulary of conditions: what identifiers and functions read of the
// running game.

#include "engine/core/moon.h"
#include "engine/game/game.h"

namespace quillmoor {
namespace {

// Member n counted from 1; none for any number without a member.
const PartyMember* memberNumbered(const Party& party, std::int64_t n) {
    // The check is made on the signed number, before the cast: 0 would otherwise become index -1
    // and wrap to a huge one. In a party of three, 1 to 3 pass and 3 reads index 2.
    if (n < 1 || n > static_cast<std::int64_t>(party.members.size())) return nullptr;
    return &party.members[static_cast<std::size_t>(n - 1)];
}

}  // namespace

// The built-in names are tested first, so a stored variable called "gold" is hidden here and is
// read through var() instead.
Value Game::variable(const std::string& name) {
    if (name == "gold") return party.gold;
    if (name == "food") return party.food;
    if (name == "party_size") return static_cast<std::int64_t>(party.members.size());
    if (name == "turn") return turn;
    if (name == "level") {
        const PartyMember* leader = party.leader();
        // Without a leader the level reads as 0, so a comparison still gets a number.
        return leader ? leader->level : std::int64_t{0};
    }
    if (name == "map") {
        // The dungeon goes before the map, here as for x and y below, so that the place and the
        // coordinates belong together.
        if (dungeon) return dungeon->id();
        if (mapInstance) return mapInstance->def->id;
        return Null{};
    }
    if (name == "x") return dungeon ? dungeon->x : x;
    if (name == "y") return dungeon ? dungeon->y : y;
    return vars[name];
}

Value Game::var(const std::string& id) {
    return vars[id];
}

bool Game::wasVisited(const std::string& placeId) {
    return visited.contains(placeId);
}

std::int64_t Game::countItem(const std::string& itemId) {
    const std::int64_t* held = party.items.find(itemId);
    // An item the party has no entry for counts as 0.
    return held ? *held : 0;
}

bool Game::inParty(const std::string& npcId) {
    return _inParty(npcId);
}

std::optional<std::string> Game::classOf(std::int64_t member) {
    if (const PartyMember* m = memberNumbered(party, member)) return m->classId;
    return std::nullopt;
}

std::optional<std::int64_t> Game::stat(std::int64_t member, const std::string& name) {
    // The member is settled first; a number without one gives no value, whatever the name.
    if (const PartyMember* m = memberNumbered(party, member)) return _memberValue(*m, name);
    return std::nullopt;
}

std::optional<std::string> Game::status(std::int64_t member) {
    if (const PartyMember* m = memberNumbered(party, member)) return m->status;
    return std::nullopt;
}

std::vector<std::int64_t> Game::moonPhases() {
    std::vector<std::int64_t> phases;
    // In a dungeon the list is empty, so a caller must not index it by moon unchecked.
    if (dungeon) return phases;
    phases.reserve(module->rules.moons.size());
    // Phases keep the order of the rules' moons and are worked out from the turn at each call.
    for (const MoonDef& moon : module->rules.moons)
        phases.push_back(moonPhase(turn, moon.phases, moon.turnsPerPhase));
    return phases;
}

}  // namespace quillmoor
