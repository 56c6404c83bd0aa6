/*
 * Parses expression texts, evaluates them against a fake game and compares values, error messages
 * and positions. Most tests are tables whose rows run one by one, usually with a fresh game for
 * each row. The fake game logs its lookups and owns a generator with a fixed seed, so a test can
 * tell from the log and the generator state which parts of an expression ran and which were
 * skipped. Later tests cover moon phases, the listing of names in a parsed expression, and very
 * deep or random texts.
 */
#include "engine/core/expr.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/moon.h"
#include "engine/core/rng.h"

namespace quillmoor {
namespace {

// An expression cannot spell this value as a literal, because the digits are read before the minus
// sign is applied and 9223372036854775808 is too large. The tables therefore build it as
// -9223372036854775807 - 1.
constexpr std::int64_t kMin = INT64_MIN;
constexpr std::int64_t kMax = INT64_MAX;

// A small game: two members, a few items and variables, two moons. Every
// lookup is recorded so that tests can see what evaluation asked for.
class FakeGame : public ExprContext {
  public:
    // A statistic missing from values reads as 0, while a missing member reads as null; stat()
    // below keeps the two apart.
    struct Member {
        std::string classId;
        std::string status;
        std::map<std::string, std::int64_t> values;
    };

    // gold is in both this map and moduleVariables with different values, so a bare gold and
    // var('gold') cannot be mixed up unnoticed.
    std::map<std::string, Value> variables = {{"gold", std::int64_t{120}},
                                              {"x", std::int64_t{3}},
                                              {"y", std::int64_t{4}},
                                              {"name", std::string("Ann")}};
    // The entry named null is reached by var() and var(unset), because var turns a null argument
    // into the id "null" and not into an empty id.
    std::map<std::string, Value> moduleVariables = {{"gold", std::string("the hidden one")},
                                                    {"door_open", true},
                                                    {"null", std::string("a variable named null")}};
    // The place "5" lets visited(5) show that a number is turned into text before the lookup.
    std::set<std::string> places = {"town", "5"};
    // torch is known but its count is 0, so has_item('torch') must look at the count and not just
    // at whether the item exists.
    std::map<std::string, std::int64_t> items = {{"key", 2}, {"torch", 0}};
    std::vector<Member> members = {
        {"fighter", "G", {{"hp", 30}, {"str", 17}}},
        {"mage", "P", {{"hp", 12}}},
    };
    std::vector<std::int64_t> moons = {3, 6};
    // State 1 gives 270369 and then 67634689; the expected rand results below depend on this seed.
    Rng random{1};
    // Lookups in the order they were made, each written as a method name and its arguments. The
    // entry is added before the search, so failed lookups show up too. Use of the generator is not
    // logged here; tests compare its state instead.
    std::vector<std::string> asked;

