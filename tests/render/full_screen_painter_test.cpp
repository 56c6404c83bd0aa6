// The pictures that cover the play view in whole or in part: the title
// screen, full-screen pages, the help overlay and the reader window.

#include <gtest/gtest.h>

#include "render/hud_painter.h"
#include "tests/render/hud_fixture.h"
#include "tests/support/golden.h"

namespace quillmoor {
namespace {

using testing::baseLayout;
using testing::classicSheet;
using testing::Hud;
using testing::json;
using testing::kBackground;
using testing::matchesGolden;
using testing::TestModule;
using testing::tinyArt;
using testing::townModule;
using toolkit::Canvas;
using toolkit::Color;
using toolkit::Image;

// The base layout's colours that the tests look for.
const Color kNote = Color::rgb(0xFF, 0x9F, 0x43);
const Color kCredit = Color::rgb(0x8A, 0x8A, 0x9A);
const Color kMarker = Color::rgb(0xFF, 0xD2, 0x3F);
const Color kEdge = Color::rgb(0x8F, 0xB8, 0xFF);

// A sea with islands that wraps, so that the title pans over it.
TestModule islands(const std::string& title = "Isles of Pan") {
    TestModule m;
    m.info["title"] = title;
    m.info["author"] = "Test Writer";
    m.map("sea",
          {"~~~..~~~#~~~..~~~~~~~~", "~..#..~~~~..~~~#~~~..~", "~~~~~~~..~~~~~~~~..~~~",
           "~..~~~~~~~~#..~~~~~~~~", "~~~~..~~~~~~~~~~..~~#~", "~#~~~~~..~~~..~~~~~~~~",
           "~~~~~~~~~~~~~~~..~~~~~"},
          json(R"({"kind": "world", "wrap": true, "name": "The Sea"})"));
    m.start("sea", 3, 3);
    m.member("Ayla", "fighter");
    return m;
}

GameOptions titleOptions(std::shared_ptr<SaveStore> saves = nullptr) {
    return {.canQuit = true, .create = true, .saves = std::move(saves), .title = true};
}

// Whether any pixel of the rectangle has the colour.
bool anyPixel(const Image& image, int x0, int y0, int x1, int y1, Color colour) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (image.colorAt(x, y) == colour) return true;
        }
    }
    return false;
}

// Whether the two pictures agree over the rectangle.
bool sameArea(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (a.colorAt(x, y) != b.colorAt(x, y)) return false;
        }
    }
    return true;
}

// --- The title screen ----------------------------------------------------------------

TEST(GoldenFullScreen, TitleAtTwoPanPhasesWithANote) {
    Hud hud(islands(), baseLayout(), nullptr, titleOptions());
    hud.game->titleNote = "That game cannot be loaded.";
    EXPECT_TRUE(matchesGolden(hud.paint(0), "hud_title_pan_start"));
    EXPECT_TRUE(matchesGolden(hud.paint(750), "hud_title_pan_half"));
}

TEST(FullScreenTitle, TheScenePansOneCellEveryPanPeriod) {
    // The scene's picture area: columns 2 to 37, rows 4 to 11 of the grid.
    const int left = 16, top = 4 + 32, right = 16 + 288, bottom = top + 64;
    Hud panning(islands(), baseLayout(), nullptr, titleOptions());
    const Image start = panning.paint(0);
    // Half a period: 8 pixels to the left.
    const Image half = panning.paint(750);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right - 8; ++x)
            ASSERT_EQ(half.colorAt(x, y), start.colorAt(x + 8, y)) << x << "," << y;
    }
    // A whole period: the next column in the place of the first.
    const Image whole = panning.paint(1400);  // the water at the same frame as at 0
    const Image next = panning.paint(1500);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right - 16; ++x)
            ASSERT_EQ(next.colorAt(x, y), start.colorAt(x + 16, y)) << x << "," << y;
    }
    EXPECT_FALSE(sameArea(whole, start, left, top, right, bottom));

    // A map that does not wrap shows the same cells at every frame.
    TestModule still = islands();
    still.mapJson("sea")["wrap"] = false;
    Hud fixed(still, baseLayout(), nullptr, titleOptions());
    EXPECT_TRUE(sameArea(fixed.paint(0), fixed.paint(1400), left, top, right, bottom));
}

