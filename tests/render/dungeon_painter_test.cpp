#include "render/dungeon_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "engine/game/game.h"
#include "tests/support/golden.h"
#include "tests/support/pixel_art.h"
#include "tests/support/test_module.h"
#include "toolkit/png.h"

namespace quillmoor {
namespace {

using testing::imageFromArt;
using testing::json;
using testing::matchesGolden;
using testing::TestModule;
using toolkit::Canvas;
using toolkit::Color;
using toolkit::Image;

constexpr double kSide = 176;  // the base layout's map area: 11 cells of 16 pixels
const Color kBackground = Color::rgb(48, 0, 48);

// Small pictures of the letters of tests/support/pixel_art.h.
std::map<std::string, std::vector<std::uint8_t>> tinyArt() {
    auto png = [](const std::vector<std::string>& art) {
        return *toolkit::encodePng(imageFromArt(art));
    };
    return {
        {"assets/dungeon/floor.png", png({"GGKK", "GGKK", "KKGG", "KKGG"})},
        {"assets/dungeon/ceiling.png", png({"BBKK", "BBKK", "KKBB", "KKBB"})},
        {"assets/dungeon/wall.png", png({"WWWW", "WKKW", "WKKW", "WWWW"})},
        {"assets/dungeon/door.png", png({"RRRR", "RKKR", "RKKR", "RRRR"})},
        {"assets/dungeon/chest.png", png({"....", ".RR.", "RRRR", "RRRR"})},
        {"assets/dungeon/fountain.png", png({".BB.", "BWWB", ".BB.", "BBBB"})},
        {"assets/dungeon/field_fire.png", png({"RR", "RR"})},
        {"assets/dungeon/ladder_up.png", png({"W.W", "WWW", "W.W", "WWW"})},
        {"assets/dungeon/ladder_down.png", png({"B.B", "BBB", "B.B", "BBB"})},
        {"assets/dungeon/ladder_both.png", png({"G.G", "GGG", "G.G", "GGG"})},
        {"assets/dungeon/crypt_wall.png", png({"GGGG", "GRRG", "GRRG", "GGGG"})},
        {"assets/sprites/monster_rat.png", png({"....", ".KK.", "KRRK", "K..K"})},
    };
}

std::shared_ptr<ImageStore> storeOf(std::shared_ptr<const toolkit::AssetBundle> assets) {
    auto source = std::make_shared<MemoryModuleSource>(
        std::vector<std::pair<std::string, SharedBytes>>{}, ModuleSourceKind::file, "t.zip");
    auto store = std::make_shared<ImageStore>(32, source, std::nullopt, std::move(assets));
    store->init();
    store->preloadAll();
    return store;
}

std::shared_ptr<ImageStore> tinyStore() {
    return storeOf(std::make_shared<toolkit::MemoryAssetBundle>(tinyArt()));
}

// The first-person view of a game in a dungeon of the rows (the test
// module's dungeon legend: "." floor, "#" wall, "+" door, "f" fire field ...)
// from the party's cell and facing.
class Scene {
  public:
    Scene(std::vector<std::string> rows, std::int64_t atX, std::int64_t atY, Direction facing,
          std::int64_t light = 50, const char* textures = nullptr) {
        TestModule m;
        Json& d = m.dungeon("crypt", std::move(rows));
        if (textures != nullptr) d["textures"] = textures;
        game_ = std::make_unique<Game>(m.build(), 1, settings_);
        game_->_enterDungeon("crypt", {.at = GridPoint{atX, atY}, .facing = facing});
        game_->party.light = light;
    }
    Scene& monster(std::int64_t atX, std::int64_t atY) {
        game_->dungeon->instance->monstersOn(0).push_back(
            Monster{.def = std::shared_ptr<const MonsterDef>(
                        game_->module, game_->module->monsters.find("rat")),
                    .x = atX,
                    .y = atY});
        return *this;
    }
    DungeonView view() const { return *game_->dungeonView(); }