    Value variable(const std::string& name) override {
        asked.push_back("variable " + name);
        auto it = variables.find(name);
        // A default Value is null, so an unknown name is an ordinary result and not an error.
        return it == variables.end() ? Value{} : it->second;
    }
    Value var(const std::string& id) override {
        asked.push_back("var " + id);
        auto it = moduleVariables.find(id);
        return it == moduleVariables.end() ? Value{} : it->second;
    }
    bool wasVisited(const std::string& placeId) override {
        asked.push_back("visited " + placeId);
        return places.count(placeId) != 0;
    }
    std::int64_t countItem(const std::string& itemId) override {
        asked.push_back("countItem " + itemId);
        auto it = items.find(itemId);
        return it == items.end() ? 0 : it->second;
    }
    bool inParty(const std::string& npcId) override {
        asked.push_back("inParty " + npcId);
        return npcId == "bram";
    }
    const Member* member(std::int64_t n) const {
        // Members are numbered from 1. The range check comes before the cast and the subtraction,
        // so 0, which class_of() without an argument asks for, and negative numbers give nullptr
        // instead of a huge index.
        if (n < 1 || n > static_cast<std::int64_t>(members.size())) return nullptr;
        return &members[static_cast<std::size_t>(n - 1)];
    }
    std::optional<std::string> classOf(std::int64_t n) override {
        asked.push_back("classOf " + std::to_string(n));
        if (const Member* m = member(n)) return m->classId;
        return std::nullopt;
    }
    std::optional<std::int64_t> stat(std::int64_t n, const std::string& name) override {
        asked.push_back("stat " + std::to_string(n) + " " + name);
        const Member* m = member(n);
        // No such member gives nullopt, which the expression sees as null: stat(9, 'hp') is null,
        // while stat(1, 'HP') finds the member but no such key and gives 0.
        if (!m) return std::nullopt;
        auto it = m->values.find(name);
        return it == m->values.end() ? 0 : it->second;
    }
    std::optional<std::string> status(std::int64_t n) override {
        asked.push_back("status " + std::to_string(n));
        if (const Member* m = member(n)) return m->status;
        return std::nullopt;
    }
    std::vector<std::int64_t> moonPhases() override {
        asked.push_back("moons");
        return moons;
    }
    // Returned by reference, so draws made during evaluation advance this game's own generator and
    // tests can read the resulting state.
    Rng& generator() override { return random; }
};

// The caller keeps the game, so it can inspect asked and random afterwards, or run several texts
// against the same log. A parse error passes through to the caller.
Value evalText(std::string_view text, FakeGame& game) {
    return Expr::parse(text).eval(game);
}

Value evalText(std::string_view text) {
    // A new game for each call means that no log entries or random draws carry over from one text
    // to the next.
    FakeGame game;
    return evalText(text, game);
}

// Used in failure messages. It quotes strings and spells out null, because Expr::text alone would
// print the number 3 and the string '3' alike and show null as nothing.
std::string describe(const Value& v) {
    if (std::holds_alternative<Null>(v)) return "null";
    if (std::holds_alternative<std::string>(v)) return "'" + std::get<std::string>(v) + "'";
    return Expr::text(v);
}

struct EvalCase {
    std::string text;
    Value value;
};

void expectValues(const std::vector<EvalCase>& cases) {
    for (const EvalCase& c : cases) {
        Value got;
        try {
            got = evalText(c.text);
        } catch (const ExprError& e) {
            // An unexpected parse error is recorded against its own row and the loop goes on, so
            // one bad text does not hide the results of the rows after it.
            ADD_FAILURE() << c.text << ": " << e.toString();
            continue;
        }
        // The kind of value must match as well as its content: a row that wants true fails if
        // evaluation gives the integer 1.
        EXPECT_EQ(got, c.value) << c.text << " gave " << describe(got) << ", wanted "
                                << describe(c.value);
    }
}

// ---------------------------------------------------------------- parse errors

TEST(ExprParse, ErrorsCarryMessageAndPosition) {
    struct Case {
        std::string text;
        std::string message;
        std::size_t position;
    };
    // Positions count from 0. Text that ends where a whole expression should start, as after "("
    // or "f(1,", reports "empty expression" at 0. Text that ends after an operator reports
    // "unexpected end" at the length of the text, trailing spaces included: "1 +" gives 3 and "- "
    // gives 2.
    for (const Case& c : std::vector<Case>{
             {"", "empty expression", 0},
             {"   ", "empty expression", 0},
             {"\t\r\n", "empty expression", 0},
             {"(", "empty expression", 0},
             {"f(", "empty expression", 0},
             {"f(1,", "empty expression", 0},
             {"1 +", "unexpected end", 3},
             {"!", "unexpected end", 1},
             {"- ", "unexpected end", 2},
             {"(1", "expected \")\"", 2},
             {"f(1", "expected \")\"", 3},
             {"f(1 2)", "expected \")\"", 4},
             {"(1 2)", "expected \")\"", 3},
             {"1 2", "unexpected \"2\"", 2},
             {"f(1,)", "unexpected \")\"", 4},
             {"f(,1)", "unexpected \",\"", 2},
             {")", "unexpected \")\"", 0},
             {"a,b", "unexpected \",\"", 1},
             {"true(1)", "unexpected \"(\"", 4},  // true is never a call
             {"* 2", "unexpected \"*\"", 0},
             {"'it''s'", "unexpected \"'s'\"", 4},
             {"12abc", "unexpected \"abc\"", 2},
             {"a = 1", "unexpected character \"=\"", 2},
             {"a & b", "unexpected character \"&\"", 2},
             {"a | b", "unexpected character \"|\"", 2},
             {"1.5", "unexpected character \".\"", 1},
             {"[1]", "unexpected character \"[\"", 0},
             {"a\fb", "unexpected character \"\f\"", 1},
             {"'abc", "unterminated string", 0},
             {"\"it's", "unterminated string", 0},
             {"x == 'a\"", "unterminated string", 5},
             {"1 2 'x", "unterminated string", 4},  // lexing errors come first
             {"99999999999999999999", "number too large", 0},
             {"x + 9223372036854775808", "number too large", 4},
         }) {
        try {
            Expr::parse(c.text);
            ADD_FAILURE() << "parsed: " << c.text;
        } catch (const ExprError& e) {
            EXPECT_EQ(e.message(), c.message) << c.text;
            EXPECT_EQ(e.position(), c.position) << c.text;
            // The error carries the full text it came from, which the text form of the error
            // quotes.
            EXPECT_EQ(e.source(), c.text);
        }
    }
}

TEST(ExprParse, PositionsCountUtf16CodeUnits) {
    struct Case {
        std::string text;
        std::string message;
        std::size_t position;
    };
    // In the first row the quotes sit at 0 and 2 with é at 1, then space 3, plus 4, space 5, which
    // puts ü at 6; counting bytes would give 7. In the second row the dragon fills units 1 and 2,
    // so # is at 5.
    for (const Case& c : std::vector<Case>{
             // é is two bytes but one unit; the dragon is four bytes, two units.
             {"'\xC3\xA9' + \xC3\xBC", "unexpected character \"\xC3\xBC\"", 6},
             {"'\xF0\x9F\x90\x89' # x", "unexpected character \"#\"", 5},
             {"\xF0\x9F\x90\x89", "unexpected character \"\xF0\x9F\x90\x89\"", 0},
             {"'\xC3\xA9\xC3\xA9' 1", "unexpected \"1\"", 5},
             {"'\xC3\xA9\xC3\xA9' +", "unexpected end", 6},
         }) {
        try {
            Expr::parse(c.text);
            ADD_FAILURE() << "parsed: " << c.text;
        } catch (const ExprError& e) {
            EXPECT_EQ(e.message(), c.message) << c.text;
            EXPECT_EQ(e.position(), c.position) << c.text;
        }
    }
}

TEST(ExprParse, TextFormCountsPositionFromOne) {
    auto textOf = [](std::string_view text) {
        try {
            Expr::parse(text);
        } catch (const ExprError& e) {
            // what() and toString() must agree, so code that catches a plain std::exception sees
            // the same message.
            EXPECT_STREQ(e.what(), e.toString().c_str());
            return e.toString();
        }
        return std::string("parsed");
    };
    // The stored position 0 is shown as 1; in the last case below, the stored 2 is shown as 3.
    EXPECT_EQ(textOf("'abc"), "unterminated string at 1 in \"'abc\"");
    EXPECT_EQ(textOf(""), "empty expression at 1 in \"\"");
    EXPECT_EQ(textOf("(1"), "expected \")\" at 3 in \"(1\"");
}

TEST(ExprParse, TryParseHandsOnlyTheErrorToItsCallback) {
    std::vector<std::string> errors;
    auto collect = [&](const ExprError& e) { errors.push_back(e.toString()); };
    // Failure gives an empty optional and reports through the callback instead of throwing.
    EXPECT_FALSE(Expr::tryParse("1 +", collect).has_value());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "unexpected end at 4 in \"1 +\"");
    const std::optional<Expr> parsed = Expr::tryParse("gold > 10", collect);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->source(), "gold > 10");
    // Still one error: the successful parse did not call the callback.
    EXPECT_EQ(errors.size(), 1u);
    // A null callback is allowed, and the error is then dropped.
    EXPECT_FALSE(Expr::tryParse(")", nullptr).has_value());
}

