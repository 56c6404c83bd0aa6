// What the program costs at rest: quillmoor_engine in a real window on a
// virtual X server (the bench's own DISPLAY when it has one), with a fresh
// preferences store, left alone at the start cell of the built-in module once
// it has settled, for 20 s by default. Nothing is pressed: the tiles animate,
// the cursor blinks and the idle pass takes its turns, as for a player who
// has stepped away. The last line gives the share of one core it used:
//
//   idle cpu %: 0.31
//
// Measure in a Release build without sanitizers; --idle_seconds=N changes
// the time watched.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/program_run.h"

namespace {

using namespace quillmoor::bench;

double gSeconds = 20;
double gIdlePercent = -1;

// Waits until the program has loaded and shows its first frames: a whole
// second in which it used less than a tenth of a core, at most a minute.
bool settle(Process& program) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    double before = program.cpuSeconds();
    while (std::chrono::steady_clock::now() < end && program.running()) {
        std::this_thread::sleep_for(1s);
        const double now = program.cpuSeconds();
        if (now >= 0 && now - before < 0.1) return true;
        before = now;
    }
    return false;
}

void IdleProgram(benchmark::State& state) {
    for (auto _ : state) {
        Display display;
        if (display.name().empty()) {
            state.SkipWithError("no X display and no Xvfb to start");
            return;
        }
        TempFolder store;
        Process program(QUILLMOOR_ENGINE, {},
                        {"DISPLAY=" + display.name(), "QUILLMOOR_STORE_DIR=" + store.path().string()});
        if (program.pid() <= 0 || !settle(program)) {
            state.SkipWithError("the program did not start and settle");
            return;
        }
        const double cpuBefore = program.cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(gSeconds));
        const double cpu = program.cpuSeconds() - cpuBefore;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!program.running()) {
            state.SkipWithError("the program ended while it was watched");
            return;
        }
        gIdlePercent = 100 * cpu / wall;
        state.SetIterationTime(wall);
        state.counters["cpu_ms"] = cpu * 1000;
        state.counters["idle_cpu_pct"] = gIdlePercent;
        program.signal(SIGTERM);
        program.waitExit(10s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Our own option first, so that the benchmark library does not see it.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--idle_seconds=", 15) == 0) {
            gSeconds = std::max(1.0, std::atof(argv[i] + 15));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("IdleProgram", IdleProgram)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gIdlePercent >= 0) std::printf("idle cpu %%: %.2f\n", gIdlePercent);
    return 0;
}