TEST(FullScreenTitle, ALongNameFallsBackToScaleOne) {
    struct Case {
        std::string name;
        int scale;
    };
    const Case cases[] = {
        {std::string(25, 'W'), 1},  // 50 columns at scale 2: too wide
        {std::string(20, 'W'), 2},  // exactly 40: fills the width from x = 0
        {std::string(45, 'W'), 1},  // cut to 40 at scale 1
        {"Brinehollow", 2},
    };
    BitmapFont font(classicSheet());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule m = islands(c.name);
        m.info["author"] = "";
        Hud hud(m, baseLayout(), nullptr, titleOptions());
        const Image image = hud.paint(0);
        const std::string shown = c.name.substr(0, 40);
        Image expected(320, 200);
        expected.fill(kBackground);
        Canvas canvas(expected);
        font.drawTextScaled(canvas, shown, Color::rgb(0xFF, 0xD2, 0x3F), c.scale,
                            std::floor((320 - 8.0 * double(shown.size()) * c.scale) / 2), 4);
        // The name's rows, down to the scene's frame.
        EXPECT_TRUE(sameArea(image, expected, 0, 0, 320, 28));
    }
}

TEST(FullScreenTitle, TheNoteTakesItsRowFromTheCreditLine) {
    // Seven entries (a save, no modules page) from row 13: the note on row 18.
    auto saves = std::make_shared<MemorySaveStore>();
    saves->write(3, "a game");
    ScreenLayout layout = baseLayout().overlay(json(R"({"title": {"credit": {"row": 18}}})"));
    Hud hud(islands(), layout, nullptr, titleOptions(saves));
    ASSERT_EQ(hud.game->titleView()->menu.size(), 7u);
    const int top = 4 + 8 * 18;
    hud.game->titleNote = "Hello";
    Image image = hud.paint(0);
    EXPECT_TRUE(anyPixel(image, 0, top, 320, top + 8, kNote));
    EXPECT_FALSE(anyPixel(image, 0, top, 320, top + 8, kCredit));
    // The second credit line, one row further down, stays.
    EXPECT_TRUE(anyPixel(image, 0, top + 8, 320, top + 16, kCredit));
    hud.game->titleNote.reset();
    image = hud.paint(0);
    EXPECT_FALSE(anyPixel(image, 0, top, 320, top + 8, kNote));
    EXPECT_TRUE(anyPixel(image, 0, top, 320, top + 8, kCredit));
}

TEST(FullScreenTitle, CapitalsShowTheVersionAsV08) {
    Hud hud(islands(), baseLayout(), nullptr, titleOptions());
    hud.settings.uppercase = true;
    const Image image = hud.paint(0);
    BitmapFont font(classicSheet());
    Image expected(320, 200);
    expected.fill(kBackground);
    Canvas canvas(expected);
    font.drawAt(canvas, "V0.8", 36, 23, kCredit, 0, 4);
    EXPECT_TRUE(sameArea(image, expected, 8 * 36, 4 + 8 * 23, 320, 200));
}

TEST(FullScreenTitle, TheCreditOnTheVersionsRowEndsTwoBlanksBeforeIt) {
    // The second credit line shares the last row with the version; on a
    // narrow screen it is cut to keep the two blanks.
    struct Case {
        int width;
        std::string shown;
        int col;
    };
    const Case cases[] = {
        {320, "Tile-map adventures, 8-bit style", 2},  // ends at column 33, the version at 36
        {256, "Tile-map adventures, 8-bit", 0},        // ends at column 25, the version at 28
    };
    BitmapFont font(classicSheet());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const ScreenLayout layout =
            baseLayout().overlay(json(R"({"screen": {"width": )" + std::to_string(c.width) + "}}"));
        Hud hud(islands(), layout, nullptr, titleOptions());
        const Image image = hud.paint(0);
        Image expected(c.width, 200);
        expected.fill(kBackground);
        Canvas canvas(expected);
        font.drawAt(canvas, c.shown, c.col, 23, kCredit, 0, 4);
        font.drawAt(canvas, "v0.8", c.width / 8 - 4, 23, kCredit, 0, 4);
        EXPECT_TRUE(sameArea(image, expected, 0, 4 + 8 * 23, c.width, 200));
    }
}

