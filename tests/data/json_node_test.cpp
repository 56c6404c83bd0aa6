/*
 * Checks the JSON reading layer from text to typed values: parsing, navigation by key or index,
 * reads that fall back on bad input, and the report that collects the faults. Reads do not stop at
 * a fault; they record a message with file and path and return a usable value, so tests compare
 * both the value and the messages. Messages are kept in the order of the calls that cause them,
 * which makes call order matter in the tests that make several reads. The parser tests at the end
 * cover what comes before any node exists, where a fault is a description with an offset.
 */
#include "data/json_node.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillmoor {
namespace {

// A parsed file and the report its nodes write to.
struct Doc {
    // Has to stay above root: members are initialized in declaration order, and root's constructor
    // is handed this report.
    ValidationReport report;
    JsonNode root;

    // The text must be valid JSON, since the parse result is dereferenced unchecked; texts with
    // syntax errors go to parseJson directly.
    explicit Doc(std::string_view text, std::string file = "maps/town.json")
        : root(std::make_shared<const Json>(*parseJson(text).value), std::move(file), report) {}

    std::vector<std::string> errors() const { return report.errors; }
};

using Lines = std::vector<std::string>;

TEST(JsonNodePath, KeysJoinWithDotsAndIndexesWithBrackets) {
    Doc doc(R"({"npcs": [{}, {}, {"name": 5}]})");
    EXPECT_EQ(doc.root.path(), "");
    // Navigation to an absent key or index still yields a node with a full path, so a later read
    // can say where the value was expected.
    EXPECT_EQ(doc.root["id"].path(), "id");
    EXPECT_EQ(doc.root.at(0).path(), "[0]");
    JsonNode third = doc.root["npcs"].at(2);
    EXPECT_EQ(third.path(), "npcs[2]");
    EXPECT_EQ(third["name"].path(), "npcs[2].name");
    EXPECT_EQ(doc.root["npcs"].items()[1]["x"].path(), "npcs[1].x");
    third.str("name");
    EXPECT_EQ(doc.errors(), Lines{"maps/town.json: npcs[2].name: expected a string"});
}

TEST(JsonNodePath, MessageAboutWholeFileHasNoPath) {
    ValidationReport report;
    // An empty path leaves out the path part and its colon instead of printing an empty field.
    report.error("rules.json", "", "file not found");
    EXPECT_EQ(report.errors, Lines{"rules.json: file not found"});
}

TEST(JsonNodeRead, NullReadsAsMissingButHasSeesIt) {
    Doc doc(R"({"name": null})");
    EXPECT_TRUE(doc.root.has("name"));
    EXPECT_FALSE(doc.root.has("other"));
    EXPECT_TRUE(doc.root["name"].isNull());
    // has() tells a null from an absent key, but a read treats both as missing and falls back in
    // the same way.
    EXPECT_EQ(doc.root.str("name"), "");
    EXPECT_EQ(doc.errors(), Lines{"maps/town.json: name: missing string"});
}

// Reading a key from a list, number, string or boolean reports only that the key is missing, not
// that the parent has the wrong type. allowKeys stays silent on such nodes as well.
TEST(JsonNodeRead, NonObjectNodeBehavesAsEmptyObject) {
    for (const char* text : {"[1, 2]", "12", "\"x\"", "true"}) {
        Doc doc(text);
        EXPECT_EQ(doc.root.str("name"), "") << text;
        EXPECT_FALSE(doc.root.has("name")) << text;
        EXPECT_EQ(doc.errors(), Lines{"maps/town.json: name: missing string"}) << text;
        doc.root.allowKeys({"id"});
        EXPECT_TRUE(doc.report.warnings.empty()) << text;
    }
}

// One read of one key, its result rendered as text, and the errors it records.
struct ReadCase {
    const char* value;  // JSON text of the "k" key, or nullptr for a missing key
    std::function<std::string(const JsonNode&)> read;
    std::string result;
    // Written without the file name and "k: ", which runCases puts in front.
    Lines errors;
};

// Prints the bounds as they stand, so a reversed range shows as "5..2".
std::string show(const IntRange& r) {
    return std::to_string(r.min) + ".." + std::to_string(r.max);
}
// The brackets keep an empty list, shown as "", apart from a list holding one empty string, shown
// as "[]".
std::string show(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& s : list)
        out += "[" + s + "]";
    return out;
}
std::string show(const std::vector<int64_t>& list) {
    std::string out;
    for (auto n : list)
        out += std::to_string(n) + ",";
    return out;
}

