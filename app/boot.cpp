#include "app/boot.h"

#include <algorithm>
#include <new>

#include "data/text.h"
#include "toolkit/debug_console.h"

namespace quillmoor {

namespace {

// The first lines of an unplayable module's report on the debug console.
void printErrors(const ValidationReport& report) {
    const std::size_t count = std::min<std::size_t>(report.errors.size(), 20);
    for (std::size_t i = 0; i < count; ++i)
        toolkit::debugLine("module: " + report.errors[i]);
}

// The player's text for a failure to open or load a module.
std::string openFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ModulePackageException& error) {
        return error.message;
    } catch (const std::bad_alloc&) {
        // A hostile module may ask for more than there is; the game goes on.
        return "Could not open the module: not enough memory";
    } catch (const std::exception& error) {
        return std::string("Could not open the module: ") + error.what();
    } catch (...) {
        return "Could not open the module: unknown failure";
    }
}

}  // namespace

template <typename Result>
void Boot::_inBackground(std::function<Result()> work, std::function<void(Result)> done) {
    // Taken here, on the application thread, so that an exit asked for before
    // the worker has even begun still waits for it.
    auto busy = std::make_shared<StopSignal::Watch>(environment_.quitting->watch([] {}));
    toolkit::runInBackground<Result>(
        environment_.mainThread, alive_,
        [busy = std::move(busy), work = std::move(work)] { return work(); }, std::move(done));
}

LaunchArguments parseArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> rest = arguments;
    LaunchArguments launch;
    auto option = std::find(rest.begin(), rest.end(), "--cutscene");
    if (option != rest.end() && option + 1 != rest.end()) {
        launch.scene = *(option + 1);
        rest.erase(option, option + 2);
    }
    if (!rest.empty()) launch.target = rest.front();
    return launch;
}

std::shared_ptr<GameResources> loadPlayable(const std::shared_ptr<AppBase>& app,
                                            std::shared_ptr<const ModuleSource> source) {
    std::shared_ptr<GameResources> resources = GameResources::load(app, std::move(source));
    if (resources->playable()) return resources;
    printErrors(resources->report);
    throw ModulePackageException(resources->problem());
}

// What the background start-up hands back.
struct Boot::Started {
    std::shared_ptr<AppBase> app;
    std::shared_ptr<GameResources> resources;  // playable
    std::optional<std::string> error;
    std::optional<std::string> startMessage;
};

Boot::Boot(AppEnvironment environment, LaunchArguments arguments, std::function<void()> onChange,
           BootOptions options)
    : environment_(std::move(environment)),
      arguments_(std::move(arguments)),
      onChange_(std::move(onChange)),
      options_(std::move(options)) {
    if (!environment_.quitting) environment_.quitting = std::make_shared<StopSignal>();
}

Boot::~Boot() {
    dispose();
}

void Boot::start() {
    if (started_) return;
    started_ = true;
    auto hint = options_.installHint
                    ? options_.installHint
                    : std::function<std::optional<std::string>()>([] { return installHint(); });
    _inBackground<Started>(
        [environment = environment_, target = arguments_.target, hint]() {
            Started started;
            try {
                started.app = AppBase::load(environment);
                const std::shared_ptr<AppBase>& app = started.app;

                std::optional<LaunchPlace> place;
                if (target && !trimAsciiBlanks(*target).empty()) {
                    place = ModuleOpener::parseLaunch(*target);
                } else if (app->history.last) {
                    place = LaunchPlace{app->history.last->kind, app->history.last->location};
                }
                if (place) {
                    try {
                        started.resources =
                            loadPlayable(app, app->opener->openAt(place->kind, place->location));
                    } catch (...) {
                        started.startMessage = openFailure(std::current_exception());
                    }
                }
                // Quitting ended the download or the wait for it: the built-in
                // module would only hold the exit up. What was loaded goes back
                // to the application thread, to end there with the rest.
                if (environment.quitting->stopped()) return Started{.app = std::move(started.app)};
                if (!started.resources) {
                    std::shared_ptr<GameResources> builtin = GameResources::load(
                        app, AssetModuleSource::open(app->assets,
                                                     std::string(AppBase::kBuiltinModule)));
                    if (builtin->playable()) {
                        started.resources = std::move(builtin);
                    } else {
                        printErrors(builtin->report);
                        // Every error found, also those the report only counted.
                        const std::vector<std::string>& errors = builtin->report.errors;
                        std::string text = "Module failed to load (" +
                                           std::to_string(builtin->report.errorCount()) +
                                           " errors):";
                        for (std::size_t i = 0; i < std::min<std::size_t>(errors.size(), 10); ++i)
                            text += "\n" + errors[i];
                        started.error = text;
                    }
                }
            } catch (const std::exception& failure) {
                started.resources.reset();
                // The player reads the advice; whoever looks into it needs the cause.
                toolkit::debugLine(std::string("Startup failed: ") + failure.what());
                std::optional<std::string> install = hint();
                started.error = "Startup failed:\n" + (install ? *install : failure.what());
            }
            return started;
        },
        [this](Started started) { finishStart(std::move(started)); });
}

