/*
 * Pins the text jsonText gives for parsed JSON values. A table runs scalars, lists and nested
 * objects through the reader and compares the whole result, while a value nested thousands deep is
 * checked just for its opening brackets and for the mark left where the text stops.
 */
#include "data/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_module.h"

namespace quillmoor {
namespace {

using testing::json;

TEST(JsonText, EveryKindOfValueHasOneForm) {
    struct Case {
        const char* json;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{
             {R"("torch")", "torch"},
             {R"("")", ""},
             {"7", "7"},
             {"-12", "-12"},
             {"18446744073709551615", "18446744073709551615"},
             // Every real in the shortest form that reads back exactly, whole
             // ones with their point.
             {"2.5", "2.5"},
             {"3.0", "3.0"},
             {"-0.125", "-0.125"},
             {"1e100", "1e+100"},
             {"null", "null"},
             {"true", "true"},
             {"false", "false"},
             {"[]", "[]"},
             {R"([1, "a", null, [2.5]])", "[1, a, null, [2.5]]"},
             {"{}", "{}"},
             {R"({"map": "town", "at": {"x": 1}, "n": [true]})",
              "{map: town, at: {x: 1}, n: [true]}"},
         }) {
        EXPECT_EQ(jsonText(json(c.json)), c.text) << c.json;
    }
}

TEST(JsonText, AHugeNestingIsCutShort) {
    // Built in code, past what the JSON reader would accept.
    Json deep = Json::array();
    // Each pass wraps the previous value in a new one-element list, so 5000 passes around the
    // first empty list give 5001 levels. Moving hands the nested value over instead of copying its
    // whole depth.
    for (int i = 0; i < 5000; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    const std::string text = jsonText(deep);
    EXPECT_TRUE(text.starts_with("[[[[")) << text.substr(0, 20);
    EXPECT_NE(text.find("..."), std::string::npos);
}

}  // namespace
}  // namespace quillmoor
