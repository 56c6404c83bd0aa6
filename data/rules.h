#pragma once

// A module's game rules (rules.json) and the named constants that tune them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/json_node.h"
#include "data/ordered_map.h"
#include "data/values.h"

namespace quillmoor {

// One character statistic.
struct StatDef {
    std::string id;
    std::string name;
    int64_t cap = 50;  // the highest value the statistic can reach
    bool operator==(const StatDef&) const = default;
};

// One moon. Its name is checked when read but not kept.
struct MoonDef {
    int64_t phases = 8;  // 1 to 8
    int64_t turnsPerPhase = 10;
    bool operator==(const MoonDef&) const = default;
};

// What happens when the whole party dies.
struct DeathRule {
    std::string mode = "resurrect";  // "resurrect" or "game_over", stored as written
    std::optional<std::string> map;  // where a resurrected party wakes
    std::optional<GridPoint> at;     // the cell there
    int64_t goldPenaltyPct = 0;      // share of gold lost, 0 to 100
    bool operator==(const DeathRule&) const = default;
};

// A constant's value exactly as the module wrote it: an integer or a real.
class RuleNumber {
  public:
    RuleNumber() = default;
    static RuleNumber integer(int64_t value) { return RuleNumber(value); }
    static RuleNumber realNumber(double value) { return RuleNumber(value); }

    bool isReal() const { return std::holds_alternative<double>(value_); }
    double real() const;
    // Cut toward zero; a real beyond the range of int64_t saturates at its end.
    int64_t truncated() const;

    bool operator==(const RuleNumber&) const = default;

  private:
    explicit RuleNumber(std::variant<int64_t, double> value) : value_(value) {}