// Each case gets its own Doc, so messages from one read cannot leak into the next. The read has to
// come before the errors are compared, because it is what records them. A warning fails the case
// too.
void runCases(const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
        std::string text = c.value ? std::string("{\"k\": ") + c.value + "}" : "{}";
        Doc doc(text);
        EXPECT_EQ(c.read(doc.root), c.result) << text;
        Lines expected;
        for (const auto& e : c.errors)
            expected.push_back("maps/town.json: k: " + e);
        EXPECT_EQ(doc.errors(), expected) << text;
        EXPECT_TRUE(doc.report.warnings.empty()) << text;
    }
}

TEST(JsonNodeRead, Str) {
    auto plain = [](const JsonNode& n) { return n.str("k"); };
    auto withDef = [](const JsonNode& n) { return n.str("k", "dflt"); };
    auto opt = [](const JsonNode& n) { return n.optStr("k").value_or("<null>"); };
    // A default silences only the missing case: a value of the wrong type is still reported, and
    // then the default is returned. An empty string is a real value and does not trigger the
    // default. optStr is silent when the key is missing and gives no value both then and on a
    // wrong type.
    runCases({
        {"\"abc\"", plain, "abc", {}},
        {nullptr, plain, "", {"missing string"}},
        {"null", plain, "", {"missing string"}},
        {"5", plain, "", {"expected a string"}},
        {nullptr, withDef, "dflt", {}},
        {"[]", withDef, "dflt", {"expected a string"}},
        {"\"\"", withDef, "", {}},
        {"\"x\"", opt, "x", {}},
        {nullptr, opt, "<null>", {}},
        {"false", opt, "<null>", {"expected a string"}},
    });
}

TEST(JsonNodeRead, Integer) {
    auto plain = [](const JsonNode& n) { return std::to_string(n.integer("k")); };
    auto withDef = [](const JsonNode& n) { return std::to_string(n.integer("k", {.def = 7})); };
    // Bounds are reported but not enforced: 12 against a maximum of 8 comes back as 12, neither
    // clamped nor replaced by the default of 1.
    auto ranged = [](const JsonNode& n) {
        return std::to_string(n.integer("k", {.def = 1, .min = 1, .max = 8}));
    };
    // A real counts as an integer when it has no fraction and fits in 64 bits, so 3.0 gives 3 and
    // 1e3 gives 1000, while 3.5 and 1e19 are rejected. The two extreme 64-bit values have to
    // survive exactly, and one past the maximum is a fault, not a wrapped number.
    runCases({
        {"3", plain, "3", {}},
        {"-4", plain, "-4", {}},
        {"3.0", plain, "3", {}},
        {"3.5", plain, "0", {"expected an integer"}},
        {"3.5", withDef, "7", {"expected an integer"}},
        {"\"3\"", withDef, "7", {"expected an integer"}},
        {"true", plain, "0", {"expected an integer"}},
        {nullptr, plain, "0", {"missing integer"}},
        {nullptr, withDef, "7", {}},
        {"12", ranged, "12", {"must be <= 8 (got 12)"}},
        {"0", ranged, "0", {"must be >= 1 (got 0)"}},
        {"8", ranged, "8", {}},
        {"9223372036854775807", plain, "9223372036854775807", {}},
        {"-9223372036854775808", plain, "-9223372036854775808", {}},
        {"9223372036854775808", plain, "0", {"expected an integer"}},
        {"18446744073709551616", plain, "0", {"expected an integer"}},
        {"1e19", plain, "0", {"expected an integer"}},
        {"-9.3e18", plain, "0", {"expected an integer"}},
        {"1e3", plain, "1000", {}},
    });
}

