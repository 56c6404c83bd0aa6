// The benchmark programs print their figures last, in lines of their own;
// this keeps each run's time for those lines.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmoor::bench {

// Prints as usual and keeps the mean real time per iteration of every run,
// in microseconds and in the order the runs ended. Runs that failed are not
// kept, so a summary never quotes a figure that was not measured.
class TimeRecorder : public benchmark::ConsoleReporter {
  public:
    // Runs the benchmarks the command line asks for, reporting through this.
    void runAll(int* argc, char** argv) {
        benchmark::Initialize(argc, argv);
        benchmark::RunSpecifiedBenchmarks(this);
        benchmark::Shutdown();
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            micros_.emplace_back(run.benchmark_name(),
                                 run.GetAdjustedRealTime() *
                                     (1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit)));
        }
    }

    const std::vector<std::pair<std::string, double>>& runs() const { return micros_; }

    // The first run whose name starts with prefix (names carry their
    // arguments and options after the function's name); 0 when none ran.
    double micros(std::string_view prefix) const {
        const auto* run = find(prefix);
        return run != nullptr ? run->second : 0;
    }
    bool ran(std::string_view prefix) const { return find(prefix) != nullptr; }

  private:
    const std::pair<std::string, double>* find(std::string_view prefix) const {
        for (const auto& entry : micros_) {
            if (std::string_view(entry.first).substr(0, prefix.size()) == prefix) return &entry;
        }
        return nullptr;
    }

    std::vector<std::pair<std::string, double>> micros_;
};

}  // namespace quillmoor::bench
