/*
 * Exercises the state behind the application: how it is loaded, changed and stored. Apart from the
 * listing of bundled modules, each test builds its own TestPlatform and so gets a fresh store
 * folder and a main thread it drives by hand. AppBase::load reads layout, font, settings and
 * module history from there; later calls change them, and the tests compare memory with what a
 * store handle reads back. The outcome of a clearing arrives through the main thread, which must
 * run before the result is checked.
 */
#include "app/app_base.h"

#include <gtest/gtest.h>

#include "tests/app/app_support.h"
#include "tests/persistence/store_support.h"

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using testing::AssetFiles;
using testing::baseAssets;
using testing::bytesOf;
using testing::DebugLines;
using testing::TestPlatform;

std::vector<std::string> locations(const std::vector<ModuleChoice>& choices) {
    std::vector<std::string> result;
    for (const ModuleChoice& choice : choices)
        result.push_back(choice.location);
    return result;
}

TEST(AppBaseLoad, ReadsTheBaseLayoutFontAndDefaults) {
    TestPlatform platform(baseAssets());
    auto app = AppBase::load(platform.environment());
    EXPECT_TRUE(app->layout.check().empty());
    EXPECT_GE(app->font->glyphCount(), 192);
    EXPECT_EQ(app->audio, platform.audio);
    EXPECT_TRUE(app->settingsStore);
    EXPECT_TRUE(app->moduleStore);
    // The uppercase default comes from the layout, so it is copied into the expected value before
    // the whole struct is compared.
    Settings defaults;
    defaults.uppercase = app->layout.uppercase();
    EXPECT_EQ(app->settings, defaults);
    EXPECT_TRUE(app->history.recent.empty());
    EXPECT_TRUE(app->bundled.empty());
}

TEST(AppBaseLoad, FailsWithoutAUsableLayoutOrFont) {
    struct Case {
        std::string name;
        std::optional<std::string> content;  // none: the asset is missing
        // Compared as a prefix: text ending in a colon and a space leaves the reason after it
        // open, while a missing asset is named in full.
        std::string message;
    };
    const std::vector<Case> cases = {
        {"assets/ui/layout.json", std::nullopt, "assets/ui/layout.json not found"},
        {"assets/ui/layout.json", "[1]", "assets/ui/layout.json: "},
        {"assets/ui/layout.json", "{\"status\": {\"col\": 1, \"row\": 1}}",
         "assets/ui/layout.json: "},
        {"assets/fonts/font_8x8.png", std::nullopt, "assets/fonts/font_8x8.png not found"},
        {"assets/fonts/font_8x8.png", "not a png", "assets/fonts/font_8x8.png: "},
    };
    for (const Case& c : cases) {
        AssetFiles files = baseAssets();
        if (c.content) {
            files[c.name] = bytesOf(*c.content);
        } else {
            files.erase(c.name);
        }
        TestPlatform platform(std::move(files));
        try {
            AppBase::load(platform.environment());
            // Reached when load does not throw; without it a load that wrongly succeeds would
            // pass.
            ADD_FAILURE() << c.name << " loaded";
        } catch (const AppLoadError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(c.message)) << error.what();
        }
    }
}

TEST(AppBaseBundled, ListsBuiltInModulesBrinehollowFirstWithTheirTitles) {
    AssetFiles files;
    files["assets/modules/zeta/module.json"] =
        bytesOf(R"({"title": "Zeta", "author": "Z. Author", "titleScreen": {"byline": "By Z"}})");
    // Values of the wrong type count as absent: the title falls back to the folder name alpha, the
    // author to none.
    files["assets/modules/alpha/module.json"] = bytesOf(R"({"title": 7, "author": ["x"]})");
    files["assets/modules/ashen_strand/module.json"] = bytesOf("{}");
    files["assets/modules/brinehollow/module.json"] = bytesOf(R"({"title": "Brinehollow"})");
    files["assets/modules/broken/module.json"] = bytesOf("{not json");
    files["assets/modules/nomodule/maps/a.json"] = bytesOf("{}");
    // This module.json sits one folder too deep, so neither deep nor deep/er is listed.
    files["assets/modules/deep/er/module.json"] = bytesOf("{}");
    toolkit::MemoryAssetBundle assets(std::move(files));
    std::vector<ModuleChoice> bundled = AppBase::_bundled(assets);
    // Seven folders go in and four come out. brinehollow leads although alpha sorts before it, and
    // the rest follow by location. ashen_strand is left out despite its module.json, nomodule
    // because it has none.
    EXPECT_EQ(locations(bundled),
              (std::vector<std::string>{"assets/modules/brinehollow", "assets/modules/alpha",
                                        "assets/modules/broken", "assets/modules/zeta"}));
    EXPECT_EQ(bundled[0].title, "Brinehollow");
    EXPECT_EQ(bundled[1].title, "alpha");
    EXPECT_EQ(bundled[1].author, std::nullopt);
    EXPECT_EQ(bundled[2].title, "broken");
    EXPECT_EQ(bundled[3].title, "Zeta");
    EXPECT_EQ(bundled[3].byline, "By Z");
    EXPECT_EQ(bundled[3].author, "Z. Author");
    for (const ModuleChoice& choice : bundled)
        EXPECT_EQ(choice.kind, ModuleSourceKind::bundled);
}

