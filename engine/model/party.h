#pragma once

// The group the player leads and its adventurers. Plain records owned by the
// running game; the rules that change them live in the parts of Game.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/game_module.h"
#include "data/json.h"
#include "engine/core/direction.h"
#include "engine/core/linked_map.h"
#include "engine/model/vehicle.h"

namespace quillmoor {

using Counts = LinkedMap<std::string, std::int64_t>;

// Named arguments of PartyMember::create.
struct MemberOptions {
    Counts bonus;                      // stat id to points added to the class's value
    std::optional<std::string> npcId;  // the NPC the member was recruited from
};

struct PartyMember {
    std::string name;
    std::string classId;  // JSON "class"; may name a class the module lacks
    std::string sex;      // "male", "female" or "other"
    std::optional<std::string> npc;
    std::int64_t hp = 0;
    std::int64_t maxHp = 0;
    std::int64_t level = 1;
    Counts stats;  // in the order of the rules' stats
    std::int64_t mp = 0;
    std::int64_t xp = 0;
    std::optional<std::string> weapon;  // none: bare hands
    std::optional<std::string> armour;
    std::string status = "G";  // G good, P poisoned, S asleep, D dead

    bool operator==(const PartyMember&) const = default;

    // A new member of the class: stats from the class plus the bonus, each
    // within 1 and its cap; the class's start level, hit points for it, the
    // experience the table gives that level, the class's start gear (none is
    // taken from the party's stock), status G and full magic points.
    static PartyMember create(const GameModule& module, const std::string& classId,
                              std::string name, std::string sex, const MemberOptions& options = {});

    bool alive() const { return status != "D"; }
    // The stat's value, 0 when the member has none.
    std::int64_t stat(const std::string& id) const;
    // The class's magic stat times its multiplier, rounded down; 0 when the
    // module does not define the class.
    std::int64_t maxMp(const GameModule& module) const;

    // Keys in the order name, class, sex, hp, maxHp, level, status, stats, mp,
    // xp, weapon, armour, npc; a missing weapon, armour or npc is written null.
    Json toJson() const;
    // Takes every value as stored. Throws SaveFormatError when a required key
    // is missing or a value has the wrong type.
    static PartyMember fromJson(const Json& value);
};

struct Party {
    std::vector<PartyMember> members;  // index 0 is the leader
    std::int64_t gold = 0;
    std::int64_t food = 0;
    Counts items;     // item id to count
    Counts mixtures;  // spell id to doses
    std::int64_t light = 0;
    Transport transport = Transport::foot;
    Direction facing = Direction::west;
    bool aloft = false;

    Party() = default;
    Party(std::int64_t gold, std::int64_t food, Counts items)
        : gold(gold), food(food), items(std::move(items)) {}

    bool operator==(const Party&) const = default;

    // The module's starting party: its gold, food, the items it holds at least
    // one of, and its listed members.
    // When it lists none and allowDefaultMember is set, one "Wanderer" joins,
    // of the first creation class, else the first class, else "fighter".
    static Party start(const GameModule& module, bool allowDefaultMember);

    int aliveCount() const;

    // The first member, or null for an empty party (a party is empty only
    // while a new game waits for character creation).
    PartyMember* leader() { return members.empty() ? nullptr : &members.front(); }
    const PartyMember* leader() const { return members.empty() ? nullptr : &members.front(); }

    // Keys in the order gold, food, items, transport, facing, aloft, mixtures,
    // light, members.
    Json toJson() const;
    // Throws SaveFormatError on a missing required key, a wrong type or an
    // unknown transport or facing; a missing light is 0 and missing mixtures
    // none. Nothing is clamped or recomputed.
    static Party fromJson(const Json& value);

    // Takes over the other party's whole state while this object stays the
    // one the game holds.
    void replaceWith(Party other);
};

}  // namespace quillmoor
