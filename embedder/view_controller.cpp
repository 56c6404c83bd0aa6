#include "embedder/view_controller.h"

#ifdef _WIN32
#include <SDL_syswm.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <chrono>

namespace quillmoor::embedder {

using std::chrono::milliseconds;

namespace {

// Frames are drawn at most this often; the application's own clock is
// quantised far more coarsely.
constexpr std::uint64_t kFrameMs = 16;
// The longest the loop sleeps when nothing is due: posted tasks and events
// wake it at once anyway, so this only bounds what a missed wake could cost.
constexpr std::uint64_t kMaxWaitMs = 1000;

// The application library stays loaded until the process ends: its worker
// threads may still run its code after the application has gone.
#ifdef _WIN32
void* openLibrary(const std::filesystem::path& file, std::string* error) {
    HMODULE library = LoadLibraryW(file.c_str());
    if (!library && error)
        *error = file.string() + ": cannot be loaded (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(library);
}

using Symbol = void (*)();
Symbol findSymbol(void* library, const char* name) {
    return reinterpret_cast<Symbol>(GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
void* openLibrary(const std::filesystem::path& file, std::string* error) {
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) *error = dlerror();
    return library;
}

void* findSymbol(void* library, const char* name) {
    return dlsym(library, name);
}
#endif

std::uint32_t buttonBit(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return toolkit::kPrimaryButton;
        case SDL_BUTTON_RIGHT:
            return toolkit::kSecondaryButton;
        case SDL_BUTTON_MIDDLE:
            return toolkit::kMiddleButton;
        default:
            return 0;
    }
}

std::uint32_t heldButtons(std::uint32_t state) {
    std::uint32_t buttons = 0;
    if (state & SDL_BUTTON_LMASK) buttons |= toolkit::kPrimaryButton;
    if (state & SDL_BUTTON_RMASK) buttons |= toolkit::kSecondaryButton;
    if (state & SDL_BUTTON_MMASK) buttons |= toolkit::kMiddleButton;
    return buttons;
}

}  // namespace

std::unique_ptr<ViewController> ViewController::create(SDL_Window* window,
                                                       const EngineProject& project,
                                                       std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<ViewController> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (!window) return fail("no window");
    const std::uint32_t wakeEvent = SDL_RegisterEvents(1);
    if (wakeEvent == std::uint32_t(-1)) return fail("no SDL event type left");
    // A 320 by 200 picture that changes a few cells at a time needs no
    // graphics card, and a GL driver costs far more memory than the whole
    // game (on Mesa's software GL, 90 MB of a 110 MB process): the frames go
    // straight into the window's own pixels, only where they changed.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    std::unique_ptr<ViewController> controller(new ViewController(window, wakeEvent));
    if (!controller->_start(project, error)) return nullptr;
    return controller;
}

ViewController::ViewController(SDL_Window* window, std::uint32_t wakeEvent)
    : window_(window),
      presenter_(window),
      mainThread_(std::make_shared<SdlMainThread>(wakeEvent)),
      // The queue's time is the real time since the loop began, also while a
      // callback runs: a timer that a slow turn starts counts from its end.
      scheduler_(std::make_shared<toolkit::ManualScheduler>(
          [this] { return milliseconds(std::int64_t(SDL_GetTicks64() - startTicks_)); })),
      clipboard_(std::make_shared<SdlClipboard>(mainThread_)),
      exitControl_(std::make_shared<SdlExitControl>()),
      keyboard_(std::make_shared<SdlKeyboard>()),
      startTicks_(SDL_GetTicks64()) {}

ViewController::~ViewController() {
    app_.reset();
    // Results of the application's workers that come later are dropped.
    mainThread_->close();
}

bool ViewController::_start(const EngineProject& project, std::string* error) {
    library_ = openLibrary(project.appLibrary, error);
    if (!library_) return false;
    const std::string& entryName = project.entryPoint;
    auto entry = reinterpret_cast<toolkit::AppEntry>(findSymbol(library_, entryName.c_str()));
    if (!entry) {
        if (error) *error = project.appLibrary.string() + " has no " + entryName;
        return false;
    }
    toolkit::AppImports imports;
    imports.arguments = project.arguments;
    imports.bundleFolder = project.bundleFolder;
    imports.icuDataFile = project.icuDataFile;
    imports.mainThread = mainThread_;
    imports.scheduler = scheduler_;
    imports.clipboard = clipboard_;
    imports.exitControl = exitControl_;
    imports.textInput = keyboard_;
    imports.view = metrics();
#ifdef _WIN32
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info)) imports.nativeView = info.info.win.window;
#endif
    app_.reset(entry(&imports));
    if (!app_) {
        if (error) *error = "the application did not start";
        return false;
    }
    return true;
}

toolkit::ViewMetrics ViewController::metrics() const {
    int width = 0, height = 0, windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    toolkit::ViewMetrics view;
    view.width = std::max(0, width);
    view.height = std::max(0, height);
    view.devicePixelRatio = windowWidth > 0 && width > 0 ? double(width) / windowWidth : 1.0;
    return view;
}

void ViewController::onNextFrame(std::function<void()> callback) {
    nextFrame_.push_back(std::move(callback));
    redraw_ = true;
}

