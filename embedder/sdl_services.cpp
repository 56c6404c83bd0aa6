#include "embedder/sdl_services.h"

#include <SDL.h>

#include <utility>

namespace quillmoor::embedder {

void SdlMainThread::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;  // the task is destroyed without running
        tasks_.push_back(std::move(task));
        // Under the lock, so that close cannot come between the test and the
        // push and SDL is never touched after it.
        SDL_Event wake{};
        wake.type = wakeEvent_;
        SDL_PushEvent(&wake);
    }
}

std::size_t SdlMainThread::runQueued() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& task : tasks)
        toolkit::runTask(task);
    return tasks.size();
}

void SdlMainThread::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(tasks_);
    }
    // Destroyed outside the lock: a task's captures may post in their
    // destructors.
}

void SdlClipboard::readText(std::function<void(std::optional<std::string>)> done) {
    std::optional<std::string> text;
    if (SDL_HasClipboardText()) {
        if (char* raw = SDL_GetClipboardText()) {
            text = std::string(raw);
            SDL_free(raw);
        }
    }
    main_->post(
        [text = std::move(text), done = std::move(done)]() mutable { done(std::move(text)); });
}

}  // namespace quillmoor::embedder
