// The built-in module as it ships: it loads cleanly, draws with the packaged
// art, and lets the player take the first steps without a random draw.

#include <gtest/gtest.h>

#include <set>

#include "app/game_resources.h"
#include "engine/game/game.h"
#include "tests/app/app_support.h"

namespace quillmoor {
namespace {

struct Builtin {
    Builtin() : platform(testing::AssetFiles{}) {
        AppEnvironment environment = platform.environment();
        environment.assets = std::make_shared<toolkit::DirectoryAssetBundle>(QUILLMOOR_BUNDLE_DIR);
        app = AppBase::load(environment);
        resources = GameResources::load(
            app, AssetModuleSource::open(app->assets, std::string(AppBase::kBuiltinModule)));
    }
    testing::TestPlatform platform;
    std::shared_ptr<AppBase> app;
    std::shared_ptr<GameResources> resources;
};

TEST(Brinehollow, LoadsWithoutAnErrorOrWarningAndIsListedFirst) {
    Builtin builtin;
    EXPECT_TRUE(builtin.resources->playable());
    EXPECT_TRUE(builtin.resources->report.errors.empty()) << builtin.resources->report.toString();
    EXPECT_TRUE(builtin.resources->report.warnings.empty()) << builtin.resources->report.toString();
    ASSERT_FALSE(builtin.app->bundled.empty());
    EXPECT_EQ(builtin.app->bundled.front().location, AppBase::kBuiltinModule);
    EXPECT_EQ(builtin.app->bundled.front().title, "Brinehollow");
    EXPECT_EQ(builtin.app->bundled.front().byline, "A tale of the salt coast");
}

TEST(Brinehollow, EveryTileAndSpriteItShowsHasItsOwnPicture) {
    Builtin builtin;
    const GameModule& module = *builtin.resources->module;
    const ImageStore& images = *builtin.resources->images;
    const toolkit::Image& fallback = images.fallback();

    std::set<std::string> tiles;
    for (const auto& [mapId, map] : module.maps)
        for (std::int64_t y = 0; y < map.grid.height(); ++y)
            for (std::int64_t x = 0; x < map.grid.width(); ++x)
                if (const std::string* id = map.grid.idAt(x, y)) tiles.insert(*id);
    for (const auto& [arenaId, arena] : module.arenas)
        for (std::int64_t y = 0; y < arena.grid.height(); ++y)
            for (std::int64_t x = 0; x < arena.grid.width(); ++x)
                if (const std::string* id = arena.grid.idAt(x, y)) tiles.insert(*id);
    for (const auto& [tileId, tile] : module.tiles)
        if (tile.opensTo) tiles.insert(*tile.opensTo);
    for (const std::string& id : tiles) {
        const TileDef* tile = module.tiles.find(id);
        ASSERT_NE(tile, nullptr) << id;
        const std::string& picture = tile->image;
        EXPECT_NE(&images.get("tiles", picture), &fallback) << picture;
    }

    std::set<std::string> sprites = {"party"};
    for (const auto& [mapId, map] : module.maps)
        for (const NpcDef& npc : map.npcs)
            sprites.insert(npc.sprite);
    for (const auto& [classId, cls] : module.classes)
        sprites.insert(cls.sprite);
    for (const auto& [monsterId, monster] : module.monsters)
        sprites.insert(monster.sprite);
    for (const std::string& id : sprites)
        EXPECT_NE(&images.sprite(id), &fallback) << id;
}

TEST(Brinehollow, TheFirstStepsDrawNoRandomNumber) {
    Builtin builtin;
    for (std::int64_t seed : {1, 2, 12345}) {
        Game game(builtin.resources->module, seed, builtin.app->settings);
        ASSERT_EQ(game.party.members.size(), 1u);
        EXPECT_TRUE(game.npcs.empty());
        const std::uint32_t before = game.rng.state();
        const std::int64_t x = game.x, y = game.y;
        for (Direction direction : {Direction::north, Direction::south, Direction::south,
                                    Direction::north, Direction::east, Direction::west,
                                    Direction::west, Direction::east}) {
            game.handle(DirectionInput{direction});
        }
        game.handle(PassInput{});
        EXPECT_EQ(game.rng.state(), before) << seed;
        EXPECT_EQ(game.x, x);
        EXPECT_EQ(game.y, y);
        EXPECT_EQ(game.turn, 9);
    }
}

}  // namespace
}  // namespace quillmoor
