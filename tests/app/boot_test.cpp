/*
 * Drives Boot from the command line to a running game and out again. The fixture's start builds a
 * platform and a Boot, then runs the main thread until the change callback fires; request sends a
 * module request and waits for its answer. Loading happens off the main thread and its results are
 * queued there, so nothing is visible until the test runs that queue. The tests then read the
 * resources, messages, generation, history and audio calls, and several compare the exact lines on
 * standard error. Tests about quitting and disposing build their Boot by hand, because they act
 * before anything is shown.
 */
#include "app/boot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "data/module_package.h"
#include "tests/app/app_support.h"
#include "tests/app/http_test_server.h"
#include "tests/persistence/store_support.h"
#include "tests/support/module_files.h"

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using testing::AssetFiles;
using testing::baseAssets;
using testing::DebugLines;
using testing::TempDir;
using testing::TestPlatform;

// The place of the module that Boot falls back to when no other can be opened.
const std::string kBuiltin = "assets/modules/brinehollow";

// The base assets with the emberford fixture as the built-in module.
AssetFiles assetsWithBuiltin() {
    AssetFiles files = baseAssets();
    // The fixture keeps its own title under this location, so tests see the title of emberford at
    // the path of brinehollow.
    testing::addFixtureModule(files, kBuiltin, "emberford");
    return files;
}

// A web address on this machine where nothing answers.
std::string closedAddress() {
    return "http://127.0.0.1:" + std::to_string(testing::closedLocalPort()) + "/m.zip";
}

std::string emberfordFolder() {
    return testing::fixtureModulePath("emberford");
}

// platform is declared before boot, so the Boot is destroyed first. A reference returned by start
// is good until the next start, which replaces both.
class BootTest : public ::testing::Test {
  protected:
    // Starts a boot and runs the main thread until it has shown something.
    Boot& start(std::vector<std::string> arguments, AssetFiles files = assetsWithBuiltin(),
                BootOptions options = {}) {
        platform = std::make_unique<TestPlatform>(std::move(files));
        // Fixed answers unless a test brings its own, so that messages and games do not depend on
        // the machine or the moment.
        if (!options.installHint) options.installHint = [] { return std::optional<std::string>(); };
        if (!options.seed) options.seed = [] { return std::int64_t{42}; };
        boot = std::make_unique<Boot>(platform->environment(), parseArguments(arguments),
                                      [this] { ++changes; }, options);
        boot->start();
        // Waits for any change since changes was last zero. A test that starts a second Boot must
        // reset the counter first, or this returns at once with nothing loaded.
        EXPECT_TRUE(platform->main->runUntil([&] { return changes > 0; }));
        return *boot;
    }

    // Serves a request and runs the main thread until it is answered.
    std::optional<std::string> request(const ModuleRequest& request) {
        return testing::requestModule(*boot, *platform->main, request);
    }

    std::unique_ptr<TestPlatform> platform;
    std::unique_ptr<Boot> boot;
    int changes = 0;
};

