#include "app/game_screen.h"

#include <gtest/gtest.h>

#include "app/boot.h"
#include "persistence/prefs_stores.h"
#include "tests/app/app_support.h"
#include "tests/support/golden.h"
#include "toolkit/manual_services.h"

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using testing::AssetFiles;
using testing::TestPlatform;

// A play screen over the emberford fixture, played as the built-in module,
// on a hand-driven clock in a 1280 by 720 view.
class GameScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AssetFiles files = testing::baseAssets();
        testing::addFixtureModule(files, "assets/modules/brinehollow", "emberford");
        platform = std::make_unique<TestPlatform>(std::move(files));
        BootOptions options;
        options.seed = [] { return std::int64_t{42}; };
        options.installHint = [] { return std::optional<std::string>(); };
        boot = std::make_unique<Boot>(
            platform->environment(), LaunchArguments{}, [] {}, options);
        boot->start();
        ASSERT_TRUE(platform->main->runUntil([&] { return boot->resources() || boot->error(); }));
        ASSERT_TRUE(boot->resources()) << boot->error().value_or("");
        clipboard = std::make_shared<toolkit::MemoryClipboard>(platform->main);
    }

    GameScreen& open(std::optional<std::string> startMessage = std::nullopt,
                     std::optional<int> idle = 0) {
        boot->app()->settings.idle = idle;
        screen = std::make_unique<GameScreen>(
            boot->resources(),
            [this] {
                ++gamesMade;
                return boot->createGame();
            },
            [this](const ModuleRequest& request,
                   std::function<void(std::optional<std::string>)> done) {
                requests.push_back(request);
                if (requestsFail) throw std::runtime_error("no opener");
                answers.push_back(std::move(done));
            },
            std::move(startMessage), ScreenServices{scheduler, clipboard, exitControl},
            toolkit::ViewMetrics{.width = 1280, .height = 720});
        return *screen;
    }

    // The screen with its first game led from the title into play, as the
    // player does with N.
    GameScreen& play(std::optional<int> idle = 0) {
        open(std::nullopt, idle);
        screen->send(CharInput{"n"});
        EXPECT_FALSE(game().menuPage);
        return *screen;
    }

    Game& game() { return screen->runningGame(); }

    // Queues an effect of the given frames as the next input's events.
    void queueEffect(std::vector<EffectFrame> frames) {
        ViewGrid layer(std::size_t(game().viewSize * game().viewSize));
        layer[0] = "layer_sprite";
        game().events.push_back(EffectEvent{layer, std::move(frames)});
    }

    std::unique_ptr<TestPlatform> platform;
    std::unique_ptr<Boot> boot;
    std::shared_ptr<toolkit::ManualScheduler> scheduler =
        std::make_shared<toolkit::ManualScheduler>();
    std::shared_ptr<toolkit::MemoryClipboard> clipboard;
    std::shared_ptr<toolkit::RecordingExitControl> exitControl =
        std::make_shared<toolkit::RecordingExitControl>();
    std::unique_ptr<GameScreen> screen;
    int gamesMade = 0;
    bool requestsFail = false;  // the opener throws instead of answering
    std::vector<ModuleRequest> requests;
    std::vector<std::function<void(std::optional<std::string>)>> answers;
};

TEST_F(GameScreenTest, StartsAGameSizedFromTheLayout) {
    open();
    EXPECT_EQ(gamesMade, 1);
    EXPECT_EQ(game().viewSize, 11);
    EXPECT_EQ(game().peerCells, 44);
    EXPECT_EQ(game().log.width(), 15);
    EXPECT_EQ(game().log.rows(), 11);
    EXPECT_EQ(screen->view().size(), 121u);
    // No music before the player's first input.
    EXPECT_FALSE(screen->audioStarted());
    EXPECT_EQ(scheduler->tickers(), 1u);
}

TEST_F(GameScreenTest, TheClockChangesOnlyWithTheTileFrameOrTheBlink) {
    play();
    std::vector<std::int64_t> values;
    for (int ms = 0; ms < 3000; ms += 10) {
        scheduler->advance(10ms);
        scheduler->frame();
        if (values.empty() || values.back() != screen->clockValue())
            values.push_back(screen->clockValue());
    }
    EXPECT_EQ(values, (std::vector<std::int64_t>{0, 350, 400, 700, 800, 1050, 1200, 1400, 1600,
                                                 1750, 2000, 2100, 2400, 2450, 2800}));
}

