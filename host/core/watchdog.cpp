/*
 * Ends the process from a detached thread after a delay, whether or not shutdown has finished.
 */
#include "host/core/watchdog.h"

#include <cstdlib>
#include <system_error>
#include <thread>

namespace quillmoor::host {

void endProcess(int code) {
    std::_Exit(code);
}

void startShutdownWatchdog(std::chrono::milliseconds grace,
                           std::function<void(int)> exitProcess) {
    if (!exitProcess) exitProcess = endProcess;
    try {
        // The thread outlives this call, so it owns its copies of both values.
        std::thread([grace, exitProcess = std::move(exitProcess)] {
            std::this_thread::sleep_for(grace);
            exitProcess(0);
        }).detach();
    } catch (const std::system_error&) {
    }
}

}  // namespace quillmoor::host