TEST(ExprParse, LargestNumberAndNamesParse) {
    EXPECT_EQ(evalText("9223372036854775807"), Value(kMax));
    // Leading zeros are accepted.
    EXPECT_EQ(evalText("007"), Value(std::int64_t{7}));
    FakeGame game;
    // Names may start with an underscore and contain digits. This one is no known variable, so it
    // evaluates to null after a single lookup.
    EXPECT_EQ(evalText("_a1_", game), Value{});
    EXPECT_EQ(game.asked, (std::vector<std::string>{"variable _a1_"}));
}

// ---------------------------------------------------------------- evaluation

TEST(ExprEval, OperatorsBindByLevelAndLeftToRight) {
    // Operators of one level group from the left: 1 - 2 - 3 is (1 - 2) - 3 = -4, and since %
    // shares a level with *, 10 % 4 * 3 is 2 * 3 = 6. Ordering binds tighter than equality, so 1 <
    // 2 == 2 < 3 compares true with true.
    expectValues({
        {"1 - 2 - 3", std::int64_t{-4}},
        {"2 + 3 * 4", std::int64_t{14}},
        {"(2 + 3) * 4", std::int64_t{20}},
        {"100 / 10 / 5", std::int64_t{2}},
        {"-2 * 3", std::int64_t{-6}},
        {"--2", std::int64_t{2}},
        {"!0 == 1", true},    // (!0) == 1
        {"3 < 2 < 1", true},  // (3 < 2) < 1: false < 1
        {"1 < 2 == 2 < 3", true},
        {"0 || 1 && 0", false},  // && binds tighter
        {"1 || 0 && 0", true},
        {"1 + 2 == 3 && 4 > 3", true},
        {"10 % 4 * 3", std::int64_t{6}},
    });
}

