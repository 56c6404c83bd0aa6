#include "input/taps.h"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

// The base layout's geometry: the grid's origin 4 pixels down, an 11 by 11
// map view of 16-pixel cells at (8, 8) from it, the roster at column 24,
// rows 1 to 8.
ScreenLayout layout() {
    return ScreenLayout(Json::parse(R"({
        "screen": {"width": 320, "height": 200, "originX": 0, "originY": 4},
        "map": {"x": 8, "y": 8, "tilesWide": 11, "tilesHigh": 11, "cellSize": 16},
        "roster": {"col": 24, "row": 1, "cols": 15, "rows": 8},
        "rosterTitle": {"col": 24, "row": 0, "cols": 15},
        "status": {"col": 24, "row": 10, "cols": 15},
        "messages": {"col": 24, "row": 12, "cols": 15, "rows": 11}
    })"));
}

// The middle of a map-view cell, in screen pixels.
double mapX(int col) {
    return 8 + col * 16 + 8;
}
double mapY(int row) {
    return 4 + 8 + row * 16 + 8;
}

std::optional<GameInput> none() {
    return std::nullopt;
}

TEST(ScreenTap, MapCellsStepFromTheCentreAndRosterRowsSelect) {
    const ScreenLayout base = layout();
    struct Case {
        const char* name;
        std::optional<GridPoint> centre;
        int members;
        bool prompt;
        double x, y;
        std::optional<GameInput> expected;
    };
    const DirectionInput north{Direction::north}, south{Direction::south}, east{Direction::east},
        west{Direction::west};
    const std::vector<Case> cases = {
        {"the centre passes", {}, 1, false, mapX(5), mapY(5), kPassInput},
        {"the centre during a prompt", {}, 1, true, mapX(5), mapY(5), none()},
        {"two right, one up", {}, 1, false, mapX(7), mapY(4), east},
        {"two right, two up: ties go across", {}, 1, false, mapX(7), mapY(3), east},
        {"one right, two up", {}, 1, false, mapX(6), mapY(3), north},
        {"left", {}, 1, false, mapX(0), mapY(5), west},
        {"far below", {}, 1, false, mapX(5), mapY(10), south},
        {"beside the party during a prompt", {}, 1, true, mapX(4), mapY(5), west},
        {"a fighter's cell is the centre", GridPoint{2, 8}, 1, false, mapX(2), mapY(8), kPassInput},
        {"measured from the fighter", GridPoint{2, 8}, 1, false, mapX(2), mapY(5), north},
        {"the view's first pixel", {}, 1, false, 8, 12, west},
        {"the view's last pixel", {}, 1, false, 8 + 176 - 0.01, 12 + 176 - 0.01, east},
        // -5/16 of a cell left of the view floors to column -1: off the map.
        {"a fraction left of the view", {}, 1, false, 8 - 5, mapY(5), none()},
        {"a fraction above the view", {}, 1, false, mapX(5), 12 - 0.5, none()},
        {"the first roster row", {}, 2, false, 24 * 8 + 3, 4 + 8 + 3, SelectInput{0}},
        {"the second roster row", {}, 2, false, 38 * 8 + 7, 4 + 16 + 7, SelectInput{1}},
        {"the third roster row of two members", {}, 2, false, 24 * 8, 4 + 24, none()},
        {"right of the roster", {}, 2, false, 39 * 8, 4 + 8, none()},
        {"the roster's title row", {}, 2, false, 24 * 8, 4, none()},
        {"a fraction above the roster's origin", {}, 2, false, 24 * 8, 3.5, none()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screenTapToInput(base, c.centre, c.members, c.prompt, c.x, c.y), c.expected)
            << c.name;
}

TEST(MenuTap, TakesTheLinesFirstOptionOrALaterOneFromItsSecondBlank) {
    const ScreenLayout base = layout();
    // Option B's gap of four blanks starts at column 9.
    const std::vector<std::string> lines = {
        "A) Attack    B) Bribe",
        ">  12) Twelfth",
        "Esc) Back",
        "Plain text",
        "  Enter) Go",
        "N) Next  Enter) Done",
        "A) \xC3\xA9\xC3\xA9\xC3\xA9  B) y",
    };
    auto at = [&](int line, std::optional<int> col) {
        const double y = 4 + 8 * (2 + line) + 4;
        std::optional<double> px;
        if (col) px = *col * 8 + 4;
        return menuTapToInput(base, lines, 2, y, px);
    };
    for (int col = 0; col <= 10; ++col)
        EXPECT_EQ(at(0, col), GameInput(CharInput{"A"})) << col;
    for (int col = 11; col <= 30; ++col)
        EXPECT_EQ(at(0, col), GameInput(CharInput{"B"})) << col;
    EXPECT_EQ(at(0, std::nullopt), GameInput(CharInput{"A"}));
    EXPECT_EQ(at(1, 3), GameInput(CharInput{"12"}));
    EXPECT_EQ(at(2, 0), GameInput(CancelInput{}));
    EXPECT_EQ(at(3, 0), none());
    // Enter counts only as a later option.
    EXPECT_EQ(at(4, 0), none());
    EXPECT_EQ(at(4, 2), GameInput(ConfirmInput{}));
    EXPECT_EQ(at(5, 8), GameInput(CharInput{"N"}));
    EXPECT_EQ(at(5, 9), GameInput(ConfirmInput{}));
    // Columns count characters, not bytes: the gap starts at column 6, byte 9.
    EXPECT_EQ(at(6, 7), GameInput(CharInput{"A"}));
    EXPECT_EQ(at(6, 8), GameInput(CharInput{"B"}));
    // Rows above the first line and below the last give nothing.
    EXPECT_EQ(menuTapToInput(base, lines, 2, 4 + 8 + 4, 0.0), none());
    EXPECT_EQ(menuTapToInput(base, lines, 2, 4 + 8 * 9 + 4, 0.0), none());
    // A fraction above the first line floors to the row above it.
    EXPECT_EQ(menuTapToInput(base, lines, 0, 3.9, 0.0), none());
    EXPECT_EQ(menuTapToInput(base, lines, 0, 4.0, 0.0), GameInput(CharInput{"A"}));
}

TEST(TitleMenuTap, PicksTheFirstOptionOfTheCellUnderTheTap) {
    const ScreenLayout base = layout();
    const std::vector<MenuCell> cells = {
        {0, 4, 12, "N) New game"},
        {1, 4, 12, "L) Load  Q) Quit"},
        {1, 20, 8, "Esc) Off"},
    };
    const int menuRow = 15;
    auto at = [&](int row, int col) {
        return titleMenuTapToInput(base, cells, menuRow, col * 8 + 1, 4 + (menuRow + row) * 8 + 1);
    };
    EXPECT_EQ(at(0, 4), GameInput(CharInput{"N"}));
    EXPECT_EQ(at(0, 15), GameInput(CharInput{"N"}));
    EXPECT_EQ(at(0, 16), none());
    EXPECT_EQ(at(0, 3), none());
    // Only the cell's first option counts, wherever in it the tap falls.
    EXPECT_EQ(at(1, 13), GameInput(CharInput{"L"}));
    EXPECT_EQ(at(1, 21), GameInput(CancelInput{}));
    EXPECT_EQ(at(2, 4), none());
    EXPECT_EQ(at(-1, 4), none());
}

}  // namespace
}  // namespace quillmoor
