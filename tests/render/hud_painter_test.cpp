#include "render/hud_painter.h"

#include <gtest/gtest.h>

#include "tests/render/hud_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/module_files.h"

namespace quillmoor {
namespace {

using testing::baseLayout;
using testing::Hud;
using testing::json;
using testing::kBackground;
using testing::matchesGolden;
using testing::TestModule;
using testing::townModule;
using toolkit::Canvas;
using toolkit::Color;
using toolkit::Image;

// --- Texts ----------------------------------------------------------------------------

TEST(HudPainterTexts, StatusLine) {
    struct Case {
        std::int64_t food, gold;
        int cols;
        std::string line;
    };
    const std::vector<Case> cases = {
        {100, 45, 15, "F:0100   G:0045"},
        {12345, 7, 15, "F:9999   G:0007"},
        {0, -5, 15, "F:0000   G:0000"},
        {1, 2, 12, "F:0001 G:0002"},  // never fewer than one blank
        {1, 2, 5, "F:0001 G:0002"},   // and never cut
        {1, 2, 0, "F:0001 G:0002"},
        {9999, 9999, 20, "F:9999        G:9999"},
        {INT64_MIN, INT64_MAX, 14, "F:0000  G:9999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HudPainter::statusLine(c.food, c.gold, c.cols), c.line) << c.cols;
}

TEST(HudPainterTexts, RosterLine) {
    struct Case {
        int index;
        RosterEntry entry;
        int cols;
        std::string line;
    };
    const std::vector<Case> cases = {
        {0, {"Wanderer", 150, "G"}, 15, "1-Wanderer 150G"},
        {0, {"Bartholomew", 150, "G"}, 15, "1-Bartholo 150G"},  // 11 letters cut to 8
        {0, {"Wanderer", 150, "G"}, 5, "1-150"},                // no room for a name
        {0, {"Wanderer", 150, "G"}, 6, "1-150G"},               // exactly full
        {0, {"Wanderer", 150, "G"}, 7, "1- 150G"},              // a blank and no letter
        {0, {"Wanderer", 150, "G"}, 8, "1-W 150G"},
        {1, {"Ann", 7, "P"}, 15, "2-Ann        7P"},
        {9, {"Ann", 99999, "D"}, 15, "10-Ann    9999D"},
        {2, {"Ann", -4, "S"}, 10, "3-Ann   0S"},
        {0, {"\xC3\x89lodie", 12, "G"}, 12, "1-\xC3\x89lodie 12G"},  // characters, not bytes
        {0, {"Ann", 5, "G"}, 0, ""},
        {0, {"Ann", 5, "G"}, -3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HudPainter::rosterLine(c.index, c.entry, c.cols), c.line) << c.entry.name;
}

// --- Goldens ---------------------------------------------------------------------------

// The map with a wall that hides what lies behind it, a person, animated
// water, the frame's labels, the roster, the status line and a command prompt
// with its cursor; then the same a blink later: the cursor off and the water
// at its next frame.
TEST(GoldenHud, PlayViewAndBothCursorPhases) {
    Hud hud;
    hud.game->log.add("Welcome to Testville.");
    hud.game->log.commandPrompt();
    hud.game->party.members[1].status = "P";
    EXPECT_TRUE(matchesGolden(hud.paint(0), "hud_play_cursor_on"));
    EXPECT_TRUE(matchesGolden(hud.paint(400), "hud_play_cursor_off"));
}

TEST(GoldenHud, RosterStatusesAndTheActingMember) {
    Hud hud;
    hud.view->entries = std::vector<RosterEntry>{{"Ayla", 150, "G"},
                                                 {"Bran", 31, "P", true},
                                                 {"Cid", 12, "S"},
                                                 {"Dara", 0, "D"},
                                                 {"Eve", 40, "D", false}};
    hud.view->active = GridPoint{3, 7};
    EXPECT_TRUE(matchesGolden(hud.paint(0), "hud_statuses"));
    // While the cursor is off the active cell is not outlined.
    const Image off = hud.paint(400);
    EXPECT_EQ(Hud::mapPixel(off, 3, 7, 0, 8), Color::rgb(0, 255, 0));
}

TEST(GoldenHud, MoreMarkWithoutCursor) {
    Hud hud;
    hud.game->log.clear();
    for (int i = 0; i < 14; ++i)
        hud.game->log.add("Line " + std::to_string(i));
    ASSERT_TRUE(hud.game->log.showsMore());
    EXPECT_TRUE(matchesGolden(hud.paint(0), "hud_more"));
}

TEST(GoldenHud, ScrollMarkSetIntoTheFrame) {
    Hud hud;
    hud.game->log.clear();
    for (int i = 0; i < 14; ++i)
        hud.game->log.add("Line " + std::to_string(i));
    hud.game->log.markSeen();
    hud.game->log.scroll(true);
    ASSERT_EQ(hud.game->log.scrollBack(), 3);
    EXPECT_TRUE(matchesGolden(hud.paint(0), "hud_scrolled"));
}

TEST(GoldenHud, PeerViewsOfMapAndDungeon) {
    Hud hud;
    auto peer = std::make_unique<PeerView>();
    peer->size = 4;
    peer->kind = "tiles";
    peer->cells = {"grass", "grass", "water", std::nullopt, "grass", "wall", "water", std::nullopt,
                   "grass", "grass", "grass", "chest",      "wall",  "wall", "wall",  "wall"};
    peer->partyX = 1;
    peer->partyY = 2;
    hud.game->peer = std::move(peer);
    EXPECT_TRUE(matchesGolden(hud.paint(400), "hud_peer_tiles"));

    auto dungeon = std::make_unique<PeerView>();
    dungeon->size = 3;
    dungeon->kind = "dungeon";
    dungeon->cells = {"wall", "wall", "wall", "floor", "chest", "door", "wall", "floor", "wall"};
    dungeon->partyX = 0;
    dungeon->partyY = 1;
    hud.game->peer = std::move(dungeon);
    EXPECT_TRUE(matchesGolden(hud.paint(0), "hud_peer_dungeon"));
}

TEST(GoldenHud, PortraitShrunkToTheSidePanel) {
    Hud hud;
    hud.view->portraitId = "face";
    const Image image = hud.paint(0);
    EXPECT_TRUE(matchesGolden(image, "hud_portrait"));
    // Halved to the panel's 120 pixels: 120 by 40, centred in its 64 rows.
    const int left = 8 * 24, top = 4 + 8 + 12;
    EXPECT_EQ(image.colorAt(left, top), Color::white());
    EXPECT_EQ(image.colorAt(left + 119, top + 39), Color::white());
    EXPECT_EQ(image.colorAt(left + 2, top + 2), Color::rgb(255, 0, 0));
    EXPECT_EQ(image.colorAt(left + 60, top - 1), kBackground);
    EXPECT_EQ(image.colorAt(left + 60, top + 40), kBackground);
}

// A whole frame of the emberford fixture's village with the base theme's
// art, to be looked at by eye when it changes.
TEST(GoldenHud, TownWithTheBaseArt) {
    ModuleLoadResult loaded = testing::loadFixtureModule("emberford");
    ASSERT_TRUE(loaded.playable()) << loaded.report.toString();
    auto bundle = std::make_shared<toolkit::DirectoryAssetBundle>(QUILLMOOR_BUNDLE_DIR);
    Hud hud(loaded.module, baseLayout(), bundle);
    hud.game->teleport("emberford", 6, 6);
    hud.game->log.add("You enter Emberford.");
    hud.game->log.commandPrompt();
    EXPECT_TRUE(matchesGolden(hud.paint(0), "hud_town"));
}

// A map's arrival text is said while the game is made, before the screen
// gives the log the message area's width: its lines still end inside the
// frame, whose right edge looks as it does beside an empty log.
TEST(GoldenHud, ArrivalTextSaidBeforeTheLogWasSized) {
    TestModule m = townModule();
    m.mapJson("town")["events"] = json(R"([{"trigger": "enter", "actions": [
        {"message": "The nets hang on racks by the quay."}]}])");
    Hud hud(m);
    Hud quiet;
    quiet.game->log.clear();
    const Image said = hud.paint(400);
    const Image empty = quiet.paint(400);
    const CellRect messages = baseLayout().messages();
    const int edge = 8 * (messages.col + messages.cols);
    for (int y = 4 + 8 * messages.row; y < 4 + 8 * (messages.row + messages.rows); ++y) {
        for (int x = edge; x < edge + 8; ++x)
            ASSERT_EQ(said.colorAt(x, y), empty.colorAt(x, y)) << x << ", " << y;
    }
    EXPECT_TRUE(matchesGolden(said, "hud_arrival_text"));
}

// The fixture's mine in first person with the base theme's art: the map area
// shows the dungeon painter's picture, the frame the level and the facing.
TEST(GoldenHud, DungeonWithTheBaseArt) {
    ModuleLoadResult loaded = testing::loadFixtureModule("emberford");
    ASSERT_TRUE(loaded.playable()) << loaded.report.toString();
    auto bundle = std::make_shared<toolkit::DirectoryAssetBundle>(QUILLMOOR_BUNDLE_DIR);
    Hud hud(loaded.module, baseLayout(), bundle);
    hud.game->_enterDungeon("old_mine", {.at = GridPoint{1, 6}, .facing = Direction::east});
    hud.game->party.light = 40;
    const Image first = hud.paint(0);
    EXPECT_TRUE(matchesGolden(first, "hud_dungeon"));
    // A blink later the map area is the same picture.
    const Image later = hud.paint(400);
    for (int y = 12; y < 12 + 176; ++y) {
        for (int x = 8; x < 8 + 176; ++x)
            ASSERT_EQ(later.colorAt(x, y), first.colorAt(x, y)) << x << "," << y;
    }
}

// --- Behaviour ------------------------------------------------------------------------

TEST(HudPainterMap, ACellWithoutATileShowsNeitherTileNorSprite) {
    Hud hud;
    // The view's centre is (5, 5): the party at map (6, 4); the hidden person
    // at map (3, 3) is view cell (2, 4), behind the wall at view column 3.
    // Even with a sprite handed over there, nothing is drawn.
    hud.view->extraSprites[{2, 4}] = "npc_villager";
    const Image image = hud.paint();
    ASSERT_FALSE(hud.view->view()[4 * 11 + 2].has_value());
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(Hud::mapPixel(image, 2, 4, x, y), kBackground) << x << "," << y;
    }
    // The person in sight is drawn over the grass.
    EXPECT_EQ(Hud::mapPixel(image, 6, 5, 4, 0), Color::white());
}

TEST(HudPainterMap, RowsFollowTheViewSizeAndTheLayoutsHeight) {
    ScreenLayout layout = baseLayout().overlay(json(R"({"map": {"tilesHigh": 4}})"));
    Hud hud(townModule(), layout);
    const Image image = hud.paint();
    EXPECT_EQ(Hud::mapPixel(image, 6, 3), Color::rgb(0, 255, 0));
    EXPECT_EQ(Hud::mapPixel(image, 6, 4), kBackground);
    // The party is on row 5 of the view, which is not shown.
    EXPECT_EQ(Hud::mapPixel(image, 5, 5), kBackground);
}

TEST(HudPainterMap, APeerViewReplacesTilesSpritesAndMarker) {
    Hud hud;
    hud.view->active = GridPoint{5, 5};
    auto peer = std::make_unique<PeerView>();
    peer->size = 1;
    peer->cells = {std::nullopt};
    peer->sprite = "nothing_drawn";
    hud.game->peer = std::move(peer);
    const Image image = hud.paint();
    // One cell, no tile: only the party's sprite, the fallback, over all 176
    // pixels, in squares of 44.
    EXPECT_EQ(Hud::mapPixel(image, 0, 0, 0, 0), Color::rgb(255, 0, 255));
    EXPECT_EQ(Hud::mapPixel(image, 3, 0, 0, 0), Color::black());
    EXPECT_EQ(Hud::mapPixel(image, 10, 10, 15, 15), Color::rgb(255, 0, 255));
}

TEST(HudPainterRoster, PortraitsShrinkButNeverGrow) {
    Hud hud;
    hud.view->portraitId = "small";
    const Image image = hud.paint();
    // The roster area is 15 by 8 cells from (24, 1): a 2 by 2 picture stays
    // 2 by 2 in its middle.
    const int left = 8 * 24 + (120 - 2) / 2, top = 4 + 8 + (64 - 2) / 2;
    EXPECT_EQ(image.colorAt(left, top), Color::rgb(0, 255, 0));
    EXPECT_EQ(image.colorAt(left + 1, top), Color::rgb(0, 0, 255));
    EXPECT_EQ(image.colorAt(left + 1, top + 1), Color::rgb(0, 255, 0));
    EXPECT_EQ(image.colorAt(left - 1, top), kBackground);
    EXPECT_EQ(image.colorAt(left + 2, top), kBackground);
}

TEST(HudPainterTexts, CapitalsSettingShowsPlaceAndRosterInCapitals) {
    TestModule lower = townModule();
    Hud shouting(lower);
    shouting.settings.uppercase = true;
    TestModule upper = townModule();
    upper.mapJson("town")["name"] = "TESTVILLE";
    upper.info["party"]["members"][0]["name"] = "AYLA";
    upper.info["party"]["members"][1]["name"] = "BRAN";
    Hud plain(upper);
    EXPECT_EQ(shouting.paint(), plain.paint());
}

}  // namespace
}  // namespace quillmoor
