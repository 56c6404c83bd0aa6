#pragma once

// The shutdown watchdog: once the host's loop has ended, whatever shutdown
// still waits for (a store's last write, a worker's file) has a little time,
// and then the process ends regardless.

#include <chrono>
#include <functional>

namespace quillmoor::host {

inline constexpr std::chrono::milliseconds kShutdownGrace{3000};

// Ends the process at once with the code, running no exit handlers.
void endProcess(int code);

// Starts a detached thread that sleeps for grace and then calls
// exitProcess(0) (endProcess when none is given), whatever the other threads
// are doing. A thread that cannot be started leaves shutdown unguarded.
void startShutdownWatchdog(std::chrono::milliseconds grace = kShutdownGrace,
                           std::function<void(int)> exitProcess = {});

}  // namespace quillmoor::host
