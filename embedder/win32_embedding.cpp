#include "embedder/win32_embedding.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <string>

#include "embedder/view_controller.h"

namespace quillmoor::embedder::win32 {

namespace {

// The pump: a message-only window whose messages are turns of the engine's
// loop, a timer for the next frame or timer due, and a wake-up for anything
// that arrives meanwhile (an SDL event, a task posted by a worker).
constexpr wchar_t kPumpClass[] = L"QuillmoorEnginePump";
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT_PTR kTurnTimer = 1;

std::filesystem::path programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

std::filesystem::path fromProgram(const std::filesystem::path& folder,
                                  const std::filesystem::path& path) {
    return path.empty() || path.is_absolute() ? path : folder / path;
}

template <typename Function>
Function systemFunction(const wchar_t* library, const char* name) {
    HMODULE module = LoadLibraryW(library);
    if (!module) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

struct ViewController::Impl {
    SDL_Window* window = nullptr;
    HWND view = nullptr;
    HWND pump = nullptr;
    HWND topLevel = nullptr;
    std::unique_ptr<embedder::ViewController> controller;
    std::atomic<bool> wakePosted{false};
    bool running = true;     // until the application agrees to exit
    bool exitAgreed = false;  // the top-level window may close now
    bool inTurn = false;

    ~Impl() {
        if (window) SDL_DelEventWatch(&Impl::onEvent, this);
        controller.reset();
        if (pump) DestroyWindow(pump);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Called for every event SDL queues, on the thread that queues it.
    static int SDLCALL onEvent(void* self, SDL_Event* event) {
        // Every poll ends with a sentinel of SDL's own: nothing to wake for.
        if (event->type == SDL_POLLSENTINEL) return 0;
        static_cast<Impl*>(self)->wake();
        return 0;
    }

    void wake() {
        if (!wakePosted.exchange(true)) PostMessageW(pump, kWakeMessage, 0, 0);
    }

    void turn() {
        wakePosted = false;
        if (!running || inTurn) return;
        inTurn = true;
        running = controller->pump();
        inTurn = false;
        KillTimer(pump, kTurnTimer);
        if (!running) {
            // The application agreed: the window closes for good, and the
            // host's loop ends with it.
            exitAgreed = true;
            if (topLevel) PostMessageW(topLevel, WM_CLOSE, 0, 0);
            return;
        }
        const auto wait = controller->nextWake();
        if (wait.count() <= 0)
            wake();
        else
            SetTimer(pump, kTurnTimer, UINT(wait.count()), nullptr);
    }

    static LRESULT CALLBACK pumpProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        } else if (message == kWakeMessage || (message == WM_TIMER && wparam == kTurnTimer)) {
            if (auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                self->turn();
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
};

ViewController::ViewController(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)),
      engine_(new Engine(*this)),
      view_(new View(impl_->view)) {}

ViewController::~ViewController() = default;

std::unique_ptr<ViewController> ViewController::create(int width, int height,
                                                       const EngineProject& project,
                                                       std::string* error) {
    auto fail = [error](const std::string& why) -> std::unique_ptr<ViewController> {
        if (error) *error = why;
        return nullptr;
    };
    // The host's message loop dispatches every message, SDL's window's too;
    // SDL only collects what they tell.
    SDL_SetHint(SDL_HINT_WINDOWS_ENABLE_MESSAGELOOP, "0");
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(SDL_GetError());
    auto impl = std::make_unique<Impl>();

    // Not borderless, though it has no border as a child: SDL pins the client
    // area of a borderless window that is not resizable to the size it was
    // made with, whatever size the host gives it later, and then reports no
    // change of size, so the picture would never follow the host's window.
    impl->window = SDL_CreateWindow("", 0, 0, std::max(1, width), std::max(1, height),
                                    SDL_WINDOW_HIDDEN);
    if (!impl->window) return fail(SDL_GetError());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(impl->window, &info)) return fail(SDL_GetError());
    impl->view = info.info.win.window;
    // A child window from now on, parked where nothing is ever shown until
    // the host takes it into its own window; shown (SDL draws only into a
    // shown window) without taking the activation from anyone.
    SetParent(impl->view, HWND_MESSAGE);
    SetWindowLongPtrW(impl->view, GWL_STYLE, WS_CHILD | WS_CLIPSIBLINGS);
    ShowWindow(impl->view, SW_SHOWNA);

    const std::filesystem::path folder = programFolder();
    EngineProject resolved = project;
    resolved.bundleFolder = fromProgram(folder, project.bundleFolder);
    resolved.appLibrary = fromProgram(folder, project.appLibrary);
    resolved.icuDataFile = fromProgram(folder, project.icuDataFile);
    std::string why;
    impl->controller = embedder::ViewController::create(impl->window, resolved, &why);
    if (!impl->controller) return fail(why);

    WNDCLASSW pumpClass{};
    pumpClass.lpfnWndProc = &Impl::pumpProc;
    pumpClass.hInstance = GetModuleHandleW(nullptr);
    pumpClass.lpszClassName = kPumpClass;
    RegisterClassW(&pumpClass);  // fails harmlessly when registered before
    impl->pump = CreateWindowExW(0, kPumpClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), impl.get());
    if (!impl->pump) return fail("no message window (error " + std::to_string(GetLastError()) + ")");
    SDL_AddEventWatch(&Impl::onEvent, impl.get());
    impl->wake();
    return std::unique_ptr<ViewController>(new ViewController(std::move(impl)));
}

std::optional<LRESULT> ViewController::handleTopLevelWindowProc(HWND window, UINT message,
                                                                 WPARAM, LPARAM) {
    impl_->topLevel = window;
    if (message != WM_CLOSE || impl_->exitAgreed) return std::nullopt;
    // Closing asks the application, as on every platform: it answers at the
    // loop's next turn, and the window stays until it agrees.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return 0;
}

void ViewController::forceRedraw() {
    impl_->controller->forceRedraw();
    impl_->wake();
}

void Engine::reloadSystemFonts() {
    owner_.forceRedraw();
}

void Engine::setNextFrameCallback(std::function<void()> callback) {
    owner_.impl_->controller->onNextFrame(std::move(callback));
    owner_.impl_->wake();
}

UINT dpiForMonitor(HMONITOR monitor) {
    // shcore's GetDpiForMonitor with the effective DPI (type 0).
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const GetDpi getDpi = systemFunction<GetDpi>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (getDpi && monitor && SUCCEEDED(getDpi(monitor, 0, &x, &y)) && x > 0) return x;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : 96;
}

void resyncOutputStreams() {
    std::ios::sync_with_stdio(true);
    // A write that failed before there was a console left its stream failed.
    std::cout.clear();
    std::cerr.clear();
    std::clog.clear();
}

}  // namespace quillmoor::embedder::win32
