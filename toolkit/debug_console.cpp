/*
 * Sends diagnostic lines to a replaceable sink, or to standard error while none is set. One mutex
 * covers both writing and swapping, so a swap waits for a line in progress.
 */
#include "toolkit/debug_console.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace quillmoor::toolkit {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(std::string_view)>& sinkSlot() {
    static std::function<void(std::string_view)> sink;
    return sink;
}

}  // namespace

void debugLine(std::string_view line) {
    // Held while the sink runs, so a sink must not call debugLine or setDebugSink.
    std::lock_guard lock(sinkMutex());
    if (sinkSlot()) {
        sinkSlot()(line);
        return;
    }
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::function<void(std::string_view)> setDebugSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(sinkMutex());
    std::function<void(std::string_view)> old = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return old;
}

}  // namespace quillmoor::toolkit
