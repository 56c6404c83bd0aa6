/*
 * Checks how a logical picture is scaled and placed in a window, and how pointer input maps back
 * onto it. The whole-number scale comes first, the centring offsets follow from it, and the
 * pointer and scroll tests rest on that same placement. Each test builds its own viewports, so
 * none depends on another.
 */
#include "input/viewport.h"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

// Width and height are device pixels; the ratio does not multiply them.
toolkit::ViewMetrics view(int width, int height, double ratio = 1) {
    return {.width = width, .height = height, .devicePixelRatio = ratio};
}

TEST(Viewport, ScalesByTheLargestWholeNumberThatFits) {
    struct Case {
        double width, height;
        int logicalWidth, logicalHeight;
        int scale;
    };
    // The tighter axis decides, rounded down: 1280/540 is 2.37 and 720/200 is 3.6, so 2. At 599
    // high, 2.995 still gives 2. A view too small for even one copy, or empty, gets 1, never 0.
    const std::vector<Case> cases = {
        {1280, 720, 540, 200, 2},   {1280, 720, 320, 200, 3}, {1920, 1080, 320, 200, 5},
        {1279.9, 720, 320, 200, 3}, {1280, 599, 320, 200, 2}, {319, 199, 320, 200, 1},
        {0, 0, 320, 200, 1},        {640, 400, 320, 200, 2},  {100000, 100000, 1, 1, 100000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuillmoorViewport::scaleFor(c.width, c.height, c.logicalWidth, c.logicalHeight),
                  c.scale)
            << c.width << "x" << c.height;
}

TEST(Viewport, CentresThePictureAtAWholeDevicePixel) {
    struct Case {
        toolkit::ViewMetrics view;
        int logicalWidth, logicalHeight;
        int scale, left, top;
        double canvasScale;
    };
    // Offsets are half the space left over: (1280 - 540 * 2) / 2 = 100 and (720 - 200 * 2) / 2 =
    // 160. An odd remainder rounds down, so 1281 wide gives 160, not 160.5.
    const std::vector<Case> cases = {
        {view(1280, 720), 540, 200, 2, 100, 160, 2},
        // The same window at ratio 1.5: 853.33 by 480 units, the same device
        // pixels and placement.
        {view(1280, 720, 1.5), 540, 200, 2, 100, 160, 2 / 1.5},
        {view(1280, 720), 320, 200, 3, 160, 60, 3},
        {view(1281, 721), 320, 200, 3, 160, 60, 3},
        // Smaller than the picture: scale 1 in the corner, the rest cut off.
        {view(300, 150), 320, 200, 1, 0, 0, 1},
        {view(0, 0), 320, 200, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const QuillmoorViewport viewport(c.logicalWidth, c.logicalHeight, toolkit::Color::black(),
                                         c.view);
        EXPECT_EQ(viewport.scale(), c.scale);
        EXPECT_EQ(viewport.left(), c.left);
        EXPECT_EQ(viewport.top(), c.top);
        // The scale divided by the device pixel ratio, hence a fraction at 1.5 and a
        // floating-point comparison.
        EXPECT_DOUBLE_EQ(viewport.canvasScale(), c.canvasScale);
        const toolkit::Frame frame = viewport.frame(nullptr, 7);
        EXPECT_EQ(frame.x, c.left);
        EXPECT_EQ(frame.y, c.top);
        EXPECT_EQ(frame.scale, c.scale);
        EXPECT_EQ(frame.version, 7u);
    }
}

TEST(Viewport, PointerDownsOnThePictureBecomeLogicalPositions) {
    const QuillmoorViewport viewport(540, 200, toolkit::Color::black(), view(1280, 720));
    // Offset removed, then divided by the scale: (101 - 100) / 2 = 0.5.
    EXPECT_EQ(viewport.toLogical(101, 161), (LogicalPoint{0.5, 0.5}));
    EXPECT_EQ(viewport.toLogical(100, 160), (LogicalPoint{0, 0}));
    EXPECT_EQ(viewport.toLogical(1179.5, 559.5), (LogicalPoint{539.75, 199.75}));
    // The letterbox reports nothing.
    EXPECT_EQ(viewport.toLogical(99.9, 300), std::nullopt);
    // The far edges are exclusive: 100 + 540 * 2 = 1180 is already outside, as is 160 + 200 * 2 =
    // 560 below.
    EXPECT_EQ(viewport.toLogical(1180, 300), std::nullopt);
    EXPECT_EQ(viewport.toLogical(500, 159), std::nullopt);
    EXPECT_EQ(viewport.toLogical(500, 560), std::nullopt);

    // A picture cut by a small view: only what shows is reported.
    const QuillmoorViewport cut(320, 200, toolkit::Color::black(), view(300, 150));
    EXPECT_EQ(cut.toLogical(299, 149), (LogicalPoint{299, 149}));
    // Column 300 lies within the 320-wide picture but past the view's last pixel.
    EXPECT_EQ(cut.toLogical(300, 10), std::nullopt);
}

TEST(Viewport, VerticalScrollsOnThePictureTurnPages) {
    const QuillmoorViewport viewport(320, 200, toolkit::Color::black(), view(1280, 720));
    // At scale 3 the picture starts at x 160, which puts x 10 on the letterbox.
    auto scroll = [&](double x, double y, double dx, double dy) {
        return viewport.scrollUp({.x = x, .y = y, .dx = dx, .dy = dy});
    };
    EXPECT_EQ(scroll(640, 360, 0, -1), true);    // up: a page back
    EXPECT_EQ(scroll(640, 360, 0, 2.5), false);  // down: a page on
    EXPECT_EQ(scroll(640, 360, 3, 0), std::nullopt);
    EXPECT_EQ(scroll(10, 360, 0, -1), std::nullopt);  // on the letterbox
}

}  // namespace
}  // namespace quillmoor
