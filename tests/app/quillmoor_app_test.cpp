#include "app/quillmoor_app.h"

#include <gtest/gtest.h>

#include "app/boot_glyphs.h"

#include "tests/app/app_support.h"
#include "tests/app/http_test_server.h"
#include "tests/support/module_files.h"
#include "tests/support/golden.h"
#include "toolkit/manual_services.h"

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using testing::AssetFiles;
using testing::TestPlatform;

// The application as the embedder starts it, over assets in memory and the
// hand-driven services.
class QuillmoorAppTest : public ::testing::Test {
  protected:
    QuillmoorApp& start(AssetFiles files, std::vector<std::string> arguments = {},
                        toolkit::ViewMetrics view = {.width = 1280, .height = 720}) {
        platform = std::make_unique<TestPlatform>(std::move(files));
        toolkit::AppImports imports;
        imports.arguments = std::move(arguments);
        imports.mainThread = platform->main;
        imports.scheduler = scheduler;
        imports.clipboard = std::make_shared<toolkit::MemoryClipboard>(platform->main);
        imports.exitControl = exitControl;
        imports.view = view;
        AppOptions options;
        options.assets = platform->assets;
        options.preferences = platform->preferences;
        options.audio = platform->audio;
        options.chooser = chooser;
        options.boot.seed = [] { return std::int64_t{42}; };
        options.boot.installHint = [] { return std::optional<std::string>(); };
        app = std::make_unique<QuillmoorApp>(imports, std::move(options));
        app->start();
        return *app;
    }

    void waitForBoot() {
        ASSERT_TRUE(platform->main->runUntil([&] { return app->screen() || app->boot().error(); }));
    }

    static AssetFiles withBuiltin() {
        AssetFiles files = testing::baseAssets();
        testing::addFixtureModule(files, "assets/modules/brinehollow", "emberford");
        return files;
    }

    std::unique_ptr<TestPlatform> platform;
    std::shared_ptr<toolkit::ManualScheduler> scheduler =
        std::make_shared<toolkit::ManualScheduler>();
    std::shared_ptr<toolkit::RecordingExitControl> exitControl =
        std::make_shared<toolkit::RecordingExitControl>();
    std::shared_ptr<testing::ScriptedChooser> chooser =
        std::make_shared<testing::ScriptedChooser>();
    std::unique_ptr<QuillmoorApp> app;
};

TEST_F(QuillmoorAppTest, BlackWhileLoadingThenThePlayScreen) {
    start(withBuiltin());
    const toolkit::Frame loading = app->frame();
    EXPECT_EQ(loading.picture, nullptr);
    EXPECT_EQ(loading.backdrop, toolkit::Color::black());
    // Keys before anything plays are left to the embedder.
    EXPECT_FALSE(app->key({.key = toolkit::Key::space, .character = " "}));

    waitForBoot();
    ASSERT_NE(app->screen(), nullptr);
    const toolkit::Frame playing = app->frame();
    ASSERT_NE(playing.picture, nullptr);
    EXPECT_EQ(playing.scale, 3);
    EXPECT_NE(playing.version, loading.version);
    // The title first; N begins play, where Space passes a turn.
    EXPECT_EQ(app->screen()->runningGame().menuPage, MenuPage::title);
    EXPECT_TRUE(app->key({.key = toolkit::Key::other, .character = "n"}));
    const std::int64_t turn = app->screen()->runningGame().turn;
    EXPECT_TRUE(app->key({.key = toolkit::Key::space, .character = " "}));
    EXPECT_EQ(app->screen()->runningGame().turn, turn + 1);
    EXPECT_NE(app->frame().version, playing.version);
}