TEST(ExprEval, IntegerArithmeticWrapsAndDividesSafely) {
    // Division rounds toward zero and a zero divisor gives 0 for both / and %. A remainder is not
    // negative, whatever the signs: -7 % 3 is -1 + 3 = 2, and -5 modulo 2^63 is kMax - 4. Overflow
    // wraps around. Dividing kMin by -1 needs its own handling in C++, where both / and % are
    // undefined for that pair.
    expectValues({
        {"7 / 2", std::int64_t{3}},
        {"-7 / 2", std::int64_t{-3}},
        {"7 / -2", std::int64_t{-3}},
        {"7 / 0", std::int64_t{0}},
        {"-7 % 3", std::int64_t{2}},
        {"7 % -3", std::int64_t{1}},
        {"-7 % -3", std::int64_t{2}},
        {"6 % 3", std::int64_t{0}},
        {"7 % 0", std::int64_t{0}},
        {"9223372036854775807 + 1", kMin},
        {"-9223372036854775807 - 2", kMax},
        {"9223372036854775807 * 2", std::int64_t{-2}},
        {"-(-9223372036854775807 - 1)", kMin},
        {"(-9223372036854775807 - 1) / -1", kMin},
        {"(-9223372036854775807 - 1) % -1", std::int64_t{0}},
        {"(-9223372036854775807 - 1) / 1", kMin},
        {"5 % (-9223372036854775807 - 1)", std::int64_t{5}},
        {"-5 % (-9223372036854775807 - 1)", kMax - 4},
        {"(-9223372036854775807 - 1) % 3", std::int64_t{1}},
    });
}

TEST(ExprEval, PlusJoinsTextWhenEitherSideIsAString) {
    // The choice between joining and adding is made at each plus, from the left: 1 + 2 + 'x' adds
    // to 3 first and then joins to "3x", while 'x' + 1 + 2 is text from the start. Null counts as
    // empty text when joining and as 0 when adding. The other arithmetic operators read strings as
    // integers, and text that is no number counts as 0, so '2' - 'x' is 2.
    expectValues({
        {"1 + 2 + 'x'", std::string("3x")},
        {"'x' + 1 + 2", std::string("x12")},
        {"true + 1", std::int64_t{2}},
        {"'a' + unset", std::string("a")},
        {"'a' + true + -3", std::string("atrue-3")},
        {"name + '!'", std::string("Ann!")},
        {"unset + unset", std::int64_t{0}},
        {"'2' * '3'", std::int64_t{6}},
        {"'2' - 'x'", std::int64_t{2}},
    });
}

TEST(ExprEval, PrefixOperatorsConvert) {
    // Minus converts through the integer reading, while ! goes through truth, where a string is
    // false only if it is empty. That is why !'0' and !'false' are both false.
    expectValues({
        {"-'3'", std::int64_t{-3}},
        {"-true", std::int64_t{-1}},
        {"-unset", std::int64_t{0}},
        {"!0", true},
        {"!''", true},
        {"!unset", true},
        {"!'0'", false},
        {"!'false'", false},
        {"!!7", true},
    });
}

TEST(ExprEval, ComparisonsAndEquality) {
    // Equality of two strings ignores case but their ordering does not: 'B' is 66 and 'a' is 97,
    // so 'B' < 'a'. A string against a number is ordered as numbers, so '10' < 9 asks whether 10 <
    // 9, while '10' < '9' compares the texts and '1' sorts first. Null equals 0, the empty string
    // and false alike. In the last row the dragon's first unit, 0xD83D, is below 0xFB00.
    expectValues({
        {"'abc' == 'ABC'", true},
        {"'abc' != 'ABC'", false},
        {"'abc' < 'ABC'", false},
        {"'B' < 'a'", true},  // ordering is case-sensitive, by code units
        {"'10' < 9", false},
        {"'10' < '9'", true},
        {"'b' >= 'b'", true},
        {"'a' <= 'b'", true},
        {"unset == 0", true},
        {"unset == ''", true},
        {"unset == false", true},
        {"unset == unset", true},
        {"2 == true", true},
        {"'2' == true", false},  // the text 2 against the text true
        {"5 == '5'", true},
        {"true == 'TRUE'", true},
        {"'\xC3\x89"
         "COLE' == '\xC3\xA9"
         "cole'",
         true},  // Unicode lower case
        {"1 != 2", true},
        {"3 >= 3", true},
        {"-1 > unset", false},
        // Beyond the basic plane sorts below U+FB00 by UTF-16 units, though
        // above it by UTF-8 bytes.
        {"'\xEF\xAC\x80' > '\xF0\x9F\x90\x89'", true},
    });
}

TEST(ExprEval, TrueAndFalseAreLiteralsOnlyInLowerCase) {
    FakeGame game;
    EXPECT_EQ(evalText("True", game), Value{});
    EXPECT_EQ(evalText("true", game), Value(true));
    EXPECT_EQ(evalText("false", game), Value(false));
    // The three evaluations share one log, and its single entry shows that the literals true and
    // false cause no lookup.
    EXPECT_EQ(game.asked, (std::vector<std::string>{"variable True"}));
}