// A screen at rest lets the embedder sleep: it asks for its next frame only
// when the tile frame or the blink will change, every step only while a title
// page pans.
TEST_F(GameScreenTest, AtRestTheNextFrameIsWhenTheClockWillChange) {
    play();
    std::vector<std::int64_t> wishes;
    for (int step = 0; step < 6; ++step) {
        scheduler->frame();
        ASSERT_TRUE(scheduler->nextFrameDue());
        wishes.push_back(scheduler->nextFrameDue()->count());
        scheduler->advance(*scheduler->nextFrameDue() - scheduler->now());
    }
    EXPECT_EQ(wishes, (std::vector<std::int64_t>{350, 400, 700, 800, 1050, 1200}));
    game().menuPage = MenuPage::title;
    scheduler->frame();
    EXPECT_EQ(scheduler->nextFrameDue(), scheduler->now() + 50ms);
}

TEST_F(GameScreenTest, OnATitleMenuPageTheClockTakesEveryStep) {
    open();
    game().menuPage = MenuPage::title;
    std::vector<std::int64_t> values;
    for (int ms = 0; ms < 300; ms += 20) {
        scheduler->advance(20ms);
        scheduler->frame();
        if (values.empty() || values.back() != screen->clockValue())
            values.push_back(screen->clockValue());
    }
    EXPECT_EQ(values, (std::vector<std::int64_t>{0, 50, 100, 150, 200, 250, 300}));
}

TEST_F(GameScreenTest, InputsWaitBehindAnEffectTwoAtMost) {
    play();
    const std::int64_t turn = game().turn;
    queueEffect({{1, 1, "fx_hit", false}, {2, 1, "fx_hit", true}});
    screen->send(kPassInput);
    ASSERT_TRUE(screen->effectShowing());
    EXPECT_EQ(game().turn, turn + 1);
    // While the frame shows: the frame's sprite on its cell, the effect's
    // layer elsewhere, and no cursor.
    ASSERT_NE(screen->spriteAt(1, 1), nullptr);
    EXPECT_EQ(*screen->spriteAt(1, 1), "fx_hit");
    ASSERT_NE(screen->spriteAt(0, 0), nullptr);
    EXPECT_EQ(*screen->spriteAt(0, 0), "layer_sprite");
    EXPECT_EQ(screen->spriteAt(5, 5), nullptr);
    EXPECT_EQ(screen->activeCell(), std::nullopt);

    screen->send(kPassInput);
    screen->send(kPassInput);
    screen->send(kPassInput);             // the third is lost
    screen->send(kIdlePassInput, false);  // not the player's: dropped
    EXPECT_EQ(screen->queuedInputs(), 2u);
    EXPECT_EQ(game().turn, turn + 1);

    scheduler->advance(59ms);
    EXPECT_EQ(screen->waitingEffects(), 1u);
    scheduler->advance(1ms);  // the step frame ends; the flash frame shows 180 ms
    EXPECT_TRUE(screen->effectShowing());
    EXPECT_EQ(screen->waitingEffects(), 0u);
    scheduler->advance(179ms);
    EXPECT_TRUE(screen->effectShowing());
    scheduler->advance(1ms);
    EXPECT_FALSE(screen->effectShowing());
    EXPECT_EQ(screen->queuedInputs(), 0u);
    EXPECT_EQ(game().turn, turn + 3);
    // Out of the effect the map shows its own sprites again.
    ASSERT_NE(screen->spriteAt(5, 5), nullptr);
}

TEST_F(GameScreenTest, AQueuedInputThatStartsAnEffectHoldsTheRest) {
    play();
    const std::int64_t turn = game().turn;
    queueEffect({{1, 1, "fx_hit", false}});
    screen->send(kPassInput);
    screen->send(kPassInput);
    screen->send(kPassInput);
    // The first queued input starts another effect when it is sent.
    queueEffect({{2, 2, "fx_bolt", false}});
    scheduler->advance(60ms);
    EXPECT_TRUE(screen->effectShowing());
    EXPECT_EQ(game().turn, turn + 2);
    EXPECT_EQ(screen->queuedInputs(), 1u);
    scheduler->advance(60ms);
    EXPECT_FALSE(screen->effectShowing());
    EXPECT_EQ(game().turn, turn + 3);
}