// --- Full-screen pages ---------------------------------------------------------------

TEST(GoldenFullScreen, APageShowsItsLastLinesAndTheCursor) {
    Hud hud;
    std::vector<std::string> lines;
    for (int i = 1; i <= 24; ++i)
        lines.push_back("Line " + std::to_string(i));
    // Longer than the text area: cut, and the cursor stays inside it.
    lines.push_back("The last line runs on past the right edge of the page");
    hud.view->page = lines;
    const Image on = hud.paint(0);
    EXPECT_TRUE(matchesGolden(on, "hud_page_last_lines"));
    const Image off = hud.paint(400);
    // The cursor: column 2 + 36 - 1, row 2 + 19.
    const int x = 8 * 37, y = 4 + 8 * 21;
    EXPECT_FALSE(sameArea(on, off, x, y, x + 8, y + 8));
    EXPECT_TRUE(sameArea(on, off, 0, 0, x, 200));
}

TEST(GoldenFullScreen, TheLoadPageWithANoteAndTheOptionsPage) {
    // Two games of the town saved, one of them by a module of another name,
    // so that loading it is refused.
    auto saves = std::make_shared<MemorySaveStore>();
    Settings own;
    Game saved(townModule().build(), 1, own);
    Json document = saved._saveJson();
    document["summary"]["savedAt"] = "2025-03-07 09:05";
    saves->write(0, document.dump());
    document["module"] = "elsewhere";
    document["summary"]["savedAt"] = "2025-03-08 21:40";
    saves->write(3, document.dump());

    Hud hud(townModule(), baseLayout(), nullptr, titleOptions(saves));
    hud.game->handle(CharInput{"l"});
    hud.game->handle(CharInput{"4"});
    ASSERT_EQ(hud.game->titleNote, "That game cannot be loaded.");
    // The cursor stands after the note.
    EXPECT_TRUE(matchesGolden(hud.paint(0), "hud_page_load"));

    hud.game->handle(kCancelInput);
    hud.game->handle(CharInput{"o"});
    EXPECT_TRUE(matchesGolden(hud.paint(400), "hud_page_options"));
}

TEST(GoldenFullScreen, TheModulesPageScrolledWithANoteAndTheAddressPage) {
    auto menu = std::make_shared<ModuleMenu>();
    menu->choices.push_back({.title = "Brinehollow",
                             .kind = ModuleSourceKind::bundled,
                             .byline = "A harbour under the fog",
                             .author = "Quillmoor",
                             .location = "assets/modules/brinehollow"});
    for (int i = 1; i <= 12; ++i)
        menu->choices.push_back({.title = "Folder module " + std::to_string(i),
                                 .kind = ModuleSourceKind::folder,
                                 .location = "/home/player/adventures/module-" + std::to_string(i)});
    menu->choices.push_back({.title = "The Web Module",
                             .kind = ModuleSourceKind::url,
                             .location = "https://modules.example.org/downloads/web-module.zip"});
    menu->current = menu->choices[0];
    GameOptions options = titleOptions();
    options.moduleMenu = menu;
    Hud hud(townModule(), baseLayout(), nullptr, options);
    hud.game->handle(CharInput{"m"});
    for (int i = 0; i < 13; ++i)
        hud.game->handle(DirectionInput{Direction::south});
    hud.game->modulesNote = "Download failed (HTTP 404).";
    // The markers count what lies above and below; the arrows are glyphs.
    EXPECT_TRUE(matchesGolden(hud.paint(0), "hud_page_modules"));

    hud.game->modulesNote.reset();
    hud.game->handle(CharInput{"u"});
    hud.game->handle(TextInput{"http://127.0.0.1:8080/downloads/a-module-package-with-a-long-name.zip"});
    EXPECT_TRUE(matchesGolden(hud.paint(0), "hud_page_url"));
}