TEST(ExprEval, AndOrGiveBooleansAndSkipTheDecidedSide) {
    // The result is a boolean and not one of the operands: 2 && 3 gives true, not 3.
    expectValues({
        {"2 && 3", true},
        {"0 || ''", false},
        {"'a' || 0", true},
    });
    struct Case {
        std::string text;
        bool value;
        int draws;
    };
    // rand(10) >= 0 holds for whatever number is drawn, so the value of a row is fixed, and the
    // draw count alone tells whether the right side ran.
    for (const Case& c : std::vector<Case>{
             {"0 && rand(10) >= 0", false, 0},
             {"1 || rand(10) >= 0", true, 0},
             {"1 && rand(10) >= 0", true, 1},
             {"0 || rand(10) >= 0", true, 1},
             {"0 && (rand(10) || rand(10))", false, 0},
         }) {
        FakeGame game;
        EXPECT_EQ(evalText(c.text, game), Value(c.value)) << c.text;
        // A second generator with the same seed is advanced by the expected number of draws; equal
        // states then mean that evaluation drew just as often.
        Rng expected(1);
        for (int i = 0; i < c.draws; ++i)
            expected.next();
        EXPECT_EQ(game.random.state(), expected.state()) << c.text;
    }
    FakeGame game;
    evalText("false && gold > 0", game);
    evalText("gold > 0 || x", game);
    EXPECT_EQ(game.asked, (std::vector<std::string>{"variable gold"}));
}

// ---------------------------------------------------------------- conversions

TEST(ExprConversions, Truth) {
    struct Case {
        Value value;
        bool truth;
    };
    // Strings are judged by length and not by content, so "0" and "false" are true; a negative
    // number is true as well.
    for (const Case& c : std::vector<Case>{
             {Value{}, false},
             {false, false},
             {true, true},
             {std::int64_t{0}, false},
             {std::int64_t{-1}, true},
             {std::string(""), false},
             {std::string("0"), true},
             {std::string("false"), true},
         }) {
        EXPECT_EQ(Expr::truthy(c.value), c.truth) << describe(c.value);
    }
}

TEST(ExprConversions, IntegerReading) {
    struct Case {
        Value value;
        std::int64_t integer;
    };
    // After trimming, the whole string must be one optional sign and then decimal digits, or 0x
    // and hex digits; anything else gives 0, and a valid start does not help "12abc". A number out
    // of range gives 0 instead of wrapping. The sign is read together with the digits, so kMin can
    // be spelled here. The literal with the 5 is split in two because a C++ hex escape would take
    // the 5 as another digit.
    for (const Case& c : std::vector<Case>{
             {Value{}, 0},
             {true, 1},
             {false, 0},
             {std::int64_t{-42}, -42},
             {std::string("12"), 12},
             {std::string("  -12\t\n"), -12},
             {std::string("+7"), 7},
             {std::string("0x1F"), 31},
             {std::string("0X1f"), 31},
             {std::string("-0x10"), -16},
             {std::string("\xC2\xA0"
                          "5\xE3\x80\x80"),
              5},  // Unicode white space trims too
             {std::string("9223372036854775807"), kMax},
             {std::string("-9223372036854775808"), kMin},
             {std::string("9223372036854775808"), 0},  // too large to spell an integer
             {std::string("0xFFFFFFFFFFFFFFFFF"), 0},
             {std::string(""), 0},
             {std::string("   "), 0},
             {std::string("1.5"), 0},
             {std::string("ten"), 0},
             {std::string("--1"), 0},
             {std::string("+-1"), 0},
             {std::string("0x"), 0},
             {std::string("1 2"), 0},
             {std::string("12abc"), 0},
             {std::string("\xEF\xBC\x91"), 0},  // a full-width digit is not a digit
         }) {
        EXPECT_EQ(Expr::asInt(c.value), c.integer) << describe(c.value);
    }
}

TEST(ExprConversions, TextForm) {
    // Null has empty text, which is why joining an unset variable to a string adds nothing.
    EXPECT_EQ(Expr::text(Value{}), "");
    EXPECT_EQ(Expr::text(true), "true");
    EXPECT_EQ(Expr::text(false), "false");
    EXPECT_EQ(Expr::text(std::int64_t{-15}), "-15");
    // kMin has no positive counterpart in 64 bits, so a conversion that negates first and then
    // prints digits would overflow on it.
    EXPECT_EQ(Expr::text(kMin), "-9223372036854775808");
    EXPECT_EQ(Expr::text(std::string("Key")), "Key");
}

// ---------------------------------------------------------------- functions

