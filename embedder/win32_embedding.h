#pragma once

// Everything the Windows host uses of the embedder, and nothing more.
//
// The host owns the top-level window and runs the Windows message loop. The
// embedder makes the engine (the application library with its services) and
// its view, an SDL window that the host makes a child of its own window.
// Nothing here runs a loop of its own: the messages the host dispatches drive
// the engine, its timers and its frames.
//
// Everything is called on the thread that runs the message loop.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "embedder/engine_project.h"

namespace quillmoor::embedder::win32 {

class ViewController;

// The engine: the running application.
class Engine {
  public:
    // The system's fonts changed. The application draws only its own bitmap
    // fonts, so nothing is reloaded: the view is drawn again.
    void reloadSystemFonts();
    // Runs once, after the next frame has been drawn into the view.
    void setNextFrameCallback(std::function<void()> callback);

  private:
    friend class ViewController;
    explicit Engine(ViewController& owner) : owner_(owner) {}
    ViewController& owner_;
};

// The engine's view: a window the host places inside its own.
class View {
  public:
    HWND nativeWindow() const { return window_; }

  private:
    friend class ViewController;
    explicit View(HWND window) : window_(window) {}
    HWND window_;
};

class ViewController {
  public:
    // Makes the engine from the project (relative paths are taken from the
    // program's folder) and a view of width by height pixels. None, with the
    // reason in error, when either cannot be made.
    static std::unique_ptr<ViewController> create(int width, int height,
                                                  const EngineProject& project,
                                                  std::string* error = nullptr);
    // Ends the application and takes the view and the engine with it.
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    Engine* engine() { return engine_.get(); }
    View* view() { return view_.get(); }

    // Offers the embedder a message of the top-level window holding the
    // view; its result when the embedder handled it. Closing the window asks
    // the application, which ends the run when it agrees: the window is then
    // closed for good.
    std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                    LPARAM lparam);
    // Draws a frame at once, even if nothing changed.
    void forceRedraw();

  private:
    struct Impl;
    explicit ViewController(std::unique_ptr<Impl> impl);
    friend class Engine;

    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<View> view_;
};

// The DPI of a monitor: its effective DPI where Windows tells it (8.1 and
// later), else the desktop's.
UINT dpiForMonitor(HMONITOR monitor);

// Standard output and error were pointed at a console: the C++ streams
// follow them again.
void resyncOutputStreams();

}  // namespace quillmoor::embedder::win32