  private:
    Settings settings_;
    std::unique_ptr<Game> game_;
};

// The view painted on a square of the background colour.
Image painted(DungeonPainter& painter, const DungeonView& view, double side = kSide) {
    Image image{int(side), int(side)};
    image.fill(kBackground);
    Canvas canvas(image);
    painter.paint(canvas, view, 0, 0, side);
    return image;
}

Color grey(int level) {
    const auto g = std::uint8_t(std::lround(level * 255.0 / 32));
    return Color::rgb(g, g, g);
}

// A straight corridor east from (0, 2): walls on both hands, a door three
// cells ahead, and an opening on each side two cells ahead.
std::vector<std::string> corridor() {
    return {"#######", "##.####", "...+...", "##.####", "#######", "#######", "#######"};
}

// --- Goldens -----------------------------------------------------------------

TEST(GoldenDungeon, LitAndUnlitCorridors) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    EXPECT_TRUE(matchesGolden(painted(painter, Scene(corridor(), 0, 2, Direction::east).view()),
                              "dungeon_lit_corridor"));
    EXPECT_TRUE(
        matchesGolden(painted(painter, Scene(corridor(), 0, 2, Direction::east, 0).view()),
                      "dungeon_unlit_corridor"));
}

TEST(GoldenDungeon, SideOpeningsShowTheirFloorsAndTheFacesBeyond) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    // One step on: the openings are one row ahead, the door two.
    EXPECT_TRUE(matchesGolden(painted(painter, Scene(corridor(), 1, 2, Direction::east).view()),
                              "dungeon_side_openings"));
}

TEST(GoldenDungeon, AFieldBeforeAWallIsSeenThrough) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    const DungeonView view =
        Scene({"#####", "#...#", "#.f.#", "#.#.#", "#####"}, 2, 1, Direction::south).view();
    ASSERT_EQ(view.key(),
              "true|null|.//,.//,.//,.//,./field_fire/,.//,.//,wall//,.//,null,null,null");
    EXPECT_TRUE(matchesGolden(painted(painter, view), "dungeon_field_before_wall"));
}

TEST(GoldenDungeon, AMonsterOnAFountainAndAChestBeside) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    const DungeonView view =
        Scene({"#####", "#...#", "#$F.#", "#...#", "#####"}, 2, 3, Direction::north)
            .monster(2, 2)
            .view();
    ASSERT_EQ(view.at(1, 0)->toString(), "./fountain/monster_rat");
    EXPECT_TRUE(matchesGolden(painted(painter, view), "dungeon_monster_on_fountain"));
}

// Ladders stand from the floor to the ceiling, narrower than their cell: one
// up right ahead, one down and one both ways a row further on either hand.
std::vector<std::string> ladderHall() {
    return {"#####", "#...#", "#>.=#", "#.<.#", "#...#"};
}

TEST(GoldenDungeon, LaddersStandFromFloorToCeiling) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    const DungeonView view = Scene(ladderHall(), 2, 4, Direction::north).view();
    ASSERT_EQ(view.key(),
              "true|null|.//,.//,.//,.//,./ladder_up/,.//,./ladder_down/,.//,./ladder_both/,"
              ".//,.//,.//");
    EXPECT_TRUE(matchesGolden(painted(painter, view), "dungeon_ladders"));
}

TEST(GoldenDungeon, ATextureSetReplacesThePicturesItHas) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    EXPECT_TRUE(matchesGolden(
        painted(painter, Scene(corridor(), 0, 2, Direction::east, 50, "crypt").view()),
        "dungeon_texture_set"));
    // Its own wall, the plain floor, ceiling and door.
    EXPECT_EQ(painter.textures().at("crypt/wall"), "crypt_wall");
    EXPECT_EQ(painter.textures().at("crypt/floor"), "floor");
    EXPECT_EQ(painter.textures().at("crypt/door"), "door");
}

// The base theme's own pictures, as a player sees them.
TEST(GoldenDungeon, TheBaseThemesArt) {
    auto store = storeOf(std::make_shared<toolkit::DirectoryAssetBundle>(QUILLMOOR_BUNDLE_DIR));
    DungeonPainter painter(*store);
    const DungeonView view =
        Scene({"#######", "##.####", "..$+...", "##.####", "#######", "#######", "#######"}, 0,
              2, Direction::east)
            .monster(1, 2)
            .view();
    EXPECT_TRUE(matchesGolden(painted(painter, view), "dungeon_base_art"));
    EXPECT_TRUE(matchesGolden(
        painted(painter, Scene(ladderHall(), 2, 4, Direction::north).view()),
        "dungeon_base_ladders"));
}

// --- Geometry and shading ------------------------------------------------------

