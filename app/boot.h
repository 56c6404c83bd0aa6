#pragma once

// The application's start: the command line, then the boot screen's logic.
//
// Boot loads the application-wide resources, chooses the module (the launch
// target, else the last module opened, else the built-in brinehollow), opens
// and loads it, falls back to the built-in module when that fails, and then
// holds either the error text to show or the resources of the module to play.
// The screen side hosts it: it shows error() on black, or a play screen for
// resources(), made anew whenever generation() changes, and hands the play
// screen createGame and openModule.
//
// All of Boot runs on the application thread. Loading is slow, so start and
// openModule do their reading on worker threads and come back through the
// MainThread of the environment; onChange is called there whenever what the
// screen shows must change. After dispose (or destruction) a result still on
// its way is dropped.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/game_resources.h"
#include "engine/core/module_request.h"
#include "engine/game/game.h"

namespace quillmoor {

// What the command line asks for.
struct LaunchArguments {
    std::optional<std::string> target;  // the module to open
    std::optional<std::string> scene;   // the cutscene to play first (scene test)
    bool operator==(const LaunchArguments&) const = default;
};

// The arguments after the program's name: the first "--cutscene" that has an
// argument after it is taken out with that argument as the scene; the first
// argument left is the launch target.
LaunchArguments parseArguments(const std::vector<std::string>& arguments);

struct BootOptions {
    // The seed of every new game; by default the current time in milliseconds
    // since 1970.
    std::function<std::int64_t()> seed;
    // The install check shown after "Startup failed:"; by default installHint()
    // beside the running program.
    std::function<std::optional<std::string>()> installHint;
};

class Boot {
  public:
    // onChange: what the screen shows has changed (error, resources or
    // generation); called on the application thread.
    Boot(AppEnvironment environment, LaunchArguments arguments, std::function<void()> onChange,
         BootOptions options = {});
    ~Boot();
    Boot(const Boot&) = delete;
    Boot& operator=(const Boot&) = delete;

    // Starts loading without waiting for it; call once.
    void start();

    // The application-wide resources, once loaded.
    const std::shared_ptr<AppBase>& app() const { return app_; }
    // The module being played, once one is.
    const std::shared_ptr<GameResources>& resources() const { return resources_; }
    // A text to show instead of any play screen, for good.
    const std::optional<std::string>& error() const { return error_; }
    // Why the module chosen at start could not be played.
    const std::optional<std::string>& startMessage() const { return startMessage_; }
    // Raised by each activated module; a new value means a new play screen.
    int generation() const { return generation_; }
    bool sceneTried() const { return sceneTried_; }
    // What the play screen shows once through the game's module result: the
    // start message and, when the scene test names a cutscene the module does
    // not have, a line saying so; on the first play screen only.
    std::optional<std::string> screenStartMessage() const;

    // The play screen's game factory, at its start and on every return to the
    // title: the scene test's game when it is due, else a new game of the
    // module with the application's settings.
    std::unique_ptr<Game> createGame();
    // The scene test: only once, on the first activated module, when a scene
    // was asked for; a game playing that cutscene, or none when the module has
    // no such cutscene.
    std::unique_ptr<Game> _sceneTest(const GameResources& resources);

    // Serves a module request of the title pages. Clearing the list gives
    // none once the store has forgotten it, else "Recent modules not
    // cleared: " and why, the list kept. Any other request is opened and
    // loaded in the background. done is called on the application thread
    // with none when nothing opened (a chooser closed) or the module now
    // plays (a new generation, onChange called first), else with the failure
    // text; the running game goes on. It is not called once the boot is gone.
    void openModule(const ModuleRequest& request,
                    std::function<void(std::optional<std::string>)> done);

    // The application is asked to exit: ends a running download or file
    // chooser, waits for the background work to give up and for the stores'
    // writes (at most kExitFlush each) and shuts the audio down. Gives true:
    // the exit may go ahead.
    bool exitRequested();
    // The screen is gone: every later result is dropped, and a download or
    // file chooser under way ends (waited for, as on exit).
    void dispose();

    static constexpr std::chrono::milliseconds kExitFlush{2000};

  private:
    struct Started;

    void finishStart(Started started);
    // Ends the downloads and choosers under way and waits for every
    // background job to end.
    void stopOpening();
    // Work on a worker whose result comes back on the application thread,
    // unless the boot is gone by then; stopOpening waits for it.
    template <typename Result>
    void _inBackground(std::function<Result()> work, std::function<void(Result)> done);
    void _activate(std::shared_ptr<GameResources> resources);
    std::int64_t seed() const;

    AppEnvironment environment_;
    LaunchArguments arguments_;
    std::function<void()> onChange_;
    BootOptions options_;

    std::shared_ptr<AppBase> app_;
    std::shared_ptr<GameResources> resources_;
    std::optional<std::string> error_;
    std::optional<std::string> startMessage_;
    std::optional<std::string> sceneMessage_;  // the scene test's cutscene is missing
    int generation_ = 0;
    bool sceneTried_ = false;
    bool started_ = false;
    // Results of background work check it: none after dispose.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

// The module of the resources loaded for playing, or a failure meant for the
// player: the resources when playable; else the first 20 error lines go to the
// debug console as "module: <line>" and ModulePackageException carries
// GameResources::problem.
std::shared_ptr<GameResources> loadPlayable(const std::shared_ptr<AppBase>& app,
                                            std::shared_ptr<const ModuleSource> source);

}  // namespace quillmoor