TEST_F(QuillmoorAppTest, AfterALaunchTargetFailsTheBuiltInModuleStillPlays) {
    // Why the target did not open shows on the title's modules page; Esc
    // leads back to the title and play.
    start(withBuiltin(), {"/no-such-folder-of-quillmoor/module.zip"});
    waitForBoot();
    ASSERT_NE(app->screen(), nullptr);
    ASSERT_TRUE(app->boot().startMessage());
    Game& game = app->screen()->runningGame();
    EXPECT_EQ(game.menuPage, MenuPage::modules);
    EXPECT_EQ(game.modulesNote, "Cannot read /no-such-folder-of-quillmoor/module.zip");
    EXPECT_TRUE(app->key({.key = toolkit::Key::escape}));
    EXPECT_EQ(game.menuPage, MenuPage::title);
    EXPECT_TRUE(app->key({.key = toolkit::Key::other, .character = "n"}));
    EXPECT_FALSE(game.menuPage);
    const std::int64_t turn = game.turn;
    EXPECT_TRUE(app->key({.key = toolkit::Key::space, .character = " "}));
    EXPECT_EQ(app->screen()->runningGame().turn, turn + 1);
}

TEST_F(QuillmoorAppTest, AFailedStartShowsItsTextInRedWithBuiltInGlyphs) {
    // No font sheet at all: the text must still show.
    AssetFiles files = withBuiltin();
    files.erase("assets/fonts/font_8x8.png");
    start(std::move(files), {}, {.width = 640, .height = 480});
    waitForBoot();
    ASSERT_TRUE(app->boot().error());
    EXPECT_EQ(app->screen(), nullptr);
    EXPECT_EQ(app->errorScale(), 2);
    const toolkit::Frame frame = app->frame();
    ASSERT_NE(frame.picture, nullptr);
    EXPECT_EQ(frame.scale, 2);
    EXPECT_EQ(frame.backdrop, toolkit::Color::black());
    // Centred in the view.
    EXPECT_EQ(frame.x, (640 - frame.picture->width() * 2) / 2);
    EXPECT_EQ(frame.y, (480 - frame.picture->height() * 2) / 2);
    // Lines wrap to the view: at most 640 / 16 = 40 glyphs.
    EXPECT_LE(frame.picture->width(), 40 * 8);
    bool red = false;
    for (int y = 0; y < frame.picture->height() && !red; ++y)
        for (int x = 0; x < frame.picture->width() && !red; ++x)
            red = frame.picture->colorAt(x, y) == QuillmoorApp::kErrorColor;
    EXPECT_TRUE(red);
    EXPECT_EQ(app->boot().error()->rfind("Startup failed:\n", 0), 0u) << *app->boot().error();
}

TEST_F(QuillmoorAppTest, ExitIsAllowedOnceTheStoresAreFlushed) {
    start(withBuiltin());
    waitForBoot();
    app->screen()->send(kPassInput);
    EXPECT_TRUE(app->exitRequested());
    const std::vector<std::string>& calls = platform->audio->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "dispose"), calls.end());
    EXPECT_TRUE(app->exitRequested());  // asked again: still yes
}

TEST_F(QuillmoorAppTest, TheGamesQuitAsksForAnExitThatCanBeRefused) {
    start(withBuiltin());
    waitForBoot();
    EXPECT_TRUE(app->key({.key = toolkit::Key::other, .character = "n"}));  // from the title into play
    Game& game = app->screen()->runningGame();
    game.events.push_back(kQuitEvent);
    const std::int64_t turn = game.turn;
    app->screen()->send(kPassInput);
    EXPECT_EQ(exitControl->requests, 1);

    // The platform said no: nothing has been shut down, and play goes on.
    EXPECT_EQ(app->screen()->runningGame().turn, turn + 1);
    EXPECT_TRUE(app->key({.key = toolkit::Key::space, .character = " "}));
    EXPECT_EQ(app->screen()->runningGame().turn, turn + 2);
    const std::vector<std::string>& calls = platform->audio->calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "dispose"), calls.end());
    // Modules still open.
    EXPECT_EQ(testing::requestModule(app->boot(), *platform->main,
                                     OpenChoice{{"E", ModuleSourceKind::folder, {}, {},
                                                 testing::fixtureModulePath("emberford")}}),
              std::nullopt);
    EXPECT_EQ(app->boot().generation(), 2);

    // Asked again and allowed this time: the application lets the loop end.
    quitApp(*exitControl);
    EXPECT_EQ(exitControl->requests, 2);
    EXPECT_TRUE(app->exitRequested());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "dispose"), calls.end());
}

