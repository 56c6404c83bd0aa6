/*
 * Feeds small JSON documents to the rules reader and checks both the rule values that come out and
 * the exact errors and warnings. Reading and reporting happen together while a Read is
 * constructed, so a test builds one from text and then looks at its two members. The later tests
 * look up numeric constants by name, with a fallback given by the caller or taken from the
 * built-in table.
 */
#include "data/rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "tests/data/read_json.h"

namespace quillmoor {
namespace {

using Lines = std::vector<std::string>;

// Keeps the rules and the report of one reading together. The report is a member, so it is already
// constructed when the constructor body passes it on by reference.
struct Read {
    ValidationReport report;
    Rules rules;

    explicit Read(std::string_view text) {
        // The file name given here becomes the prefix of the report lines, and the expected texts
        // below depend on it.
        rules = Rules::fromJson(testing::readJson(text, "rules.json", report));
    }
};

TEST(RulesRead, EmptyObjectTakesEveryDefault) {
    Read r("{}");
    // Of the keys left out here, stats alone is reported; the reading still completes and leaves
    // the list empty.
    EXPECT_EQ(r.report.errors, Lines{"rules.json: stats: missing list"});
    EXPECT_TRUE(r.report.warnings.empty());
    const Rules& rules = r.rules;
    EXPECT_TRUE(rules.stats.empty());
    EXPECT_FALSE(rules.peerNeedsItem);
    EXPECT_EQ(rules.maxLevel, 8);
    // Eight entries match the default maxLevel of 8. Raising that default alone would bring an xp
    // error to documents that set neither key.
    EXPECT_EQ(rules.xp, (std::vector<int64_t>{0, 100, 200, 400, 800, 1600, 3200, 6400}));
    EXPECT_EQ(rules.hpPerLevel, 100);
    EXPECT_EQ(rules.partyMax, 8);
    EXPECT_EQ(rules.foodMovesPerUnit, 10);
    EXPECT_TRUE(rules.moons.empty());
    EXPECT_EQ(rules.windChangePct, 0);
    EXPECT_EQ(rules.death.mode, "resurrect");
    EXPECT_EQ(rules.death.map, std::nullopt);
    EXPECT_EQ(rules.death.at, std::nullopt);
    EXPECT_EQ(rules.death.goldPenaltyPct, 0);
    EXPECT_TRUE(rules.constants.empty());
}

TEST(RulesRead, FullDocument) {
    // The second stat and the second moon leave out optional keys, which shows defaults being
    // filled in entry by entry: cap 50, phases 8, turnsPerPhase 10. The underscore key at the root
    // brings no warning.
    Read r(R"({
        "_comment": "house rules",
        "stats": [{"id": "str", "name": "Strength", "cap": 99}, {"id": "dex", "name": "Dexterity"}],
        "peerNeedsItem": true,
        "maxLevel": 3, "xp": [0, 50, 150],
        "hpPerLevel": 40, "partyMax": 4, "foodMovesPerUnit": 0,
        "moons": [{"name": "Trammel", "phases": 4, "turnsPerPhase": 12}, {"name": "Felucca"}],
        "wind": {"changePct": 15},
        "death": {"mode": "resurrect", "map": "castle", "x": 5, "y": 0, "goldPenaltyPct": 50},
        "constants": {"hitBase": 60, "trapDamage": 12.5}
    })");
    EXPECT_TRUE(r.report.errors.empty()) << r.report.toString();
    EXPECT_TRUE(r.report.warnings.empty()) << r.report.toString();
    const Rules& rules = r.rules;
    // Asserted rather than expected, because the lines below index the list.
    ASSERT_EQ(rules.stats.size(), 2u);
    EXPECT_EQ(rules.stats[0].id, "str");
    EXPECT_EQ(rules.stats[0].name, "Strength");
    EXPECT_EQ(rules.stats[0].cap, 99);
    EXPECT_EQ(rules.stats[1].cap, 50);
    EXPECT_TRUE(rules.peerNeedsItem);
    EXPECT_EQ(rules.maxLevel, 3);
    EXPECT_EQ(rules.xp, (std::vector<int64_t>{0, 50, 150}));
    EXPECT_EQ(rules.hpPerLevel, 40);
    EXPECT_EQ(rules.partyMax, 4);
    EXPECT_EQ(rules.foodMovesPerUnit, 0);
    ASSERT_EQ(rules.moons.size(), 2u);
    EXPECT_EQ(rules.moons[0].phases, 4);
    EXPECT_EQ(rules.moons[0].turnsPerPhase, 12);
    EXPECT_EQ(rules.moons[1].phases, 8);
    EXPECT_EQ(rules.moons[1].turnsPerPhase, 10);
    EXPECT_EQ(rules.windChangePct, 15);
    EXPECT_EQ(rules.death.map, "castle");
    EXPECT_EQ(rules.death.at, (GridPoint{5, 0}));
    EXPECT_EQ(rules.death.goldPenaltyPct, 50);
    ASSERT_EQ(rules.constants.size(), 2u);
    EXPECT_EQ(rules.constants[0].first, "hitBase");
    EXPECT_EQ(rules.constants[1].first, "trapDamage");
}

// Each document starts with "stats": [] so that only the line under test shows.
TEST(RulesRead, Reports) {
    struct Case {
        const char* text;
        Lines errors;
    };
    // maxLevel 10 fails without an xp key because the check then meets the default list of 8
    // entries; maxLevel 2 with two entries passes. A wrongly typed xp gives its type error alone,
    // with no second line about its length. For death, x decides whether a place is read: x alone
    // reports the missing y, y alone reports nothing. Inside constants an underscore name is not
    // skipped, so "_note" is reported.
    for (const auto& c : std::vector<Case>{
             {R"({"stats": [], "maxLevel": 10})",
              {"rules.json: xp: needs at least maxLevel (10) entries"}},
             {R"({"stats": [], "maxLevel": 2, "xp": [0, 10]})", {}},
             {R"({"stats": [], "maxLevel": 0})", {"rules.json: maxLevel: must be >= 1 (got 0)"}},
             {R"({"stats": [], "xp": [0, 1.5]})", {"rules.json: xp: expected a list of integers"}},
             {R"({"stats": [], "partyMax": 0})", {"rules.json: partyMax: must be >= 1 (got 0)"}},
             {R"({"stats": [], "partyMax": 12})", {"rules.json: partyMax: must be <= 8 (got 12)"}},
             {R"({"stats": [], "hpPerLevel": 0})",
              {"rules.json: hpPerLevel: must be >= 1 (got 0)"}},
             {R"({"stats": [], "foodMovesPerUnit": -1})",
              {"rules.json: foodMovesPerUnit: must be >= 0 (got -1)"}},
             {R"({"stats": [{"id": "str", "name": "Strength", "cap": 0}]})",
              {"rules.json: stats[0].cap: must be >= 1 (got 0)"}},
             {R"({"stats": [{"cap": "high"}]})",
              {"rules.json: stats[0].id: missing string",
               "rules.json: stats[0].name: missing string",
               "rules.json: stats[0].cap: expected an integer"}},
             {R"({"stats": {}})", {"rules.json: stats: expected a list"}},
             {R"({"stats": [], "moons": [{"phases": 9, "turnsPerPhase": 0}]})",
              {"rules.json: moons[0].name: missing string",
               "rules.json: moons[0].phases: must be <= 8 (got 9)",
               "rules.json: moons[0].turnsPerPhase: must be >= 1 (got 0)"}},
             {R"({"stats": [], "moons": [{"name": 3}]})",
              {"rules.json: moons[0].name: expected a string"}},
             {R"({"stats": [], "wind": {"changePct": 101}})",
              {"rules.json: wind.changePct: must be <= 100 (got 101)"}},
             {R"({"stats": [], "death": {"mode": "permadeath"}})",
              {"rules.json: death.mode: must be one of resurrect/game_over"}},
             {R"({"stats": [], "death": {"mode": "game_over"}})", {}},
             {R"({"stats": [], "death": {"x": 3}})", {"rules.json: death.y: missing integer"}},
             {R"({"stats": [], "death": {"y": 3}})", {}},
             {R"({"stats": [], "death": {"x": null, "y": 3}})",
              {"rules.json: death.x: missing integer"}},
             {R"({"stats": [], "death": {"x": -1, "y": 2}})",
              {"rules.json: death.x: must be >= 0 (got -1)"}},
             {R"({"stats": [], "death": {"goldPenaltyPct": 150}})",
              {"rules.json: death.goldPenaltyPct: must be <= 100 (got 150)"}},
             {R"({"stats": [], "constants": {"speed": "5", "_note": "tuning", "off": null}})",
              {"rules.json: constants.speed: expected a number",
               "rules.json: constants._note: expected a number",
               "rules.json: constants.off: expected a number"}},
             {R"({"stats": [], "constants": []})", {"rules.json: constants: expected an object"}},
             {R"({"stats": [], "peerNeedsItem": "yes"})",
              {"rules.json: peerNeedsItem: expected true/false"}},
         }) {
        Read r(c.text);
        EXPECT_EQ(r.report.errors, c.errors) << c.text;
        EXPECT_TRUE(r.report.warnings.empty()) << c.text;
    }
}

// The reader's order, not the document's, decides the order of the lines:
// death.mode comes first although death is written last.
TEST(RulesRead, ReportFollowsReadingOrder) {
    // death is read in two steps, its mode before xp and its place after partyMax, so its two
    // errors land at separate points of the list.
    Read r(R"({
        "constants": {"a": true},
        "partyMax": 0,
        "stats": [{"cap": 0}],
        "xp": "no",
        "Wind": {},
        "death": {"mode": "never", "x": 1}
    })");
    EXPECT_EQ(r.report.errors, (Lines{
                                   "rules.json: death.mode: must be one of resurrect/game_over",
                                   "rules.json: xp: expected a list of integers",
                                   "rules.json: stats[0].id: missing string",
                                   "rules.json: stats[0].name: missing string",
                                   "rules.json: stats[0].cap: must be >= 1 (got 0)",
                                   "rules.json: partyMax: must be >= 1 (got 0)",
                                   "rules.json: death.y: missing integer",
                                   "rules.json: constants.a: expected a number",
                               }));
    // Keys are matched by exact case, so "Wind" is unknown, which is a warning and not an error.
    // The allowed keys are listed in an order that differs from the reading order.
    EXPECT_EQ(r.report.warnings,
              Lines{"rules.json: Wind: unknown key (allowed: stats, maxLevel, xp, hpPerLevel, "
                    "partyMax, foodMovesPerUnit, moons, wind, death, constants, peerNeedsItem)"});
}

