#include "app/stop_signal.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <utility>

namespace quillmoor {

StopSignal::Watch::~Watch() {
    if (signal_) signal_->_end(id_);
}

StopSignal::Watch StopSignal::watch(std::function<void()> wake) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        if (!stopped()) {
            watches_.emplace(id, std::move(wake));
            return Watch(this, id);
        }
    }
    wake();
    // Registered as ended already: its destructor finds nothing to remove.
    return Watch(this, id);
}

void StopSignal::stop() {
    std::lock_guard lock(mutex_);
    if (stopped()) return;
    stopped_.store(true, std::memory_order_release);
    // Woken under the lock: a watch that ends meanwhile waits for its wake to
    // return before it frees what the wake touches.
    for (auto& [id, wake] : watches_)
        wake();
}

bool StopSignal::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
#ifdef _WIN32
    // A worker's window that one of this thread's windows owns (a chooser
    // owned by the program's window) sends this thread messages as it closes,
    // and waits for their answers: they are answered while waiting, else the
    // worker would wait for the end of this wait. Only sent messages: what
    // is posted stays queued for the loop.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + timeout;
    while (!watches_.empty()) {
        const Clock::duration left = end - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        const Clock::duration step = std::min<Clock::duration>(left, std::chrono::milliseconds(5));
        if (ended_.wait_for(lock, step, [this] { return watches_.empty(); })) break;
        lock.unlock();
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        lock.lock();
    }
    return true;
#else
    return ended_.wait_for(lock, timeout, [this] { return watches_.empty(); });
#endif
}

void StopSignal::_end(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    watches_.erase(id);
    if (watches_.empty()) ended_.notify_all();
}

}  // namespace quillmoor