TEST_F(QuillmoorAppTest, AModuleRequestReplacesThePlayScreenOrReportsItsFailure) {
    start(withBuiltin());
    waitForBoot();
    GameScreen* first = app->screen();
    ASSERT_NE(first, nullptr);

    // A folder that is not there: the failure goes to the running game.
    ModuleChoice missing{.title = "Gone",
                         .kind = ModuleSourceKind::folder,
                         .location = (platform->storeDir.path() / "no-such-module").string()};
    first->runningGame().events.push_back(ModuleEvent{OpenChoice{missing}});
    first->send(kPassInput);
    ASSERT_TRUE(
        platform->main->runUntil([&] { return first->runningGame().modulesNote.has_value(); }));
    EXPECT_EQ(first->runningGame().modulesNote->rfind("Folder not found: ", 0), 0u)
        << *first->runningGame().modulesNote;
    EXPECT_EQ(app->screen(), first);

    // The built-in module again: a new play screen with a fresh game.
    first->runningGame().events.push_back(
        ModuleEvent{OpenChoice{app->boot().app()->bundled.at(0)}});
    first->send(kPassInput);
    ASSERT_TRUE(platform->main->runUntil([&] { return app->boot().generation() == 2; }));
    ASSERT_NE(app->screen(), nullptr);
    EXPECT_EQ(app->screen()->runningGame().turn, 0);
    platform->main->runPending();  // the old screen's answer finds it gone
    EXPECT_NE(app->frame().picture, nullptr);
}