bool ViewController::_pump(std::uint64_t waitMs) {
    bool any = false;
    SDL_Event event;
    // An input whose handling fails is reported and dropped; the next one
    // is handled as usual.
    auto dispatch = [&] { toolkit::runTask([&] { _dispatch(event); }); };
    if (waitMs > 0 ? SDL_WaitEventTimeout(&event, int(waitMs)) : SDL_PollEvent(&event)) {
        any = true;
        dispatch();
        while (SDL_PollEvent(&event))
            dispatch();
    }
    if (mainThread_->runQueued() > 0) any = true;
    if (exitControl_->take()) quitAsked_ = true;
    if (any) dirty_ = true;
    return any;
}

std::uint64_t ViewController::_waitMs() const {
    const std::int64_t now = scheduler_->now().count();
    std::int64_t wait = std::int64_t(kMaxWaitMs);
    auto until = [&](std::int64_t at) {
        wait = std::min(wait, std::max<std::int64_t>(0, at - now));
    };
    // Frames come no closer together than kFrameMs.
    const std::int64_t frameAllowed =
        std::int64_t(lastFrameTicks_) + std::int64_t(kFrameMs) - std::int64_t(startTicks_);
    // Something changed since the last frame: draw it when the frame rate allows.
    if (dirty_ || redraw_ || !nextFrame_.empty()) until(frameAllowed);
    if (std::optional<milliseconds> due = scheduler_->nextFrameDue())
        until(std::max(due->count(), frameAllowed));
    if (std::optional<milliseconds> due = scheduler_->nextDue()) until(due->count());
    return std::uint64_t(wait);
}

void ViewController::run() {
    while (_turn(_waitMs())) {
    }
}

bool ViewController::pump() {
    return _turn(0);
}

milliseconds ViewController::nextWake() const {
    return milliseconds(std::int64_t(_waitMs()));
}

bool ViewController::_turn(std::uint64_t waitMs) {
    _pump(waitMs);
    // The timers now due, one at a time, with the window's events read
    // between them: a slow callback costs its own time and no more, and
    // closing the window is heard after it.
    if (!quitAsked_ && scheduler_->catchUp([this] {
            _pump(0);
            return !quitAsked_;
        }) > 0)
        dirty_ = true;

    const std::int64_t now = scheduler_->now().count();
    const std::optional<milliseconds> ticker = scheduler_->nextFrameDue();
    const bool wanted =
        dirty_ || redraw_ || !nextFrame_.empty() || (ticker && ticker->count() <= now);
    if (wanted && SDL_GetTicks64() >= lastFrameTicks_ + kFrameMs) _frame();

    if (quitAsked_) {
        quitAsked_ = false;
        if (app_->exitRequested()) return false;
    }
    return true;
}

void ViewController::_dispatch(SDL_Event& event) {
    const toolkit::ViewMetrics view = metrics();
    auto deviceX = [&](double x) {
        int windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
        return windowWidth > 0 ? x * view.width / windowWidth : x;
    };
    auto deviceY = [&](double y) {
        int windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
        return windowHeight > 0 ? y * view.height / windowHeight : y;
    };

    switch (event.type) {
        case SDL_QUIT:
            quitAsked_ = true;
            return;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    app_->resize(view);
                    [[fallthrough]];
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                    redraw_ = true;
                    break;
                default:
                    break;
            }
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            keyboard_->dispatch(event, *app_);
            return;
        case SDL_MOUSEBUTTONDOWN: {
            if (event.button.which == SDL_TOUCH_MOUSEID) return;  // the touch comes as a finger
            toolkit::PointerEvent pointer;
            pointer.x = deviceX(event.button.x);
            pointer.y = deviceY(event.button.y);
            pointer.kind = toolkit::PointerKind::mouse;
            pointer.buttons =
                buttonBit(event.button.button) | heldButtons(SDL_GetMouseState(nullptr, nullptr));
            app_->pointerDown(pointer);
            break;
        }
        case SDL_FINGERDOWN: {
            toolkit::PointerEvent pointer;
            pointer.x = double(event.tfinger.x) * view.width;
            pointer.y = double(event.tfinger.y) * view.height;
            pointer.kind = toolkit::PointerKind::touch;
            pointer.buttons = toolkit::kPrimaryButton;
            app_->pointerDown(pointer);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) return;
            const double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            toolkit::ScrollEvent scroll;
            scroll.x = deviceX(event.wheel.mouseX);
            scroll.y = deviceY(event.wheel.mouseY);
            // SDL counts a turn away from the user (up) as positive y; the
            // toolkit counts up as negative, like a page moving back.
            scroll.dy = -double(event.wheel.preciseY) * flip;
            scroll.dx = double(event.wheel.preciseX) * flip;
            app_->scroll(scroll);
            break;
        }
        default:
            break;
    }
    // Anything but a key ends the wait for a late text.
    keyboard_->otherEvent();
}

void ViewController::_frame() {
    lastFrameTicks_ = SDL_GetTicks64();
    dirty_ = false;
    scheduler_->frame();
    toolkit::Frame frame;
    bool painted = false;
    toolkit::runTask([&] {
        frame = app_->frame();
        painted = true;
    });
    if (!painted) return;  // the window keeps what it showed
    if (frame.version == shownVersion_ && !redraw_) return;
    _present(frame);
    shownVersion_ = frame.version;
    redraw_ = false;
    std::vector<std::function<void()>> callbacks;
    callbacks.swap(nextFrame_);
    for (auto& callback : callbacks)
        callback();
}

void ViewController::_present(const toolkit::Frame& frame) {
    presenter_.present(frame, redraw_);
}

}  // namespace quillmoor::embedder