TEST(DungeonPainterGeometry, AFaceThreeRowsAheadSpansItsNearBoundary) {
    auto store = storeOf(std::make_shared<toolkit::MemoryAssetBundle>(
        std::map<std::string, std::vector<std::uint8_t>>{
            {"assets/dungeon/wall.png", *toolkit::encodePng(imageFromArt({"W"}))}}));
    DungeonPainter painter(*store);
    // Only the wall three rows ahead: E(3) = 88 / 3.25, the face from 60.92
    // to 115.08, which takes the pixels whose centres lie inside.
    DungeonView view;
    view.depth = 3;
    view.lit = true;
    view.cells.resize(12);
    view.cells[10] = DungeonCell{.wall = "wall"};
    const Image image = painted(painter, view);
    const Color face = grey(15);  // b = 1 - 0.18 * 3 = 0.46, level 15
    for (const auto& [x, y, expected] : std::vector<std::tuple<int, int, Color>>{
             {61, 61, face},
             {114, 114, face},
             {60, 88, kBackground},
             {115, 88, kBackground},
             {88, 60, kBackground},
             {88, 115, kBackground}}) {
        EXPECT_EQ(image.colorAt(x, y), expected) << x << "," << y;
    }
}

TEST(DungeonPainterGeometry, BrightnessLevelsAndTheirPaints) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    struct Case {
        double z;
        bool lit;
        int level;
    } const cases[] = {
        {1, true, 26}, {1, false, 9}, {0, true, 32}, {0, false, 11}, {10, true, 4}, {10, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(painter.level(c.z, c.lit), c.level) << c.z << " " << c.lit;
    EXPECT_EQ(painter._paint(26, 255).color, Color::rgb(207, 207, 207));
    EXPECT_EQ(painter._paint(9, 255).color, Color::rgb(72, 72, 72));
    EXPECT_EQ(painter._paint(32, 170).color, Color::rgb(255, 255, 255, 170));
    EXPECT_EQ(painter._paint(9, 255).filter, toolkit::Paint::Filter::modulate);
    // Made once and kept.
    EXPECT_EQ(&painter._paint(9, 255), &painter._paint(9, 255));

    // A layout's own numbers.
    DungeonPainter dim(*store, {.dark = 0.5, .fade = 0.5, .scale = 1});
    EXPECT_EQ(dim.level(1, true), 16);
    EXPECT_EQ(dim.level(1, false), 8);
    EXPECT_EQ(dim.level(4, true), 4);
}

TEST(DungeonPainterGeometry, TheOwnRowsSideWallsRunFromTheEdgeToTheFirstBoundary) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    DungeonView view;
    view.depth = 0;
    view.lit = true;
    view.cells = {DungeonCell{.wall = "wall"}, DungeonCell{}, DungeonCell{.wall = "wall"}};
    const Image image = painted(painter, view);
    // E(1) = 88 / 1.75 = 50.29: the left wall takes columns 0 to 37, the
    // right one 138 to 175; the floor between.
    EXPECT_NE(image.colorAt(0, 88), kBackground);
    EXPECT_NE(image.colorAt(37, 88), kBackground);
    EXPECT_NE(image.colorAt(138, 88), kBackground);
    EXPECT_NE(image.colorAt(175, 88), kBackground);
    EXPECT_EQ(image.colorAt(38, 88), kBackground);  // the far boundary: no face
    EXPECT_EQ(image.colorAt(88, 88), kBackground);
    EXPECT_NE(image.colorAt(88, 175), kBackground);  // the floor's near edge
}

// Side faces are seen only along an open centre: beside a door ahead the
// walls show their front faces and nothing of their sides.
TEST(DungeonPainterGeometry, NoSideFacesBesideAWalledCentre) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    auto walledBeside = [](std::optional<std::string> centre) {
        DungeonView view;
        view.depth = 1;
        view.lit = true;
        view.cells = {DungeonCell{}, DungeonCell{}, DungeonCell{}, DungeonCell{.wall = "wall"},
                      DungeonCell{.wall = std::move(centre)}, DungeonCell{.wall = "wall"}};
        return view;
    };
    const Image image = painted(painter, walledBeside("door"));
    // Columns 40 and 135 lie inside the door's face (37.71 to 138.29) and
    // where the walls' sides would run (between E(2) = 35.2 and E(1) = 50.29
    // from the middle): the door's red frame shows there.
    for (const int x : {40, 135}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(image.colorAt(x, 88), Color::rgb(207, 0, 0));
    }
    // Left of the door, the left wall's front face.
    EXPECT_EQ(image.colorAt(36, 88), grey(26));

    // With the centre open the same walls show their sides there.
    const Image open = painted(painter, walledBeside(std::nullopt));
    EXPECT_NE(open.colorAt(40, 88), kBackground);
    EXPECT_EQ(open.colorAt(40, 88).r(), open.colorAt(40, 88).g());
}

// A closed corridor leaves no pixel undrawn: floor, ceiling and walls meet
// without a seam on either hand.
TEST(DungeonPainterGeometry, AClosedCorridorCoversTheWholeSquare) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    for (const double side : {kSide, 175.0, 64.0}) {
        SCOPED_TRACE(side);
        painted(painter, Scene(corridor(), 0, 2, Direction::east).view(), side);
        const Image& picture = *painter.picture();
        int open = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                open += picture.colorAt(x, y).a() != 255;
        }
        EXPECT_EQ(open, 0);
    }
}

