/*
 * Runs one module's game on the screen: keys, taps, the wheel and pasted text become game inputs,
 * and the game's events become effects, sounds, settings and module changes. An input passes
 * through send to the game, after which _afterChange takes the events and brings music, pad
 * digits, map view and timers up to date. While an effect shows, the user's inputs wait in a short
 * queue that _effectsDone plays afterwards. frame repaints only when the clock or the version
 * differs from what was last painted. Timers and callbacks reach back into this object, so
 * construction and destruction keep a set order.
 */
#include "app/game_screen.h"

#include <algorithm>
#include <exception>
#include <span>
#include <string>

#include "engine/core/overloaded.h"
#include "input/key_input.h"
#include "input/taps.h"

namespace quillmoor {

using std::chrono::milliseconds;

namespace {

// Inputs kept while an effect shows; further ones are dropped, so no long run of stored keys plays
// out after it.
constexpr int kMaxQueuedInputs = 2;
constexpr std::int64_t kClockStepMs = 50;
// With nothing animated, how long the screen lets the embedder sleep between
// frames of its own.
constexpr std::int64_t kRestingFrameMs = 60'000;

}  // namespace

GameScreen::GameScreen(std::shared_ptr<GameResources> resources, CreateGame createGame,
                       OpenModule onOpenModule, std::optional<std::string> startMessage,
                       ScreenServices services, const toolkit::ViewMetrics& view)
    : resources_(std::move(resources)),
      createGame_(std::move(createGame)),
      onOpenModule_(std::move(onOpenModule)),
      startMessage_(std::move(startMessage)),
      services_(std::move(services)),
      metrics_(view),
      controls_(resources_->layout.controls()),
      viewport_(resources_->layout.width(), resources_->layout.height(),
                resources_->layout.color("letterbox"), view) {
    // The order matters: the painter must exist before _build, which makes the pad's painter from
    // it, and the game before the ticker, whose _tick reads it.
    _startGame();
    if (startMessage_) game_->moduleResult(startMessage_);
    painter_ = std::make_unique<HudPainter>(*resources_->font, *resources_->images,
                                            resources_->layout, *this);
    // Set before the ticker starts, since _tick chooses its next frame by them.
    tileFrameMs_ = resources_->layout.tileFrameMs();
    cursorBlinkMs_ = resources_->layout.cursorBlinkMs();
    ticker_ = services_.scheduler->startTicker(
        [this](milliseconds elapsed) { return _tick(elapsed); });
    _build();
    _restartIdle();
}

// Callbacks given to the clipboard and the module opener have no handle here to cancel them. They
// hold a weak pointer to alive_ and do nothing once it has expired.
GameScreen::~GameScreen() {
    // The timers' handles cancel them; drop them before the game they reach.
    ticker_.reset();
    idleTimer_.reset();
    effectTimer_.reset();
    sceneTimer_.reset();
    pressTimer_.reset();
    padPainter_.reset();
    alive_.reset();
}

// ----------------------------------------------------------------------------
// The frame clock

toolkit::Scheduler::NextFrame GameScreen::_tick(milliseconds elapsed) {
    const std::int64_t now = std::max<std::int64_t>(0, elapsed.count());
    // Rounds down to a step: 1234 ms becomes 1200.
    const std::int64_t t = now - now % kClockStepMs;
    // clock_ moves only when the picture would differ, because frame repaints whenever it changes.
    // With tile frames of 400 ms and no blinking, it stays at 0 through t = 350 and becomes 400 at
    // t = 400.
    if (t != clock_) {
        if (game_->menuPage) {
            // The title pages pan their scene: every step repaints.
            clock_ = t;
        } else if (tileFrameMs_ > 0 && t / tileFrameMs_ != clock_ / tileFrameMs_) {
            clock_ = t;
        } else if (cursorBlinkMs_ >= 1 && t / cursorBlinkMs_ != clock_ / cursorBlinkMs_) {
            clock_ = t;
        }
    }
    // The next step at which the clock takes a new value: the next 50 ms on a
    // title page, else the first step into the next tile frame or blink
    // phase. Nothing else moves the picture by itself; an input or a timer
    // brings a frame of its own anyway.
    if (game_->menuPage) return milliseconds(t + kClockStepMs);
    // The end of the current period, rounded up to a step. With clock_ at 0 and a period of 333,
    // the boundary 333 gives 350, the first step that _tick finds in the next period.
    auto stepInto = [&](std::int64_t period) {
        const std::int64_t boundary = (clock_ / period + 1) * period;
        return (boundary + kClockStepMs - 1) / kClockStepMs * kClockStepMs;
    };
    std::int64_t next = t + kRestingFrameMs;
    if (tileFrameMs_ > 0) next = std::min(next, stepInto(tileFrameMs_));
    if (cursorBlinkMs_ >= 1) next = std::min(next, stepInto(cursorBlinkMs_));
    return milliseconds(std::max(next, t + kClockStepMs));
}

// ----------------------------------------------------------------------------
// Inputs and what follows them

void GameScreen::send(const GameInput& input, bool user) {
    // An input that is not the user's, such as the idle pass, is dropped during an effect instead
    // of queued.
    if (effect_) {
        if (user && queued_.size() < kMaxQueuedInputs) queued_.push_back(input);
        return;
    }
    // Sound starts with the first user input that is handled; an idle pass does not start it.
    if (user) _ensureAudio();
    game_->handle(input);
    _afterChange();
}

// Runs after each handled input, each cutscene step and the game's own onChange. The events go
// first, since they may replace the game or its settings, which the calls after the loop then
// read.
void GameScreen::_afterChange() {
    for (GameEvent& event : game_->takeEvents()) {
        std::visit(Overloaded{
                       [&](EffectEvent& effect) {
                           // The frames of one effect share a single sprite layer, so the grid is
                           // stored once however many frames there are.
                           auto layer = std::make_shared<const ViewGrid>(std::move(effect.sprites));
                           for (EffectFrame& frame : effect.frames)
                               effects_.emplace_back(layer, std::move(frame));
                       },
                       [&](ModuleEvent& module) { _openModule(module.request); },
                       [&](QuitEvent&) { quitApp(*services_.exitControl); },
                       [&](TitleEvent&) {
                           // Waiting frames and inputs belong to the old game and must not reach
                           // the new one.
                           effects_.clear();
                           queued_.clear();
                           _startGame();
                       },
                       [&](SettingsEvent& settings) {
                           _applySettings(settings.settings);
                           resources_->app->saveSettings();
                       },
                       [&](SoundEvent& sound) { resources_->app->audio->playSfx(sound.sound); },
                   },
                   event);
    }
    // With an effect already showing, the new frames just wait behind it: its timer gets to them.
    if (!effect_) _nextEffect();
    _syncMusic();
    _syncDigits();
    _refreshView();
    _changed();
    _restartIdle();
    _syncScene();
}

// Serves both the first start and a return to the title, so whatever a game needs from the screen
// has to be set here.
void GameScreen::_startGame() {
    game_ = createGame_();
    // A save's confirmation reaches the game between inputs.
    game_->onChange = [this] { _afterChange(); };
    // The sizes must be in place before _refreshView: spriteAt uses viewSize to index the grids
    // that it fills.
    const ScreenLayout& layout = resources_->layout;
    game_->viewSize = layout.mapTilesWide();
    game_->peerCells = layout.peerCells();
    const CellRect messages = layout.messages();
    game_->log.setWidth(messages.cols);
    game_->log.setRows(messages.rows);
    // Lines beyond a screenful wait behind "[MORE]" until the player pages on.
    game_->log.setPaged(true);
    _applySettings(game_->settings);
    _refreshView();
    _syncScene();
}

void GameScreen::_applySettings(const Settings& settings) {
    AudioService& audio = *resources_->app->audio;
    // The settings keep steps of 0 to 10; the service takes 0.0 to 1.0.
    audio.setMusicVolume(settings.music / 10.0);
    // Dividing by 10.0 keeps the fraction: a step of 7 gives 0.7, where whole numbers would give
    // 0.
    audio.setSfxVolume(settings.sfx / 10.0);
    audio.setMuted(!settings.sound);
    game_->log.setUppercase(settings.uppercase);
}

void GameScreen::_openModule(const ModuleRequest& request) {
    // The answer may come after this screen is gone, so the callback tests alive before it touches
    // any member.
    std::weak_ptr<const int> alive = alive_;
    try {
        onOpenModule_(request, [this, alive](std::optional<std::string> result) {
            if (alive.expired()) return;
            game_->moduleResult(result);
            _refreshView();
            _changed();
        });
    } catch (const std::exception& failure) {
        // The opener could not even start: the player is told, and play goes on.
        const char* what = std::holds_alternative<ClearRecentModules>(request)
                               ? "Recent modules not cleared: "
                               : "Could not open the module: ";
        // No refresh is needed here, unlike in the callback: _afterChange, which called this,
        // refreshes once its events are done.
        game_->moduleResult(what + std::string(failure.what()));
    }
}

// ----------------------------------------------------------------------------
// Effect frames

void GameScreen::_nextEffect() {
    if (effects_.empty()) {
        effect_.reset();
        effectTimer_.reset();
        return;
    }
    effect_ = std::move(effects_.front());
    effects_.pop_front();
    const ScreenLayout& layout = resources_->layout;
    const int ms = effect_->second.flash ? layout.effectFlashMs() : layout.effectStepMs();
    effectTimer_ = services_.scheduler->startTimer(milliseconds(ms), [this] {
        _nextEffect();
        _changed();
        if (!effect_) _effectsDone();
    });
}

void GameScreen::_effectsDone() {
    // Both timers do nothing if they fire during an effect, so they are started again here;
    // otherwise a cutscene would stand still.
    _restartIdle();
    _syncScene();
    // An input may bring a new effect. The loop then stops, and what is left waits for that
    // effect's end.
    while (!effect_ && !queued_.empty()) {
        GameInput input = std::move(queued_.front());
        queued_.pop_front();
        send(input, true);
    }
}

// ----------------------------------------------------------------------------
// The idle pass and the cutscene's steps

void GameScreen::_restartIdle() {
    idleTimer_.reset();
    // The player's own setting goes before the module's; zero or less turns the idle pass off.
    const std::int64_t seconds =
        game_->settings.idle ? *game_->settings.idle : game_->module->info.idlePassSeconds;
    if (seconds <= 0) return;
    // Longer than a day is never in practice; holding it there keeps the
    // milliseconds far from overflowing.
    const std::int64_t ms = std::min<std::int64_t>(seconds, 86'400) * 1000;
    // Fires once. A pass that is sent starts the wait again through _afterChange; one that is not
    // accepted leaves it off until the next change.
    idleTimer_ = services_.scheduler->startTimer(milliseconds(ms), [this] {
        if (!effect_ && game_->acceptsIdlePass()) send(kIdlePassInput, false);
    });
}

void GameScreen::_syncScene() {
    sceneTimer_.reset();
    const CutscenePlayer* scene = game_->cutscene.get();
    // No step is timed while the scene waits for a key, has a window open, is finished or has no
    // delay.
    if (!scene || scene->waitingKey || scene->windowOpen || scene->finished || !scene->delay)
        return;
    // A negative delay counts as 0, and a day is the longest.
    const std::int64_t ms = std::clamp<std::int64_t>(*scene->delay, 0, 86'400'000);
    sceneTimer_ = services_.scheduler->startTimer(milliseconds(ms), [this] {
        // A step that falls while an effect shows waits for the effect's end.
        if (effect_) return;
        // _afterChange ends in _syncScene, which sets the timer for the following step, so the
        // scene runs on as a chain.
        game_->cutsceneTick();
        _afterChange();
    });
}

// ----------------------------------------------------------------------------
// Sound

void GameScreen::_ensureAudio() {
    if (audioStarted_) return;
    // Set before init, so init is tried once even if it throws.
    audioStarted_ = true;
    resources_->app->audio->init();
    _syncMusic();
}

void GameScreen::_syncMusic() {
    // Cues that come before sound has started are passed over; _ensureAudio calls this again to
    // catch up with the current one.
    if (!audioStarted_) return;
    AudioService& audio = *resources_->app->audio;
    const std::optional<std::string> cue = game_->musicCue();
    if (cue) {
        // This runs after every change, so a cue that is already playing must be left alone or it
        // would begin anew.
        if (cue != audio.currentMusic()) audio.playMusic(*cue);
    } else if (audio.currentMusic()) {
        audio.stopMusic();
    }
}

// ----------------------------------------------------------------------------
// The pad's digit keys, the map view and the picture's layout

void GameScreen::_syncDigits() {
    // Digits are wanted for a prompt that takes a number, digits or an inventory pick, and without
    // a prompt on the load page.
    bool wanted = false;
    if (!game_->pending) {
        wanted = game_->menuPage == MenuPage::load;
    } else {
        const Pending& pending = *game_->pending;
        wanted = pending.kind == PromptKind::number || pending.digits || pending.inventory;
    }
    if (wanted == digits_) return;
    // What the pad shows now, the player's own choice included. That choice lasts until the need
    // changes. If the player had already switched to digits when a prompt comes to want them, the
    // choice is dropped but the pad needs no rebuilding.
    const bool before = digitsChoice_.value_or(digits_);
    digits_ = wanted;
    digitsChoice_.reset();
    if (wanted != before) _build();
}

void GameScreen::_refreshView() {
    view_ = game_->viewTiles();
    // Needs the tiles just stored in view_, so the two lines cannot change places.
    sprites_ = game_->viewSprites(view_);
}

// Lays out the pad and the picture anew from the metrics and the current choices. Whatever changes
// one of these has to call it, or taps would be matched against an old layout.
void GameScreen::_build() {
    const ScreenLayout& layout = resources_->layout;
    keyboardOpen_ = metrics_.bottomInset > 0;
    // The height left above the soft keyboard. At 800 by 1280 with an inset of 500 it is 780, no
    // longer more than the width, so without a touch or a choice the pad goes away.
    const int freeHeight = std::max(0, metrics_.height - std::max(0, metrics_.bottomInset));
    padShown_ = padChoice_.value_or(touchSeen_ || freeHeight > metrics_.width);
    // The metrics are device pixels already: the physical size the pad's
    // placements are scaled into.
    pad_ = PadLayout::choose(controls_, layout.width(), layout.height(),
                             digitsChoice_.value_or(digits_), false, padShown_, metrics_.width,
                             freeHeight);
    // Before the constructor has made painter_, a call lays out the pad without its painter.
    if (painter_)
        padPainter_ =
            std::make_unique<PadPainter>(*painter_, pad_, *resources_->font, controls_.colors());
    toolkit::ViewMetrics free = metrics_;
    free.height = freeHeight;
    viewport_ = QuillmoorViewport(pad_.width, pad_.height, layout.color("letterbox"), free);
    // Forces a repaint even when clock and version are the same as before.
    painted_.reset();
    ++frameVersion_;
}

void GameScreen::resize(const toolkit::ViewMetrics& view) {
    if (view == metrics_) return;
    metrics_ = view;
    _build();
}

// ----------------------------------------------------------------------------
// Keys, taps, the wheel and pasting

bool GameScreen::onKey(const toolkit::KeyEvent& event) {
    const KeyCommand command = keyToCommand(event);
    switch (command.kind) {
        case KeyCommand::Kind::ignore:
            return false;
        case KeyCommand::Kind::input:
            send(command.input);
            return true;
        case KeyCommand::Kind::paste:
            paste();
            return true;
        case KeyCommand::Kind::togglePad:
            togglePad();
            return true;
    }
    return false;
}

void GameScreen::paste() {
    std::weak_ptr<const int> alive = alive_;
    // The text comes through send like typed input, so during an effect it takes one place in the
    // queue.
    services_.clipboard->readText([this, alive](std::optional<std::string> text) {
        if (!text || text->empty() || alive.expired()) return;
        send(TextInput{pastedText(*text)});
    });
}

void GameScreen::togglePad() {
    // From here on the choice outweighs the rule in _build that goes by touch and shape.
    padChoice_ = !padShown_;
    _build();
}

void GameScreen::onPointerDown(const toolkit::PointerEvent& event) {
    // A point outside the picture gives no position and is ignored.
    if (std::optional<LogicalPoint> at = viewport_.toLogical(event.x, event.y))
        onPointer(*at, event);
}

void GameScreen::onScroll(const toolkit::ScrollEvent& event) {
    if (std::optional<bool> up = viewport_.scrollUp(event)) send(ScrollInput{.up = *up});
}

void GameScreen::onPointer(LogicalPoint position, const toolkit::PointerEvent& event) {
    // The position was taken on the picture as it was: the first touch brings
    // the pad in, and must not land on a button that was not there.
    const PadLayout aimed = pad_;
    if (event.kind == toolkit::PointerKind::touch && !touchSeen_) {
        touchSeen_ = true;
        _build();
    }
    // The secondary mouse button switches the pad wherever it is pressed, so it is tested before
    // the buttons.
    if (event.kind == toolkit::PointerKind::mouse && (event.buttons & toolkit::kSecondaryButton)) {
        togglePad();
        return;
    }

    if (const int button = aimed.hit(position.x, position.y); button >= 0) {
        // The button belongs to the local copy, so it stays valid when pressPad calls _build and
        // pad_ is replaced.
        pressPad(button, aimed.buttons[std::size_t(button)]);
        return;
    }

    // From the whole picture's coordinates to those of the game's screen inside it.
    const double x = position.x - aimed.screenX;
    const double y = position.y - aimed.screenY;
    std::optional<GameInput> input;
    // Tried in order: the title's menu, a full-screen page, then the map and its panels. A tap
    // that a page does not use still goes on to the last.
    if (std::optional<TitleView> title = game_->titleView()) {
        const std::vector<MenuCell> cells = title->menuCells(layout().width() / 8);
        input = titleMenuTapToInput(layout(), cells, layout().titleMenuRow(), x, y);
    } else {
        std::optional<std::vector<std::string>> lines = fullScreenLines();
        if (lines) input = _pageTap(*lines, x, y);
        if (!input) {
            const bool prompt = game_->pending.has_value();
            input = screenTapToInput(
                layout(), game_->tapCenter(),
                int(std::min<std::size_t>(game_->party.members.size(), 1'000'000)), prompt, x, y);
        }
    }
    if (input) send(*input);
}

void GameScreen::pressPad(int index, const PadButton& button) {
    pressed_ = index;
    _changed();
    // A second press replaces the timer, so its highlight gets the full time.
    pressTimer_ = services_.scheduler->startTimer(milliseconds(controls_.pressedMs()), [this] {
        pressed_ = -1;
        _changed();
    });
    if (button.action == PadAction::keyboard) {
        if (services_.softKeyboard) services_.softKeyboard->toggle(keyboardOpen_);
        return;
    }
    // Of the actions left, digits turns the digit keys on and any other turns them off.
    if (button.action) {
        digitsChoice_ = *button.action == PadAction::digits;
        _build();
        return;
    }
    if (button.input) send(*button.input);
}

std::optional<GameInput> GameScreen::_pageTap(const std::vector<std::string>& lines, double x,
                                              double y) {
    const ScreenLayout& layout = this->layout();
    const CellRect rect = layout.creationText();
    const std::size_t rows = std::size_t(std::max(0, rect.rows));
    // When the lines do not fit, the last ones show: 30 lines on 20 rows hide the first 10.
    const std::size_t hidden = lines.size() > rows ? lines.size() - rows : 0;
    const std::span<const std::string> visible(lines.data() + hidden, lines.size() - hidden);
    if (std::optional<GameInput> input = menuTapToInput(layout, visible, rect.row, y, x))
        return input;

    // A row of the modules page's list.
    const std::int64_t tapped = std::int64_t(cellOf(y, layout.originY(), 8)) - rect.row;
    // Help and the ending can lie over the modules page, and a negative moduleListRow means that
    // it has no list.
    if (tapped < 0 || game_->menuPage != MenuPage::modules || game_->help || game_->ending ||
        game_->moduleListRow < 0)
        return std::nullopt;
    const std::int64_t i = tapped + std::int64_t(hidden) - game_->moduleListRow;
    if (i < 0 || i >= game_->moduleRows) return std::nullopt;
    const std::int64_t entry = i + game_->moduleScroll;
    const std::size_t choices = game_->moduleMenu ? game_->moduleMenu->choices.size() : 0;
    // A list row may have no choice behind it; without a menu there are no choices at all.
    if (entry < 0 || entry >= std::int64_t(choices)) return std::nullopt;
    return SelectInput{int(entry)};
}

// ----------------------------------------------------------------------------
// The picture

toolkit::Frame GameScreen::frame() {
    if (picture_.width() != pad_.width || picture_.height() != pad_.height) {
        // The canvas draws into picture_, so it goes before the picture is replaced and is made
        // again on the new one.
        canvas_.reset();
        picture_ = toolkit::Image(pad_.width, pad_.height);
        canvas_ = std::make_unique<toolkit::Canvas>(picture_);
        painted_.reset();
    }
    const std::pair now{clock_, version_};
    // pressed_ is not part of the pair, so code that sets it has to call _changed as pressPad
    // does.
    if (painted_ != now) {
        padPainter_->setPressed(pressed_);
        padPainter_->paintLogical(*canvas_);
        painted_ = now;
        ++frameVersion_;
    }
    return viewport_.frame(&picture_, frameVersion_);
}

// ----------------------------------------------------------------------------
// The view the painters read

const std::string* GameScreen::spriteAt(int col, int row) {
    const int n = game_->viewSize;
    if (col < 0 || row < 0 || col >= n || row >= n) return nullptr;
    // Cells are stored row by row: column 2 of row 3 in a view of 11 is index 35.
    const std::size_t at = std::size_t(col) + std::size_t(row) * std::size_t(n);
    if (effect_) {
        // An effect is drawn over the sprites it brought along, not the game's present ones, which
        // already show the outcome. Its moving sprite covers the one in the same cell.
        const EffectFrame& frame = effect_->second;
        if (frame.x == col && frame.y == row) return &frame.sprite;
        const ViewGrid& layer = *effect_->first;
        if (at >= layer.size() || !layer[at]) return nullptr;
        return &*layer[at];
    }
    if (at >= sprites_.size() || !sprites_[at]) return nullptr;
    return &*sprites_[at];
}

std::optional<GridPoint> GameScreen::activeCell() {
    if (effect_) return std::nullopt;
    return game_->tapCenter();
}

std::vector<RosterEntry> GameScreen::roster() {
    std::vector<RosterEntry> entries;
    // -1 matches no member, so outside combat nobody is marked as acting.
    const std::int64_t actor = game_->combat ? game_->combat->actor : -1;
    const std::vector<PartyMember>& members = game_->party.members;
    for (std::size_t i = 0; i < members.size(); ++i)
        entries.push_back(
            {members[i].name, members[i].hp, members[i].status, std::int64_t(i) == actor});
    // With no party yet, the help overlay gets a sample member to point at.
    if (entries.empty() && game_->help && game_->helpOverlay())
        entries.push_back({"Hero", 150, "G"});
    return entries;
}

std::optional<std::vector<std::string>> GameScreen::panelLines() {
    return game_->panelLines(layout().roster().cols);
}

std::optional<std::string> GameScreen::portrait() {
    if (!game_->cutscene) return std::nullopt;
    return game_->cutscene->portrait;
}

const MessageLog& GameScreen::messages() {
    if (game_->help) {
        if (std::optional<HelpOverlay> overlay = game_->helpOverlay(); overlay && overlay->sample) {
            // The overlay is a local value, so its sample is kept in a member: the returned
            // reference must outlive this call.
            sample_ = overlay->sample;
            return *sample_;
        }
    }
    return game_->log;
}

std::optional<HelpOverlay> GameScreen::helpOverlay() {
    if (!game_->help) return std::nullopt;
    return game_->helpOverlay();
}

std::optional<std::vector<std::string>> GameScreen::fullScreenLines() {
    // The same area that _pageTap measures taps against; lines made for another size would put
    // taps on the wrong rows.
    const CellRect text = layout().creationText();
    return game_->pageLines(text.cols, text.rows);
}

Reader* GameScreen::reader() {
    return game_->readers.empty() ? nullptr : &game_->readers.front();
}

}  // namespace quillmoor