void Boot::finishStart(Started started) {
    app_ = std::move(started.app);
    startMessage_ = std::move(started.startMessage);
    error_ = std::move(started.error);
    if (startMessage_) toolkit::debugLine("module not opened: " + *startMessage_);
    if (!error_ && started.resources) {
        const GameModule* module = started.resources->module.get();
        if (arguments_.scene && (!module || !module->cutscenes.find(*arguments_.scene))) {
            sceneMessage_ = "Cutscene not found: " + *arguments_.scene;
            toolkit::debugLine("cutscene not found: " + *arguments_.scene);
        }
        _activate(std::move(started.resources));
    }
    if (onChange_) onChange_();
}

void Boot::_activate(std::shared_ptr<GameResources> resources) {
    resources_ = std::move(resources);
    ++generation_;
    app_->audio->setModule(resources_->source, resources_->theme());
    app_->opened(*resources_->source,
                 resources_->module ? resources_->module->info.title : std::string());
}

std::optional<std::string> Boot::screenStartMessage() const {
    if (generation_ != 1 || (!startMessage_ && !sceneMessage_)) return std::nullopt;
    if (!startMessage_) return sceneMessage_;
    if (!sceneMessage_) return startMessage_;
    return *startMessage_ + "\n" + *sceneMessage_;
}

std::int64_t Boot::seed() const {
    if (options_.seed) return options_.seed();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<Game> Boot::createGame() {
    if (!resources_) return nullptr;
    if (std::unique_ptr<Game> scene = _sceneTest(*resources_)) return scene;
    GameOptions options;
    options.create = true;
    options.title = true;
    options.saves = resources_->saves;
    // The list the modules page shows is the stored one of this moment.
    app_->refreshHistory();
    options.moduleMenu = resources_->moduleMenu();
    options.canQuit = true;
    return std::make_unique<Game>(resources_->module, seed(), app_->settings, std::move(options));
}

std::unique_ptr<Game> Boot::_sceneTest(const GameResources& resources) {
    if (!arguments_.scene || sceneTried_ || generation_ != 1) return nullptr;
    sceneTried_ = true;
    if (!resources.module || !resources.module->cutscenes.find(*arguments_.scene)) return nullptr;
    auto game = std::make_unique<Game>(resources.module, seed(), app_->settings);
    game->startCutscene(*arguments_.scene);
    return game;
}

void Boot::openModule(const ModuleRequest& request,
                      std::function<void(std::optional<std::string>)> done) {
    if (std::holds_alternative<ClearRecentModules>(request)) {
        // Told only once the store holds the cleared list, and always on a
        // later turn of the main loop, as every other answer is.
        std::weak_ptr<const int> alive = alive_;
        auto answer = [alive, main = environment_.mainThread,
                       done = std::move(done)](std::optional<std::string> error) {
            std::optional<std::string> message;
            if (error) message = "Recent modules not cleared: " + *error;
            main->post([alive, done, message = std::move(message)] {
                if (!alive.expired() && done) done(message);
            });
        };
        if (app_) {
            app_->clearHistory(std::move(answer));
        } else {
            answer(std::string("still starting"));
        }
        return;
    }
    if (!app_) {
        environment_.mainThread->post(
            [alive = std::weak_ptr<const int>(alive_), done = std::move(done)] {
                if (!alive.expired() && done) done("Could not open the module: still starting");
            });
        return;
    }

    struct Opened {
        std::shared_ptr<GameResources> resources;  // none with a message, or for no choice
        std::optional<std::string> message;
    };
    _inBackground<Opened>(
        [app = app_, request, quitting = environment_.quitting]() {
            Opened opened;
            try {
                std::shared_ptr<const ModuleSource> source = app->opener->open(request);
                // Nobody is left to play what was opened.
                if (source && !quitting->stopped())
                    opened.resources = loadPlayable(app, std::move(source));
            } catch (const WorkStopped&) {
                // The application is quitting: there is nobody to tell.
            } catch (...) {
                opened.message = openFailure(std::current_exception());
                toolkit::debugLine("module not opened: " + *opened.message);
            }
            return opened;
        },
        [this, done = std::move(done)](Opened opened) {
            if (opened.resources) {
                _activate(std::move(opened.resources));
                if (onChange_) onChange_();
            }
            if (done) done(std::move(opened.message));
        });
}

void Boot::stopOpening() {
    // A download or a chooser still open (at start-up too, before app_ is
    // set) ends now rather than hold the exit up, or leave a chooser's
    // window behind on the desktop. The workers then give up what they were
    // about, and the exit waits for them: code of the application still
    // running on a worker as the process ends would find its statics gone.
    environment_.quitting->stop();
    if (!environment_.quitting->waitIdle(kExitFlush))
        toolkit::debugLine("opening or loading a module did not end before exit");
}

bool Boot::exitRequested() {
    stopOpening();
    if (app_) {
        // Writes go on in the background; the process must not end before the
        // last of them has reached the disk.
        if (!app_->flushStores(kExitFlush))
            toolkit::debugLine("preferences not all saved before exit");
        app_->audio->dispose();
    }
    return true;
}

void Boot::dispose() {
    alive_.reset();
    // Nobody is left to take what they would give.
    stopOpening();
}

}  // namespace quillmoor
