// The base theme's pictures as the build draws them into the asset bundle:
// every one decodes, at the size its painter expects, and the names the
// engine itself asks for are there.

#include <gtest/gtest.h>

#include "render/frame_painter.h"
#include "render/image_store.h"

namespace quillmoor {
namespace {

// Loads the pictures once for the whole suite; the tests share the store and only look things up
// in it.
class BaseArt : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        auto bundle = std::make_shared<toolkit::DirectoryAssetBundle>(QUILLMOOR_BUNDLE_DIR);
        // The module source holds no files, so the pictures have to come from the bundle.
        auto source = std::make_shared<MemoryModuleSource>(
            std::vector<std::pair<std::string, SharedBytes>>{}, ModuleSourceKind::file, "none");
        // The suite owns this raw pointer: it is made here and deleted in TearDownTestSuite.
        store = new ImageStore(32, source, std::nullopt, bundle);
        store->init();
        store->preloadAll();
    }
    static void TearDownTestSuite() {
        delete store;
        store = nullptr;
    }
    static ImageStore* store;
};
ImageStore* BaseArt::store = nullptr;

TEST_F(BaseArt, EveryPictureDecodesAtItsSize) {
    std::size_t pictures = 0;
    for (std::string_view kind : ImageStore::kKinds) {
        for (const std::string& id : store->_kindIds(kind)) {
            ++pictures;
            for (std::size_t f = 0; f < store->frameCount(kind, id); ++f) {
                const toolkit::Image& picture = store->get(kind, id, std::int64_t(f));
                // A picture that cannot be had comes back as the shared fallback image, so
                // comparing addresses finds it whatever its size or colours.
                ASSERT_NE(&picture, &store->fallback()) << kind << "/" << id;
                if (kind == "tiles" || kind == "sprites") {
                    EXPECT_EQ(picture.width(), 16) << kind << "/" << id;
                    EXPECT_EQ(picture.height(), 16) << kind << "/" << id;
                }
            }
        }
    }
    // Without this floor, an empty bundle would pass, as the loops above would check nothing.
    EXPECT_GT(pictures, 180u);
}

TEST_F(BaseArt, TheEnginesOwnNamesAreDrawn) {
    for (std::string_view id :
         {"party", "horse_east", "horse_west", "ship_north", "ship_east", "ship_south", "ship_west",
          "balloon", "npc_villager", "fx_bolt", "fx_magic", "fx_hit", "fx_miss"}) {
        EXPECT_GE(store->frameCount("sprites", id), 1u) << id;
    }
    EXPECT_EQ(store->frameCount("tiles", "chest"), 1u);
    EXPECT_GE(store->frameCount("tiles", "water"), 2u);  // water moves
    for (std::string_view id : {"floor", "ceiling", "wall", "door", "chest", "fountain",
                                "ladder_up", "ladder_down", "ladder_both", "orb", "altar",
                                "field_poison", "field_fire", "field_energy", "field_sleep"}) {
        EXPECT_TRUE(store->exists(id)) << id;
    }
}

TEST_F(BaseArt, FrameArtHoldsTwentyTilesOfEightPixels) {
    const toolkit::Image* art = store->loaded();
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(art->width(), 8 * FramePainter::kArtTilesPerRow);
    // Three rows of 8 pixels: 20 tiles at 8 to a row fill two rows and 4 places of the third.
    EXPECT_EQ(art->height(), 24);
    // Every one of the 20 tiles draws something.
    for (int tile = 0; tile < 20; ++tile) {
        // One pixel that is not fully transparent is enough, and both loops stop at it. Tile 19 is
        // looked for from x = 24, y = 16.
        bool inked = false;
        for (int y = 0; y < 8 && !inked; ++y) {
            for (int x = 0; x < 8 && !inked; ++x)
                inked = art->colorAt(8 * (tile % 8) + x, 8 * (tile / 8) + y).a() != 0;
        }
        EXPECT_TRUE(inked) << tile;
    }
}

}  // namespace
}  // namespace quillmoor