TEST(ExprFunctions, AnswersFromTheGameWithConvertedArguments) {
    struct Case {
        std::string text;
        Value value;
        std::vector<std::string> asked;
    };
    // A missing argument acts like null, but what null becomes depends on the function: var asks
    // for "null", class_of asks for member 0, and stat with a null name asks for an empty name.
    // stat(1) stops before any lookup. stat(1, 'str') / 3 is 17 / 3 = 5. An unknown function gives
    // null, though its arguments are still evaluated, as the lookup of x shows.
    for (const Case& c : std::vector<Case>{
             {"var('gold')", std::string("the hidden one"), {"var gold"}},
             {"gold", std::int64_t{120}, {"variable gold"}},
             {"var(unset)", std::string("a variable named null"), {"variable unset", "var null"}},
             {"var()", std::string("a variable named null"), {"var null"}},
             {"var('nope')", Value{}, {"var nope"}},
             {"var('door_open')", true, {"var door_open"}},
             {"visited(5)", true, {"visited 5"}},
             {"visited('TOWN')", false, {"visited TOWN"}},  // ids compare exactly
             {"has_item('key')", true, {"countItem key"}},
             {"has_item('torch')", false, {"countItem torch"}},
             {"count_item('key')", std::int64_t{2}, {"countItem key"}},
             {"count_item(true)", std::int64_t{0}, {"countItem true"}},
             {"in_party('bram')", true, {"inParty bram"}},
             {"class_of(1)", std::string("fighter"), {"classOf 1"}},
             {"class_of('2')", std::string("mage"), {"classOf 2"}},
             {"class_of(9)", Value{}, {"classOf 9"}},
             {"class_of()", Value{}, {"classOf 0"}},
             {"status(2)", std::string("P"), {"status 2"}},
             {"stat(1, 'hp')", std::int64_t{30}, {"stat 1 hp"}},
             {"stat(1, 'HP')", std::int64_t{0}, {"stat 1 HP"}},
             {"stat(1, 'str') / 3", std::int64_t{5}, {"stat 1 str"}},
             {"stat(9, 'hp')", Value{}, {"stat 9 hp"}},
             {"stat(1)", Value{}, {}},  // no statistic named: nothing to ask
             {"stat(1, unset)", std::int64_t{0}, {"variable unset", "stat 1 "}},
             {"moon(0)", std::int64_t{3}, {"moons"}},
             {"moon(1)", std::int64_t{6}, {"moons"}},
             {"moon()", std::int64_t{3}, {"moons"}},
             {"moon(2)", Value{}, {"moons"}},
             {"moon(-1)", Value{}, {"moons"}},
             {"Var('gold')", Value{}, {}},  // names are case-sensitive
             {"nothing(1, x)", Value{}, {"variable x"}},
         }) {
        FakeGame game;
        EXPECT_EQ(evalText(c.text, game), c.value) << c.text;
        // The whole log must match, so an extra or repeated lookup fails the row even when the
        // value is right.
        EXPECT_EQ(game.asked, c.asked) << c.text;
    }
}

TEST(ExprFunctions, MoonsAreNullInsideADungeon) {
    FakeGame game;
    // With no moons in the list even index 0 is out of range, and moon gives null as it does for
    // any index past the end.
    game.moons.clear();
    EXPECT_EQ(evalText("moon(0)", game), Value{});
}

TEST(ExprFunctions, RandDrawsOnlyForARangeAboveOne) {
    struct Case {
        std::string text;
        std::int64_t value;  // from state 1, whose first number is 270369
        int draws;
    };
    // A limit of 1 or less leaves one possible answer, 0, and draws nothing, so the generator
    // state must stay untouched. Otherwise the first number is reduced by the limit: 270369 mod 10
    // = 9. The clamped limit 2^30 is above 270369, so that number comes through unchanged. Two odd
    // numbers modulo 2 give 1 + 1 = 2.
    for (const Case& c : std::vector<Case>{
             {"rand(0)", 0, 0},
             {"rand(1)", 0, 0},
             {"rand(-5)", 0, 0},
             {"rand()", 0, 0},
             {"rand('x')", 0, 0},
             {"rand(10)", 9, 1},
             {"rand('10')", 9, 1},
             {"rand(99999999999)", 270369, 1},  // clamped to 2^30
             {"rand(2) + rand(2)", 2, 2},       // 270369 and 67634689 are both odd
             {"unknown(rand(10))", 0, 1},       // arguments run even when ignored
         }) {
        FakeGame game;
        // Going through asInt lets the row with the unknown function, whose result is null, be
        // compared as 0.
        EXPECT_EQ(Expr::asInt(evalText(c.text, game)), c.value) << c.text;
        Rng expected(1);
        for (int i = 0; i < c.draws; ++i)
            expected.next();
        EXPECT_EQ(game.random.state(), expected.state()) << c.text;
    }
}

TEST(ExprFunctions, ArgumentsAreEvaluatedLeftToRight) {
    FakeGame game;
    // x is 3 and y is 4, and the party has two members, so both calls give null. The order of the
    // log is what counts: the arguments come before their call, and the left operand is finished
    // before the right one starts.
    evalText("stat(x, name) + status(y)", game);
    EXPECT_EQ(game.asked, (std::vector<std::string>{"variable x", "variable name", "stat 3 Ann",
                                                    "variable y", "status 4"}));
}