TEST(JsonNodeRead, BooleanAndNumber) {
    auto flag = [](const JsonNode& n) { return std::string(n.boolean("k") ? "T" : "F"); };
    auto flagOn = [](const JsonNode& n) { return std::string(n.boolean("k", true) ? "T" : "F"); };
    auto num = [](const JsonNode& n) { return std::to_string(n.number("k")); };
    // No conversion takes place between kinds: 1 is not true and "4" is not a number, though an
    // integer is accepted where a number is wanted. A missing number is silently 0. The six
    // decimals come from std::to_string.
    runCases({
        {"true", flag, "T", {}},
        {nullptr, flagOn, "T", {}},
        {"1", flagOn, "T", {"expected true/false"}},
        {"2.5", num, "2.500000", {}},
        {"4", num, "4.000000", {}},
        {nullptr, num, "0.000000", {}},
        {"\"4\"", num, "0.000000", {"expected a number"}},
    });
}

TEST(JsonNodeRead, StrList) {
    auto list = [](const JsonNode& n) { return show(n.strList("k")); };
    auto required = [](const JsonNode& n) { return show(n.strList("k", true)); };
    // A lone string is taken as a list of one. A single wrong element discards the whole list, so
    // "a" is not kept from ["a", 1].
    runCases({
        {"[\"a\", \"b\"]", list, "[a][b]", {}},
        {"[]", list, "", {}},
        {"\"solo\"", list, "[solo]", {}},
        {"[\"a\", 1]", list, "", {"expected a list of strings"}},
        {"{}", list, "", {"expected a list of strings"}},
        {nullptr, list, "", {}},
        {nullptr, required, "", {"missing list of strings"}},
    });
}

TEST(JsonNodeRead, Range) {
    auto range = [](const JsonNode& n) { return show(n.range("k", {1, 2})); };
    // One integer sets both ends. Reversed bounds are reported but returned as read, so callers
    // can receive min > max. Reals are refused here even when whole: 5.0 gives the default, unlike
    // in integer().
    runCases({
        {"5", range, "5..5", {}},
        {"[3, 9]", range, "3..9", {}},
        {"[5, 2]", range, "5..2", {"range min > max"}},
        {"[1, 2, 3]", range, "1..2", {"expected [min, max] or an integer"}},
        {"[1.0, 2]", range, "1..2", {"expected [min, max] or an integer"}},
        {"5.0", range, "1..2", {"expected [min, max] or an integer"}},
        {"\"5\"", range, "1..2", {"expected [min, max] or an integer"}},
        {nullptr, range, "1..2", {}},
    });
}

TEST(JsonNodeRead, IntList) {
    auto xp = [](const JsonNode& n) { return show(n.intList("k", {0, 100})); };
    // The default stands in for a missing or faulty list, but an empty list is valid and stays
    // empty. One real among the integers, even 2.0, rejects the whole list.
    runCases({
        {"[1, 2, 3]", xp, "1,2,3,", {}},
        {"[]", xp, "", {}},
        {nullptr, xp, "0,100,", {}},
        {"[1, 2.0]", xp, "0,100,", {"expected a list of integers"}},
        {"7", xp, "0,100,", {"expected a list of integers"}},
    });
}

TEST(JsonNodeOwnValue, ItemsAndEntries) {
    Doc doc(R"({"list": [1, 2], "obj": {"b": 1, "_c": 2, "a": 3}, "num": 4})");
    EXPECT_EQ(doc.root["list"].items().size(), 2u);
    EXPECT_EQ(doc.root["list"].items()[1].path(), "list[1]");
    // Only the call that passes true reports the missing list; both return an empty result. A
    // value that is present but not a list is reported without that flag.
    EXPECT_TRUE(doc.root["missing"].items().empty());
    EXPECT_TRUE(doc.root["missing"].items(true).empty());
    EXPECT_TRUE(doc.root["num"].items().empty());

    auto entries = doc.root["obj"].entries();
    ASSERT_EQ(entries.size(), 3u);  // comment keys are entries too
    // Entries keep the order of the text, b, _c, a, and are not sorted by key.
    EXPECT_EQ(entries[0].first, "b");
    EXPECT_EQ(entries[1].first, "_c");
    EXPECT_EQ(entries[2].second.path(), "obj.a");
    EXPECT_TRUE(doc.root["missing"].entries().empty());
    doc.root["missing"].entries(true);
    doc.root["list"].entries();
    EXPECT_EQ(doc.errors(), (Lines{
                                "maps/town.json: missing: missing list",
                                "maps/town.json: num: expected a list",
                                "maps/town.json: missing: missing object",
                                "maps/town.json: list: expected an object",
                            }));
}