TEST_F(GameScreenTest, AReturnToTheTitleDropsWaitingFramesAndInputs) {
    open();
    queueEffect({{1, 1, "fx_hit", false}});
    screen->send(kPassInput);
    screen->send(kPassInput);
    screen->send(kPassInput);
    ASSERT_EQ(screen->queuedInputs(), 2u);
    // What the first queued input brings: more frames, then the title.
    queueEffect({{1, 2, "fx_hit", false}, {1, 3, "fx_hit", false}});
    game().events.push_back(TitleEvent{});
    scheduler->advance(60ms);
    EXPECT_EQ(gamesMade, 2);
    EXPECT_FALSE(screen->effectShowing());
    EXPECT_EQ(screen->waitingEffects(), 0u);
    EXPECT_EQ(screen->queuedInputs(), 0u);
    EXPECT_EQ(game().turn, 0);
}

TEST_F(GameScreenTest, TheFirstUserInputStartsTheAudioAndItsMusic) {
    open(std::nullopt, 1);
    scheduler->advance(1s);  // an idle pass is not the player's
    EXPECT_FALSE(screen->audioStarted());
    EXPECT_TRUE(std::find(platform->audio->calls().begin(), platform->audio->calls().end(),
                          "init") == platform->audio->calls().end());
    screen->send(kPassInput);
    EXPECT_TRUE(screen->audioStarted());
    const std::vector<std::string>& calls = platform->audio->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "init"), calls.end());
    EXPECT_EQ(platform->audio->currentMusic(), game().musicCue());
}

TEST_F(GameScreenTest, IdlePassesFollowTheSettingElseTheModule) {
    struct Case {
        std::optional<int> setting;
        std::int64_t firstPassMs;  // 0: never
    };
    // emberford sets no idlePassSeconds: the default 4 applies.
    for (const Case& c : {Case{0, 0}, Case{std::nullopt, 4000}, Case{2, 2000}}) {
        play(c.setting);
        const std::int64_t turn = game().turn;
        if (c.firstPassMs == 0) {
            EXPECT_FALSE(screen->idleTimerRunning());
            scheduler->advance(60s);
            EXPECT_EQ(game().turn, turn);
            continue;
        }
        scheduler->advance(std::chrono::milliseconds(c.firstPassMs - 1));
        EXPECT_EQ(game().turn, turn);
        scheduler->advance(1ms);
        EXPECT_EQ(game().turn, turn + 1);
        // It repeats at the same interval, and an input restarts the count.
        scheduler->advance(std::chrono::milliseconds(c.firstPassMs - 500));
        screen->send(kPassInput);
        EXPECT_EQ(game().turn, turn + 2);
        scheduler->advance(std::chrono::milliseconds(c.firstPassMs - 1));
        EXPECT_EQ(game().turn, turn + 2);
        scheduler->advance(1ms);
        EXPECT_EQ(game().turn, turn + 3);
    }
}

TEST_F(GameScreenTest, AnIdlePassThatTheGameRefusesStopsTheTimer) {
    open(std::nullopt, 1);
    // An open prompt: the game accepts no idle pass.
    game().pending = Pending{.kind = PromptKind::key, .onAnswer = [](const PromptAnswer&) {}};
    const std::int64_t turn = game().turn;
    scheduler->advance(5s);
    EXPECT_EQ(game().turn, turn);
    EXPECT_FALSE(screen->idleTimerRunning());
}

TEST_F(GameScreenTest, CarriesOutSoundsSettingsModuleRequestsAndQuitting) {
    open();
    screen->send(kPassInput);  // starts the audio
    Settings changed = game().settings;
    changed.music = 3;
    changed.sfx = 5;
    changed.sound = false;
    changed.uppercase = true;
    game().events.push_back(SoundEvent{"blocked"});
    game().events.push_back(SettingsEvent{changed});
    game().events.push_back(QuitEvent{});
    game().events.push_back(ModuleEvent{OpenModuleUrl{"https://example.invalid/m.zip"}});
    screen->send(kPassInput);
    const std::vector<std::string>& calls = platform->audio->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "sfx blocked"), calls.end());
    EXPECT_DOUBLE_EQ(platform->audio->musicVolume(), 0.3);
    EXPECT_DOUBLE_EQ(platform->audio->sfxVolume(), 0.5);
    EXPECT_TRUE(platform->audio->muted());
    EXPECT_TRUE(game().log.uppercase());
    EXPECT_EQ(exitControl->requests, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], ModuleRequest(OpenModuleUrl{"https://example.invalid/m.zip"}));

    // A failure comes back to the game as its module result.
    const std::uint64_t version = screen->versionValue();
    answers[0]("Download timed out.");
    EXPECT_EQ(game().modulesNote, "Download timed out.");
    EXPECT_GT(screen->versionValue(), version);
}