TEST(DungeonPainterGeometry, WithoutLightOnlyTheNearestRowsAreDrawn) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    const std::vector<std::string> open(5, ".....");
    // 30 pixels below the horizon lies row 2: beyond E(2) = 35.2, inside
    // E(3) = 27.08 is not reached.
    const Image lit = painted(painter, Scene(open, 2, 2, Direction::north).view());
    const Image dark = painted(painter, Scene(open, 2, 2, Direction::north, 0).view());
    EXPECT_NE(lit.colorAt(88, 88 + 30), kBackground);
    EXPECT_EQ(dark.colorAt(88, 88 + 30), kBackground);
    EXPECT_NE(dark.colorAt(88, 88 + 40), kBackground);
}

// --- The recorded picture ------------------------------------------------------

TEST(DungeonPainterPicture, RecordedOncePerViewAndSize) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    EXPECT_FALSE(painter.picture());
    const DungeonView view = Scene(corridor(), 0, 2, Direction::east, 0).view();
    const Image first = painted(painter, view);
    const std::shared_ptr<const Image> recorded = painter.picture();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(*painter.pictureKey(), view.key() + "|176");
    // Transparent where nothing is drawn: past the one row the dark shows.
    EXPECT_EQ(recorded->colorAt(88, 88), Color::transparent());
    EXPECT_NE(recorded->colorAt(88, 175), Color::transparent());

    // An equal view (a new one of the same place) is not drawn again.
    EXPECT_EQ(painted(painter, Scene(corridor(), 0, 2, Direction::east, 0).view()), first);
    EXPECT_EQ(painter.picture(), recorded);

    // Another size, or turning in place, records anew.
    painted(painter, view, 88);
    EXPECT_NE(painter.picture(), recorded);
    EXPECT_EQ(*painter.pictureKey(), view.key() + "|88");
    painted(painter, Scene(corridor(), 0, 2, Direction::south, 0).view());
    EXPECT_NE(*painter.pictureKey(), view.key() + "|176");
}

TEST(DungeonPainterPicture, ASideNoImageCanHoldDrawsAndRecordsNothing) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    const DungeonView view = Scene(corridor(), 0, 2, Direction::east).view();
    const double sides[] = {0,
                            -176,
                            std::nan(""),
                            std::numeric_limits<double>::infinity(),
                            double(toolkit::kMaxImageSide) + 0.5,
                            double(toolkit::kMaxImageSide) * 32};
    for (const double side : sides) {
        SCOPED_TRACE(side);
        Image screen(32, 32);
        screen.fill(kBackground);
        Canvas canvas(screen);
        painter.paint(canvas, view, 0, 0, side);
        EXPECT_FALSE(painter.picture());
        EXPECT_FALSE(painter.pictureKey());
        EXPECT_EQ(screen.colorAt(16, 31), kBackground);
    }
}

TEST(DungeonPainterPicture, PaintedAtItsCornerAndClippedToItsSquare) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    const DungeonView view = Scene(corridor(), 0, 2, Direction::east).view();
    const Image alone = painted(painter, view);
    Image screen(320, 200);
    screen.fill(kBackground);
    Canvas canvas(screen);
    canvas.fillRect({0, 0, 320, 200}, kBackground);
    painter.paint(canvas, view, 8, 12, kSide);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 8 && x < 8 + 176 && y >= 12 && y < 12 + 176;
            const Color expected = inside ? alone.colorAt(x - 8, y - 12) : kBackground;
            ASSERT_EQ(screen.colorAt(x, y), expected) << x << "," << y;
        }
    }
}

TEST(DungeonPainterPicture, EachTextureIsChosenOnceAndPlainNamesWithoutASet) {
    auto store = tinyStore();
    DungeonPainter painter(*store);
    painted(painter, Scene(corridor(), 0, 2, Direction::east).view());
    std::set<std::string> chosen;
    for (const auto& [key, id] : painter.textures()) {
        chosen.insert(key);
        EXPECT_EQ("/" + id, key);  // without a set the name is the picture
    }
    EXPECT_EQ(chosen, (std::set<std::string>{"/floor", "/ceiling", "/wall", "/door"}));
    // Another view of the same names chooses nothing new.
    painted(painter, Scene(corridor(), 1, 2, Direction::east).view());
    EXPECT_EQ(painter.textures().size(), 4u);
}

}  // namespace
}  // namespace quillmoor