TEST(JsonNodeOwnValue, IntMapReportsBadEntriesAsZero) {
    Doc doc(R"({"c": {"a": 1, "_note": "x", "b": 2.0, "n": null, "d": -3}})");
    auto map = doc.root["c"].intMap();
    // A bad entry keeps its key and place with the value 0, so the map still has five entries. A
    // null is reported here as a wrong type, not as missing, and 2.0 is not accepted as an
    // integer.
    std::vector<std::pair<std::string, int64_t>> expected{
        {"a", 1}, {"_note", 0}, {"b", 0}, {"n", 0}, {"d", -3}};
    EXPECT_EQ(map, expected);
    EXPECT_EQ(doc.errors(), (Lines{
                                "maps/town.json: c._note: expected an integer",
                                "maps/town.json: c.b: expected an integer",
                                "maps/town.json: c.n: expected an integer",
                            }));
    Doc other(R"({"c": [1]})");
    EXPECT_TRUE(other.root["c"].intMap().empty());
    EXPECT_TRUE(other.root["x"].intMap().empty());
    // Only the list under "c" is reported; the absent "x" gives an empty map without a message.
    EXPECT_EQ(other.errors(), Lines{"maps/town.json: c: expected an object"});
}

TEST(JsonNodeOwnValue, AtAndMap) {
    Doc doc(R"([{"a": 1}, 2])");
    EXPECT_TRUE(doc.root.at(0).map().contains("a"));
    // A node that is not an object gives an empty map, so lookups in the result need no type check
    // first.
    EXPECT_TRUE(doc.root.at(1).map().empty());
    EXPECT_TRUE(doc.root.at(2).isNull());
    EXPECT_EQ(doc.root.at(2).path(), "[2]");
    // An index into an object finds nothing, even though the object has an entry.
    EXPECT_TRUE(doc.root.at(0).at(0).isNull());
}

TEST(JsonNodeOwnValue, AllowKeysWarnsOncePerUnknownKey) {
    Doc doc(R"({"id": 1, "_comment": "x", "colour": 2})");
    doc.root.allowKeys({"id", "name"});
    EXPECT_TRUE(doc.report.errors.empty());
    // "_comment" is not in the allowed list yet draws no warning, and the allowed but absent
    // "name" is not reported either. The message lists the allowed keys in the order they were
    // passed.
    EXPECT_EQ(doc.report.warnings,
              Lines{"maps/town.json: colour: unknown key (allowed: id, name)"});
}

TEST(JsonNodeOwnValue, ErrorAndWarnAtOwnPath) {
    Doc doc(R"({"a": {"b": []}})");
    doc.root["a"]["b"].error("bad");
    doc.root["a"].warn("odd");
    doc.root.error("whole");
    EXPECT_EQ(doc.errors(), (Lines{"maps/town.json: a.b: bad", "maps/town.json: whole"}));
    EXPECT_EQ(doc.report.warnings, Lines{"maps/town.json: a: odd"});
}

TEST(ValidationReportText, CountsThenIndentedLines) {
    ValidationReport report;
    EXPECT_EQ(report.toString(), "");
    report.error("a.json", "x", "one");
    report.error("b.json", "", "two");
    // A section appears only when it has messages, and the text has no trailing newline. Errors
    // come before warnings, joined by one line break.
    EXPECT_EQ(report.toString(), "2 error(s):\n  a.json: x: one\n  b.json: two");
    report.warn("c.json", "y[0]", "three");
    EXPECT_EQ(report.toString(),
              "2 error(s):\n  a.json: x: one\n  b.json: two\n1 warning(s):\n  c.json: y[0]: three");
    ValidationReport onlyWarnings;
    onlyWarnings.warn("c.json", "", "w");
    EXPECT_EQ(onlyWarnings.toString(), "1 warning(s):\n  c.json: w");
}