TEST_F(GameScreenTest, AnOpenerThatFailsIsReportedAndPlayGoesOn) {
    play();
    requestsFail = true;
    game().events.push_back(ModuleEvent{OpenModuleUrl{"https://example.invalid/m.zip"}});
    const std::int64_t turn = game().turn;
    EXPECT_NO_THROW(screen->send(kPassInput));
    EXPECT_EQ(game().turn, turn + 1);
    EXPECT_EQ(game().modulesNote, "Could not open the module: no opener");

    // Nor is the list cleared when nobody could clear it.
    game().events.push_back(ModuleEvent{ClearRecentModules{}});
    EXPECT_NO_THROW(screen->send(kPassInput));
    EXPECT_EQ(game().modulesNote, "Recent modules not cleared: no opener");
}

TEST_F(GameScreenTest, LateResultsReachNoScreenThatIsGone) {
    open();
    game().events.push_back(ModuleEvent{OpenModuleUrl{"https://example.invalid/m.zip"}});
    screen->send(kPassInput);
    clipboard->text = "hello";
    toolkit::KeyEvent paste{.key = toolkit::Key::v, .control = true};
    EXPECT_TRUE(screen->onKey(paste));
    screen.reset();
    EXPECT_EQ(scheduler->pendingTimers(), 0u);
    EXPECT_EQ(scheduler->tickers(), 0u);
    answers[0]("too late");
    platform->main->runPending();  // the clipboard's answer
}

TEST_F(GameScreenTest, ASaveConfirmedBetweenInputsIsShownAtOnce) {
    play();
    for (const char* key : {"Q", "1"})
        screen->onKey({.key = toolkit::Key::other, .character = key});
    EXPECT_EQ(game().savingSlot, 0);
    const std::uint64_t version = screen->versionValue();
    EXPECT_FALSE(screen->idleTimerRunning() && game().acceptsIdlePass());
    // The store's answer comes from its writer through the main thread; the
    // screen shows it without waiting for a key.
    ASSERT_TRUE(platform->main->runUntil([&] { return !game().savingSlot; }));
    EXPECT_GT(screen->versionValue(), version);
    EXPECT_EQ(game().log.openEntry(), "Quit to menu (Y/N)?");
    EXPECT_TRUE(boot->resources()->saves->holds(0));
    screen->onKey({.key = toolkit::Key::other, .character = "y"});
    // Y: a fresh game at its title, where C plays on from the save.
    EXPECT_EQ(gamesMade, 2);
    EXPECT_EQ(game().menuPage, MenuPage::title);
    EXPECT_EQ(game().titleView()->menu.front(), "C) Continue");
    screen->onKey({.key = toolkit::Key::other, .character = "c"});
    EXPECT_FALSE(game().menuPage);
    EXPECT_TRUE(game().begun);
    EXPECT_EQ(game().log.lines().front(), "Welcome back!");
}

TEST_F(GameScreenTest, KeysPastingAndThePadToggle) {
    play();
    const std::int64_t turn = game().turn;
    EXPECT_TRUE(screen->onKey({.key = toolkit::Key::space, .character = " "}));
    EXPECT_EQ(game().turn, turn + 1);
    EXPECT_FALSE(screen->onKey({.action = toolkit::KeyAction::up, .key = toolkit::Key::space}));
    EXPECT_FALSE(screen->onKey({.key = toolkit::Key::other}));

    // A landscape window shows the screen alone until the player asks.
    EXPECT_FALSE(screen->padShown());
    EXPECT_EQ(screen->pad(), PadLayout::none(320, 200));
    EXPECT_TRUE(screen->onKey({.key = toolkit::Key::f2}));
    EXPECT_TRUE(screen->padShown());
    EXPECT_EQ(screen->pad().width, 544);  // the columns beside the screen
    EXPECT_EQ(game().turn, turn + 1);     // the toggle sends nothing
    EXPECT_TRUE(screen->onKey({.key = toolkit::Key::f2}));
    EXPECT_FALSE(screen->padShown());
    EXPECT_EQ(screen->pad(), PadLayout::none(320, 200));

    // Pasting sends the clipboard's text as one input, once it has come.
    std::optional<std::string> answer;
    game().pending = Pending{.kind = PromptKind::text, .onAnswer = [&](const PromptAnswer& given) {
                                 answer = std::get<std::string>(given);
                             }};
    clipboard->text = "  Old \n Mine ";
    EXPECT_TRUE(screen->onKey({.key = toolkit::Key::v, .character = "", .control = true}));
    EXPECT_EQ(answer, std::nullopt);
    platform->main->runPending();
    EXPECT_EQ(answer, "Old Mine");
}