TEST(FullScreenPage, TheCursorFollowsTheLineAsTheGameHoldsIt) {
    struct Case {
        std::string last;
        int col;
    };
    // The length before capitals: sharp s becomes SS on screen.
    const Case cases[] = {{"", 2}, {"abc", 5}, {"Stra\xC3\x9F" "e", 8}};
    for (const Case& c : cases) {
        Hud hud;
        hud.settings.uppercase = true;
        hud.view->page = std::vector<std::string>{c.last};
        const Image on = hud.paint(0);
        const Image off = hud.paint(400);
        const int x = 8 * c.col, y = 4 + 16;
        EXPECT_FALSE(sameArea(on, off, x, y, x + 8, y + 8)) << c.last;
        EXPECT_TRUE(sameArea(on, off, x + 8, y, 320, y + 8)) << c.last;
    }
}

TEST(GoldenFullScreen, AnEndingPage) {
    Hud hud;
    hud.game->endGame("victory");
    hud.game->handle(kPassInput);
    ASSERT_EQ(hud.game->ending, "victory");
    hud.game->turn = 1234;
    EXPECT_TRUE(matchesGolden(hud.paint(400), "hud_page_ending"));
}

// --- Character creation --------------------------------------------------------------

// The town with a creation of the mode given: two intro paragraphs, a
// question, and three classes to pick from.
TestModule creationTown(const std::string& mode) {
    TestModule m = townModule();
    m.classes = json(R"([
        {"id": "fighter", "name": "Fighter", "stats": {"str": 12, "dex": 9, "int": 4}},
        {"id": "mage", "name": "Mage", "stats": {"str": 5, "dex": 8, "int": 14}},
        {"id": "thief", "name": "Thief", "stats": {"str": 7, "dex": 14, "int": 8}}])");
    m.info["creation"] = json(R"({
        "intro": ["The lamps of Testville burn low, and the road out of town is long.",
                  "Someone must walk it."],
        "questions": [{"text": "A stranger asks the way to the well. What do you do?",
            "options": [{"text": "Walk there with them.", "class": "fighter"},
                        {"text": "Point, and go on reading.", "class": "mage"},
                        {"text": "Take their purse while they look.", "class": "thief"}]}]})");
    m.info["creation"]["mode"] = mode;
    return m;
}

TEST(GoldenFullScreen, CreationPagesAnIntroTheNameAQuestionAndTheClasses) {
    Hud quiz(creationTown("questionnaire"), baseLayout(), nullptr, titleOptions());
    quiz.game->handle(CharInput{"n"});
    ASSERT_TRUE(quiz.game->creation);
    EXPECT_TRUE(matchesGolden(quiz.paint(400), "hud_creation_intro"));
    quiz.game->handle(kConfirmInput);
    for (const char* key : {"A", "y", "l", "a"})
        quiz.game->handle(CharInput{key});
    // The cursor stands after the name typed so far.
    EXPECT_TRUE(matchesGolden(quiz.paint(0), "hud_creation_name"));
    quiz.game->handle(kConfirmInput);
    quiz.game->handle(CharInput{"f"});
    EXPECT_TRUE(matchesGolden(quiz.paint(400), "hud_creation_question"));

    Hud pick(creationTown("pick"), baseLayout(), nullptr, titleOptions());
    pick.game->handle(CharInput{"n"});
    pick.game->handle(kConfirmInput);
    pick.game->handle(CharInput{"B"});
    pick.game->handle(kConfirmInput);
    pick.game->handle(CharInput{"m"});
    EXPECT_TRUE(matchesGolden(pick.paint(400), "hud_creation_classes"));
}

TEST(GoldenFullScreen, ACreationQuestionOfThirtyOptionsGoesByPages) {
    TestModule m = creationTown("questionnaire");
    Json& options = m.info["creation"]["questions"][0]["options"];
    for (int i = 4; i <= 30; ++i)
        options.push_back(Json{{"text", "Way number " + std::to_string(i) + "."}});
    Hud hud(m, baseLayout(), nullptr, titleOptions());
    for (const GameInput& input : std::vector<GameInput>{
             CharInput{"n"}, kConfirmInput, TextInput{"Ayla"}, kConfirmInput, CharInput{"f"}})
        hud.game->handle(input);
    ASSERT_EQ(hud.game->creation->step(), CreationStep::question);
    hud.paint(400);
    // Page Down, by the game's own routing: the question stays, the options
    // move on by a page, and the markers count the rest.
    hud.game->handle(ScrollInput{.up = false});
    EXPECT_TRUE(matchesGolden(hud.paint(400), "hud_creation_paged"));
}

