#pragma once

// The play screen: hosts one running Game from the module's resources.
//
// Every input (keys, taps, the wheel, pasted text, the idle pass) becomes one
// GameInput and goes through send, which hands it to Game::handle, or holds
// it while an effect frame shows (at most two wait; more are dropped). After
// each change the screen carries out the game's events (effect frames,
// sounds, module requests, quitting, a return to the title, changed
// settings), keeps the music in step, takes a fresh copy of the map view and
// restarts its timers.
//
// Time comes from the embedder's scheduler: a frame ticker drives the frame
// clock (a multiple of 50 ms, changed only when the tile frame or the cursor's
// blink changes, or on every step while a title-menu page pans), and one-shot
// timers end effect frames, pass idle turns and step cutscenes. Timers belong
// to the screen: destroying it cancels them, and every late result (a module
// opened, the clipboard read) checks that the screen still lives.
//
// The screen is also the PlayView its HudPainter reads, and it paints the
// logical picture only when the clock or the game has changed.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/game_resources.h"
#include "engine/core/game_input.h"
#include "engine/core/module_request.h"
#include "engine/game/game.h"
#include "input/pad_layout.h"
#include "input/soft_keyboard_field.h"
#include "input/viewport.h"
#include "render/hud_painter.h"
#include "render/pad_painter.h"
#include "render/play_view.h"
#include "toolkit/app_public.h"
#include "toolkit/canvas.h"

namespace quillmoor {

// The embedder's services the screen uses.
struct ScreenServices {
    std::shared_ptr<toolkit::Scheduler> scheduler;
    std::shared_ptr<toolkit::Clipboard> clipboard;
    std::shared_ptr<toolkit::ExitControl> exitControl;
    // The field that takes the system keyboard's typing; none: no system
    // keyboard (the pad's KBD button does nothing).
    std::shared_ptr<SoftKeyboardField> softKeyboard;
};

class GameScreen final : public PlayView {
  public:
    using CreateGame = std::function<std::unique_ptr<Game>()>;
    // Opens the requested module; done gets none when nothing is to be shown
    // (the module opened and replaced this screen, a chooser was closed),
    // else the failure text. done may come after the screen is gone.
    using OpenModule = std::function<void(const ModuleRequest& request,
                                          std::function<void(std::optional<std::string>)> done)>;

    // Starts the first game (given the start message, when there is one),
    // the frame clock and the idle timer. The layout must hold the messages
    // rectangle. createGame must give a game.
    GameScreen(std::shared_ptr<GameResources> resources, CreateGame createGame,
               OpenModule onOpenModule, std::optional<std::string> startMessage,
               ScreenServices services, const toolkit::ViewMetrics& view);
    // Cancels every timer and the ticker; later results are dropped.
    ~GameScreen() override;
    GameScreen(const GameScreen&) = delete;
    GameScreen& operator=(const GameScreen&) = delete;

    // --- Events of the platform -------------------------------------------------

    // True when the key did something (an input, a paste, the pad's toggle).
    bool onKey(const toolkit::KeyEvent& event);
    // A pointer down in device pixels of the view.
    void onPointerDown(const toolkit::PointerEvent& event);
    void onScroll(const toolkit::ScrollEvent& event);
    void resize(const toolkit::ViewMetrics& view);
    // The picture to show, painted anew when something changed since.
    toolkit::Frame frame();

    // --- The way in ---------------------------------------------------------------

    // Every input passes here; user false marks an input the player did not
    // make (the idle pass), which is dropped while an effect frame shows.
    void send(const GameInput& input, bool user = true);
    // A pointer down at a position in logical pixels of the pad layout.
    void onPointer(LogicalPoint position, const toolkit::PointerEvent& event);
    // Reads the clipboard and sends its text.
    void paste();
    // Shows or hides the control pad (F2, a right click).
    void togglePad();
    // A press on the pad's button at index: shown pressed for the controls'
    // pressedMs, then what the button does (the system keyboard, the digit
    // or letter keys, or its input).
    void pressPad(int index, const PadButton& button);

    // --- State, for the embedder's host and for tests -------------------------

    Game& runningGame() { return *game_; }
    std::int64_t clockValue() const { return clock_; }
    std::uint64_t versionValue() const { return version_; }
    bool effectShowing() const { return effect_.has_value(); }
    std::size_t queuedInputs() const { return queued_.size(); }
    std::size_t waitingEffects() const { return effects_.size(); }
    bool audioStarted() const { return audioStarted_; }
    bool padShown() const { return padShown_; }
    bool touchSeen() const { return touchSeen_; }
    bool digits() const { return digits_; }
    const PadLayout& pad() const { return pad_; }
    // The pad button shown pressed, -1 for none.
    int pressedButton() const { return pressed_; }
    const QuillmoorViewport& viewport() const { return viewport_; }
    bool idleTimerRunning() const { return idleTimer_ && idleTimer_->active(); }
    bool sceneTimerRunning() const { return sceneTimer_ && sceneTimer_->active(); }
    const ScreenLayout& layout() const { return resources_->layout; }