TEST_F(GameScreenTest, TapsAndTheWheelReachTheGameThroughTheViewport) {
    play();
    // 1280 by 720: the 320 by 200 screen at scale 3 from (160, 60).
    EXPECT_EQ(screen->viewport().scale(), 3);
    EXPECT_EQ(screen->viewport().left(), 160);
    EXPECT_EQ(screen->viewport().top(), 60);
    auto tapCell = [&](int col, int row, std::uint32_t buttons = toolkit::kPrimaryButton) {
        // The map view's cells are 16 pixels from (8, 12) of the screen.
        screen->onPointerDown({.x = 160 + 3.0 * (8 + col * 16 + 8),
                               .y = 60 + 3.0 * (12 + row * 16 + 8),
                               .kind = toolkit::PointerKind::mouse,
                               .buttons = buttons});
    };
    const std::int64_t turn = game().turn;
    tapCell(5, 5);  // the party: a pass
    EXPECT_EQ(game().turn, turn + 1);
    // A right click toggles the pad and sends nothing.
    tapCell(5, 5, toolkit::kSecondaryButton | toolkit::kPrimaryButton);
    EXPECT_EQ(game().turn, turn + 1);
    EXPECT_TRUE(screen->padShown());
    screen->onPointerDown({.x = 640,
                           .y = 360,
                           .kind = toolkit::PointerKind::mouse,
                           .buttons = toolkit::kSecondaryButton});
    EXPECT_FALSE(screen->padShown());
    // The letterbox is not the picture.
    screen->onPointerDown({.x = 100, .y = 300});
    EXPECT_EQ(game().turn, turn + 1);
    // A touch is remembered.
    screen->onPointerDown({.x = 100, .y = 300, .kind = toolkit::PointerKind::touch});
    EXPECT_FALSE(screen->touchSeen());
    tapCell(5, 5);
    EXPECT_EQ(game().turn, turn + 2);
    screen->onPointerDown({.x = 640,
                           .y = 360,
                           .kind = toolkit::PointerKind::touch,
                           .buttons = toolkit::kPrimaryButton});
    EXPECT_TRUE(screen->touchSeen());

    // The wheel pages the log: only vertical scrolls on the picture count.
    const std::uint64_t version = screen->versionValue();
    screen->onScroll({.x = 640, .y = 360, .dx = 1, .dy = 0});
    screen->onScroll({.x = 10, .y = 360, .dx = 0, .dy = -1});
    EXPECT_EQ(screen->versionValue(), version);
    screen->onScroll({.x = 640, .y = 360, .dx = 0, .dy = -1});
    EXPECT_EQ(screen->versionValue(), version + 1);
}

// A stand-in for the system keyboard's hidden field.
class SoftKeyboardStandIn final : public SoftKeyboardField {
  public:
    bool active() const override { return false; }
    void toggle(bool keyboardOpen) override { toggles.push_back(keyboardOpen); }
    std::vector<bool> toggles;
};

// The pad in a 1280 by 720 view: the sides placement at scale 2, from
// (368, 160) in device pixels; a logical point of the pad is pressed at the
// middle of its device pixels.
class GameScreenPadTest : public GameScreenTest {
  protected:
    void press(double x, double y, toolkit::PointerKind kind = toolkit::PointerKind::mouse,
               std::uint32_t buttons = toolkit::kPrimaryButton) {
        const QuillmoorViewport& v = screen->viewport();
        screen->onPointerDown({.x = v.left() + v.scale() * (x + 0.5),
                               .y = v.top() + v.scale() * (y + 0.5),
                               .kind = kind,
                               .buttons = buttons});
    }
    void pressButton(int index) {
        const PadButton& b = screen->pad().buttons.at(std::size_t(index));
        press(b.x + b.width / 2, b.y + b.height / 2);
    }
    int buttonLabelled(const std::string& label) {
        const std::vector<PadButton>& buttons = screen->pad().buttons;
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].label == label) return int(i);
        return -1;
    }
};