TEST(JsonParse, KeepsKeyOrderAndTellsIntegersFromReals) {
    auto parsed = parseJson(R"({"z": 1, "a": 2.0, "m": 3})");
    ASSERT_TRUE(parsed.value);
    std::vector<std::string> keys;
    for (auto it = parsed.value->begin(); it != parsed.value->end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
    // The parser has to keep 2.0 a real, because range() and the integer lists refuse reals even
    // when they are whole.
    EXPECT_TRUE((*parsed.value)["z"].is_number_integer());
    EXPECT_TRUE((*parsed.value)["a"].is_number_float());
}

TEST(JsonParse, RepeatedKeyKeepsLastValueAtFirstPlace) {
    auto parsed = parseJson(R"({"a": 1, "b": 2, "a": 3})");
    ASSERT_TRUE(parsed.value);
    EXPECT_EQ(parsed.value->dump(), R"({"a":3,"b":2})");
    // Large objects find their repeated keys through an index; same result.
    std::string big = "{";
    // Every pair ends with a comma, so the repeated k3 can follow directly. That writes 41 pairs,
    // of which 40 remain, with k3 still fourth but now holding 99.
    for (int i = 0; i < 40; ++i)
        big += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    big += "\"k3\": 99}";
    auto parsedBig = parseJson(big);
    ASSERT_TRUE(parsedBig.value);
    EXPECT_EQ(parsedBig.value->size(), 40u);
    EXPECT_EQ(parsedBig.value->begin().key(), "k0");
    EXPECT_EQ((*parsedBig.value)["k3"], 99);
    EXPECT_EQ(std::next(parsedBig.value->begin(), 3).key(), "k3");
}

TEST(JsonParse, SyntaxErrorsGiveDescriptionAndOffset) {
    struct Case {
        std::string text;
        std::size_t offset;
    };
    // The offset points at the character where parsing fails, or at the end when the text is cut
    // off: in {"a": } it is the brace at 6. It counts characters, not bytes: é takes two bytes,
    // yet the x after it is at 4.
    for (const auto& c :
         std::vector<Case>{{"", 0}, {"{\"a\": }", 6}, {"[1, 2", 5}, {"\"é\" x", 4}}) {
        auto parsed = parseJson(c.text);
        EXPECT_FALSE(parsed.value) << c.text;
        EXPECT_FALSE(parsed.error.empty()) << c.text;
        // Text starting like this is the JSON library's own message prefix, which must not reach
        // the description.
        EXPECT_EQ(parsed.error.find("[json.exception"), std::string::npos) << parsed.error;
        EXPECT_EQ(parsed.offset, c.offset) << c.text << " -> " << parsed.error;
    }
}

TEST(JsonParse, DeepNestingIsASyntaxErrorNotAStackOverflow) {
    // Exactly the maximum depth is still accepted, which fixes the limit as inclusive.
    std::string ok(kMaxJsonDepth, '[');
    ok += std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(parseJson(ok).value);

    std::string deep(100000, '[');
    auto parsed = parseJson(deep);
    EXPECT_FALSE(parsed.value);
    // Offsets start at 0, so the first bracket beyond the limit is the one at kMaxJsonDepth.
    EXPECT_EQ(parsed.offset, static_cast<std::size_t>(kMaxJsonDepth));

    // Too deep a nesting is the fault reported wherever it stands, also after
    // a syntax error and also when the text is cut off.
    std::string afterError = "[1,, " + std::string(300, '[');
    parsed = parseJson(afterError);
    EXPECT_EQ(parsed.error, "nesting deeper than 256 levels");
    // The five leading characters already open one level, so 255 more brackets fit and the next
    // one, at 5 + 255 = 260, is the first too deep.
    EXPECT_EQ(parsed.offset, 5u + kMaxJsonDepth - 1);
    std::string closed = "{\"a\": " + std::string(300, '[') + std::string(300, ']') + "}";
    parsed = parseJson(closed);
    EXPECT_EQ(parsed.error, "nesting deeper than 256 levels");
    // The opening brace counts as a level just as a bracket does: six characters come first, then
    // 255 brackets fit, which puts the fault at 261.
    EXPECT_EQ(parsed.offset, 6u + kMaxJsonDepth - 1);

    // Brackets inside strings do not count.
    std::string inString = "[\"" + std::string(1000, '[') + "\"]";
    EXPECT_TRUE(parseJson(inString).value);
}

TEST(JsonParse, NumbersPastTheRealRangeAreFaults) {
    // A double ends near 1.8e308, so 1e400 has to fail the parse instead of turning into infinity.
    EXPECT_FALSE(parseJson("1e400").value);
    EXPECT_TRUE(parseJson("1e300").value);
}

}  // namespace
}  // namespace quillmoor