// --- The help overlay --------------------------------------------------------------

TEST(GoldenFullScreen, AHelpOverlayForEachRegion) {
    const char* const names[] = {"none", "map", "frame", "roster", "status", "messages"};
    Hud hud;
    hud.game->_openHelp(false);
    for (int page = 0; page < 6; ++page) {
        SCOPED_TRACE(names[page]);
        hud.game->help->page = page;
        EXPECT_TRUE(matchesGolden(hud.paint(0), std::string("hud_help_") + names[page]));
    }
}

TEST(FullScreenHelp, EveryBoxLiesInsideTheScreenWithItsOutlineOnEverySide) {
    Hud hud;
    hud.game->_openHelp(false);
    // The pages of a region, which dim the rest of the screen: the frame's
    // own edges do not show beside the box's there.
    const char* const names[] = {"map", "frame", "roster", "status", "messages"};
    for (int page = 1; page < 6; ++page) {
        SCOPED_TRACE(names[page - 1]);
        hud.game->help->page = page;
        const Image image = hud.paint(400);
        // The outline's pixels across the box's middle row and down its
        // middle column; each has the box's own background beyond it, on the
        // screen.
        std::vector<int> across, down;
        for (int x = 0; x < 320; ++x)
            if (image.colorAt(x, 100) == kEdge) across.push_back(x);
        ASSERT_GE(across.size(), 2u);
        const int left = across.front(), right = across.back();
        for (int y = 0; y < 200; ++y)
            if (image.colorAt((left + right) / 2, y) == kEdge) down.push_back(y);
        ASSERT_GE(down.size(), 2u);
        const int top = down.front(), bottom = down.back();
        EXPECT_GT(right - left, 100);
        EXPECT_GT(bottom - top, 40);
        ASSERT_TRUE(left > 0 && right < 319 && top > 0 && bottom < 199);
        EXPECT_EQ(image.colorAt(left - 1, 100), kBackground);
        EXPECT_EQ(image.colorAt(right + 1, 100), kBackground);
        EXPECT_EQ(image.colorAt((left + right) / 2, top - 1), kBackground);
        EXPECT_EQ(image.colorAt((left + right) / 2, bottom + 1), kBackground);
    }
}

TEST(FullScreenHelp, RegionsAreOutlinedOnlyWhileTheCursorShows) {
    Hud hud;
    hud.game->_openHelp(false);
    hud.game->help->page = 4;  // the status line
    const Image on = hud.paint(0);
    const Image off = hud.paint(400);
    // The status rectangle, columns 24 to 38 of row 10, grown by half a
    // pixel: its outline is the pixel column left of it.
    EXPECT_EQ(on.colorAt(191, 88), kMarker);
    EXPECT_NE(off.colorAt(191, 88), kMarker);
    // Inside it the status line is as bright as ever; outside it is dimmed.
    EXPECT_TRUE(sameArea(on, off, 192, 84, 312, 92));
    hud.game->help.reset();
    const Image plain = hud.paint(400);
    EXPECT_TRUE(sameArea(off, plain, 192, 84, 312, 92));
    EXPECT_NE(off.colorAt(100, 100), plain.colorAt(100, 100));
}

