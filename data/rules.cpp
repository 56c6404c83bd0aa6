/*
 * Reads a module's game rules from JSON and answers lookups of its tuning constants.
 * Rules::fromJson starts from the defaults in Rules, overwrites them key by key and reports flaws
 * as it goes on. Constants pass through readConstant, which keeps integers and reals apart in a
 * RuleNumber; later k finds one by name and kInt cuts it to an integer with truncated.
 */
#include "data/rules.h"

#include <cmath>
#include <limits>

#include "data/grid.h"

namespace quillmoor {

double RuleNumber::real() const {
    if (const auto* i = std::get_if<int64_t>(&value_)) return static_cast<double>(*i);
    return std::get<double>(value_);
}

int64_t RuleNumber::truncated() const {
    if (const auto* i = std::get_if<int64_t>(&value_)) return *i;
    double d = std::get<double>(value_);
    // NaN must leave first: both range tests below are false for it, so it would reach the cast,
    // which is undefined for NaN.
    if (std::isnan(d)) return 0;
    // 2^63 is exact as a double; casting anything at or beyond it is undefined.
    constexpr double kLimit = 9223372036854775808.0;
    if (d >= kLimit) return std::numeric_limits<int64_t>::max();
    // Strictly less, because -2^63 itself fits in int64_t. So 1e19 gives the maximum, -1e19 the
    // minimum and -2.7 gives -2.
    if (d < -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);  // the cast cuts toward zero
}

// The result points into the constant table, so it stays valid for the whole run.
const RuleConstant* findRuleConstant(std::string_view name) {
    for (const RuleConstant& row : kRuleConstants) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

namespace {

// Expects a JSON number, which fromJson checks first. The unsigned test must precede the
// conversion to double, or 9223372036854775808 would be stored as a real instead of as the int64_t
// maximum.
RuleNumber readConstant(const Json& value) {
    if (auto n = jsonToInt64(value, false)) return RuleNumber::integer(*n);
    if (value.is_number_unsigned()) {
        // Above the int64_t range: the engine could only ever act on the largest.
        return RuleNumber::integer(std::numeric_limits<int64_t>::max());
    }
    return RuleNumber::realNumber(value.get<double>());
}

}  // namespace

Rules Rules::fromJson(const JsonNode& root) {
    Rules rules;
    root.allowKeys({"stats", "maxLevel", "xp", "hpPerLevel", "partyMax", "foodMovesPerUnit",
                    "moons", "wind", "death", "constants", "peerNeedsItem"});

    JsonNode death = root["death"];
    rules.death.mode = death.str("mode", "resurrect");
    if (rules.death.mode != "resurrect" && rules.death.mode != "game_over") {
        death["mode"].error("must be one of resurrect/game_over");
    }

    rules.xp = root.intList("xp", rules.xp);
    rules.maxLevel = root.integer("maxLevel", {.def = 8, .min = 1});
    // The default table has 8 entries, so a module that sets maxLevel to 10 and writes no xp is
    // reported too. Neither value is changed.
    if (static_cast<int64_t>(rules.xp.size()) < rules.maxLevel) {
        root["xp"].error("needs at least maxLevel (" + std::to_string(rules.maxLevel) +
                         ") entries");
    }

    for (const JsonNode& stat : root["stats"].items(true)) {
        StatDef def;
        def.id = stat.str("id");
        def.name = stat.str("name");
        def.cap = stat.integer("cap", {.def = 50, .min = 1});
        rules.stats.push_back(std::move(def));
    }

    rules.hpPerLevel = root.integer("hpPerLevel", {.def = 100, .min = 1});
    rules.partyMax = root.integer("partyMax", {.def = 8, .min = 1, .max = 8});
    rules.foodMovesPerUnit = root.integer("foodMovesPerUnit", {.def = 10, .min = 0});

    for (const JsonNode& moon : root["moons"].items()) {
        moon.str("name");
        MoonDef def;
        def.phases = moon.integer("phases", {.def = 8, .min = 1, .max = 8});
        def.turnsPerPhase = moon.integer("turnsPerPhase", {.def = 10, .min = 1});
        rules.moons.push_back(def);
    }

    rules.windChangePct = root["wind"].integer("changePct", {.def = 0, .min = 0, .max = 100});

    rules.death.map = death.optStr("map");
    // The place hangs on x alone: a lone y is ignored, a lone x reports the
    // missing y (a null x is there, and then reported as missing).
    if (death.has("x")) rules.death.at = _xy(death);
    rules.death.goldPenaltyPct = death.integer("goldPenaltyPct", {.def = 0, .min = 0, .max = 100});

    for (const auto& [name, value] : root["constants"].entries()) {
        const Json* v = value.value();
        if (v && v->is_number()) {
            rules.constants.put(name, readConstant(*v));
        } else {
            value.error("expected a number");
            // The name is stored even so, and k then gives 0 for it, not the default its caller
            // passes.
            rules.constants.put(name, RuleNumber::integer(0));
        }
    }

    rules.peerNeedsItem = root.boolean("peerNeedsItem", false);
    return rules;
}

RuleNumber Rules::k(std::string_view name, int64_t def) const {
    if (const RuleNumber* found = constants.find(std::string(name))) return *found;
    return RuleNumber::integer(def);
}

}  // namespace quillmoor