// A value out of range or outside the allowed choices is neither clamped nor replaced by a
// default: partyMax stays 12 although the limit is 8. Code that uses the rules after a reading
// with errors can meet such values.
TEST(RulesRead, OutOfRangeValuesAreKeptAsRead) {
    Read r(R"({"stats": [{"id": "s", "name": "S", "cap": 0}], "partyMax": 12,
               "death": {"mode": "permadeath", "x": -1, "y": 2, "goldPenaltyPct": 150},
               "moons": [{"name": "M", "phases": 9}], "wind": {"changePct": -5}})");
    EXPECT_EQ(r.rules.stats[0].cap, 0);
    EXPECT_EQ(r.rules.partyMax, 12);
    EXPECT_EQ(r.rules.death.mode, "permadeath");
    EXPECT_EQ(r.rules.death.at, (GridPoint{-1, 2}));
    EXPECT_EQ(r.rules.death.goldPenaltyPct, 150);
    EXPECT_EQ(r.rules.moons[0].phases, 9);
    EXPECT_EQ(r.rules.windChangePct, -5);
}

TEST(RulesRead, DeathPlaceHangsOnX) {
    // The missing y is read as 0. These documents also lack stats, an error this test does not
    // look at.
    EXPECT_EQ(Read(R"({"death": {"x": 3}})").rules.death.at, (GridPoint{3, 0}));
    EXPECT_EQ(Read(R"({"death": {"y": 3}})").rules.death.at, std::nullopt);
    // The key is there, so the place is read, and the null x reported.
    EXPECT_EQ(Read(R"({"death": {"x": null, "y": 3}})").rules.death.at, (GridPoint{0, 3}));
}