TEST(FullScreenHelp, TheRectanglesOfEachRegion) {
    Hud hud;
    HudPainter painter(hud.font(), hud.store(), baseLayout(), *hud.view);
    using toolkit::Rect;
    EXPECT_EQ(painter.helpRects(std::nullopt), std::vector<Rect>{});
    EXPECT_EQ(painter.helpRects("elsewhere"), std::vector<Rect>{});
    EXPECT_EQ(painter.helpRects("map"), (std::vector<Rect>{{8, 12, 176, 176}}));
    // From coordX (col 2) to the end of coordY (col 22), and the place.
    EXPECT_EQ(painter.helpRects("frame"),
              (std::vector<Rect>{{16, 4, 160, 8}, {8, 4 + 184, 176, 8}}));
    EXPECT_EQ(painter.helpRects("roster"), (std::vector<Rect>{{192, 4, 120, 72}}));
    EXPECT_EQ(painter.helpRects("status"), (std::vector<Rect>{{192, 84, 120, 8}}));
    EXPECT_EQ(painter.helpRects("messages"), (std::vector<Rect>{{192, 100, 120, 88}}));

    // A layout without coordinate slots: the level's own cell.
    ScreenLayout bare = baseLayout();
    Json object = bare.json();
    object.erase("coordX");
    object.erase("coordY");
    HudPainter levelOnly(hud.font(), hud.store(), ScreenLayout(object), *hud.view);
    EXPECT_EQ(levelOnly.helpRects("frame")[0], (Rect{88, 4, 8, 8}));
}

// --- The reader window -------------------------------------------------------------

TEST(GoldenFullScreen, ReadersWithAndWithoutTitleAndPicture) {
    Hud hud;
    hud.game->read("A Letter",
                   {"Dear traveller, the fog will lift when the bell of the old chapel rings "
                    "again.",
                    "Yours, the keeper."},
                   "face");
    EXPECT_TRUE(matchesGolden(hud.paint(0), "hud_reader_titled_picture"));
    hud.game->readers.clear();
    hud.game->read("", {"One.\nTwo.\nThree."}, std::nullopt);
    EXPECT_TRUE(matchesGolden(hud.paint(0), "hud_reader_plain"));
}

TEST(FullScreenReader, TheBoxFitsItsLines) {
    struct Case {
        std::string title;
        int topEdge, bottomEdge;  // pixel rows of the box's outline
    };
    // Three short lines: 3 + 4 rows, centred in 24: from row 8. With a
    // title, 9 rows from row 7.
    const Case cases[] = {{"", 67, 124}, {"Notes", 59, 132}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Hud hud;
        hud.game->read(c.title, {"One.\nTwo.\nThree."}, std::nullopt);
        const Image image = hud.paint(0);
        EXPECT_EQ(image.colorAt(160, c.topEdge), kEdge);
        EXPECT_EQ(image.colorAt(160, c.bottomEdge), kEdge);
        EXPECT_EQ(hud.game->readers.front().rows, 3);
    }
}

TEST(FullScreenReader, AWidePictureShrinksAndTheTextStartsBelowIt) {
    std::map<std::string, std::vector<std::uint8_t>> art = tinyArt();
    Image wide(512, 64);
    wide.fill(Color::rgb(0, 0, 255));
    art["assets/pictures/wide.png"] = *toolkit::encodePng(wide);
    Hud hud(townModule(), baseLayout(), std::make_shared<toolkit::MemoryAssetBundle>(art));
    hud.game->read("", {"Below the picture."}, "wide");
    const Image image = hud.paint(0);
    Reader& reader = hud.game->readers.front();
    // 32 columns of text: 256 pixels, so half size, 256 by 32: four rows.
    EXPECT_EQ(reader.imageRows(), 4);
    EXPECT_EQ(reader.lines(32)[4], "");
    EXPECT_EQ(reader.lines(32)[5], "Below the picture.");
    // The picture's first and last pixel columns, centred in the text area.
    const int c = 3, rows = 24, boxRows = 6 + 4, r = (rows - boxRows) / 2;
    const int x = 8 * (c + 1), y = 4 + 8 * (r + 1);
    EXPECT_EQ(image.colorAt(x, y), Color::rgb(0, 0, 255));
    EXPECT_EQ(image.colorAt(x + 255, y + 31), Color::rgb(0, 0, 255));
    EXPECT_NE(image.colorAt(x + 256, y), Color::rgb(0, 0, 255));
    EXPECT_NE(image.colorAt(x, y + 32), Color::rgb(0, 0, 255));
}

}  // namespace
}  // namespace quillmoor
