#include "data/text.h"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

TEST(Utf16Counting, CountsCodeUnits) {
    struct Case {
        std::string text;
        std::size_t units;
    };
    for (const auto& c : std::vector<Case>{
             {"", 0},
             {"abc", 3},
             {"caf\xC3\xA9", 4},       // é: two bytes, one unit
             {"\xE2\x82\xAC", 1},      // €: three bytes, one unit
             {"\xF0\x9F\x90\x89", 2},  // a dragon: four bytes, a surrogate pair
             {"a\xFF"
              "b",
              3},                  // a stray byte is one replacement character
             {"\xE2\x82", 1},      // a cut-off sequence is one replacement
             {"\xED\xA0\x80", 3},  // an encoded surrogate is ill-formed
         }) {
        EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
    }
}

TEST(Utf16Counting, SliceCutsByUnits) {
    EXPECT_EQ(utf16Slice("caf\xC3\xA9s", 2, 2), "f\xC3\xA9");
    EXPECT_EQ(utf16Slice("abc", 5), "");
    EXPECT_EQ(utf16Slice("abc", 1), "bc");
    // Cutting a surrogate pair in half leaves a replacement character.
    EXPECT_EQ(utf16Slice("\xF0\x9F\x90\x89", 0, 1), "\xEF\xBF\xBD");
    EXPECT_EQ(fromUtf16(toUtf16("x\xF0\x9F\x90\x89y")), "x\xF0\x9F\x90\x89y");
}

TEST(Utf8TextDecoding, DropsByteOrderMarkAndReplacesMalformedBytes) {
    EXPECT_EQ(decodeUtf8Text("\xEF\xBB\xBF{}"), "{}");
    EXPECT_EQ(decodeUtf8Text("{}\xEF\xBB\xBF"), "{}\xEF\xBB\xBF");  // only a leading mark
    EXPECT_EQ(decodeUtf8Text("a\xC3(b"), "a\xEF\xBF\xBD(b");
    EXPECT_EQ(decodeUtf8Text(""), "");
    EXPECT_EQ(decodeUtf8Text("\xEF\xBB\xBF\xEF\xBB\xBF"), "\xEF\xBB\xBF");  // one mark only
    EXPECT_EQ(decodeUtf8Text("\xEF\xBB\xBF\xFF"), "\xEF\xBF\xBD");
    EXPECT_EQ(decodeUtf8Text("\xEF\xBB"), "\xEF\xBF\xBD");  // a cut-off mark is malformed
    EXPECT_EQ(decodeUtf8Text("\xEF\xBF\xBD!"), "\xEF\xBF\xBD!");
}

}  // namespace
}  // namespace quillmoor
