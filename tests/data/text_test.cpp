#include "data/text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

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

TEST(DecimalIntegers, OnlyASignAndDigitsThatFit) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"-7", -7},
        {"+7", 7},
        {"007", 7},
        {"-0", 0},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"9223372036854775808", std::nullopt},  // one past the largest
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"-+1", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"12a", std::nullopt},
        {"\xEF\xBC\x91", std::nullopt},  // a full-width digit one
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDecimalInt64(c.text), c.value) << '"' << c.text << '"';
}

TEST(AsciiBlanks, TrimTheSixWhiteSpaceCharactersAtBothEndsOnly) {
    EXPECT_EQ(trimAsciiBlanks(" \t\n\v\f\ra b\r\f\v\n\t "), "a b");
    EXPECT_EQ(trimAsciiBlanks(" \t \n"), "");
    EXPECT_EQ(trimAsciiBlanks(""), "");
    EXPECT_EQ(trimAsciiBlanks("x"), "x");
    // A no-break space is not ASCII white space.
    EXPECT_EQ(trimAsciiBlanks("\xC2\xA0x "), "\xC2\xA0x");
}

TEST(AsciiText, EveryByteBelow128) {
    EXPECT_TRUE(isAscii(""));
    EXPECT_TRUE(isAscii("Ember ford~\x7F"));
    EXPECT_FALSE(isAscii("caf\xC3\xA9"));
    EXPECT_FALSE(isAscii("\xFF"));
}

}  // namespace
}  // namespace quillmoor