// The modules pages played by keys, each request served for real: the
// choosers by a script, a ZIP file on disk, a server on 127.0.0.1 and the
// preferences store in a temporary folder.
TEST_F(QuillmoorAppTest, TheModulesPagesOpenModulesFromEveryPlaceAndClearTheList) {
    testing::TempDir dir;
    const std::vector<std::uint8_t> zip = testing::zipFixtureModule("emberford");
    const std::string zipPath =
        dir.write("my modules/ember.zip", std::string(zip.begin(), zip.end())).string();
    testing::HttpTestServer server;
    server.route("/ember.zip", [&](testing::HttpExchange& exchange) {
        exchange.send(testing::httpHead("200 OK", {"Content-Length: " + std::to_string(zip.size())}) +
                      std::string(zip.begin(), zip.end()));
    });
    const std::string address = server.url("/ember.zip");

    start(withBuiltin());
    waitForBoot();
    auto press = [&](toolkit::Key key, std::string character = {}) {
        EXPECT_TRUE(app->key({.key = key, .character = std::move(character)}));
    };
    auto typeText = [&](const std::string& text) {
        for (char c : text)
            press(toolkit::Key::other, std::string(1, c));
    };
    auto game = [&]() -> Game& { return app->screen()->runningGame(); };
    // The request's answer: the page no longer busy, or a new play screen,
    // whose game is not.
    auto settle = [&] {
        ASSERT_TRUE(platform->main->runUntil([&] { return !game().modulesBusy; }));
        platform->main->runPending();
    };

    press(toolkit::Key::other, "m");
    ASSERT_EQ(game().menuPage, MenuPage::modules);
    EXPECT_EQ(game().moduleMenu->choices.size(), 1u);

    // Closed, then failing, then chosen.
    chooser->push(testing::ScriptedChooser::closed());
    chooser->push(testing::ScriptedChooser::failing("no chooser on this desktop"));
    chooser->push(testing::ScriptedChooser::chosen(zipPath));
    press(toolkit::Key::other, "f");
    EXPECT_EQ(game().modulesNote, "Choose in the window...");
    press(toolkit::Key::escape);  // a busy page takes nothing
    EXPECT_EQ(game().menuPage, MenuPage::modules);
    settle();
    EXPECT_FALSE(game().modulesNote);
    press(toolkit::Key::other, "F");
    settle();
    EXPECT_EQ(game().modulesNote, "Could not open the module: no chooser on this desktop");
    press(toolkit::Key::other, "f");
    settle();
    ASSERT_EQ(app->boot().generation(), 2);
    EXPECT_EQ(chooser->shown(), std::vector<std::string>(3, "Open a game module (zip)"));
    EXPECT_EQ(game().menuPage, MenuPage::title);

    // The new game lists the file, the cursor on it; up, down and Enter
    // open it again from the list.
    press(toolkit::Key::other, "m");
    ASSERT_EQ(game().moduleMenu->choices.size(), 2u);
    EXPECT_EQ(game().moduleCursor, 1);
    const std::vector<std::string> lines = *app->screen()->fullScreenLines();
    EXPECT_EQ(lines[3], ">" + game().moduleMenu->choices[1].title + " *");
    EXPECT_EQ(lines[5], " Opened from a file:");
    EXPECT_EQ(lines[6], " " + Game::_tail(zipPath, 35));
    press(toolkit::Key::arrowUp);
    press(toolkit::Key::arrowDown);
    press(toolkit::Key::enter);
    settle();
    ASSERT_EQ(app->boot().generation(), 3);
    EXPECT_EQ(app->boot().resources()->source->location(), zipPath);

    // A web address typed on its page.
    press(toolkit::Key::other, "m");
    press(toolkit::Key::other, "u");
    ASSERT_EQ(game().menuPage, MenuPage::url);
    typeText(address + "x");
    press(toolkit::Key::backspace);
    press(toolkit::Key::enter);
    EXPECT_EQ(game().modulesNote, "Loading...");
    settle();
    ASSERT_EQ(app->boot().generation(), 4);
    EXPECT_EQ(app->boot().resources()->source->kind(), ModuleSourceKind::url);
    EXPECT_EQ(app->boot().resources()->source->location(), address);

    // Clearing: once the store has it, the page lists the built-in module
    // alone, and so does the store.
    press(toolkit::Key::other, "m");
    ASSERT_EQ(game().moduleMenu->choices.size(), 3u);
    press(toolkit::Key::other, "x");
    press(toolkit::Key::other, "y");
    EXPECT_EQ(game().moduleMenu->choices.size(), 3u);
    settle();
    EXPECT_EQ(game().modulesNote, "Recent modules cleared.");
    EXPECT_EQ(game().moduleMenu->choices.size(), 1u);
    EXPECT_TRUE(app->boot().app()->history.recent.empty());
    Preferences again(platform->storeDir.path() / "store", platform->main);
    EXPECT_EQ(again.open()->get("modules.recent"), "[]");
    EXPECT_EQ(again.open()->get("modules.last"), std::nullopt);
}

TEST(BootText, WrapsAtBlanksAndCutsLongWords) {
    EXPECT_EQ(
        wrapBootText("Startup failed:\nassets/ui/layout.json: not found", 20),
        (std::vector<std::string>{"Startup failed:", "assets/ui/layout.jso", "n: not found"}));
    EXPECT_EQ(wrapBootText("one two three", 7), (std::vector<std::string>{"one two", "three"}));
    EXPECT_EQ(wrapBootText("a\n\nb", 5), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(wrapBootText("\xC3\xA9\xC3\xA9\xC3\xA9", 2),
              (std::vector<std::string>{"\xC3\xA9\xC3\xA9", "\xC3\xA9"}));
}

TEST(BootText, DrawsTheBuiltInLettering) {
    const toolkit::Image picture =
        bootTextPicture({"Module failed to load (1 errors):", "module.json: \xC3\xA9 ~"},
                        QuillmoorApp::kErrorColor);
    EXPECT_EQ(picture.width(), 33 * 8);
    EXPECT_EQ(picture.height(), 2 * kBootLineHeight);
    EXPECT_TRUE(testing::matchesGolden(picture, "boot_text"));
}

}  // namespace
}  // namespace quillmoor