TEST(RulesConstants, ReadingByName) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    Read r(R"({"stats": [], "constants": {
        "whole": 7, "wholeReal": 3.0, "half": 2.5, "nearly3": 2.9, "negHalf": -0.5,
        "negative": -4, "huge": 1e30, "hugeNeg": -1e30, "bigInt": 18446744073709551615,
        "text": "5", "unset": null, "top": 9223372036854775807}})");
    struct Case {
        const char* name;
        double real;
        int64_t integer;
    };
    // kInt drops the fraction towards zero, so 2.9 gives 2 and -0.5 gives 0. Reals beyond the
    // int64_t range stop at its ends: 1e30 gives kMax, while k still returns 1e30. An integer that
    // is too large, like bigInt, is already limited when read as a real, so its expected real is
    // kMax converted to double.
    for (const auto& c : std::vector<Case>{
             {"whole", 7, 7},
             {"wholeReal", 3.0, 3},
             {"half", 2.5, 2},
             {"nearly3", 2.9, 2},
             {"negHalf", -0.5, 0},
             {"negative", -4, -4},
             {"huge", 1e30, kMax},
             {"hugeNeg", -1e30, kMin},
             {"bigInt", static_cast<double>(kMax), kMax},
             {"top", static_cast<double>(kMax), kMax},
             {"text", 0, 0},     // the bad value is stored as 0: the caller's default is not used
             {"unset", 0, 0},    // null is reported and read as 0
             {"missing", 9, 9},  // not set: the caller's default
             {"WHOLE", 9, 9},    // names are case-sensitive
         }) {
        // No stored value here is 9, so a result of 9 shows that the fallback was used.
        EXPECT_DOUBLE_EQ(r.rules.k(c.name, 9).real(), c.real) << c.name;
        EXPECT_EQ(r.rules.kInt(c.name, 9), c.integer) << c.name;
    }
    // The kind follows how the number is written: 3.0 stays real although it is whole. An integer
    // fallback yields an integer.
    EXPECT_TRUE(r.rules.k("half", 0).isReal());
    EXPECT_TRUE(r.rules.k("wholeReal", 0).isReal());
    EXPECT_FALSE(r.rules.k("whole", 0).isReal());
    EXPECT_FALSE(r.rules.k("missing", 0).isReal());
    EXPECT_EQ(r.rules.k("text", 9), RuleNumber::integer(0));
    EXPECT_EQ(r.rules.k("half", 9), RuleNumber::realNumber(2.5));
}