    // --- PlayView: what the painters read -------------------------------------------

    std::int64_t clock() override { return clock_; }
    const Game& game() override { return *game_; }
    const ViewGrid& view() override { return view_; }
    const std::string* spriteAt(int col, int row) override;
    std::optional<GridPoint> activeCell() override;
    const PeerView* peer() override { return game_->peer.get(); }
    std::optional<DungeonView> dungeonView() override { return game_->dungeonView(); }
    bool uppercase() override { return game_->settings.uppercase; }
    std::string levelText() override { return game_->levelText(); }
    std::string locationText() override { return game_->locationText(); }
    std::string coordXText() override { return game_->coordXText(); }
    std::string coordYText() override { return game_->coordYText(); }
    std::string rosterTitle() override { return game_->panelTitle(); }
    std::int64_t gold() override { return game_->party.gold; }
    std::int64_t food() override { return game_->party.food; }
    std::vector<RosterEntry> roster() override;
    std::optional<std::vector<std::string>> panelLines() override;
    std::optional<std::string> portrait() override;
    const MessageLog& messages() override;
    std::optional<HelpOverlay> helpOverlay() override;
    std::optional<TitleView> titleView() override { return game_->titleView(); }
    ViewGrid titleScene(int cols, int rows, std::int64_t pan) override {
        return game_->titleScene(cols, rows, pan);
    }
    std::optional<std::vector<std::string>> fullScreenLines() override;
    std::string fullScreenTitle() override { return game_->pageTitle(); }
    Reader* reader() override;

  private:
    // An effect frame with the sprite layer of the effect it came with.
    using EffectStep = std::pair<std::shared_ptr<const ViewGrid>, EffectFrame>;

    // The frame clock's step; gives when the clock can next change, so that
    // a screen at rest is not drawn again before then.
    toolkit::Scheduler::NextFrame _tick(std::chrono::milliseconds elapsed);
    void _afterChange();
    void _startGame();
    void _applySettings(const Settings& settings);
    void _openModule(const ModuleRequest& request);
    void _nextEffect();
    void _effectsDone();
    void _restartIdle();
    void _syncScene();
    void _ensureAudio();
    void _syncMusic();
    void _syncDigits();
    void _refreshView();
    // Lays out the picture again: the pad's layout and the viewport.
    void _build();
    void _changed() { ++version_; }
    // A tap on a full-screen page: an option on its lines or a module row.
    std::optional<GameInput> _pageTap(const std::vector<std::string>& lines, double x, double y);

    std::shared_ptr<GameResources> resources_;
    CreateGame createGame_;
    OpenModule onOpenModule_;
    std::optional<std::string> startMessage_;
    ScreenServices services_;
    toolkit::ViewMetrics metrics_;

    std::int64_t tileFrameMs_ = 0;
    std::int64_t cursorBlinkMs_ = 0;

    std::unique_ptr<toolkit::Timer> ticker_;
    std::int64_t clock_ = 0;
    std::uint64_t version_ = 0;
    std::unique_ptr<toolkit::Timer> idleTimer_;
    bool audioStarted_ = false;
    ViewGrid view_;
    ViewGrid sprites_;
    std::deque<EffectStep> effects_;
    std::optional<EffectStep> effect_;
    std::unique_ptr<toolkit::Timer> effectTimer_;
    std::unique_ptr<toolkit::Timer> sceneTimer_;
    int pressed_ = -1;
    std::unique_ptr<toolkit::Timer> pressTimer_;
    bool touchSeen_ = false;
    std::optional<bool> padChoice_;
    bool padShown_ = false;
    PadLayout pad_;
    std::optional<bool> digitsChoice_;
    bool digits_ = false;
    ControlsConfig controls_;
    bool keyboardOpen_ = false;
    std::unique_ptr<Game> game_;
    std::deque<GameInput> queued_;
    std::shared_ptr<MessageLog> sample_;  // the help page's sample log last shown

    QuillmoorViewport viewport_;
    std::unique_ptr<HudPainter> painter_;
    std::unique_ptr<PadPainter> padPainter_;
    toolkit::Image picture_;
    std::unique_ptr<toolkit::Canvas> canvas_;
    // What the picture shows: the clock and version it was painted at.
    std::optional<std::pair<std::int64_t, std::uint64_t>> painted_;
    std::uint64_t frameVersion_ = 0;

    // Late results hold it weakly: expired once the screen is gone.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace quillmoor