TEST(MoonPhase, StepsThroughEightPhasesWhateverTheCount) {
    EXPECT_EQ(moonPhase(85, 8, 10), 0);  // 85 / 10 = 8, 8 mod 8 = 0
    // 79 / 10 rounds down to 7, the last phase before the wrap.
    EXPECT_EQ(moonPhase(79, 8, 10), 7);
    struct Case {
        std::int64_t phases;
        std::vector<int> steps;
    };
    // Fewer phases are spread over the eight steps: step s of p shows s * 8 / p, rounded down.
    // With three phases that gives 0, 8 / 3 = 2 and 16 / 3 = 5, and then the cycle starts again at
    // 0.
    for (const Case& c : std::vector<Case>{
             {8, {0, 1, 2, 3, 4, 5, 6, 7, 0}},
             {4, {0, 2, 4, 6, 0}},
             {3, {0, 2, 5, 0}},
             {1, {0, 0}},
         }) {
        for (std::size_t t = 0; t < c.steps.size(); ++t) {
            // A step lasts 5 turns here, so t * 5 is the first turn of step t.
            EXPECT_EQ(moonPhase(static_cast<std::int64_t>(t) * 5, c.phases, 5), c.steps[t])
                << c.phases << " phases, step " << t;
        }
    }
    // Values outside the rules' ranges still give a phase of 0 to 7.
    for (auto [turn, phases, per] :
         std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>>{
             {10, 0, 1}, {10, 8, 0}, {-7, 8, 1}, {kMin, 8, 1}, {kMax, 99, -3}}) {
        // These inputs include zero divisors, a negative turn and both ends of the integer range,
        // where plain division or remainder could fail or leave 0 to 7. The test fixes just the
        // range of the result, not its exact value.
        const int phase = moonPhase(turn, phases, per);
        EXPECT_GE(phase, 0);
        EXPECT_LE(phase, 7);
    }
}

// ---------------------------------------------------------------- analysis