TEST_F(GameScreenPadTest, ATouchShowsThePadAndCountsOnlyWhereItWasAimed) {
    play();
    ASSERT_FALSE(screen->padShown());
    const std::int64_t turn = game().turn;
    // On the screen alone, the party's map cell (8 + 5 * 16 + 8, 12 + 5 * 16 + 8):
    // under the sides pad's west arrow once the pad is in.
    press(96, 100, toolkit::PointerKind::touch);
    EXPECT_TRUE(screen->touchSeen());
    EXPECT_TRUE(screen->padShown());
    EXPECT_EQ(screen->pad().width, 544);
    EXPECT_EQ(screen->pressedButton(), -1);
    EXPECT_EQ(game().turn, turn + 1);  // a pass, as aimed

    // Now the screen lies at x 112: a tap on the party's cell subtracts it.
    press(112 + 96, 100, toolkit::PointerKind::touch);
    EXPECT_EQ(game().turn, turn + 2);
    // A portrait view shows the pad by itself, below the screen.
    open();
    screen->resize({.width = 720, .height = 1280});
    EXPECT_TRUE(screen->padShown());
    EXPECT_EQ(screen->pad().height, 200 + 128);
    EXPECT_EQ(screen->pad().screenX, 0);
}

TEST_F(GameScreenPadTest, APressSendsTheButtonsInputAndShowsForPressedMs) {
    play();
    screen->togglePad();
    std::optional<PromptAnswer> answer;
    auto ask = [&](PromptKind kind) {
        answer.reset();
        game().pending =
            Pending{.kind = kind, .onAnswer = [&](const PromptAnswer& given) { answer = given; }};
    };
    const int east = 1;
    ask(PromptKind::direction);
    pressButton(east);
    EXPECT_EQ(answer, PromptAnswer(Direction::east));
    EXPECT_EQ(screen->pressedButton(), east);
    // The picture shows it filled.
    const PadButton& arrow = screen->pad().buttons[east];
    const toolkit::Color fill =
        ScreenLayout::colorIn(screen->layout().controls()["colors"], "pressed_bg", {});
    const toolkit::Frame pressedFrame = screen->frame();
    EXPECT_EQ(pressedFrame.picture->colorAt(arrow.x + 2, arrow.y + 2), fill);
    const std::uint64_t painted = pressedFrame.version;
    scheduler->advance(119ms);
    EXPECT_EQ(screen->pressedButton(), east);
    scheduler->advance(1ms);
    EXPECT_EQ(screen->pressedButton(), -1);
    EXPECT_NE(screen->frame().version, painted);  // repainted at rest
    EXPECT_NE(screen->frame().picture->colorAt(arrow.x + 2, arrow.y + 2), fill);

    // A letter key sends its command letter, which answers a key prompt.
    ask(PromptKind::key);
    pressButton(buttonLabelled("Z"));
    EXPECT_EQ(answer, PromptAnswer(std::string("Z")));
    EXPECT_EQ(screen->pressedButton(), buttonLabelled("Z"));
    // The next press restarts the timer.
    scheduler->advance(100ms);
    const std::int64_t turn = game().turn;
    pressButton(buttonLabelled("PASS"));
    EXPECT_EQ(game().turn, turn + 1);
    scheduler->advance(100ms);
    EXPECT_EQ(screen->pressedButton(), buttonLabelled("PASS"));
    scheduler->advance(20ms);
    EXPECT_EQ(screen->pressedButton(), -1);
}

TEST_F(GameScreenPadTest, ARightClickOnAButtonTogglesThePadAndSendsNothing) {
    open();
    screen->togglePad();
    const std::int64_t turn = game().turn;
    const PadButton pass = screen->pad().buttons[4];
    press(pass.x + 5, pass.y + 5, toolkit::PointerKind::mouse,
          toolkit::kSecondaryButton | toolkit::kPrimaryButton);
    EXPECT_FALSE(screen->padShown());
    EXPECT_EQ(screen->pressedButton(), -1);
    EXPECT_EQ(game().turn, turn);
}

TEST_F(GameScreenPadTest, DigitKeysFollowTheGameUntilThePlayerChooses) {
    open();
    screen->togglePad();
    ASSERT_GE(buttonLabelled("123"), 0);
    // A number prompt brings the digits in.
    game().pending = Pending{.kind = PromptKind::number, .onAnswer = [](const PromptAnswer&) {}};
    screen->send(kPassInput);
    ASSERT_TRUE(game().pending);
    EXPECT_TRUE(screen->digits());
    EXPECT_GE(buttonLabelled("ABC"), 0);
    EXPECT_EQ(buttonLabelled("A"), -1);

    // The player's ABC holds while the game's wish stays.
    pressButton(buttonLabelled("ABC"));
    EXPECT_GE(buttonLabelled("A"), 0);
    screen->send(BackspaceInput{});
    ASSERT_TRUE(game().pending);
    EXPECT_GE(buttonLabelled("A"), 0);

    // The wish changes: the choice is dropped, and the game's keys show.
    game().pending.reset();
    screen->send(kPassInput);
    EXPECT_FALSE(screen->digits());
    EXPECT_GE(buttonLabelled("A"), 0);
    pressButton(buttonLabelled("123"));
    EXPECT_GE(buttonLabelled("1"), 0);
    game().pending =
        Pending{.kind = PromptKind::key, .onAnswer = [](const PromptAnswer&) {}, .digits = true};
    screen->send(kPassInput);
    EXPECT_TRUE(screen->digits());
    EXPECT_GE(buttonLabelled("1"), 0);  // wanted now, and shown already
    game().pending.reset();
    screen->send(kPassInput);
    EXPECT_GE(buttonLabelled("A"), 0);
}

