// How much a whole module load costs next to a plain parse of the same JSON
// files, and how much memory the load takes at its peak next to the size of
// those files.
//
// The program writes a large generated module to a temporary folder, then
// times the load from that folder (DirectoryModuleSource and its loader, the
// module validator included), the validator alone, and the plain
// nlohmann/json parse of every file, read from the same folder. The module is
// one a careful author could have written: it loads without an error or a
// warning, so the validator walks all of it. The
// memory figure comes from counting every allocation through the global
// operator new and delete of this program: the high-water mark of live bytes
// while one load runs, less what was live before it.
//
// Measure in a Release build without sanitizers.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/large_module.h"
#include "data/json.h"
#include "data/module_loader.h"
#include "data/module_source.h"
#include "data/module_validator.h"
#include "engine/core/module_language.h"

// ---------------------------------------------------------------- allocation counting

namespace {

// Counting is on from the start until memory has been measured, and off for
// the timings, which it would otherwise weigh on.
std::atomic<bool> gCounting{true};
std::atomic<std::int64_t> gLive{0};
std::atomic<std::int64_t> gPeak{0};

void noteAllocated(void* p) {
    if (!p || !gCounting.load(std::memory_order_relaxed)) return;
    auto size = static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t live = gLive.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t peak = gPeak.load(std::memory_order_relaxed);
    while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void noteFreed(void* p) {
    if (!p || !gCounting.load(std::memory_order_relaxed)) return;
    gLive.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    noteAllocated(p);
    return p;
}

void release(void* p) noexcept {
    noteFreed(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    release(p);
}

// ---------------------------------------------------------------- the module

namespace {

using quillmoor::Json;
namespace fs = std::filesystem;
using quillmoor::bench::large::generate;

// The generated module on disk, made once for the whole run.
struct BenchModule {
    fs::path root;
    std::vector<fs::path> files;
    std::uintmax_t jsonBytes = 0;

    BenchModule() {
        std::string pattern = (fs::temp_directory_path() / "quillmoor-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root = pattern;
        for (const auto& [path, json] : generate()) {
            fs::path file = root / path;
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << json.dump(2);
            files.push_back(file);
            jsonBytes += fs::file_size(file);
        }
    }
    ~BenchModule() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

BenchModule& benchModule() {
    static BenchModule module;
    return module;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(fs::file_size(path), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

void BM_Load(benchmark::State& state) {
    const BenchModule& module = benchModule();
    for (auto _ : state) {
        quillmoor::DirectoryModuleSource source(module.root.string());
        quillmoor::ModuleLoadResult result =
            source.loader(quillmoor::engineModuleLanguage()).load();
        if (!result.module || !result.report.errors.empty()) {
            state.SkipWithError("the generated module does not load cleanly");
            break;
        }
        benchmark::DoNotOptimize(result.module.get());
    }
}
// Other work on the machine makes single runs noisy: the closing lines use the
// median of several.
// The CPU column counts every thread of the process, so that it holds the
// folder's reader threads too.
BENCHMARK(BM_Load)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// The validator alone, over the module the load gave: its share of BM_Load.
void BM_Validate(benchmark::State& state) {
    const BenchModule& module = benchModule();
    quillmoor::DirectoryModuleSource source(module.root.string());
    quillmoor::ModuleLoadResult loaded = source.loader(quillmoor::engineModuleLanguage()).load();
    if (!loaded.module) {
        state.SkipWithError("the generated module does not load");
        return;
    }
    for (auto _ : state) {
        quillmoor::ValidationReport report;
        quillmoor::ModuleValidator(*loaded.module, report, quillmoor::engineModuleLanguage()).run();
        benchmark::DoNotOptimize(report.errors.data());
    }
}
BENCHMARK(BM_Validate)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_PlainParse(benchmark::State& state) {
    const BenchModule& module = benchModule();
    for (auto _ : state) {
        for (const fs::path& file : module.files) {
            nlohmann::json json = nlohmann::json::parse(readFile(file));
            benchmark::DoNotOptimize(json);
        }
    }
}
BENCHMARK(BM_PlainParse)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Keeps each benchmark's median time per iteration for the closing lines.
class KeepingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                !run.error_occurred) {
                const auto iterations = static_cast<double>(run.iterations);
                seconds[run.run_name.function_name] = run.real_accumulated_time / iterations;
                cpuSeconds[run.run_name.function_name] = run.cpu_accumulated_time / iterations;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    std::map<std::string, double> cpuSeconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const BenchModule& module = benchModule();
    std::printf("module: %zu files, %ju bytes of JSON\n", module.files.size(), module.jsonBytes);

    // Memory first, on a quiet heap: everything live at the peak beyond what
    // was live before the load is the load's.
    std::int64_t before = gLive.load();
    gPeak.store(before);
    std::int64_t held = 0;
    {
        quillmoor::DirectoryModuleSource source(module.root.string());
        quillmoor::ModuleLoadResult result =
            source.loader(quillmoor::engineModuleLanguage()).load();
        held = gLive.load() - before;
        if (!result.module || !result.report.errors.empty() || !result.report.warnings.empty()) {
            std::printf("the generated module does not load cleanly:\n%s\n",
                        result.report.toString().c_str());
            return 1;
        }
    }
    std::int64_t peak = gPeak.load() - before;
    gCounting.store(false);

    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    double load = reporter.seconds["BM_Load"];
    double validate = reporter.seconds["BM_Validate"];
    double parse = reporter.seconds["BM_PlainParse"];
    double json = static_cast<double>(module.jsonBytes);
    std::printf("load: %.1f ms, of which validation %.1f ms\n", load * 1000, validate * 1000);
    std::printf("plain parse: %.1f ms\n", parse * 1000);
    std::printf("loaded module: %.1f MiB held, %.1f MiB at the peak of the load; JSON %.1f MiB\n",
                static_cast<double>(held) / (1 << 20), static_cast<double>(peak) / (1 << 20),
                json / (1 << 20));
    // On a busy machine the load's wall time suffers most, since it waits on
    // reader threads; its CPU time over every thread is the steadier figure.
    const double loadCpu = reporter.cpuSeconds["BM_Load"];
    const double parseCpu = reporter.cpuSeconds["BM_PlainParse"];
    std::printf("load/parse ratio in CPU time: %.2f\n", parseCpu > 0 ? loadCpu / parseCpu : 0.0);
    std::printf("load/parse ratio: %.2f\n", parse > 0 ? load / parse : 0.0);
    std::printf("memory/json ratio: %.2f\n", static_cast<double>(peak) / json);
    return 0;
}
