#pragma once

// Runs a piece of work in a child process and measures it: its wall time and
// the peak of its resident memory above what the process held when the work
// began. A child that passes the time limit is killed; a crash, a sanitizer
// report or an exception ends the child without a result. The tests replay
// hostile inputs this way so that one runaway input fails its own test
// rather than the whole test program, and the benchmarks measure each case
// on its own.

#include <cstdint>
#include <functional>
#include <string>

namespace quillmoor::fuzz {

struct BoundedRun {
    bool finished = false;        // the work returned, within the time limit
    std::string answer;           // what the work returned
    double seconds = 0;           // wall time of the work
    double cpuSeconds = 0;        // processor time of the work, all threads
    std::uint64_t peakBytes = 0;  // resident memory at its peak, above the start
    std::string failure;          // what happened instead, when not finished
};

// The work's answer is any text it wants to hand back (its outcome, for the
// caller to check).
BoundedRun runBounded(const std::function<std::string()>& work, double timeLimitSeconds);

}  // namespace quillmoor::fuzz