    std::variant<int64_t, double> value_ = int64_t{0};
};

// A constant the engine reads, with the default used when a module leaves it
// unset. Call sites take their defaults from here (see ruleConstant) so that
// no two places can disagree about one.
struct RuleConstant {
    std::string_view name;
    int64_t def;
    std::string_view governs;
};

// Chances are percentages: 0 or less never succeeds, 100 or more always does.
inline constexpr std::array<RuleConstant, 50> kRuleConstants = {{
    {"armourHitFactor", 3,
     "points of hit chance removed per point of the target's armour defense (and protection), for "
     "foes hitting members and members hitting foes"},
    {"cannonHitPct", 75, "chance that a ship's cannon shot hits the first monster in its line"},
    {"cannonRange", 3, "cells a cannon shot travels"},
    {"chestTrapAvoidPct", 50, "chance that the party evades a chest's trap (\"Evaded!\")"},
    {"combatMaxIdleRounds", 50, "most rounds the foes act alone while no member can act"},
    {"damageStrDivisor", 5,
     "a member's strength divided by this (clamped to 1..1000 first) is added to melee damage"},
    {"doorOpenTurns", 4,
     "turns an opened door stays open; the open spell holds it one turn longer"},
    {"dropChestTrapPct", 25, "chance that a dropped chest or a dungeon chest is trapped"},
    {"dungeonChestGoldMax", 60,
     "a dungeon chest that holds no dropped gold gives a random amount of gold up to this times "
     "(level + 1), the level counted from 0"},
    {"dungeonChestGoldMin", 10, "and at least this times (level + 1)"},
    {"dungeonSpawnDistance", 3, "distance from the party at which a new dungeon monster is placed"},
    {"dungeonViewDepth", 3,
     "cells the first-person dungeon view reaches while the party has light (1 without)"},
    {"fieldDamage", 8,
     "largest damage of a fire field, in arenas and in dungeons (damage 1 to this)"},
    {"fleeChancePct", 50, "chance that a badly hurt foe flees"},
    {"foeFleeHpPct", 25, "a foe below this percentage of its maximum hit points may flee"},
    {"foePoisonPct", 50, "chance that a poisonous foe's hit poisons"},
    {"foeRangedPct", 75, "chance that a ranged foe tries to shoot on its turn"},
    {"foeSleepPct", 25, "chance that a sleep-causing foe's hit puts the member to sleep"},
    {"handsDamage", 4, "largest melee damage without a weapon"},
    {"hitBase", 50,
     "base of a member's hit chance (dexterity divided by hitDexDivisor, plus this, minus armour)"},
    {"hitDexDivisor", 2, "divisor of dexterity in a member's hit chance (clamped to 1..1000)"},
    {"killSpellPct", 75, "chance that the kill spell slays its target"},
    {"levelStatGainMax", 3, "most points a statistic gains on a level up"},
    {"levelStatGainMin", 1, "fewest points a statistic gains on a level up"},
    {"monsterDespawnDistance", 12, "roaming map monsters farther from the party than this vanish"},
    {"monsterMax", 4, "most roaming monsters at once on a map, or on a dungeon level"},
    {"monsterMovePct", 67, "chance that a roaming monster moves on a turn (maps and dungeons)"},
    {"monsterSpawnDistance", 7,
     "distance from the party of the ring on which new map monsters are placed; the default "
     "follows the map view: half its side (rounded down) plus 2, so 7 for the default view of 11 "
     "cells"},
    {"mpRegenTurns", 4, "turns per magic point regained (below 1: none)"},
    {"npcFollowBackOff", 3, "turns a following person steps back after it has given way"},
    {"npcFollowPatience", 2,
     "turns a following person waits next to the party before it gives way"},
    {"npcWanderPct", 50, "chance that a wandering person moves on a turn"},
    {"npcWanderRadius", 4, "how far a wandering person strays from its home cell"},
    {"orbDamage", 20, "largest damage from touching a dungeon orb"},
    {"orbStatGain", 2, "points a statistic gains from a dungeon orb (up to its cap)"},
    {"poisonDamage", 1, "hit points a poisoned member loses each turn"},
    {"regenerateHp", 2, "hit points a regenerating foe regains each round (up to its maximum)"},
    {"repelUndeadPct", 75, "chance that the repel-undead spell drives off an undead foe"},
    {"shipIntoWindSlowPct", 50,
     "chance that a ship sailing into the wind makes no progress (\"Slow progress!\")"},
    {"shopSellPct", 50, "percentage of an item's price paid when the party sells it"},
    {"sleepSpellPct", 75, "chance that the sleep spell puts each foe to sleep"},
    {"sleepWakePct", 20, "chance each turn or round that a sleeping member or foe wakes"},
    {"starveDamage", 2, "hit points each living member loses when the food runs out"},
    {"stealFoodMax", 25,
     "most food a food-stealing foe takes (1 to this, no more than the party has)"},
    {"stealGoldMax", 50,
     "most gold a gold-stealing foe takes (1 to this, no more than the party has)"},
    {"tavernMealFood", 10, "food a tavern meal gives"},
    {"teleportPct", 25, "chance that a teleporting foe jumps on its turn"},
    {"torchTurns", 100,
     "lighting a torch raises the party's remaining light to this many turns (never lowers it); "
     "the light spell without a power raises it to twice this"},
    {"trapAvoidPct", 50, "chance that the party evades a dungeon trap (\"Evaded!\")"},
    {"trapDamage", 10, "largest damage of a chest trap, a dungeon trap and a harmful fountain"},
}};

// The row of a constant by name (case-sensitive), or null.
const RuleConstant* findRuleConstant(std::string_view name);

// The row of a constant, checked while compiling: a misspelt name does not build.
consteval const RuleConstant& ruleConstant(std::string_view name) {
    for (const RuleConstant& row : kRuleConstants) {
        if (row.name == name) return row;
    }
    throw "unknown rule constant";
}

// The spawn ring follows the view, so that new monsters appear just out of sight.
constexpr int64_t defaultMonsterSpawnDistance(int64_t viewSize) {
    return viewSize / 2 + 2;
}

inline constexpr std::array<int64_t, 8> kDefaultXpTable = {0, 100, 200, 400, 800, 1600, 3200, 6400};

struct Rules {
    std::vector<StatDef> stats;
    bool peerNeedsItem = false;  // Peer needs a view item even outside dungeons
    int64_t maxLevel = 8;
    std::vector<int64_t> xp{kDefaultXpTable.begin(), kDefaultXpTable.end()};
    int64_t hpPerLevel = 100;
    int64_t partyMax = 8;
    int64_t foodMovesPerUnit = 10;  // turns per unit of food used
    std::vector<MoonDef> moons;
    int64_t windChangePct = 0;  // chance per turn that the wind turns
    DeathRule death;
    OrderedMap<RuleNumber> constants;  // in document order

    // Never fails: every flaw becomes a report line and the rule keeps its
    // default, or the value as read when only its range is wrong.
    static Rules fromJson(const JsonNode& root);
    bool operator==(const Rules&) const = default;

    // The number stored under the name, or the default.
    RuleNumber k(std::string_view name, int64_t def) const;
    // The same, cut toward zero to an integer, as the engine acts on it.
    int64_t kInt(std::string_view name, int64_t def) const { return k(name, def).truncated(); }
    int64_t kInt(const RuleConstant& constant) const { return kInt(constant.name, constant.def); }
};

}  // namespace quillmoor
