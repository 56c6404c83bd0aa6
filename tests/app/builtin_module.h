#pragma once

// The built-in module as the application loads it from the build tree's
// bundle, with its own pictures, for the tests that play or inspect it.

#include <memory>
#include <string>

#include "app/app_base.h"
#include "app/game_resources.h"
#include "tests/app/app_support.h"
#include "toolkit/asset_bundle.h"

namespace quillmoor::testing {

struct BuiltinModule {
    BuiltinModule() : platform(AssetFiles{}) {
        AppEnvironment environment = platform.environment();
        environment.assets = std::make_shared<toolkit::DirectoryAssetBundle>(QUILLMOOR_BUNDLE_DIR);
        app = AppBase::load(environment);
        resources = GameResources::load(
            app, AssetModuleSource::open(app->assets, std::string(AppBase::kBuiltinModule)));
    }
    TestPlatform platform;
    std::shared_ptr<AppBase> app;
    std::shared_ptr<GameResources> resources;
};

}  // namespace quillmoor::testing
