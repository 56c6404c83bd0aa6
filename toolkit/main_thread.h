#pragma once

// The application's one thread, as work running elsewhere sees it.
//
// Everything the application does happens on one thread. Slow work (reading a
// module, decoding its pictures, opening a package, writing the preferences)
// runs on worker threads and hands its result back by posting a task, which
// the application thread runs between frames. A task that reaches a screen,
// store or game that has gone in the meantime must do nothing: runInBackground
// takes the owner as a weak pointer and drops the result when it has expired.
//
// The embedder implements MainThread over its event loop; ManualMainThread is
// driven by hand, for tests and for headless runs.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace quillmoor::toolkit {

class MainThread {
  public:
    virtual ~MainThread() = default;

    // Queues the task to run on the application thread after every task posted
    // before it. Safe from any thread, the application thread included (the
    // task then runs later, never inside post). A task posted after the loop
    // has ended is destroyed without running.
    virtual void post(std::function<void()> task) = 0;
};

// Tasks run only when runPending or runUntil is called, on the caller's
// thread, which thereby is the application thread.
class ManualMainThread final : public MainThread {
  public:
    void post(std::function<void()> task) override;

    // Runs the queued tasks, and those they queue, until none is left; gives
    // how many ran.
    std::size_t runPending();
    // Runs tasks as they are posted until done() holds (tested before each
    // wait) or the timeout has passed; gives whether done() held.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Tasks queued and not yet run.
    std::size_t pending() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

// Runs one callback of the application thread (a posted task, a timer, a
// frame): an exception that it lets out is written to the debug console with
// its text, and the loop goes on. Nothing that one task does wrong may end
// the program.
void runTask(const std::function<void()>& task) noexcept;

// Runs work on a thread of its own and then done(result) on the application
// thread, unless the owner has expired by then (the result is then dropped).
// work must not throw: it carries its failures in its result. The worker
// shares the MainThread, so a loop that ends first only makes it drop the
// result.
template <typename Result>
void runInBackground(std::shared_ptr<MainThread> main, std::weak_ptr<const void> owner,
                     std::function<Result()> work, std::function<void(Result)> done) {
    std::thread([main = std::move(main), owner = std::move(owner), work = std::move(work),
                 done = std::move(done)]() mutable {
        auto result = std::make_shared<Result>(work());
        main->post([owner = std::move(owner), result, done = std::move(done)] {
            if (owner.expired()) return;
            done(std::move(*result));
        });
    }).detach();
}

}  // namespace quillmoor::toolkit
