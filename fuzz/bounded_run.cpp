#include "fuzz/bounded_run.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace quillmoor::fuzz {
namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), or 0.
std::uint64_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.starts_with(prefix)) return std::stoull(line.substr(prefix.size())) * 1024;
    }
    return 0;
}

double cpuNow() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The resident size of a process from /proc/<pid>/statm, or 0.
std::uint64_t residentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    std::uint64_t pages = 0;
    std::uint64_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

struct Result {
    double seconds;
    double cpuSeconds;
    std::uint64_t highBytes;  // the kernel's high-water mark when the work ended
    std::size_t answerSize;   // bytes of the answer that follow
};

bool readAll(int from, void* into, std::size_t size) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        ssize_t got = read(from, at, size);
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int to, const void* from, std::size_t size) {
    const auto* at = static_cast<const char*>(from);
    while (size > 0) {
        ssize_t put = write(to, at, size);
        if (put <= 0) return false;
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace
}  // namespace quillmoor::fuzz

// Given back to the system by the sanitizers' allocator, where there is one.
extern "C" void __sanitizer_purge_allocator() __attribute__((weak));

namespace quillmoor::fuzz {
namespace {

[[noreturn]] void runChild(const std::function<std::string()>& work, int out) {
    // Free memory the parent held stays resident in the child, where new
    // allocations would reuse it unseen: give it back before measuring.
    if (&__sanitizer_purge_allocator != nullptr) {
        __sanitizer_purge_allocator();
    } else {
        malloc_trim(0);
    }
    // Start the high-water mark from here (a fresh child's starts at its own
    // size already; this makes sure of it where the kernel allows).
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    // The parent watches the child's size from the moment it knows where the
    // work starts.
    const std::uint64_t before = statusBytes("VmRSS");
    if (!writeAll(out, &before, sizeof before)) _exit(4);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuNow();
    std::string answer;
    try {
        answer = work();
    } catch (...) {
        _exit(3);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    Result result{took.count(), cpuNow() - cpuStart, statusBytes("VmHWM"), answer.size()};
    bool sent =
        writeAll(out, &result, sizeof result) && writeAll(out, answer.data(), answer.size());
    // Leave without exit handlers: the parent's buffers and leak checks are
    // not this child's to run.
    _exit(sent ? 0 : 4);
}

}  // namespace

BoundedRun runBounded(const std::function<std::string()>& work, double timeLimitSeconds) {
    BoundedRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        run.failure = "no pipe";
        return run;
    }
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        run.failure = "no fork";
        return run;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        runChild(work, pipeEnds[1]);
    }
    close(pipeEnds[1]);

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimitSeconds);
    // First the child's size where the work starts, then, once it ends, the
    // result and the answer; the pipe is emptied as the child runs, so that a
    // long answer cannot keep it from ending.
    std::uint64_t startBytes = 0;
    bool started = readAll(pipeEnds[0], &startBytes, sizeof startBytes);
    fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
    std::string received;
    auto drain = [&] {
        char chunk[4096];
        ssize_t got;
        while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
            received.append(chunk, static_cast<std::size_t>(got));
    };
    // The kernel's high-water mark is brought up to date only now and then,
    // and memory given back in between can hide a peak from it; watching the
    // child's size meanwhile catches what it misses.
    int status = 0;
    bool timedOut = false;
    std::uint64_t watched = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        watched = std::max(watched, residentBytes(child));
        drain();
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    drain();
    close(pipeEnds[0]);
    Result result{};
    bool got = started && received.size() >= sizeof result;
    if (got) {
        std::memcpy(&result, received.data(), sizeof result);
        got = received.size() == sizeof result + result.answerSize;
    }

    if (timedOut) {
        run.failure = "still running after " + std::to_string(timeLimitSeconds) + " s";
    } else if (WIFSIGNALED(status)) {
        run.failure = std::string("ended by signal ") + strsignal(WTERMSIG(status));
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        run.failure = "the work threw";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !got) {
        run.failure = "ended with exit code " + std::to_string(WEXITSTATUS(status));
    } else {
        run.finished = true;
        run.answer = received.substr(sizeof result);
        run.seconds = result.seconds;
        run.cpuSeconds = result.cpuSeconds;
        std::uint64_t high = std::max(watched, result.highBytes);
        run.peakBytes = high > startBytes ? high - startBytes : 0;
    }
    return run;
}

}  // namespace quillmoor::fuzz
