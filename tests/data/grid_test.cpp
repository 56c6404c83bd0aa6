/*
 * Checks how a legend and a list of text rows become a grid of tile ids, and which faults are
 * reported on the way. Most tests parse a JSON text through one helper, which keeps the grid next
 * to the report so that both can be examined. A fault does not stop the parse, so several messages
 * can come from one input, and their order is part of what is tested. The last test reads single
 * cell coordinates instead.
 */
#include "data/grid.h"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

using Lines = std::vector<std::string>;

// Parses the first element of a JSON array as a grid; the array is why expected paths start with
// [0]. The text must be valid JSON, because the parse result is dereferenced without a check. The
// root node is local to the constructor, while the report it writes to stays a member for the
// tests to read.
struct Parsed {
    ValidationReport report;
    Grid grid;

    Parsed(std::string_view text, std::optional<int64_t> width = std::nullopt,
           std::optional<int64_t> height = std::nullopt, const Grid::Legend* base = nullptr) {
        JsonNode root(std::make_shared<const Json>(*parseJson(text).value), "arenas.json", report);
        grid = Grid::parse(root.at(0), width, height, base);
    }
};

std::string id(const Grid& grid, int64_t x, int64_t y) {
    const std::string* found = grid.idAt(x, y);
    return found ? *found : "<none>";
}

TEST(GridParse, SizesAndLookups) {
    Parsed p(R"([{"legend": {"w": "water", "g": "grass"}, "rows": ["wwg", "wgw"]}])");
    EXPECT_TRUE(p.report.errors.empty());
    EXPECT_EQ(p.grid.width(), 3);
    EXPECT_EQ(p.grid.height(), 2);
    EXPECT_EQ(id(p.grid, 1, 1), "grass");
    // The first index is the column and the second the row: (2, 0) is the "g" ending "wwg". With
    // the axes swapped it would ask for row 2 of a two-row grid and find nothing.
    EXPECT_EQ(id(p.grid, 2, 0), "grass");
    for (auto [x, y] : std::vector<std::pair<int64_t, int64_t>>{{3, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
        EXPECT_EQ(id(p.grid, x, y), "<none>") << x << "," << y;
    }
}

TEST(GridParse, Reports) {
    struct Case {
        const char* text;
        std::optional<int64_t> width, height;
        Lines errors;
    };
    // Without an expected width, the first row sets the length for the others: "abc" then "ab"
    // gives length 2, expected 3. Unknown characters are listed once each in order of first
    // appearance, and a rejected legend entry leaves its character unknown, which adds a second
    // message. A plain string for the rows counts as a single row.
    for (
        const auto& c : std::vector<Case>{
            {R"([{"legend": {"a": "x"}, "rows": ["aaaaaaaaaaa","aaaaaaaaaaa","aaaaaaaaaaa","aaaaaaaaaaa","aaaaaaaaaaa","aaaaaaaaaaa","aaaaaaaaaaa","aaaaaaaaaaa","aaaaaaaaaaa","aaaaaaaaaaa"]}])",
             11,
             11,
             {"arenas.json: [0].rows: height is 10, expected 11"}},
            {R"([{"legend": {"a": "x", "b": "y", "c": "z"}, "rows": ["abc", "ab"]}])",
             {},
             {},
             {"arenas.json: [0].rows[1]: row length 2, expected 3"}},
            {R"([{"legend": {}, "rows": ["xyx", "yxz"]}])",
             {},
             {},
             {"arenas.json: [0].rows: characters not in legend: \"x\" \"y\" \"z\""}},
            {R"([{"legend": {"ab": "x"}, "rows": ["ab"]}])",
             {},
             {},
             {"arenas.json: [0].legend: key \"ab\" must be a single character",
              "arenas.json: [0].rows: characters not in legend: \"a\" \"b\""}},
            {R"([{"legend": {"a": 5}, "rows": ["a"]}])",
             {},
             {},
             {"arenas.json: [0].legend.a: expected a tile id",
              "arenas.json: [0].rows: characters not in legend: \"a\""}},
            {R"([{"legend": []}])",
             11,
             11,
             {"arenas.json: [0].legend: expected an object",
              "arenas.json: [0].rows: missing list of strings",
              "arenas.json: [0].rows: width is 0, expected 11",
              "arenas.json: [0].rows: height is 0, expected 11"}},
            {R"([{"legend": {"a": "x"}, "rows": "aa"}])", 2, 1, {}},
            {R"([{"legend": {"\u00e9": "x"}, "rows": ["\u00e9\u00e9"]}])", 2, 1, {}},
            {R"([{"legend": {"a": "x", "\u00e9": "y"}, "rows": ["a\u00e9\u20acz", "\u00e7z\u20aca"]}])",
             {},
             {},
             {"arenas.json: [0].rows: characters not in legend: \"\u20ac\" \"z\" \"\u00e7\""}},
        }) {
        Parsed p(c.text, c.width, c.height);
        EXPECT_EQ(p.report.errors, c.errors) << c.text;
    }
}

TEST(GridParse, RowsBeyondAsciiCountCodeUnits) {
    Parsed p(
        R"([{"legend": {"a": "grass", "\u00e9": "ice"}, "rows": ["a\u00e9", "aa", "\u00e9"]}])");
    // The last row takes two bytes in UTF-8 but counts as length 1. It is reported as short, yet
    // its one cell stays readable and only the cell past its end has no id.
    EXPECT_EQ(p.report.errors, (Lines{"arenas.json: [0].rows[2]: row length 1, expected 2"}));
    EXPECT_EQ(p.grid.width(), 2);
    EXPECT_EQ(id(p.grid, 1, 0), "ice");
    EXPECT_EQ(id(p.grid, 1, 1), "grass");
    EXPECT_EQ(id(p.grid, 0, 2), "ice");
    EXPECT_EQ(id(p.grid, 1, 2), "<none>");
}

TEST(GridParse, OwnLegendOverridesBase) {
    Grid::Legend base;
    base.put("#", "wall");
    base.put(".", "floor");
    // "#" is in both legends and takes the grid's own id, while "." is only in the base and still
    // resolves.
    Parsed p(R"([{"legend": {"#": "door"}, "rows": ["#."]}])", 2, 1, &base);
    EXPECT_TRUE(p.report.errors.empty());
    EXPECT_EQ(id(p.grid, 0, 0), "door");
    EXPECT_EQ(id(p.grid, 1, 0), "floor");
}

TEST(GridParse, ReadsCells) {
    ValidationReport report;
    JsonNode root(std::make_shared<const Json>(
                      *parseJson(R"({"a": {"x": 4}, "b": {"x": -1, "y": 2}})").value),
                  "module.json", report);
    // A missing coordinate becomes 0 and a negative one is kept as read; both are reported, so the
    // returned point alone does not show that the input was faulty.
    EXPECT_EQ(_xy(root["a"]), (GridPoint{4, 0}));
    EXPECT_EQ(_xy(root["b"]), (GridPoint{-1, 2}));
    EXPECT_EQ(report.errors, (Lines{"module.json: a.y: missing integer",
                                    "module.json: b.x: must be >= 0 (got -1)"}));
}

}  // namespace
}  // namespace quillmoor
