// The slow-turn case of bench/hostile_load: a module whose every turn takes
// longer than its idle pass, played by the real program, which must still
// hear its window's events and end within 2 s of SIGTERM.
#pragma once

#include <functional>

namespace quillmoor::bench {

// Registers the case's benchmark. It reports, through report, the seconds the
// program took to end after SIGTERM and its peak memory in MiB.
void registerSlowTurnCase(std::function<void(double seconds, double peakMiB)> report);

}  // namespace quillmoor::bench
