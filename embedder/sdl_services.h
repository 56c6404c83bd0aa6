#pragma once

// The toolkit's services over SDL2, for the loop that runs on the main
// thread (view_controller.h).

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "toolkit/app_public.h"
#include "toolkit/main_thread.h"

namespace quillmoor::embedder {

// Posted tasks wait in a queue of their own; a posting thread wakes the loop
// with an SDL user event (SDL_PushEvent may be called from any thread).
class SdlMainThread final : public toolkit::MainThread {
  public:
    // wakeEvent: the SDL event type registered for waking the loop.
    explicit SdlMainThread(std::uint32_t wakeEvent) : wakeEvent_(wakeEvent) {}

    void post(std::function<void()> task) override;
    // Runs the tasks queued so far (not those they queue); gives how many ran.
    std::size_t runQueued();
    // The loop has ended: the tasks still queued and every later one are
    // destroyed without running, and SDL is not touched again.
    void close();

  private:
    std::uint32_t wakeEvent_;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool closed_ = false;
};

class SdlClipboard final : public toolkit::Clipboard {
  public:
    explicit SdlClipboard(std::shared_ptr<toolkit::MainThread> main) : main_(std::move(main)) {}
    // SDL reads the clipboard at once; the text is handed over through the
    // main thread all the same, as the interface promises.
    void readText(std::function<void(std::optional<std::string>)> done) override;

  private:
    std::shared_ptr<toolkit::MainThread> main_;
};

class SdlExitControl final : public toolkit::ExitControl {
  public:
    void requestExit() override { requested_ = true; }
    // Takes the request: true once after requestExit.
    bool take() {
        const bool was = requested_;
        requested_ = false;
        return was;
    }

  private:
    bool requested_ = false;
};

}  // namespace quillmoor::embedder
