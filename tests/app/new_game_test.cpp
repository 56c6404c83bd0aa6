// A new game of the built-in module made as a player makes it: the play
// screen over the real bundle takes key events, N on the title starts
// creation, which walks its intro pages, the typed name, the questionnaire
// and the confirmation, and play begins with the new character leading the
// party.

#include <gtest/gtest.h>

#include "app/boot.h"
#include "app/game_screen.h"
#include "tests/app/app_support.h"
#include "toolkit/manual_services.h"

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using toolkit::Key;
using Lines = std::vector<std::string>;

// A left click in cell (col, row) of the screen's grid, in device pixels of
// the 1280 by 720 view: scale 3 from (160, 60), the grid 4 pixels down.
toolkit::PointerEvent tapAt(int col, int row) {
    return {.x = 160 + 3.0 * (8 * col + 4),
            .y = 60 + 3.0 * (4 + 8 * row + 4),
            .kind = toolkit::PointerKind::mouse,
            .buttons = toolkit::kPrimaryButton};
}

class NewGame : public ::testing::Test {
  protected:
    void SetUp() override {
        AppEnvironment environment = platform.environment();
        environment.assets = std::make_shared<toolkit::DirectoryAssetBundle>(QUILLMOOR_BUNDLE_DIR);
        BootOptions options;
        options.seed = [] { return std::int64_t{7}; };
        options.installHint = [] { return std::optional<std::string>(); };
        boot = std::make_unique<Boot>(environment, LaunchArguments{}, [] {}, options);
        boot->start();
        ASSERT_TRUE(platform.main->runUntil([&] { return boot->resources() || boot->error(); }));
        ASSERT_TRUE(boot->resources()) << boot->error().value_or("");
        boot->app()->settings.idle = 0;
        screen = std::make_unique<GameScreen>(
            boot->resources(), [this] { return boot->createGame(); },
            [](const ModuleRequest&, std::function<void(std::optional<std::string>)>) {},
            std::nullopt,
            ScreenServices{scheduler, std::make_shared<toolkit::MemoryClipboard>(platform.main),
                           std::make_shared<toolkit::RecordingExitControl>()},
            toolkit::ViewMetrics{.width = 1280, .height = 720});
    }
    void TearDown() override {
        screen.reset();
        if (boot) boot->dispose();
    }

    Game& game() { return screen->runningGame(); }

    // A key as the embedder hands it over: the key, and the text it typed.
    void press(Key key, const std::string& character = "") {
        screen->onKey({.key = key, .character = character});
    }
    void type(const std::string& text) {
        for (char c : text)
            press(c == ' ' ? Key::space : Key::other, std::string(1, c));
    }
    // The page the screen paints now.
    Lines page() { return screen->fullScreenLines().value_or(Lines{}); }

    // Lets the screen's timers run the scenes to their end, pressing Enter
    // where a scene waits for a key, as a player would.
    void playScenes() {
        for (int i = 0; i < 2000 && (game().cutscene || !game().sceneQueue.empty()); ++i) {
            if (game().cutscene && game().cutscene->waitingKey) {
                press(Key::enter);
            } else {
                scheduler->advance(100ms);
                scheduler->frame();
            }
        }
        ASSERT_FALSE(game().cutscene);
    }

    testing::TestPlatform platform{testing::AssetFiles{}};
    std::shared_ptr<toolkit::ManualScheduler> scheduler =
        std::make_shared<toolkit::ManualScheduler>();
    std::unique_ptr<Boot> boot;
    std::unique_ptr<GameScreen> screen;
};

TEST_F(NewGame, KeysMakeTheCharacterAndPlayBegins) {
    // N on the title page starts creation.
    ASSERT_TRUE(screen->titleView());
    type("n");
    ASSERT_TRUE(game().creation);
    EXPECT_FALSE(screen->titleView());
    EXPECT_FALSE(game().begun);
    // The module's own companions wait for the character creation makes.
    const std::size_t companions = game().party.members.size();

    // The intro in pages: each key but Esc turns one.
    ASSERT_EQ(game().creation->step(), CreationStep::intro);
    EXPECT_EQ(page().front(), "For forty days a grey fog has lain");
    int pages = 0;
    while (game().creation->step() == CreationStep::intro && pages < 10) {
        EXPECT_TRUE(page().back() == "Press any key to continue." ||
                    page().back() == "Press any key.")
            << page().back();
        press(Key::space, " ");
        ++pages;
    }
    EXPECT_EQ(pages, game().creation->introPages);

    // The name, typed with a slip mended, then a sex and three answers.
    EXPECT_EQ(page(), (Lines{"What is your name?", "", "?"}));
    type("Tam x");  // a slip, mended
    press(Key::backspace);
    press(Key::backspace);
    type("sin");
    EXPECT_EQ(page().back(), "?Tamsin");
    press(Key::enter);
    EXPECT_EQ(page(), (Lines{"Tamsin, are you male or female?", "", "(M/F)?"}));
    type("f");
    EXPECT_EQ(page().front(), "1 of 3");
    // A tap on an option's line picks it, as its letter does.
    EXPECT_EQ(page()[6], "A) Climb down with a rope and haul");
    screen->onPointerDown(tapAt(10, 2 + 6));
    EXPECT_EQ(game().creation->answers, std::vector<int>{0});
    press(Key::escape);  // back to the first question, the answer dropped
    EXPECT_TRUE(game().creation->answers.empty());
    EXPECT_EQ(page().front(), "1 of 3");
    type("a");
    EXPECT_EQ(page().front(), "2 of 3");
    type("2");  // the digit picks the second option
    EXPECT_EQ(page().front(), "3 of 3");
    type("c");

    // One vote each for the fighter, the warden and the mender: the last
    // question's class, with every answer's bonus.
    EXPECT_EQ(page(), (Lines{"Tamsin, you shall be a female", "Mender.", "",
                             "Strength:12  Dexterity:11 ", "Intelligence:14", "HP:30  MP:21",
                             "", "Begin your journey (Y/N)?"}));
    type("y");
    ASSERT_FALSE(game().creation);
    ASSERT_EQ(game().party.members.size(), companions + 1);
    const PartyMember& leader = game().party.members.front();
    EXPECT_EQ(leader.name, "Tamsin");
    EXPECT_EQ(leader.sex, "female");
    EXPECT_EQ(leader.classId, "mender");
    EXPECT_TRUE(game().begun);

    // The module's introduction plays, then the party walks.
    playScenes();
    const std::int64_t turn = game().turn;
    press(Key::arrowRight);
    press(Key::arrowLeft);
    EXPECT_EQ(game().turn, turn + 2);
}

}  // namespace
}  // namespace quillmoor