TEST(AppBaseLoad, ReadsStoredSettingsAndHistoryAndForgetsTheHiddenLastModule) {
    TestPlatform platform(baseAssets());
    {
        auto store = platform.preferences->open();
        // An idle of 0 must stay 0. The default is null, a different setting, so a reader that
        // took zero for absent would fail here.
        store->set("settings", R"({"music": 2, "uppercase": true, "idle": 0})");
        store->set("modules.recent", R"([{"title": "A", "kind": "folder", "location": "/a"}])");
        // Points at the folder the bundled list leaves out, so load must drop it although the
        // entry itself is well formed.
        store->set("modules.last",
                   R"({"title": "Ashen", "kind": "bundled", "location": "assets/modules/ashen_strand"})");
    }
    auto app = AppBase::load(platform.environment());
    EXPECT_EQ(app->settings.music, 2);
    EXPECT_TRUE(app->settings.uppercase);
    EXPECT_EQ(app->settings.idle, 0);
    EXPECT_EQ(locations(app->history.recent), std::vector<std::string>{"/a"});
    EXPECT_FALSE(app->history.last);
}

TEST(AppBaseLoad, AnUnavailableStoreLeavesValuesForTheRunOnly) {
    TestPlatform platform(baseAssets());
    // A directory where the database file belongs makes opening fail without relying on file
    // permissions, which do not stop every user.
    std::filesystem::create_directories(platform.storeDir.path() / "store" /
                                        KeyValueStore::kFileName);
    DebugLines lines;
    auto app = AppBase::load(platform.environment());
    EXPECT_FALSE(app->settingsStore);
    EXPECT_FALSE(app->moduleStore);
    ASSERT_EQ(lines.lines().size(), 2u);
    EXPECT_TRUE(lines.lines()[0].starts_with("settings storage unavailable: "));
    EXPECT_TRUE(lines.lines()[1].starts_with("module list storage unavailable: "));
    // Nothing to write to, and nothing fails.
    app->saveSettings();
    MemoryModuleSource source({}, ModuleSourceKind::folder, "/a");
    app->opened(source, "A");
    EXPECT_EQ(app->history.last->location, "/a");
    EXPECT_TRUE(app->flushStores(1s));
}

