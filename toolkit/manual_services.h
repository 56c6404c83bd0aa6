#pragma once

// Hand-driven forms of the embedder's services (toolkit/app_public.h), for
// tests and headless runs: time moves only when the caller says so, the
// clipboard holds what the test puts there, and exit requests are counted.
// The embedder's own timer queue is a ManualScheduler that its loop moves on
// by the real clock, so tests and the program run the same queue.
//
// Like the embedder's own, they run every callback on the caller's thread and
// never inside the call that schedules it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/app_public.h"
#include "toolkit/main_thread.h"

namespace quillmoor::toolkit {

class ManualScheduler final : public Scheduler {
  public:
    // The time since the scheduler was made, as a clock tells it.
    using Clock = std::function<std::chrono::milliseconds()>;

    // Without a clock time moves only when advance says so. With one (the
    // embedder's real clock) it also moves while callbacks run, so a timer
    // started at the end of a slow callback counts from then, not from the
    // time the callback was due.
    explicit ManualScheduler(Clock clock = {});
    ~ManualScheduler() override;

    std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay,
                                      std::function<void()> fire) override;
    std::unique_ptr<Timer> startTicker(
        std::function<NextFrame(std::chrono::milliseconds elapsed)> onFrame) override;

    // The time since the scheduler was made.
    std::chrono::milliseconds now() const;
    // Moves the time forward by step, firing the timers that were waiting
    // when it was called and fall due on the way, each at its own time, in
    // due order (equal times in the order started). A timer started by a
    // callback waits for the next call even when it falls within the step:
    // no chain of timers can hold the caller. Before every callback but the
    // first, between() runs when given; false stops, and the timers left
    // wait for the next call. Gives how many timers fired.
    std::size_t advance(std::chrono::milliseconds step,
                        const std::function<bool()>& between = {});
    // With a clock: advance up to the clock's time.
    std::size_t catchUp(const std::function<bool()>& between = {});
    // One frame: every running ticker gets the time since it started.
    void frame();
    // When (from the scheduler's start) the tickers next want a frame: the
    // earliest of their wishes at their last frame; now when one wants every
    // frame or has had none yet; none without tickers.
    std::optional<std::chrono::milliseconds> nextFrameDue() const;
    // Frames every frameStep while advancing by total: advance, frame, ...
    void run(std::chrono::milliseconds total, std::chrono::milliseconds frameStep);
    // Timers waiting to fire.
    std::size_t pendingTimers() const;
    // When the next timer falls due (from the scheduler's start), none when
    // none waits.
    std::optional<std::chrono::milliseconds> nextDue() const;
    // Running tickers.
    std::size_t tickers() const;

    // The queue and the clock, shared with the handles of its timers.
    struct State;

  private:
    std::shared_ptr<State> state_;
};

// Holds a text; a read hands it over through the main thread.
class MemoryClipboard final : public Clipboard {
  public:
    explicit MemoryClipboard(std::shared_ptr<MainThread> main) : main_(std::move(main)) {}
    void readText(std::function<void(std::optional<std::string>)> done) override;

    std::optional<std::string> text;  // none: no text on the clipboard

  private:
    std::shared_ptr<MainThread> main_;
};

// Counts the requests; the test answers them by asking the application.
class RecordingExitControl final : public ExitControl {
  public:
    void requestExit() override { ++requests; }
    int requests = 0;
};

}  // namespace quillmoor::toolkit
