#include "host/host_window.h"

#include <gtest/gtest.h>

namespace quillmoor::host {
namespace {

TEST(HostWindow, OriginAndSizeScaleByTheDisplaysDpi) {
    const WindowPlace logical{10, 10, 1280, 720};
    struct Case {
        int dpi;
        WindowPlace place;
    };
    const std::vector<Case> cases = {
        {96, {10, 10, 1280, 720}},
        {120, {12, 12, 1600, 900}},
        {144, {15, 15, 1920, 1080}},
        {192, {20, 20, 2560, 1440}},
        // Truncated toward zero: 10 * 100 / 96 is 10.4.
        {100, {10, 10, 1333, 750}},
        {72, {7, 7, 960, 540}},
        // No DPI from the platform counts as 96.
        {0, {10, 10, 1280, 720}},
        {-5, {10, 10, 1280, 720}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaledPlace(logical, c.dpi), c.place) << c.dpi;
}

TEST(HostWindow, ReadsTheDesktopsDpiSetting) {
    EXPECT_EQ(parseDpi("96"), 96);
    EXPECT_EQ(parseDpi("144"), 144);
    EXPECT_EQ(parseDpi("119.6"), 120);
    EXPECT_EQ(parseDpi("192\n"), 192);
    EXPECT_EQ(parseDpi(""), std::nullopt);
    EXPECT_EQ(parseDpi("large"), std::nullopt);
    EXPECT_EQ(parseDpi("0"), std::nullopt);
    EXPECT_EQ(parseDpi("-96"), std::nullopt);
    EXPECT_EQ(parseDpi("inf"), std::nullopt);
    EXPECT_EQ(parseDpi("nan"), std::nullopt);
    EXPECT_EQ(parseDpi(nullptr), std::nullopt);
}

}  // namespace
}  // namespace quillmoor::host
