/*
 * Checks the on-screen pad from its settings to its pixels. ControlsConfig reads JSON, PadLayout
 * turns it into a screen rectangle and an ordered list of buttons, and PadPainter draws those
 * around the screen. Button order runs through the tests: north, east, south, west and PASS take
 * indexes 0 to 4, the keys start at 5, and KBD, when present, comes last. Pressed buttons and
 * golden images rely on those indexes. The geometry tests work from JSON literals or defaults,
 * while the painting tests read the packaged font and layout.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "input/pad_layout.h"
#include "render/pad_painter.h"
#include "render/screen_layout.h"
#include "tests/support/golden.h"
#include "toolkit/png.h"

namespace quillmoor {
namespace {

using testing::matchesGolden;

ControlsConfig controls(const char* text) {
    return ControlsConfig(Json::parse(text));
}

// The packaged base layout's controls, as the play screen reads them.
ScreenLayout baseLayout() {
    std::ifstream in(std::string(QUILLMOOR_BUNDLE_DIR) + "/assets/ui/layout.json");
    std::string text{std::istreambuf_iterator<char>(in), {}};
    LayoutParseResult parsed = ScreenLayout::parse(text);
    // EXPECT_TRUE rather than ASSERT_TRUE, because ASSERT needs a function returning void. After a
    // failed parse the caller gets a default ScreenLayout, with the failure already recorded.
    EXPECT_TRUE(parsed.layout) << parsed.error;
    return parsed.layout.value_or(ScreenLayout());
}

// --- Choosing a placement -------------------------------------------------------------------

TEST(PadChoose, TheLargerScaleWinsAndATieGoesByTheWindowsShape) {
    struct Case {
        double width, height;
        bool show;
        int layoutWidth, layoutHeight;  // of the chosen layout
        int buttons;                    // 0: the screen alone
    };
    // Default controls list no keys, so a shown pad has just its five fixed buttons.
    const ControlsConfig defaults;
    const std::vector<Case> cases = {
        // sides 540x200 (scale min(2, 3)) and bottom 320x320 (min(4, 2)): a
        // tie in a window wider than high goes to the sides.
        {1280, 720, true, 540, 200, 5},
        // Portrait: sides min(1, 6), bottom min(2, 4).
        {720, 1280, true, 320, 320, 5},
        // A tie in a square window goes below.
        {1080, 1080, true, 320, 320, 5},
        // Smaller than either: both scale 1, and the shape decides.
        {100, 50, true, 540, 200, 5},
        {50, 100, true, 320, 320, 5},
        // Sides win a wide window outright: 1620/540 = 3 against 960/320 = 3
        // and 600/200 = 3 against 600/320 = 1.
        {1620, 600, true, 540, 200, 5},
        {1280, 720, false, 320, 200, 0},
    };
    // The chosen placement is recognised by its size: 540x200 is the sides, 320x320 the strip
    // below. Scales are whole numbers, so at 720x1280 the sides get 720/540 = 1 and the bottom
    // 720/320 = 2, and the bottom wins.
    for (const Case& c : cases) {
        const PadLayout pad =
            PadLayout::choose(defaults, 320, 200, false, false, c.show, c.width, c.height);
        EXPECT_EQ(pad.width, c.layoutWidth) << c.width << "x" << c.height;
        EXPECT_EQ(pad.height, c.layoutHeight) << c.width << "x" << c.height;
        EXPECT_EQ(int(pad.buttons.size()), c.buttons) << c.width << "x" << c.height;
    }
    EXPECT_EQ(PadLayout::choose(defaults, 320, 200, false, false, false, 1280, 720),
              PadLayout::none(320, 200));
}

TEST(PadChoose, ScaleInIsAtLeastOne) {
    // The sides layout measures 540x200, so 1280x720 allows min(2, 3) = 2. A 10x10 window would
    // divide to 0, as would an empty one, and the floor of 1 keeps the layout from shrinking to
    // nothing.
    const PadLayout sides = PadLayout::build(PadPlacement::sides, {}, 320, 200, false, false);
    EXPECT_EQ(sides.scaleIn(1280, 720), 2);
    EXPECT_EQ(sides.scaleIn(10, 10), 1);
    EXPECT_EQ(sides.scaleIn(0, 0), 1);
}

// --- Building a placement -----------------------------------------------------------------------

TEST(PadBuild, DefaultGeometryOfBothPlacements) {
    const ControlsConfig keys = controls(R"({"keys": ["A", "B"]})");
    const PadLayout sides = PadLayout::build(PadPlacement::sides, keys, 320, 200, false, false);
    // Left margin, screen and right margin side by side. The direction pad's 3 by 3 cells of 36
    // pixels need 108 and fit in the left 112; the keys start right of the screen at 112 + 320 =
    // 432.
    EXPECT_EQ(sides.width, 112 + 320 + 108);
    EXPECT_EQ(sides.height, 200);
    EXPECT_EQ(sides.screenX, 112);
    EXPECT_EQ(sides.screenY, 0);
    EXPECT_EQ(sides.screenWidth, 320);
    EXPECT_EQ(sides.screenHeight, 200);
    ASSERT_EQ(sides.buttons.size(), 7u);
    // North, east, south, west, PASS, then the keys from the right column.
    const std::vector<std::array<int, 4>> sidesRects = {
        {36, 0, 36, 36},  {72, 36, 36, 36}, {36, 72, 36, 36}, {0, 36, 36, 36},
        {36, 36, 36, 36}, {432, 0, 35, 24}, {467, 0, 35, 24}};
    for (std::size_t i = 0; i < sidesRects.size(); ++i) {
        const PadButton& b = sides.buttons[i];
        // The extra parentheses around the array keep the commas inside its braces from splitting
        // the macro's arguments.
        EXPECT_EQ((std::array<int, 4>{b.x, b.y, b.width, b.height}), sidesRects[i]) << i;
    }
    // Buttons go clockwise from north, but the glyphs are numbered north, south, west, east from
    // 176, so glyph numbers do not rise with the button index.
    EXPECT_EQ(sides.buttons[0].glyph, 176);
    EXPECT_EQ(sides.buttons[1].glyph, 179);
    EXPECT_EQ(sides.buttons[2].glyph, 177);
    EXPECT_EQ(sides.buttons[3].glyph, 178);
    EXPECT_EQ(sides.buttons[0].label, "");
    EXPECT_EQ(sides.buttons[1].input, GameInput(DirectionInput{Direction::east}));
    EXPECT_EQ(sides.buttons[3].input, GameInput(DirectionInput{Direction::west}));
    EXPECT_EQ(sides.buttons[4].label, "PASS");
    EXPECT_EQ(sides.buttons[4].input, GameInput(kPassInput));
    EXPECT_EQ(sides.buttons[5].input, GameInput(CommandInput{"A"}));

    // The default strip adds 120 rows under the screen, 200 + 120 = 320, and the width stays that
    // of the screen. Button positions count from the top of the whole layout, so offsets within
    // the strip are raised by 200.
    const PadLayout bottom = PadLayout::build(PadPlacement::bottom, keys, 320, 200, false, false);
    EXPECT_EQ(bottom.width, 320);
    EXPECT_EQ(bottom.height, 320);
    EXPECT_EQ(bottom.screenX, 0);
    ASSERT_EQ(bottom.buttons.size(), 7u);
    EXPECT_EQ(bottom.buttons[0].y, 200);       // north at the strip's top
    EXPECT_EQ(bottom.buttons[2].y, 200 + 72);  // south
    EXPECT_EQ(bottom.buttons[5].y, 200);       // the grid starts at the strip
    EXPECT_EQ(bottom.buttons[6].x, 35);
}

TEST(PadBuild, TheKeyGridWrapsByColumnsAndOffsets) {
    // Each placement reads its own section, so one text drives both builds. The sides section sets
    // only cols, which leaves its key size and origin at the defaults.
    const char* text = R"({
        "keys": ["A", "B", "C", "D", "E", "F", "G"],
        "bottom": {"height": 100, "dpad": {"cell": 20, "x": 4, "y": 6},
                   "keys": {"cols": 6, "w": 10, "h": 12, "x": 100, "y": 3}},
        "sides": {"keys": {"cols": 0}}
    })";
    const PadLayout bottom =
        PadLayout::build(PadPlacement::bottom, controls(text), 320, 200, false, false);
    ASSERT_EQ(bottom.buttons.size(), 12u);
    EXPECT_EQ(bottom.height, 300);
    // The direction pad at its offset within the strip.
    EXPECT_EQ(bottom.buttons[0].x, 24);
    // North sits in the middle column, so x = 4 + 20 = 24 and y = 200 + 6 = 206. West is one cell
    // lower at the left edge: x = 4, y = 206 + 20 = 226.
    EXPECT_EQ(bottom.buttons[0].y, 206);
    EXPECT_EQ(bottom.buttons[3].x, 4);
    EXPECT_EQ(bottom.buttons[3].y, 226);
    EXPECT_EQ(bottom.buttons[0].width, 20);
    // Six to a row: G begins the second.
    EXPECT_EQ(bottom.buttons[10].x, 150);
    // F is the sixth key, column 5 of row 0: x = 100 + 5 * 10 = 150 and y = 200 + 3 = 203. G wraps
    // to column 0 of row 1, so its y is 203 + 12 = 215.
    EXPECT_EQ(bottom.buttons[10].y, 203);
    EXPECT_EQ(bottom.buttons[11].x, 100);
    EXPECT_EQ(bottom.buttons[11].y, 215);

    // Columns of 0 count as 1: one key below the other.
    const PadLayout sides =
        PadLayout::build(PadPlacement::sides, controls(text), 320, 200, false, false);
    // Starts at 5 to pass over the fixed buttons; each further key is one default key height, 24,
    // lower.
    for (std::size_t i = 5; i < sides.buttons.size(); ++i) {
        EXPECT_EQ(sides.buttons[i].x, 432);
        EXPECT_EQ(sides.buttons[i].y, int(i - 5) * 24);
    }
}

TEST(PadBuild, DigitKeysActionsAndTheKeyboardButton) {
    const ControlsConfig both = controls(R"({
        "keys": ["A", "PGUP", "123"], "digitKeys": ["1", "ABC"],
        "bottom": {"kbd": {"x": 250, "y": 90}},
        "sides": {"kbd": {"x": 5, "y": 170, "w": 50, "h": 20}}
    })");
    // Skips the five fixed buttons, leaving the labels of the keys, and of KBD when it was asked
    // for.
    auto labels = [](const PadLayout& pad) {
        std::vector<std::string> shown;
        for (std::size_t i = 5; i < pad.buttons.size(); ++i)
            shown.push_back(pad.buttons[i].label);
        return shown;
    };
    const PadLayout letters = PadLayout::build(PadPlacement::bottom, both, 320, 200, false, false);
    EXPECT_EQ(labels(letters), (std::vector<std::string>{"A", "PG\u00B0", "123"}));
    // Label and input part ways: PGUP is drawn in a shorter form but still scrolls. The key 123
    // carries an action and no input, so code that reads input must allow for nullopt.
    EXPECT_EQ(letters.buttons[6].input, GameInput(ScrollInput{.up = true}));
    EXPECT_EQ(letters.buttons[7].action, PadAction::digits);
    EXPECT_EQ(letters.buttons[7].input, std::nullopt);

    // The first flag after the screen size picks the digit keys, the second asks for KBD. Among
    // the digits, ABC plays the part 123 has among the letters and leads back.
    const PadLayout digits = PadLayout::build(PadPlacement::bottom, both, 320, 200, true, false);
    EXPECT_EQ(labels(digits), (std::vector<std::string>{"1", "ABC"}));
    EXPECT_EQ(digits.buttons[5].input, GameInput(CharInput{"1"}));
    EXPECT_EQ(digits.buttons[6].action, PadAction::letters);

    // Digits wanted but none listed: the letter keys.
    const ControlsConfig lettersOnly = controls(R"({"keys": ["A"]})");
    EXPECT_EQ(labels(PadLayout::build(PadPlacement::sides, lettersOnly, 320, 200, true, false)),
              (std::vector<std::string>{"A"}));

    // KBD comes last, only when asked for and placed; below the screen its y
    // counts from the strip.
    const PadLayout kbd = PadLayout::build(PadPlacement::bottom, both, 320, 200, false, true);
    // The bottom section gives kbd only x and y, so 60 by 24 is the default size; y = 200 + 90 =
    // 290.
    const PadButton& last = kbd.buttons.back();
    EXPECT_EQ(last.label, "KBD");
    EXPECT_EQ(last.action, PadAction::keyboard);
    EXPECT_EQ(last.input, std::nullopt);
    EXPECT_EQ((std::array<int, 4>{last.x, last.y, last.width, last.height}),
              (std::array<int, 4>{250, 290, 60, 24}));
    // Beside the screen, y counts from the top of the layout, so 170 stays 170, and the given w
    // and h replace the default size.
    const PadLayout sidesKbd = PadLayout::build(PadPlacement::sides, both, 320, 200, false, true);
    const PadButton& side = sidesKbd.buttons.back();
    EXPECT_EQ((std::array<int, 4>{side.x, side.y, side.width, side.height}),
              (std::array<int, 4>{5, 170, 50, 20}));
    // KBD is asked for here, but lettersOnly gives it no place, so the last button is still the
    // key.
    EXPECT_EQ(PadLayout::build(PadPlacement::bottom, lettersOnly, 320, 200, false, true)
                  .buttons.back()
                  .label,
              "A");
    // Empty keys: the direction pad and PASS alone.
    EXPECT_EQ(PadLayout::build(PadPlacement::bottom, {}, 320, 200, false, false).buttons.size(),
              5u);
}

TEST(PadBuild, SettingsOfTheWrongTypeTakeTheirDefaults) {
    // Bad values are dealt with one at a time. The 7 drops out of keys and leaves A and B, while a
    // wrong type for a setting or for a whole section, such as the dpad array, gives that part its
    // default without rejecting the rest.
    const ControlsConfig odd = controls(R"({
        "keys": ["A", 7, "B"], "pressedMs": "slow",
        "sides": {"left": "wide", "dpad": [1, 2], "keys": {"cols": 2.5}}
    })");
    EXPECT_EQ(odd.keys(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(odd.pressedMs(), 120);
    const PadLayout sides = PadLayout::build(PadPlacement::sides, odd, 320, 200, false, false);
    EXPECT_EQ(sides.screenX, 112);
    EXPECT_EQ(sides.buttons[0].width, 36);
    EXPECT_EQ(sides.buttons[6].x, 432 + 35);  // six columns
    // An array at the root, where an object belongs, gives controls without keys.
    EXPECT_EQ(ControlsConfig(Json::array()).keys().size(), 0u);
}

// --- Hitting buttons -------------------------------------------------------------------------

TEST(PadHit, TheFirstButtonHoldingThePointWins) {
    PadLayout pad = PadLayout::none(100, 100);
    // The two rectangles overlap for x from 20 up to 30, so the point at x = 25 shows that the
    // lower index wins.
    pad.buttons = {{.x = 10, .y = 10, .width = 20, .height = 10},
                   {.x = 20, .y = 10, .width = 20, .height = 10}};
    struct Case {
        double x, y;
        int button;
    };
    // Left and top edges belong to a button, right and bottom edges do not. Button 0 ends at 10 +
    // 20 = 30, so x = 30 falls to button 1, while x = 40 and y = 20 hit nothing and give -1.
    // Coordinates are doubles, so 29.99 is still inside.
    for (const Case& c : {Case{10, 10, 0}, Case{29.99, 19.99, 0}, Case{25, 15, 0}, Case{30, 15, 1},
                          Case{39.5, 10, 1}, Case{40, 10, -1}, Case{15, 20, -1}, Case{9.99, 15, -1},
                          Case{-5, -5, -1}})
        EXPECT_EQ(pad.hit(c.x, c.y), c.button) << c.x << "," << c.y;
}

// --- Labels ------------------------------------------------------------------------------------

TEST(PadLabels, InputForKey) {
    // A single ASCII letter becomes a CommandInput in capitals, whichever case the label has. Text
    // that is neither such a letter nor one of the special words passes unchanged as a CharInput,
    // even when empty.
    const std::vector<std::pair<std::string, GameInput>> cases = {
        {"ESC", kCancelInput},
        {"DEL", BackspaceInput{}},
        {"SPC", kPassInput},
        {"OK", kConfirmInput},
        {"PGUP", ScrollInput{.up = true}},
        {"PGDN", ScrollInput{.up = false}},
        {"a", CommandInput{"A"}},
        {"Z", CommandInput{"Z"}},
        {"1", CharInput{"1"}},
        {"?", CharInput{"?"}},
        {"esc", CharInput{"esc"}},  // the words count in capitals only
        {"AB", CharInput{"AB"}},
        {"\u00E9", CharInput{"\u00E9"}},
        {"", CharInput{""}},
    };
    for (const auto& [label, input] : cases)
        EXPECT_EQ(inputForKey(label), input) << label;
    // The characters U+00B0 and U+00B1 are 176 and 177, the same numbers as the north and south
    // glyphs of the direction pad.
    EXPECT_EQ(shownLabel("PGUP"), "PG\u00B0");
    EXPECT_EQ(shownLabel("PGDN"), "PG\u00B1");
    EXPECT_EQ(shownLabel("OK"), "OK");
}

// --- Painting ----------------------------------------------------------------------------------

// Stands for the play screen: a grey field with a word at its corner.
class ScreenStandIn final : public QuillmoorPainter {
  public:
    // Keeps a reference, so the font must outlive this painter.
    explicit ScreenStandIn(BitmapFont& font) : font_(font) {}
    // The fill reaches far past a 320x200 screen, so a pixel beside the screen keeps its colour
    // only if PadPainter clips what is drawn here. AHiddenPadPaintsTheScreenAlone relies on that.
    void paintLogical(toolkit::Canvas& canvas) override {
        canvas.fillRect({0, 0, 1000, 1000}, toolkit::Color::rgb(40, 48, 40));
        font_.drawText(canvas, "SCREEN", toolkit::Color::rgb(255, 220, 120), 8, 8);
        ++paints;
    }
    // Counts the calls to paintLogical, so a test can tell that the screen was drawn exactly once,
    // which pixels alone would not show.
    int paints = 0;

  private:
    BitmapFont& font_;
};

// GoogleTest builds a new fixture for each test, so font, screen and controls are loaded afresh
// and the paint count starts at 0.
class PadPainting : public ::testing::Test {
  protected:
    void SetUp() override {
        // Binary mode keeps the PNG's bytes from being altered by line-ending translation on
        // platforms that do it.
        std::ifstream in(std::string(QUILLMOOR_BUNDLE_DIR) + "/assets/fonts/font_8x8.png",
                         std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        toolkit::PngDecodeResult sheet = toolkit::decodePng(bytes);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use font
        // and screen without checking the pointers.
        ASSERT_TRUE(sheet.image) << sheet.error;
        font = std::make_unique<BitmapFont>(std::move(*sheet.image));
        screen = std::make_unique<ScreenStandIn>(*font);
        base = ControlsConfig(baseLayout().controls());
    }

    // Draws a layout at its own size, one image pixel to one layout pixel, so button coordinates
    // can be used directly to sample the result. The pressed argument is an index into
    // layout.buttons, with -1 for none.
    toolkit::Image paint(const PadLayout& layout, int pressed = -1) {
        toolkit::Image image(layout.width, layout.height);
        toolkit::Canvas canvas(image);
        canvas.clear(toolkit::Color::rgb(255, 0, 255));  // shows what nothing covers
        PadPainter painter(*screen, layout, *font, base.colors());
        painter.setPressed(pressed);
        painter.paintLogical(canvas);
        return image;
    }

    std::unique_ptr<BitmapFont> font;
    std::unique_ptr<ScreenStandIn> screen;
    ControlsConfig base;
};

TEST_F(PadPainting, BothPlacementsAtRestPressedAndWithDigits) {
    // These layouts use the packaged controls, so editing that layout file can change the golden
    // images as well.
    const PadLayout sides = PadLayout::build(PadPlacement::sides, base, 320, 200, false, false);
    const PadLayout bottom = PadLayout::build(PadPlacement::bottom, base, 320, 200, false, false);
    const PadLayout sidesDigits =
        PadLayout::build(PadPlacement::sides, base, 320, 200, true, false);
    const PadLayout bottomDigits =
        PadLayout::build(PadPlacement::bottom, base, 320, 200, true, false);
    EXPECT_TRUE(matchesGolden(paint(sides), "pad_sides"));
    EXPECT_TRUE(matchesGolden(paint(bottom), "pad_bottom"));
    // East on the direction pad, and the key PGUP.
    EXPECT_TRUE(matchesGolden(paint(sides, 1), "pad_sides_pressed_east"));
    // Past the five fixed buttons, 29 is the index of PGUP among the packaged letter keys; moving
    // it in that list means changing this number.
    EXPECT_TRUE(matchesGolden(paint(bottom, 5 + 29), "pad_bottom_pressed_pgup"));
    EXPECT_TRUE(matchesGolden(paint(sidesDigits), "pad_sides_digits"));
    // The same index names a different key once the digits are shown: 5 is now the first digit
    // key.
    EXPECT_TRUE(matchesGolden(paint(bottomDigits, 5), "pad_bottom_digits_pressed_1"));
}

TEST_F(PadPainting, APressedButtonIsFilledWithoutOutline) {
    const PadLayout bottom = PadLayout::build(PadPlacement::bottom, base, 320, 200, false, false);
    const PadButton& pass = bottom.buttons[4];
    // The expected colours come from the same settings the painter is given, so the test follows a
    // change of the packaged colours.
    const toolkit::Color border = ScreenLayout::colorIn(base.colors(), "border", {});
    const toolkit::Color fill = ScreenLayout::colorIn(base.colors(), "pressed_bg", {});
    const toolkit::Color background = ScreenLayout::colorIn(base.colors(), "background", {});
    const toolkit::Image rest = paint(bottom);
    const toolkit::Image pressed = paint(bottom, 4);
    // The outline runs one pixel inside the button's rectangle.
    EXPECT_EQ(rest.colorAt(pass.x, pass.y + 5), background);
    // Sampling at y + 5 keeps clear of the horizontal outline at y + 1, so x + 1 shows the left
    // outline alone and x + 2 is already the inside.
    EXPECT_EQ(rest.colorAt(pass.x + 1, pass.y + 5), border);
    EXPECT_EQ(rest.colorAt(pass.x + 2, pass.y + 5), background);
    EXPECT_EQ(rest.colorAt(pass.x + pass.width - 2, pass.y + 5), border);
    EXPECT_EQ(rest.colorAt(pass.x + 5, pass.y + pass.height - 2), border);
    // When pressed, the fill also covers the pixels where the outline was, from x + 1 on. The
    // outermost pixel stays background, so buttons that touch still show a gap between them.
    EXPECT_EQ(pressed.colorAt(pass.x + 1, pass.y + 5), fill);
    EXPECT_EQ(pressed.colorAt(pass.x + 2, pass.y + 5), fill);
    EXPECT_EQ(pressed.colorAt(pass.x, pass.y + 5), background);
    EXPECT_EQ(pressed.colorAt(pass.x + pass.width - 1, pass.y + 5), background);
}

TEST_F(PadPainting, AHiddenPadPaintsTheScreenAlone) {
    const toolkit::Image alone = paint(PadLayout::none(320, 200));
    EXPECT_EQ(screen->paints, 1);
    // The last pixel of the 320x200 image: the screen must reach its far corner.
    EXPECT_EQ(alone.colorAt(319, 199), toolkit::Color::rgb(40, 48, 40));
    // Wider than the screen: nothing of the pad, not even its background.
    PadLayout wide = PadLayout::none(320, 200);
    wide.width = 400;
    const toolkit::Image cut = paint(wide);
    EXPECT_EQ(cut.colorAt(330, 10), toolkit::Color::rgb(255, 0, 255));
}

TEST_F(PadPainting, ColoursFallBackToTheirDefaults) {
    // Three kinds of bad value: five hex digits instead of six, letters that are not hex digits,
    // and a number in place of a string. Each lookup must return the fallback passed with it.
    PadPainter painter(*screen, PadLayout::none(1, 1), *font,
                       Json::parse(R"({"border": "#12345", "text": "#GGGGGG", "pressed_bg": 7})"));
    EXPECT_EQ(painter._c("border", toolkit::Color::rgb(1, 2, 3)), toolkit::Color::rgb(1, 2, 3));
    EXPECT_EQ(painter._c("text", toolkit::Color::white()), toolkit::Color::white());
    EXPECT_EQ(painter._c("pressed_bg", toolkit::Color::black()), toolkit::Color::black());
    // Hex digits count in either case, so the small b in #A0b0C0 still reads as 0xB0.
    PadPainter good(*screen, PadLayout::none(1, 1), *font, Json::parse(R"({"text": "#A0b0C0"})"));
    EXPECT_EQ(good._c("text", {}), toolkit::Color::rgb(0xA0, 0xB0, 0xC0));
}

}  // namespace
}  // namespace quillmoor