TEST_F(GameScreenPadTest, TheKeyboardButtonTogglesTheSoftKeyboard) {
    auto keyboard = std::make_shared<SoftKeyboardStandIn>();
    open();
    // The play screen never lays the KBD button out; a pad that has one
    // sends its press to the field, with whether the keyboard is open.
    const PadButton kbd{
        .x = 0, .y = 0, .width = 60, .height = 24, .label = "KBD", .action = PadAction::keyboard};
    screen->pressPad(0, kbd);  // no field: nothing happens
    EXPECT_EQ(screen->pressedButton(), 0);

    screen = std::make_unique<GameScreen>(
        boot->resources(), [this] { return boot->createGame(); },
        [](const ModuleRequest&, std::function<void(std::optional<std::string>)>) {}, std::nullopt,
        ScreenServices{scheduler, clipboard, exitControl, keyboard},
        toolkit::ViewMetrics{.width = 1280, .height = 720});
    const std::int64_t turn = game().turn;
    screen->pressPad(0, kbd);
    screen->resize({.width = 1280, .height = 720, .bottomInset = 300});
    screen->pressPad(0, kbd);
    EXPECT_EQ(keyboard->toggles, (std::vector<bool>{false, true}));
    EXPECT_EQ(game().turn, turn);
    // Every pad the screen lays out goes without it.
    screen->togglePad();
    EXPECT_EQ(buttonLabelled("KBD"), -1);
}

TEST_F(GameScreenTest, PaintsOnlyWhenTheClockOrTheGameChanged) {
    play();
    toolkit::Frame first = screen->frame();
    ASSERT_NE(first.picture, nullptr);
    EXPECT_EQ(first.picture->width(), 320);
    EXPECT_EQ(first.picture->height(), 200);
    EXPECT_EQ(first.x, 160);
    EXPECT_EQ(first.y, 60);
    EXPECT_EQ(first.scale, 3);
    EXPECT_EQ(screen->frame().version, first.version);
    scheduler->advance(100ms);
    scheduler->frame();
    EXPECT_EQ(screen->frame().version, first.version);  // nothing animated changed
    scheduler->advance(300ms);
    scheduler->frame();
    const std::uint64_t animated = screen->frame().version;
    EXPECT_NE(animated, first.version);
    screen->send(kPassInput);
    EXPECT_NE(screen->frame().version, animated);

    screen->resize({.width = 640, .height = 400});
    const toolkit::Frame small = screen->frame();
    EXPECT_EQ(small.scale, 2);
    EXPECT_EQ(small.x, 0);
    EXPECT_EQ(small.y, 0);
}

// --- The title menu -------------------------------------------------------------

// A tap in the middle of a cell of the logical screen, through the viewport
// of the 1280 by 720 view (scale 3 from (160, 60)).
toolkit::PointerEvent tapAt(int col, int row) {
    return {.x = 160 + 3.0 * (8 * col + 4),
            .y = 60 + 3.0 * (4 + 8 * row + 4),
            .kind = toolkit::PointerKind::mouse,
            .buttons = toolkit::kPrimaryButton};
}

TEST_F(GameScreenTest, TheGameOpensOnTheTitleWhoseEntriesATapPicks) {
    open();
    ASSERT_EQ(game().menuPage, MenuPage::title);
    ASSERT_TRUE(screen->titleView());
    // N, M, I down the left from column 6; A, O and Q from column 24; row 13.
    EXPECT_EQ(screen->titleView()->menu,
              (std::vector<std::string>{"N) New game", "M) Modules", "I) Instructions",
                                        "A) About", "O) Options", "Q) Quit"}));
    screen->onPointerDown(tapAt(3, 13));  // left of the menu
    EXPECT_EQ(game().menuPage, MenuPage::title);
    screen->onPointerDown(tapAt(33, 14));  // within O's cell, past its text
    EXPECT_EQ(game().menuPage, MenuPage::options);
    screen->send(kCancelInput);
    screen->onPointerDown(tapAt(6, 14));
    EXPECT_EQ(game().menuPage, MenuPage::modules);
    screen->send(kCancelInput);
    screen->onPointerDown(tapAt(24, 15));
    EXPECT_EQ(exitControl->requests, 1);
    screen->onPointerDown(tapAt(6, 13));
    EXPECT_FALSE(game().menuPage);
    EXPECT_TRUE(game().begun);
}

