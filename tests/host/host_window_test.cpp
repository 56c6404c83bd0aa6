/*
 * Checks that parseDpi turns text into a positive whole number, and gives nullopt for empty,
 * non-numeric, zero, negative or null input.
 */
#include "host/host_window.h"

#include <gtest/gtest.h>

namespace quillmoor::host {
namespace {

TEST(HostWindow, ReadsTheDesktopsDpiSetting) {
    EXPECT_EQ(parseDpi("96"), 96);
    EXPECT_EQ(parseDpi("144"), 144);
    // Rounded to nearest: cutting off the fraction would give 119.
    EXPECT_EQ(parseDpi("119.6"), 120);
    EXPECT_EQ(parseDpi("192\n"), 192);
    EXPECT_EQ(parseDpi(""), std::nullopt);
    EXPECT_EQ(parseDpi("large"), std::nullopt);
    EXPECT_EQ(parseDpi("0"), std::nullopt);
    EXPECT_EQ(parseDpi("-96"), std::nullopt);
    // C's strtod reads "inf" and "nan" as numbers, so parsing successfully is not enough to be
    // accepted.
    EXPECT_EQ(parseDpi("inf"), std::nullopt);
    EXPECT_EQ(parseDpi("nan"), std::nullopt);
    EXPECT_EQ(parseDpi(nullptr), std::nullopt);
}

}  // namespace
}  // namespace quillmoor::host
