/*
 * Runs tasks posted from any thread on the thread that calls runPending or runUntil. Posting
 * appends under a mutex and signals a condition; the running side takes tasks from the front, one
 * at a time, and hands them to runTask, which turns an exception into a debug line.
 */
#include "toolkit/main_thread.h"

#include <exception>
#include <string>

#include "toolkit/debug_console.h"

namespace quillmoor::toolkit {

void runTask(const std::function<void()>& task) noexcept {
    try {
        task();
    } catch (const std::exception& failure) {
        debugLine(std::string("task failed: ") + failure.what());
    } catch (...) {
        debugLine("task failed: unknown exception");
    }
}

void ManualMainThread::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

std::size_t ManualMainThread::runPending() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return ran;
            task = std::move(tasks_.front());
            // Removed before it runs, so pending() called from inside a task does not count that
            // task.
            tasks_.pop_front();
        }
        // Outside the lock: a task may post more.
        runTask(task);
        ++ran;
    }
}

bool ManualMainThread::runUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        runPending();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        // The queue is tested before sleeping, so a task posted since runPending returned is not
        // missed.
        if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) {
            // runPending locks the same mutex, so it must be released first.
            lock.unlock();
            runPending();
            return done();
        }
    }
}

std::size_t ManualMainThread::pending() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

}  // namespace quillmoor::toolkit
