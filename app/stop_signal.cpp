#include "app/stop_signal.h"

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
    return ended_.wait_for(lock, timeout, [this] { return watches_.empty(); });
}

void StopSignal::_end(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    watches_.erase(id);
    if (watches_.empty()) ended_.notify_all();
}

}  // namespace quillmoor