TEST(ExprAnalysis, NamesInOrderOfFirstAppearance) {
    const Expr a = Expr::parse("gold > x && f(x, y)");
    // x occurs twice but is listed once, and the called name f is kept apart from the variables.
    EXPECT_EQ(a.identifiers(), (std::vector<std::string>{"gold", "x", "y"}));
    EXPECT_EQ(a.functions(), (std::vector<std::string>{"f"}));

    const Expr b = Expr::parse("g(a) + f(b, h(c, -d)) - g(!e) == true");
    // The outer call f comes before h, which is nested in its arguments, and the second g adds
    // nothing.
    EXPECT_EQ(b.functions(), (std::vector<std::string>{"g", "f", "h"}));
    EXPECT_EQ(b.identifiers(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    // true and false are literals, so they do not count as names.
    EXPECT_TRUE(Expr::parse("true && false || 3").identifiers().empty());
    EXPECT_TRUE(Expr::parse("1").functions().empty());
}

TEST(ExprAnalysis, StringArgumentsOfAFunction) {
    const Expr a = Expr::parse("has_item('key') || has_item(k) || has_item('key')");
    // Repeated arguments are kept, unlike repeated names. The call with k adds nothing here, since
    // k is a variable.
    EXPECT_EQ(a.stringArgsOf("has_item"), (std::vector<std::string>{"key", "key"}));
    EXPECT_EQ(a.identifiers(), (std::vector<std::string>{"k"}));
    EXPECT_TRUE(a.stringArgsOf("count_item").empty());

    // Outer call before inner, each call's arguments in order; only plain
    // string literals count.
    const Expr b = Expr::parse("f('a', f(\"b\"), 'c' + 'd', 1, x, 'e')");
    // The outer call gives all its own literals first, a and e, and then the nested call gives b,
    // although b stands before e in the text. 'c' + 'd' is an operator expression and is skipped.
    EXPECT_EQ(b.stringArgsOf("f"), (std::vector<std::string>{"a", "e", "b"}));
    EXPECT_TRUE(b.stringArgsOf("F").empty());
}

// ---------------------------------------------------------------- hostile texts

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    // Space for the full length is reserved up front, so the million-piece texts below are built
    // without regrowing the string.
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Gives back the message of whatever parse error occurs, or "parsed" if there was none, and leaves
// the comparison to the caller. That also lets it serve the case below that expects a lexing
// error.
std::string expectTooDeep(const std::string& text) {
    try {
        Expr::parse(text);
    } catch (const ExprError& e) {
        return e.message();
    }
    return "parsed";
}

TEST(ExprHostile, ModeratelyDeepTextsStillWork) {
    const std::string parens = repeated("(", 200) + "1" + repeated(")", 200);
    // 200 levels must stay within the limit, so lowering Expr::kMaxDepth too far breaks this test
    // before the ones that expect a failure.
    EXPECT_EQ(evalText(parens), Value(std::int64_t{1}));
    EXPECT_EQ(evalText("1" + repeated("+1", 199)), Value(std::int64_t{200}));
    // An even number of minus signs cancels out, so 5 is left.
    EXPECT_EQ(evalText(repeated("-", 200) + "5"), Value(std::int64_t{5}));
    // f is not a known function, so even the nested calls end in null.
    EXPECT_EQ(evalText(repeated("f(", 100) + "1" + repeated(")", 100)), Value{});
    // A wide call is not deep.
    EXPECT_EQ(evalText("f(1" + repeated(",1", 50000) + ")"), Value{});
}

const std::string kTooDeep = "expression nested too deeply";

TEST(ExprHostile, AMillionNestedParenthesesFailCleanly) {
    const std::size_t million = 1000000;
    // The limit has to apply while the parser is still going down. A parser that recursed for all
    // the parentheses first could run out of stack before it found the depth too great.
    EXPECT_EQ(expectTooDeep(repeated("(", million) + "1" + repeated(")", million)), kTooDeep);
    // These parentheses are not closed, yet the depth error is reported, because parsing stops
    // before it reaches the end of the text.
    EXPECT_EQ(expectTooDeep(repeated("(", million)), kTooDeep);
    // A lexing error anywhere still wins, as for any text.
    EXPECT_EQ(expectTooDeep(repeated("(", million) + "'"), "unterminated string");
}

TEST(ExprHostile, DeepPrefixesCallsAndChainsFailCleanly) {
    const std::size_t many = 100000;
    // Prefix operators and calls need no parentheses around them to nest, so they have to count
    // toward the limit as well.
    EXPECT_EQ(expectTooDeep(repeated("!", many) + "1"), kTooDeep);
    EXPECT_EQ(expectTooDeep(repeated("-", many) + "1"), kTooDeep);
    EXPECT_EQ(expectTooDeep(repeated("f(", many)), kTooDeep);
    // Chains are parsed in a loop but build a tree as deep as they are long.
    EXPECT_EQ(expectTooDeep("1" + repeated("+1", many)), kTooDeep);
    // Operator chains share the limit: the sum of 200 ones above still works, while 5000 links
    // fail.
    EXPECT_EQ(expectTooDeep("a" + repeated(" || a", 5000)), kTooDeep);
    // Mixes both kinds of depth, with each further factor sitting inside the parentheses of the
    // one before.
    EXPECT_EQ(expectTooDeep("1" + repeated(" * (1", 1000) + repeated(")", 1000)), kTooDeep);
}

TEST(ExprHostile, TheDepthErrorNamesWhereItStopped) {
    const std::size_t depth = static_cast<std::size_t>(Expr::kMaxDepth);
    try {
        // Twice the limit in parentheses, so the parser must stop well before the 1.
        Expr::parse(repeated("(", depth * 2) + "1");
        FAIL() << "parsed";
    } catch (const ExprError& e) {
        EXPECT_EQ(e.message(), "expression nested too deeply");
        // The text starts with parentheses alone, so the position equals the number of them
        // already passed. The bounds leave room for a parser that counts more than one level per
        // parenthesis, but not for one that reports the start or the end of the text.
        EXPECT_LE(e.position(), depth);
        EXPECT_GT(e.position(), depth / 2);
    }
}

// Random texts built from the language's own pieces: every one must parse or
// fail with an ExprError, and every parsed one must evaluate.
TEST(ExprHostile, RandomTextsNeverCrash) {
    // Several pieces are broken on purpose, such as lone quotes, single = and & signs and calls
    // left open, so the mix yields both valid and invalid texts.
    const std::vector<std::string> pieces = {
        "(",
        ")",
        ",",
        "!",
        "-",
        "+",
        "*",
        "/",
        "%",
        "&&",
        "||",
        "==",
        "!=",
        "<",
        "<=",
        ">",
        ">=",
        "0",
        "7",
        "-1",
        "x",
        "gold",
        "f",
        "rand(",
        "'a'",
        "\"",
        "'",
        "true",
        " ",
        "var(",
        "moon(",
        "stat(",
        "9223372036854775807",
        "=",
        "&",
        "\xC3\xA9",
        "\xF0\x9F\x90\x89",
        "has_item('key')",
        "0x1F",
        "'0x1F'",
    };
    // The fixed seed gives the same texts on each run, so a failure can be repeated. This
    // generator is separate from the one in the game, so draws during evaluation do not change the
    // texts that follow.
    Rng pickRng(20240601);
    int parsed = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const std::int64_t length = pickRng.range(0, 14);
        for (std::int64_t i = 0; i < length; ++i)
            text += pickRng.pick(pieces);
        std::optional<Expr> expr = Expr::tryParse(text, [&](const ExprError& e) {
            EXPECT_EQ(e.source(), text);
            // Positions count UTF-16 units and size() counts bytes. A character takes at least as
            // many bytes as units, so the byte length is a valid upper bound.
            EXPECT_LE(e.position(), text.size());
        });
        if (!expr) continue;
        ++parsed;
        FakeGame game;
        // The results are ignored; what matters is that evaluation and the three queries finish,
        // since an exception escaping from them would fail the test.
        expr->eval(game);
        expr->functions();
        expr->identifiers();
        expr->stringArgsOf("has_item");
    }
    // Guards against a run in which no text parses, where the loop would pass without evaluating
    // anything.
    EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace quillmoor
