// A turn slower than the idle pass: once a turn takes longer than the pass's
// interval, a loop that counted the next pass from the time the last one was
// due, or fired passes re-armed inside its own step, would only ever run idle
// turns and never read the window again. The module here has a wide world
// map (past the size where cells get tables) full of wanderers, as many as
// make one turn take about 1.3 s, up to 200,000, and an idle pass of 1 s.
// Since people on such maps are found through a hash of occupied cells, even
// 200,000 of them take a small part of a second a turn on a desktop machine,
// so the case shows the slow turn only where turns are slow; `turn_s` tells
// how long one took. The real program plays it on SDL's dummy video driver,
// in a process of its own; after a few passes it gets SIGTERM, as a desktop
// session sends it, and the time it takes to end is the case's figure.

#include "bench/slow_turn_case.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench/program_run.h"
#include "data/json.h"
#include "data/module_loader.h"
#include "data/module_source.h"
#include "engine/core/module_language.h"
#include "engine/core/settings.h"
#include "engine/game/game.h"
#include "fuzz/bounded_run.h"

namespace quillmoor::bench {

namespace {

constexpr int kSide = 4200;           // 17.6 M cells: no cell tables
constexpr double kTurnSeconds = 1.3;  // longer than the idle pass, shorter than the answer's limit
constexpr int kFewest = 20'000;
constexpr int kMost = 200'000;
constexpr double kAnswerLimit = 2;

void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The small complete fixture module with one more map, a grass world of
// kSide cells a side with the given number of wanderers, where the party
// starts in the middle, and an idle pass every second.
void writeModule(const std::filesystem::path& folder, int wanderers) {
    std::filesystem::remove_all(folder);
    std::filesystem::copy(std::string(QUILLMOOR_FIXTURES_DIR) + "/modules/emberford", folder,
                          std::filesystem::copy_options::recursive);
    std::ifstream in(folder / "module.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json header = parseJson(text).value.value_or(Json::object());
    header["maps"].push_back("wide");
    header["start"] = {{"map", "wide"}, {"x", kSide / 2}, {"y", kSide / 2}};
    header["idlePassSeconds"] = 1;
    write(folder / "module.json", header.dump());
    std::string map = R"({"id":"wide","name":"Wide","kind":"world","legend":{".":"grass"},"rows":[)";
    const std::string row = '"' + std::string(kSide, '.') + '"';
    for (int y = 0; y < kSide; ++y)
        map += (y ? "," : "") + row;
    map += R"(],"npcs":[)";
    // On a lattice around the middle, a few cells apart so that each can move.
    const int across = int(std::ceil(std::sqrt(double(wanderers))));
    for (int i = 0; i < wanderers; ++i) {
        const int x = kSide / 2 - 2 * across + 4 * (i % across) + 1;
        const int y = kSide / 2 - 2 * across + 4 * (i / across) + 1;
        map += std::string(i ? "," : "") + R"({"id":"w)" + std::to_string(i) +
               R"(","name":"W","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
               R"(,"movement":"wander"})";
    }
    map += "]}";
    write(folder / "maps" / "wide.json", map);
}

// One turn of the module, played here: its seconds, -1 when it does not load.
double playOneTurn(const std::filesystem::path& folder) {
    auto source = std::make_shared<DirectoryModuleSource>(folder.string());
    ModuleLoadResult loaded = source->loader(engineModuleLanguage()).load();
    if (!loaded.module || loaded.report.errorCount() > 0) return -1;
    Settings settings;
    Game game(loaded.module, 1, settings);
    game.handle(kPassInput);  // the first turn settles what the start left
    const auto start = std::chrono::steady_clock::now();
    game.handle(kPassInput);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of one turn of the module with that many wanderers, played in a
// child process (its memory is not the bench's); -1 when it does not load.
double turnSeconds(const std::filesystem::path& folder, int wanderers) {
    writeModule(folder, wanderers);
    fuzz::BoundedRun run = fuzz::runBounded(
        [&] { return std::to_string(playOneTurn(folder)); }, 300);
    return run.finished ? std::stod(run.answer) : -1;
}

double peakMiB(const Process& program) {
    std::ifstream status("/proc/" + std::to_string(program.pid()) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024;
    return 0;
}

void slowTurn(benchmark::State& state,
              const std::function<void(double seconds, double peakMiB)>& report) {
    for (auto _ : state) {
        TempFolder work;
        const std::filesystem::path module = work.path() / "module";
        // Wanderers cost a turn as much as the map's people index lets them:
        // grow their number from a first measure, as far as the limit.
        int wanderers = kFewest;
        double turn = turnSeconds(module, wanderers);
        if (turn < 0) {
            state.SkipWithError("the generated module does not load");
            return;
        }
        // A turn costs up to the square of their number: aim by the square
        // root, and stop within a band around the aim.
        for (int tries = 0; tries < 5 && (turn < kTurnSeconds * 0.8 || turn > kTurnSeconds * 1.15);
             ++tries) {
            const double grow = std::clamp(std::sqrt(kTurnSeconds / std::max(turn, 1e-3)), 0.5, 4.0);
            const int next = std::clamp(int(wanderers * grow), kFewest / 4, kMost);
            if (next == wanderers) break;
            wanderers = next;
            turn = turnSeconds(module, wanderers);
        }
        writeModule(module, wanderers);

        Process program(QUILLMOOR_ENGINE, {module.string()},
                        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                         "QUILLMOOR_STORE_DIR=" + (work.path() / "store").string()});
        // Loading, then a few idle passes, each slower than the pass's interval.
        std::this_thread::sleep_for(std::chrono::duration<double>(4 + 4 * turn));
        if (!program.running()) {
            state.SkipWithError("the program ended by itself");
            return;
        }
        const double peak = peakMiB(program);
        const auto asked = std::chrono::steady_clock::now();
        program.signal(SIGTERM);
        const bool ended = program.waitExit(std::chrono::seconds(60));
        const double answer =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        state.SetIterationTime(answer);
        state.counters["turn_s"] = turn;
        state.counters["wanderers"] = wanderers;
        state.counters["peak_MiB"] = peak;
        state.SetLabel(ended ? (answer <= kAnswerLimit ? "ended after SIGTERM"
                                                       : "ended after SIGTERM, too late (limit 2 s)")
                             : "still running 60 s after SIGTERM");
        report(ended ? answer : 60, peak);
    }
}

}  // namespace

void registerSlowTurnCase(std::function<void(double seconds, double peakMiB)> report) {
    benchmark::RegisterBenchmark("program/slow-turn-answers-sigterm",
                                 [report](benchmark::State& state) { slowTurn(state, report); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace quillmoor::bench
