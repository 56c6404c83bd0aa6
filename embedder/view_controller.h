#pragma once

// The view controller: one window and the application that draws into it. It
// loads data/app.so, hands the application its arguments and the toolkit's
// services, runs the event and timer loop on the calling thread, and presents
// each frame the application gives (window_presenter.h): its picture enlarged
// by a whole number with nearest sampling, at a whole device pixel, on the
// backdrop.
//
// Everything runs on one thread, the one that made the controller. Timers and
// frame tickers are driven by the loop itself from the real clock (no SDL
// timer callbacks, which run on threads of their own). At rest the loop
// sleeps until the next timer, the next frame a ticker wants, or an event.

#include <SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "embedder/engine_project.h"
#include "embedder/sdl_keyboard.h"
#include "embedder/sdl_services.h"
#include "embedder/window_presenter.h"
#include "toolkit/app_public.h"
#include "toolkit/manual_services.h"

namespace quillmoor::embedder {

class ViewController {
  public:
    // Starts the application in the window. None, with the reason in error,
    // when it fails. The window must outlive the controller.
    static std::unique_ptr<ViewController> create(SDL_Window* window, const EngineProject& project,
                                                  std::string* error = nullptr);
    // Ends the application (on this thread). The library
    // stays loaded: worker threads of the application may still be running
    // its code until the process ends.
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Runs once, after the next frame has been presented.
    void onNextFrame(std::function<void()> callback);
    // Presents a frame at the next turn of the loop even if nothing changed.
    void forceRedraw() { redraw_ = true; }
    // Runs events, timers and frames until the application agrees to exit
    // (closing the window asks it).
    void run();
    // One turn of that loop without waiting, for a host whose own message
    // loop drives the embedder: the events queued, the tasks posted, the
    // timers and the frame that are due. False once the application has
    // agreed to exit.
    bool pump();
    // How soon the loop has something to do (a frame, a timer) without any
    // event: the longest a driving loop may wait before the next turn.
    std::chrono::milliseconds nextWake() const;

    // The size of the view in device pixels, with the device pixel ratio.
    toolkit::ViewMetrics metrics() const;

  private:
    ViewController(SDL_Window* window, std::uint32_t wakeEvent);
    bool _start(const EngineProject& project, std::string* error);
    // One event; false when it asks the loop to end.
    void _dispatch(SDL_Event& event);
    // One turn of the loop, waiting at most waitMs for an event: the events,
    // the posted tasks, the timers and the frame that are due, and the
    // application's answer to an exit request (false: the loop ends).
    bool _turn(std::uint64_t waitMs);
    void _frame();
    void _present(const toolkit::Frame& frame);
    // Waits at most waitMs for an event, then takes every event queued and
    // runs the posted tasks; true when there was anything.
    bool _pump(std::uint64_t waitMs);
    // How long the loop may sleep: until the next timer, the next frame a
    // ticker wants, or, with a change not yet shown, the next frame allowed.
    std::uint64_t _waitMs() const;

    SDL_Window* window_;
    WindowPresenter presenter_;
    std::uint64_t shownVersion_ = 0;
    bool redraw_ = true;
    bool dirty_ = true;  // something happened since the last frame
    bool quitAsked_ = false;
    std::vector<std::function<void()>> nextFrame_;

    std::shared_ptr<SdlMainThread> mainThread_;
    std::shared_ptr<toolkit::ManualScheduler> scheduler_;
    std::shared_ptr<SdlClipboard> clipboard_;
    std::shared_ptr<SdlExitControl> exitControl_;
    std::shared_ptr<SdlKeyboard> keyboard_;
    std::uint64_t startTicks_ = 0;
    std::uint64_t lastFrameTicks_ = 0;

    void* library_ = nullptr;
    std::unique_ptr<toolkit::App> app_;
};

}  // namespace quillmoor::embedder
