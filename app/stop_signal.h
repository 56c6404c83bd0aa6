#pragma once

// The application is quitting: work that waits on the outside world (a
// download, a file chooser) must end at once rather than hold the exit up.
//
// Such work runs on a worker thread. It watches the signal while it waits,
// giving a wake routine that stop() calls from the quitting thread (to wake a
// poll or a libcurl loop), and tests stopped() when woken. The exit then waits
// for every watch to end, so that a worker has let go of its child process and
// its connections before the process ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

namespace quillmoor {

// Work gave up because the application is quitting. Its result is never
// shown: the exit has been allowed by then.
class WorkStopped : public std::runtime_error {
  public:
    WorkStopped() : std::runtime_error("stopped: the application is quitting") {}
};

class StopSignal {
  public:
    StopSignal() = default;
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // While a Watch lives, stop() calls its wake routine (once). A watch made
    // after stop() calls it at once, inside watch().
    class Watch {
      public:
        Watch(Watch&& other) noexcept : signal_(other.signal_), id_(other.id_) {
            other.signal_ = nullptr;
        }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        Watch& operator=(Watch&&) = delete;
        ~Watch();

      private:
        friend class StopSignal;
        Watch(StopSignal* signal, std::uint64_t id) : signal_(signal), id_(id) {}
        StopSignal* signal_;
        std::uint64_t id_;
    };

    // wake must be safe to call from another thread, quick, and must not touch
    // the signal.
    [[nodiscard]] Watch watch(std::function<void()> wake);

    // From now on stopped() holds; every live watch is woken.
    void stop();
    bool stopped() const { return stopped_.load(std::memory_order_acquire); }

    // Waits until no watch is left, at most timeout; true when none is. On
    // Windows the waiting thread answers the messages other threads send its
    // windows meanwhile (it runs their window procedures, nothing posted).
    bool waitIdle(std::chrono::milliseconds timeout);

  private:
    void _end(std::uint64_t id);

    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    std::map<std::uint64_t, std::function<void()>> watches_;
    std::uint64_t nextId_ = 1;
};

}  // namespace quillmoor