TEST(ParseArguments, TakesTheFirstCutsceneOptionThatHasAnArgument) {
    struct Case {
        std::vector<std::string> arguments;
        LaunchArguments launch;
    };
    // The option and its argument are taken out, and the first argument left is the module. With
    // nothing after it, --cutscene is no option: alone it becomes the module path, and after m it
    // is ignored. Given twice, the first pair yields scene a, and the second --cutscene, now first
    // in line, becomes the path. An empty first argument is kept as the path, and x is ignored.
    const std::vector<Case> cases = {
        {{}, {}},
        {{"path/to/module"}, {"path/to/module", std::nullopt}},
        {{"--cutscene", "intro", "path/to/module"}, {"path/to/module", "intro"}},
        {{"path/to/module", "--cutscene", "intro"}, {"path/to/module", "intro"}},
        {{"--cutscene"}, {"--cutscene", std::nullopt}},
        {{"m", "--cutscene"}, {"m", std::nullopt}},
        {{"--cutscene", "a", "--cutscene", "b"}, {"--cutscene", "a"}},
        {{"", "x"}, {"", std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseArguments(c.arguments), c.launch) << ::testing::PrintToString(c.arguments);
}

TEST_F(BootTest, WithNothingChosenTheBuiltInModuleIsPlayed) {
    Boot& b = start({});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(b.error(), std::nullopt);
    ASSERT_TRUE(b.resources());
    EXPECT_EQ(b.resources()->source->location(), kBuiltin);
    EXPECT_EQ(b.generation(), 1);
    EXPECT_EQ(b.startMessage(), std::nullopt);
    EXPECT_EQ(platform->audio->calls(), std::vector<std::string>{"module " + kBuiltin + " -"});
    ASSERT_TRUE(b.app()->history.last);
    EXPECT_EQ(b.app()->history.last->location, kBuiltin);
    EXPECT_EQ(b.app()->history.last->title, "The Embers of Emberford");

    std::unique_ptr<Game> game = b.createGame();
    ASSERT_TRUE(game);
    // Compares addresses: the game must use the application's own settings object, so that a
    // change made in play is the one that gets saved.
    EXPECT_EQ(&game->settings, &b.app()->settings);
    // The game opens on its title menu, from which a new party is made.
    EXPECT_EQ(game->menuPage, MenuPage::title);
    EXPECT_TRUE(game->title);
    EXPECT_FALSE(game->begun);
    EXPECT_TRUE(game->canQuit);
    EXPECT_EQ(game->saves, b.resources()->saves);
    ASSERT_TRUE(game->moduleMenu);
    EXPECT_EQ(game->moduleMenu->current.location, kBuiltin);
}

TEST_F(BootTest, ALaunchTargetThatFailsFallsBackWithItsMessage) {
    TempDir dir;
    dir.write("broken/readme.txt", "no module here");
    const std::string broken = (dir.path() / "broken").string();
    // A lone --cutscene is parsed as a module path, so the message names it as a file below the
    // working directory.
    const std::string missing = std::filesystem::absolute("--cutscene").lexically_normal().string();
    struct Case {
        std::vector<std::string> arguments;
        std::string startMessage;
    };
    // A package the ZIP decoder refuses, in the decoder's own words.
    dir.write("notzip.zip", "these bytes are no ZIP package");
    const std::string notZip = (dir.path() / "notzip.zip").string();
    // The expected text is taken from the decoder itself, given the same bytes, so this test does
    // not break when the decoder's wording changes.
    std::string refused;
    try {
        ModulePackage::decode(testing::bytesOf("these bytes are no ZIP package"),
                              ModuleSourceKind::file, notZip);
    } catch (const ModulePackageException& error) {
        refused = error.message;
    }
    ASSERT_FALSE(refused.empty());
    const std::vector<Case> cases = {
        {{broken}, "The module has 1 error: module.json: file not found"},
        {{"--cutscene"}, "Cannot read " + missing},
        {{closedAddress()}, std::string(download_text::kCheckAddress)},
        {{notZip}, refused},
    };
    for (const Case& c : cases) {
        DebugLines lines;
        changes = 0;
        Boot& b = start(c.arguments);
        ASSERT_TRUE(b.resources());
        EXPECT_EQ(b.resources()->source->location(), kBuiltin);
        EXPECT_EQ(b.startMessage(), c.startMessage);
        EXPECT_EQ(b.screenStartMessage(), c.startMessage);
        // Standard error has the reason too, after the report's first lines.
        std::vector<std::string> said = {"module not opened: " + c.startMessage};
        // Of the four targets, the folder alone gets as far as being checked as a module, so it
        // alone has a report line before the refusal.
        if (c.arguments.front() == broken) said.insert(said.begin(), "module: module.json: file not found");
        EXPECT_EQ(lines.lines(), said);
    }
}

TEST_F(BootTest, ALaunchTargetOrTheLastModuleIsOpenedWhenItCanBePlayed) {
    Boot& b = start({emberfordFolder()});
    EXPECT_EQ(b.resources()->source->kind(), ModuleSourceKind::folder);
    EXPECT_EQ(b.resources()->source->location(), emberfordFolder());
    EXPECT_EQ(b.startMessage(), std::nullopt);
    EXPECT_EQ(b.app()->history.recent.size(), 1u);
    EXPECT_TRUE(b.app()->flushStores(10s));

    // A blank target counts as none: the last module opens, from the same store.
    TempDir storeDir;
    auto main = std::make_shared<toolkit::ManualMainThread>();
    {
        auto store = KeyValueStore::open(storeDir.path(), main);
        // Written with the program's own encoding, so the test does not depend on the layout of
        // the stored text.
        store->set("modules.last", ModuleChoice{"E", ModuleSourceKind::folder, {}, {},
                                                emberfordFolder()}
                                       .toJson()
                                       .dump());
    }
    TestPlatform second(assetsWithBuiltin());
    // Must come before environment is called, which hands out the pointer held at that moment.
    second.preferences = std::make_shared<Preferences>(storeDir.path(), second.main);
    int shown = 0;
    // Three spaces as the target. If they were taken for a path, the start would fall back to the
    // built-in module with a message instead of opening the remembered folder.
    Boot again(second.environment(), parseArguments({"   "}), [&] { ++shown; },
               {.seed = {}, .installHint = [] { return std::optional<std::string>(); }});
    again.start();
    ASSERT_TRUE(second.main->runUntil([&] { return shown > 0; }));
    ASSERT_TRUE(again.resources());
    EXPECT_EQ(again.resources()->source->location(), emberfordFolder());
}

// A module folder whose name is not UTF-8 ("caf" and the Latin-1 byte of an
// e with an accent) is legal on Linux: it plays, and it is remembered byte
// for byte, with a line on standard error.
TEST_F(BootTest, AModulePathThatIsNotUtf8PlaysAndIsRememberedExactly) {
    TempDir dir;
    // The byte E9 opens a three-byte sequence in UTF-8, and here the name ends right after it, so
    // the path cannot be valid UTF-8.
    const std::filesystem::path folder = dir.path() / "caf\xE9";
    std::filesystem::copy(emberfordFolder(), folder, std::filesystem::copy_options::recursive);
    DebugLines lines;
    Boot& b = start({folder.string()});
    ASSERT_TRUE(b.resources()) << b.error().value_or("");
    EXPECT_EQ(b.resources()->source->location(), folder.string());
    EXPECT_EQ(b.startMessage(), std::nullopt);
    ASSERT_TRUE(b.app()->history.last);
    EXPECT_EQ(b.app()->history.last->location, folder.string());
    ASSERT_TRUE(b.app()->flushStores(10s));
    const std::vector<std::string> said = lines.lines();
    // One line, although the path is stored twice, in the recent list and as the last module.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].starts_with("module path is not UTF-8, remembered byte for byte")) << said[0];

    // Read back from the store on disk, as the next start reads it.
    auto main = std::make_shared<toolkit::ManualMainThread>();
    auto store = KeyValueStore::open(platform->storeDir.path() / "store", main);
    const ModuleHistory stored =
        ModuleHistory::decode(store->get("modules.recent"), store->get("modules.last"));
    ASSERT_EQ(stored.recent.size(), 1u);
    EXPECT_EQ(stored.recent[0].location, folder.string());
    EXPECT_EQ(stored.last->location, folder.string());
}

TEST_F(BootTest, ABuiltInModuleWithErrorsIsShownAsText) {
    AssetFiles files = baseAssets();
    // Gives the module a folder but no module.json, which makes exactly one error.
    files[kBuiltin + "/maps/readme.txt"] = testing::bytesOf("no module.json");
    DebugLines lines;
    Boot& b = start({}, files);
    // The built-in module is the last resort, so its failure leaves no resources and the
    // generation at 0; the error text is all there is to show.
    EXPECT_FALSE(b.resources());
    EXPECT_EQ(b.generation(), 0);
    EXPECT_EQ(b.error(), "Module failed to load (1 errors):\nmodule.json: file not found");
    EXPECT_EQ(lines.lines(), std::vector<std::string>{"module: module.json: file not found"});
}

// A list of bad items, four errors each: more errors than the report keeps.
std::string manyBadItems(std::size_t count) {
    // A count of 3 gives [0,0,0]: valid JSON whose entries are not items.
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i)
        text += i ? ",0" : "0";
    return text + "]";
}

TEST_F(BootTest, ABuiltInModuleWithMoreErrorsThanItsReportKeepsGivesTheirCount) {
    AssetFiles files = assetsWithBuiltin();
    files[kBuiltin + "/items.json"] = testing::bytesOf(manyBadItems(3000));
    DebugLines lines;
    Boot& b = start({}, files);
    EXPECT_FALSE(b.resources());
    ASSERT_TRUE(b.error());
    const std::string& error = *b.error();
    const std::size_t head = error.find('\n');
    // Every error found, not only the kept ones; ten lines under it.
    const std::string title = error.substr(0, head);
    ASSERT_TRUE(title.starts_with("Module failed to load (")) << title;
    // stoul starts after the bracket and stops at the first character that is no digit, so it
    // reads the count alone. A value above kMaxLines proves the count is not cut off with the kept
    // lines.
    EXPECT_GT(std::stoul(title.substr(title.find('(') + 1)), ValidationReport::kMaxLines);
    EXPECT_TRUE(title.ends_with(" errors):")) << title;
    // One line break stands before each of the ten lines, and none after the last.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 10);
    // Standard error has a limit of its own, twice that of the screen.
    EXPECT_EQ(lines.lines().size(), 20u);
}

TEST_F(BootTest, AFailingStartShowsTheInstallHintOrTheFailure) {
    AssetFiles noLayout = assetsWithBuiltin();
    noLayout.erase("assets/ui/layout.json");
    // start supplies a hint that returns none, so the failure itself is shown.
    EXPECT_EQ(start({}, noLayout).error(), "Startup failed:\nassets/ui/layout.json not found");
    EXPECT_FALSE(boot->resources());

    // The player reads the advice; standard error keeps the cause.
    DebugLines lines;
    changes = 0;
    BootOptions hinted;
    hinted.installHint = [] { return std::optional<std::string>("Install it again."); };
    EXPECT_EQ(start({}, noLayout, hinted).error(), "Startup failed:\nInstall it again.");
    EXPECT_EQ(lines.lines(),
              std::vector<std::string>{"Startup failed: assets/ui/layout.json not found"});
}

TEST_F(BootTest, TheSceneTestPlaysOnceOnTheFirstModule) {
    Boot& b = start({"--cutscene", "ember_tale"});
    // The first game made is the scene, cut off from the rest: it cannot be quit from, writes no
    // saves and offers no other modules.
    std::unique_ptr<Game> scene = b.createGame();
    EXPECT_TRUE(b.sceneTried());
    ASSERT_TRUE(scene && scene->cutscene);
    EXPECT_FALSE(scene->canQuit);
    EXPECT_FALSE(scene->saves);
    EXPECT_FALSE(scene->moduleMenu);
    // The scene was used up by the first call, so the same Boot now makes the normal game.
    std::unique_ptr<Game> next = b.createGame();
    EXPECT_FALSE(next->cutscene);
    EXPECT_TRUE(next->canQuit);

    EXPECT_EQ(b.screenStartMessage(), std::nullopt);

    // A scene the module lacks: the normal game, and the player and standard
    // error are told why no scene plays.
    DebugLines lines;
    changes = 0;
    Boot& unknown = start({"--cutscene", "no_such_scene"});
    std::unique_ptr<Game> normal = unknown.createGame();
    EXPECT_TRUE(unknown.sceneTried());
    EXPECT_FALSE(normal->cutscene);
    EXPECT_TRUE(normal->canQuit);
    EXPECT_EQ(unknown.screenStartMessage(), "Cutscene not found: no_such_scene");
    EXPECT_EQ(lines.lines(), std::vector<std::string>{"cutscene not found: no_such_scene"});

    // With a launch target that failed too, both are said.
    changes = 0;
    // No game is made here, so the message must be complete without createGame. The module's
    // failure comes first, the missing scene on the line after it.
    Boot& both = start({"--cutscene", "no_such_scene", closedAddress()});
    EXPECT_EQ(both.screenStartMessage(), std::string(download_text::kCheckAddress) +
                                             "\nCutscene not found: no_such_scene");
}

TEST_F(BootTest, ModuleRequestsOpenAnotherModuleOrSayWhyNot) {
    Boot& b = start({});
    TempDir dir;
    dir.write("empty/notes.txt", "x");
    const std::string empty = (dir.path() / "empty").string();

    DebugLines lines;
    EXPECT_EQ(request(OpenChoice{{"Empty", ModuleSourceKind::folder, {}, {}, empty}}),
              "The module has 1 error: module.json: file not found");
    EXPECT_EQ(request(OpenModuleUrl{"ftp://example.org/m.zip"}),
              std::string(download_text::kNotAnAddress));
    // Each refusal is on standard error as well.
    EXPECT_EQ(lines.lines(),
              (std::vector<std::string>{
                  "module: module.json: file not found",
                  "module not opened: The module has 1 error: module.json: file not found",
                  "module not opened: " + std::string(download_text::kNotAnAddress)}));
    EXPECT_EQ(request(PickModuleFolder{}), std::nullopt);  // no chooser: closed
    // Neither a refused request nor a closed chooser disturbs the module being played or redraws
    // anything.
    EXPECT_EQ(b.generation(), 1);
    EXPECT_EQ(changes, 1);

    // None is also the answer to a closed chooser, so the generation and the location below are
    // what prove that a module opened.
    EXPECT_EQ(request(OpenChoice{{"E", ModuleSourceKind::folder, {}, {}, emberfordFolder()}}),
              std::nullopt);
    EXPECT_EQ(b.generation(), 2);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(b.resources()->source->location(), emberfordFolder());
    EXPECT_EQ(b.screenStartMessage(), std::nullopt);
    EXPECT_EQ(platform->audio->calls().back(), "module " + emberfordFolder() + " -");
    // The built-in module opened at the start is not in the recent list; the folder is its one
    // entry.
    ASSERT_EQ(b.app()->history.recent.size(), 1u);

    EXPECT_EQ(request(ClearRecentModules{}), std::nullopt);
    EXPECT_TRUE(b.app()->history.recent.empty());
    EXPECT_FALSE(b.app()->history.last);
    // Clearing the history leaves the running module alone.
    EXPECT_EQ(b.generation(), 2);
}

TEST_F(BootTest, AModuleFromTheWebPlaysAndIsRememberedByItsAddress) {
    testing::HttpTestServer server;
    const Bytes zip = testing::zipFixtureModule("emberford");
    server.route("/emberford.zip", [&](testing::HttpExchange& exchange) {
        exchange.send(testing::httpHead("200 OK", {"Content-Length: " + std::to_string(zip.size())}) +
                      std::string(zip.begin(), zip.end()));
    });
    const std::string address = server.url("/emberford.zip");

    // Asked for on the title's page, the address as typed.
    Boot& b = start({});
    // The blanks and the line break around the address must be gone from the location that is
    // kept.
    EXPECT_EQ(request(OpenModuleUrl{"  " + address + "\n"}), std::nullopt);
    EXPECT_EQ(b.generation(), 2);
    // The package is a ZIP, but its source stays the web address, so the next start can fetch it
    // again.
    EXPECT_EQ(b.resources()->source->kind(), ModuleSourceKind::url);
    EXPECT_EQ(b.resources()->source->location(), address);
    ASSERT_TRUE(b.app()->history.last);
    EXPECT_EQ(b.app()->history.last->kind, ModuleSourceKind::url);
    EXPECT_EQ(b.app()->history.last->location, address);
    ASSERT_EQ(b.app()->history.recent.size(), 1u);
    EXPECT_EQ(b.app()->history.recent.front().location, address);
    EXPECT_TRUE(b.app()->flushStores(10s));

    // Given at launch.
    changes = 0;
    Boot& launched = start({address});
    EXPECT_EQ(launched.startMessage(), std::nullopt);
    EXPECT_EQ(launched.resources()->source->kind(), ModuleSourceKind::url);
    EXPECT_EQ(launched.resources()->source->location(), address);
}

// The assets, telling how many reads the built-in module's files have had.
class CountedAssets final : public toolkit::AssetBundle {
  public:
    explicit CountedAssets(std::shared_ptr<const toolkit::AssetBundle> assets)
        : assets_(std::move(assets)) {}
    const std::vector<std::string>& names() const override { return assets_->names(); }
    bool contains(std::string_view name) const override { return assets_->contains(name); }
    toolkit::AssetBytes read(std::string_view name) const override {
        // The slash keeps a folder whose name merely begins like the built-in one from being
        // counted.
        if (name.starts_with(kBuiltin + "/")) ++builtinReads;
        return assets_->read(name);
    }
    // Mutable because read is const, and atomic because loading reads on a worker while the test
    // looks at the number.
    mutable std::atomic<int> builtinReads{0};

  private:
    std::shared_ptr<const toolkit::AssetBundle> assets_;
};

TEST_F(BootTest, QuittingEndsADownloadAtOnceAndTheWorkThatWaitedOnIt) {
    testing::HttpTestServer server;
    server.route("/silent", [](testing::HttpExchange& exchange) { exchange.holdOpen(); });
    auto waitForRequests = [&](std::size_t count) {
        // Polls for at most 1000 times 5 ms, about five seconds, without running the main thread,
        // so no result is delivered while it waits.
        for (int i = 0; i < 1000 && server.requests().size() < count; ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(server.requests().size(), count);
    };

    // At start-up: the download ends, and the built-in module is not loaded
    // in its place for nobody.
    platform = std::make_unique<TestPlatform>(assetsWithBuiltin());
    auto counted = std::make_shared<CountedAssets>(platform->assets);
    platform->assets = counted;
    // Not made through start, which would wait for a change that cannot come while the download
    // hangs.
    boot = std::make_unique<Boot>(platform->environment(),
                                  parseArguments({server.url("/silent")}), [this] { ++changes; });
    boot->start();
    waitForRequests(1);
    const int listed = counted->builtinReads;  // the list of built-in modules
    {
        DebugLines lines;
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(boot->exitRequested());
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
        EXPECT_EQ(lines.lines(), std::vector<std::string>{});
    }
    // An unchanged count shows that the end of the download did not set off the fallback to the
    // built-in module.
    EXPECT_EQ(counted->builtinReads, listed);
    // The worker had ended before the exit was allowed: its (empty) result waits.
    EXPECT_GT(platform->main->runPending(), 0u);
    // The callback still runs once, but with neither resources nor an error to show.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(boot->resources(), nullptr);
    EXPECT_EQ(boot->error(), std::nullopt);

    // A download asked for in play ends as quietly: nobody is left to read why.
    changes = 0;
    Boot& b = start({});
    testing::ModuleAnswer answer;
    b.openModule(OpenModuleUrl{server.url("/silent")}, answer.taker());
    // The server counts over its whole life, so the request of the first half is included.
    waitForRequests(2);
    {
        DebugLines lines;
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(b.exitRequested());
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
        EXPECT_EQ(lines.lines(), std::vector<std::string>{});
    }
    platform->main->runPending();
    // The request must be answered even on quitting; with no message it ends like a closed
    // chooser.
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.message, std::nullopt);
    EXPECT_EQ(b.generation(), 1);
}

TEST_F(BootTest, ResultsAfterDisposeAreDropped) {
    platform = std::make_unique<TestPlatform>(assetsWithBuiltin());
    auto dropped = std::make_unique<Boot>(platform->environment(), LaunchArguments{},
                                          [this] { ++changes; });
    dropped->start();
    // The main thread has not run since start, so the result of the load cannot have been
    // delivered before this.
    dropped->dispose();
    // Waits up to ten seconds for the worker to queue its result; running the queue too early
    // would find it empty and prove nothing.
    for (int i = 0; i < 1000 && platform->main->pending() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    // The queued result does run, and it must notice the disposal: no change is reported and no
    // resources appear.
    EXPECT_EQ(platform->main->runPending(), 1u);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(dropped->resources());
}

TEST_F(BootTest, AnExitRequestStoresWhatIsWaitingAndStopsTheAudio) {
    Boot& b = start({});
    // Makes the service ready first, so that finding it not ready after the exit means something.
    platform->audio->init();
    b.app()->settings.music = 1;
    b.app()->saveSettings();
    // A save begun just before: the exit waits for it too.
    b.resources()->saves->writeConfirmed(3, "saved at the last moment", nullptr);
    EXPECT_TRUE(b.exitRequested());
    EXPECT_EQ(platform->audio->calls().back(), "dispose");
    EXPECT_FALSE(platform->audio->ready());
    // Another reader of the file sees every write.
    auto reader = KeyValueStore::open(platform->storeDir.path() / "store", platform->main);
    EXPECT_EQ(Settings::decode(reader->get("settings"), false).music, 1);
    // A save's key is made of the module's id and the slot, here 3, so modules do not overwrite
    // each other's saves.
    EXPECT_EQ(reader->get("save." + b.resources()->module->info.id + ".3"),
              "saved at the last moment");
    EXPECT_EQ(ModuleChoice::fromJson(Json::parse(*reader->get("modules.last")))->location,
              kBuiltin);
}

}  // namespace
}  // namespace quillmoor
