#pragma once

// A play screen to paint headless: a game of a test module (a small town by
// default) with a bare view, the packaged base layout and classic font, and
// tiny pictures of the letters of tests/support/pixel_art.h, for the tests
// of the play view painter and of the full-screen painters.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/bare_play_view.h"
#include "render/hud_painter.h"
#include "tests/support/pixel_art.h"
#include "tests/support/test_module.h"
#include "toolkit/png.h"

namespace quillmoor::testing {

using toolkit::Canvas;
using toolkit::Color;
using toolkit::Image;

inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline Image classicSheet() {
    toolkit::PngDecodeResult decoded = toolkit::decodePng(
        readFile(std::string(QUILLMOOR_BUNDLE_DIR) + "/assets/fonts/font_8x8.png"));
    if (!decoded.image) ADD_FAILURE() << decoded.error;
    return decoded.image ? *decoded.image : Image();
}

inline ScreenLayout baseLayout() {
    const std::vector<std::uint8_t> bytes =
        readFile(std::string(QUILLMOOR_BUNDLE_DIR) + "/assets/ui/layout.json");
    LayoutParseResult parsed = ScreenLayout::parse(std::string(bytes.begin(), bytes.end()));
    if (!parsed.layout) ADD_FAILURE() << parsed.error;
    return parsed.layout ? *parsed.layout : ScreenLayout();
}

// A picture wider than the side panel: 240 by 80 pixels of 20-pixel squares
// in stripes of red, green and blue, with a white border.
inline Image bigPicture() {
    Image picture(240, 80);
    const Color colours[] = {Color::rgb(255, 0, 0), Color::rgb(0, 255, 0), Color::rgb(0, 0, 255)};
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 240; ++x) {
            const bool border = x < 4 || y < 4 || x >= 236 || y >= 76;
            picture.setColor(x, y, border ? Color::white() : colours[(x / 20 + y / 20) % 3]);
        }
    }
    return picture;
}

// Small pictures of the letters of tests/support/pixel_art.h, stretched over
// the map's cells.
inline std::map<std::string, std::vector<std::uint8_t>> tinyArt() {
    auto png = [](const std::vector<std::string>& art) {
        return *toolkit::encodePng(imageFromArt(art));
    };
    return {
        {"assets/tiles/grass.png", png({"GG", "GG"})},
        {"assets/tiles/wall.png", png({"WK", "KW"})},
        {"assets/tiles/water_0.png", png({"BB", "BB"})},
        {"assets/tiles/water_1.png", png({"BW", "WB"})},
        {"assets/tiles/chest.png", png({"RR", "RR"})},
        {"assets/sprites/party.png", png({"....", ".RR.", ".RR.", "R..R"})},
        {"assets/sprites/npc_villager.png", png({".WW.", "WKKW", ".WW.", "W..W"})},
        {"assets/dungeon/floor.png", png({"K"})},
        {"assets/dungeon/wall.png", png({"W"})},
        {"assets/dungeon/chest.png", png({"....", ".RR.", ".RR.", "...."})},
        {"assets/pictures/face.png", *toolkit::encodePng(bigPicture())},
        {"assets/pictures/small.png", png({"GB", "BG"})},
    };
}

// A bare view whose fight state and portrait a test may set, since fights and
// cutscenes are not what these tests are about.
class TestView : public BarePlayView {
  public:
    using BarePlayView::BarePlayView;
    std::optional<std::vector<RosterEntry>> entries;
    std::optional<GridPoint> active;
    std::optional<std::string> portraitId;
    std::map<std::pair<int, int>, std::string> extraSprites;

    std::vector<RosterEntry> roster() override {
        return entries ? *entries : BarePlayView::roster();
    }
    std::optional<GridPoint> activeCell() override {
        return active ? active : BarePlayView::activeCell();
    }
    const std::string* spriteAt(int col, int row) override {
        auto found = extraSprites.find({col, row});
        return found != extraSprites.end() ? &found->second : BarePlayView::spriteAt(col, row);
    }
    std::optional<std::string> portrait() override {
        return portraitId ? portraitId : BarePlayView::portrait();
    }
    std::optional<std::vector<std::string>> page;
    std::optional<std::vector<std::string>> fullScreenLines() override {
        return page ? page : BarePlayView::fullScreenLines();
    }
};

inline TestModule townModule() {
    TestModule m;
    m.map(
        "town",
        {"..............", "..............", "....#.........", "....#....~~...", "....#....~~...",
         "..............", "..............", "..............", "..............", ".............."},
        json(R"({"name": "Testville", "lineOfSight": true})"));
    m.npc("town", json(R"({"id": "bob", "name": "Bob", "x": 7, "y": 4})"));
    // Behind the wall, out of sight.
    m.npc("town", json(R"({"id": "hid", "name": "Hid", "x": 3, "y": 3})"));
    m.start("town", 6, 4);
    m.member("Ayla", "fighter");
    m.member("Bran", "fighter");
    return m;
}

class Hud {
  public:
    explicit Hud(const TestModule& m = townModule(), ScreenLayout layout = baseLayout(),
                 std::shared_ptr<toolkit::AssetBundle> assets = nullptr, GameOptions options = {})
        : Hud(m.build(), std::move(layout), std::move(assets), std::move(options)) {}

    Hud(std::shared_ptr<const GameModule> module, ScreenLayout layout,
        std::shared_ptr<toolkit::AssetBundle> assets, GameOptions options = {})
        : layout_(std::move(layout)), font_(classicSheet()) {
        if (!assets) assets = std::make_shared<toolkit::MemoryAssetBundle>(tinyArt());
        source_ = std::make_shared<MemoryModuleSource>(
            std::vector<std::pair<std::string, SharedBytes>>{}, ModuleSourceKind::file, "t.zip");
        store_ = std::make_unique<ImageStore>(layout_.tileArtSize(), source_, std::nullopt,
                                              std::move(assets));
        store_->init();
        store_->preloadAll();
        game = std::make_unique<Game>(std::move(module), 1, settings, std::move(options));
        view = std::make_unique<TestView>(*game, layout_);
        painter_ = std::make_unique<HudPainter>(font_, *store_, layout_, *view);
    }

    Image paint(std::int64_t clock = 0) {
        view->refresh();
        view->setClock(clock);
        Image image(layout_.width(), layout_.height());
        Canvas canvas(image);
        painter_->paintLogical(canvas);
        return image;
    }
    // The colour at a pixel of the map area: cell (col, row), pixel (x, y) in it.
    static Color mapPixel(const Image& image, int col, int row, int x = 8, int y = 8) {
        return image.colorAt(8 + 16 * col + x, 4 + 8 + 16 * row + y);
    }

    BitmapFont& font() { return font_; }
    const ImageStore& store() const { return *store_; }

    Settings settings;
    std::unique_ptr<Game> game;
    std::unique_ptr<TestView> view;

  private:
    ScreenLayout layout_;
    BitmapFont font_;
    std::shared_ptr<MemoryModuleSource> source_;
    std::unique_ptr<ImageStore> store_;
    std::unique_ptr<HudPainter> painter_;
};

inline const Color kBackground = Color::black();

}  // namespace quillmoor::testing