TEST_F(GameScreenTest, OptionsTakeEffectAtOnceAndAreStored) {
    open();
    screen->send(CharInput{"o"});
    // A tap on an option line of the page picks its letter.
    const int musicRow = 2 + 2;  // the page's text starts on row 2
    screen->onPointerDown(tapAt(2, musicRow));
    screen->send(CharInput{"s"});
    EXPECT_EQ(boot->app()->settings.music, 7);
    EXPECT_DOUBLE_EQ(platform->audio->musicVolume(), 0.7);
    EXPECT_TRUE(platform->audio->muted());
    ASSERT_TRUE(boot->app()->flushStores(10s));
    Preferences again(platform->storeDir.path() / "store", platform->main);
    const Settings stored =
        Settings::decode(PrefsSettingsStore::open(again)->read(), false);
    EXPECT_EQ(stored.music, 7);
    EXPECT_FALSE(stored.sound);
}

TEST_F(GameScreenTest, OnTheModulesPageATapSelectsARowASecondOpensItAndKeysArePicked) {
    open();
    auto menu = std::make_shared<ModuleMenu>(*game().moduleMenu);
    for (int i = 1; i <= 11; ++i)
        menu->choices.push_back({.title = "Folder " + std::to_string(i),
                                 .kind = ModuleSourceKind::folder,
                                 .location = "/f" + std::to_string(i)});
    game().moduleMenu = menu;
    screen->send(CharInput{"m"});
    ASSERT_TRUE(screen->fullScreenLines());
    // Eight rows under the upper marker, from page line 3: screen row 5.
    ASSERT_EQ(game().moduleListRow, 3);
    ASSERT_EQ(game().moduleRows, 8);
    screen->onPointerDown(tapAt(3, 4));  // the marker
    screen->onPointerDown(tapAt(3, 13));  // the lower marker
    EXPECT_EQ(game().moduleCursor, 0);
    screen->onPointerDown(tapAt(20, 6));
    EXPECT_EQ(game().moduleCursor, 1);
    EXPECT_TRUE(requests.empty());
    screen->onPointerDown(tapAt(20, 6));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], ModuleRequest(OpenChoice{menu->choices[1]}));
    answers[0](std::nullopt);  // as when a module opened elsewhere
    EXPECT_FALSE(game().modulesBusy);

    // The two-sided line: its left half is F, its right half U.
    screen->onPointerDown(tapAt(3, 18));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], ModuleRequest(PickModuleFile{}));
    answers[1](std::nullopt);  // closed
    EXPECT_FALSE(game().modulesNote);
    screen->onPointerDown(tapAt(35, 18));
    EXPECT_EQ(game().menuPage, MenuPage::url);
    screen->send(kCancelInput);

    // Clearing: the store's answer comes back to the page.
    screen->send(CharInput{"x"});
    screen->send(CharInput{"y"});
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2], ModuleRequest(ClearRecentModules{}));
    EXPECT_EQ(game().moduleMenu->choices.size(), 12u);
    answers[2](std::nullopt);
    EXPECT_EQ(game().modulesNote, "Recent modules cleared.");
    EXPECT_EQ(game().moduleMenu->choices.size(), 1u);
}

TEST_F(GameScreenTest, AfterTheLastEndingPageTheTitleReturns) {
    play();
    game().endGame("victory");
    screen->send(kPassInput);  // shows the ending
    ASSERT_EQ(game().ending, "victory");
    ASSERT_TRUE(screen->fullScreenLines());
    // An idle pass does not end it.
    EXPECT_FALSE(game().acceptsIdlePass());
    for (int i = 0; i < 10 && gamesMade == 1; ++i)
        screen->send(kPassInput);
    EXPECT_EQ(gamesMade, 2);
    EXPECT_EQ(game().menuPage, MenuPage::title);
    EXPECT_FALSE(game().ending);
    EXPECT_TRUE(screen->titleView());
}

}  // namespace
}  // namespace quillmoor