TEST(RulesConstants, TableOfNamesAndDefaults) {
    EXPECT_EQ(kRuleConstants.size(), 50u);
    std::set<std::string_view> names;
    for (const RuleConstant& row : kRuleConstants) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_FALSE(row.governs.empty()) << row.name;
        // Compares addresses: the lookup must return the row inside the table, not a copy.
        EXPECT_EQ(findRuleConstant(row.name), &row);
    }
    struct Case {
        std::string_view name;
        int64_t def;
    };
    for (const auto& c : std::vector<Case>{{"armourHitFactor", 3},
                                           {"combatMaxIdleRounds", 50},
                                           {"dungeonChestGoldMax", 60},
                                           {"monsterMovePct", 67},
                                           {"monsterSpawnDistance", 7},
                                           {"poisonDamage", 1},
                                           {"torchTurns", 100},
                                           {"trapDamage", 10}}) {
        const RuleConstant* row = findRuleConstant(c.name);
        // Ends the whole test, remaining rows included, before a null pointer could be
        // dereferenced.
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->def, c.def) << c.name;
    }
    EXPECT_EQ(findRuleConstant("TrapDamage"), nullptr);
    EXPECT_EQ(findRuleConstant("noSuchRule"), nullptr);
    // The result depends on the argument: 11 gives 7, equal to the table default of
    // monsterSpawnDistance, and 9 gives 6.
    EXPECT_EQ(defaultMonsterSpawnDistance(11), 7);
    EXPECT_EQ(defaultMonsterSpawnDistance(9), 6);
}

TEST(RulesConstants, TableDefaultsApplyWhenUnset) {
    // Passing a table row takes the fallback from its def. hitBase is set, so 70.9 is cut to 70;
    // handsDamage is not set and gets 4 from the table.
    Read r(R"({"stats": [], "constants": {"hitBase": 70.9}})");
    EXPECT_EQ(r.rules.kInt(ruleConstant("hitBase")), 70);
    EXPECT_EQ(r.rules.kInt(ruleConstant("handsDamage")), 4);
    // Checked while compiling, so ruleConstant must stay usable in constant expressions.
    static_assert(ruleConstant("shopSellPct").def == 50);
}

}  // namespace
}  // namespace quillmoor