TEST(AppBaseStores, OpenedClearedAndSettingsAreStored) {
    TestPlatform platform(baseAssets());
    auto app = AppBase::load(platform.environment());
    auto store = platform.preferences->open();

    MemoryModuleSource folder({}, ModuleSourceKind::folder, "/a");
    app->opened(folder, "Folder A");
    EXPECT_EQ(store->get("modules.recent"),
              R"([{"title":"Folder A","kind":"folder","location":"/a"}])");
    EXPECT_EQ(store->get("modules.last"), R"({"title":"Folder A","kind":"folder","location":"/a"})");

    // Cleared here only once the store says so.
    std::vector<std::optional<std::string>> outcomes;
    auto outcome = [&](std::optional<std::string> error) { outcomes.push_back(std::move(error)); };
    app->clearHistory(outcome);
    // Still listed: clearHistory has returned, but its outcome has not yet run on the main thread.
    EXPECT_EQ(app->history.recent.size(), 1u);
    EXPECT_TRUE(app->flushStores(10s));
    platform.main->runUntil([&] { return !outcomes.empty(); });
    EXPECT_EQ(outcomes, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_TRUE(app->history.recent.empty());
    EXPECT_FALSE(app->history.last);
    // The two keys are cleared differently: the list becomes an empty array, the last module's key
    // is removed.
    EXPECT_EQ(store->get("modules.recent"), "[]");
    EXPECT_EQ(store->get("modules.last"), std::nullopt);

    MemoryModuleSource builtin({}, ModuleSourceKind::bundled, "assets/modules/brinehollow");
    app->opened(builtin, "Brinehollow");
    outcomes.clear();
    // A bundled last module survives clearing. The folder /a was forgotten above, but brinehollow
    // is still stored afterwards, so the next start can open it again.
    app->clearHistory(outcome);
    platform.main->runUntil([&] { return outcomes.size() == 1; });
    EXPECT_EQ(outcomes, std::vector<std::optional<std::string>>{std::nullopt});
    EXPECT_EQ(store->get("modules.last"),
              R"({"title":"Brinehollow","kind":"bundled","location":"assets/modules/brinehollow"})");

    app->settings.music = 3;
    app->settings.sound = false;
    app->saveSettings();
    EXPECT_TRUE(app->flushStores(10s));
    // Two fields were changed, yet the whole struct is written: sfx 10, uppercase false and idle
    // null are the values it was loaded with.
    EXPECT_EQ(store->get("settings"),
              R"({"music":3,"sfx":10,"sound":false,"uppercase":false,"idle":null})");
}

// Clearing takes two writes: first the last module is removed, then the empty list is stored. Each
// case makes one of them fail and checks that memory, outcome and store agree.
TEST(AppBaseStores, AClearingTheStoreRefusesLeavesTheListAsTheStoreHoldsIt) {
    struct Case {
        const char* what;
        const char* trigger;
        bool lastForgotten;  // the first step, the last module, went through
    };
    // The list's key exists by then, so the first trigger relies on the store writing with INSERT,
    // and the second on the last module being removed with DELETE. A store using other statements
    // would slip past them and the clearing would succeed.
    const std::vector<Case> cases = {
        {"the list refused",
         "CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'modules.recent' "
         "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;",
         true},
        {"the last module refused",
         "CREATE TRIGGER refuse BEFORE DELETE ON prefs WHEN OLD.key = 'modules.last' "
         "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPlatform platform(baseAssets());
        std::shared_ptr<AppBase> app = AppBase::load(platform.environment());
        MemoryModuleSource folder({}, ModuleSourceKind::folder, "/a");
        app->opened(folder, "Folder A");
        // The entries must be stored before the trigger exists, or the first case would refuse the
        // write made by opened instead of the clearing.
        ASSERT_TRUE(app->flushStores(10s));
        const std::optional<std::string> recent = platform.preferences->open()->get("modules.recent");
        testing::runSql(platform.storeDir.path() / "store" / KeyValueStore::kFileName, c.trigger);
        DebugLines lines;
        std::vector<std::optional<std::string>> outcomes;
        app->clearHistory([&](std::optional<std::string> error) { outcomes.push_back(error); });
        ASSERT_TRUE(platform.main->runUntil([&] { return !outcomes.empty(); }));
        platform.main->runPending();
        ASSERT_EQ(outcomes.size(), 1u);
        ASSERT_TRUE(outcomes[0]);
        EXPECT_NE(outcomes[0]->find("refused by the test"), std::string::npos) << *outcomes[0];
        EXPECT_EQ(locations(app->history.recent), std::vector<std::string>{"/a"});
        // First case: the removal went through, so no last module may remain. Second case: it was
        // refused, so /a is still the last one.
        EXPECT_EQ(app->history.last.has_value(), !c.lastForgotten);
        ASSERT_FALSE(lines.lines().empty());
        EXPECT_TRUE(lines.lines()[0].starts_with("module list not saved: ")) << lines.lines()[0];

        // What the next start reads agrees.
        ASSERT_TRUE(app->flushStores(10s));
        // Opened directly on the folder, not through the platform's Preferences, to read it the
        // way a new run would.
        auto store = KeyValueStore::open(platform.storeDir.path() / "store", platform.main);
        EXPECT_EQ(store->get("modules.recent"), recent);
        EXPECT_EQ(store->contains("modules.last"), !c.lastForgotten);
    }
}

// Two copies of the program on one store: each remembers what the other
// opened, and clearing forgets both.
TEST(AppBaseStores, TheListOfAnotherCopyIsKeptAndCleared) {
    TestPlatform platform(baseAssets());
    AppEnvironment second = platform.environment();
    // A Preferences object of its own over the same folder; sharing the first one would test one
    // program, not two.
    second.preferences =
        std::make_shared<Preferences>(platform.storeDir.path() / "store", platform.main);
    auto one = AppBase::load(platform.environment());
    auto other = AppBase::load(second);

    MemoryModuleSource a({}, ModuleSourceKind::folder, "/a");
    MemoryModuleSource b({}, ModuleSourceKind::folder, "/b");
    one->opened(a, "A");
    ASSERT_TRUE(one->flushStores(10s));
    // This copy loaded before /a was stored. To end up with /b, /a it must merge with what the
    // store holds now, not write from its own empty list.
    other->opened(b, "B");
    ASSERT_TRUE(other->flushStores(10s));
    EXPECT_EQ(locations(other->history.recent), (std::vector<std::string>{"/b", "/a"}));
    EXPECT_EQ(other->history.last->location, "/b");
    // A game's modules page lists what the store holds when it opens.
    one->refreshHistory();
    EXPECT_EQ(locations(one->history.recent), (std::vector<std::string>{"/b", "/a"}));

    // The outer optional tells whether an answer came, the inner one whether it was a failure; a
    // single level could not tell success from waiting.
    std::optional<std::optional<std::string>> cleared;
    one->clearHistory([&](std::optional<std::string> error) { cleared = error; });
    ASSERT_TRUE(platform.main->runUntil([&] { return cleared.has_value(); }));
    EXPECT_EQ(*cleared, std::nullopt);
    other->refreshHistory();
    EXPECT_TRUE(other->history.recent.empty());
    EXPECT_FALSE(other->history.last);
}

}  // namespace
}  // namespace quillmoor
