// The time and the peak memory of opening hostile packages: each one decoded
// and loaded as the application would, in a child process of its own, so that
// the peak of one case is not the peak of another.
//
// The cases are the worst ones known: the packages kept under
// fuzz/worst_cases/zip_package/ (a list of zeros that makes four report lines
// an element, one far past the cap on a module's JSON text, and an entry that
// lies about its size), lists that fill the JSON cap exactly with the
// cheapest elements to write and the dearest to hold, and modules that fill it
// with records the validator must go through (distinct items, a map of
// events, one condition of a million names). Then hostile modules that attack
// play and the folder sources (fuzz/hostile_modules.h), each opened, loaded
// and played as the application would: a message naming a string variable of
// 4 MiB four thousand times, 200,000 people wandering a map too large for
// cell tables, a scene whose cast plays 100,000 people, and folders of sparse
// files of 500 MiB (forty maps; forty-eight tiles, declaring small pictures
// or one the whole pixel budget), made in a temporary folder so that they
// take no disk. Every case must stay under 10 s and 1 GiB; the last line gives
// the worst of each. The slow-turn case (bench/slow_turn_case.cpp) plays a
// module in the real program instead: its time is how long the program takes
// to end after SIGTERM, at most 2 s.
//
// Measure in a Release build without sanitizers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/module_loader.h"
#include "data/module_package.h"
#include "engine/core/module_language.h"
#include "bench/slow_turn_case.h"
#include "fuzz/bounded_run.h"
#include "fuzz/hostile_modules.h"
#include "fuzz/worst_cases.h"

namespace {

using quillmoor::Bytes;
using namespace quillmoor::fuzz;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr double kTimeLimit = 60;

Bytes regression(const std::string& name) {
    std::ifstream in(std::string(QUILLMOOR_WORST_CASES) + "/zip_package/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// As many elements as fill the JSON cap beside the small module.json.
std::size_t fillingTheCap(std::string_view element) {
    const std::size_t room = quillmoor::ModuleLoader::kMaxJsonBytes -
                             std::char_traits<char>::length(kSmallModuleJson) - 1;
    return room / (element.size() + 1);
}

// Appends elements made by `element(i)`, comma-separated, while the text
// stays within `room` bytes.
void appendWhileRoom(std::string& text, std::size_t room,
                     const std::function<std::string(std::size_t)>& element) {
    for (std::size_t i = 0;; ++i) {
        std::string next = (i ? "," : "") + element(i);
        if (text.size() + next.size() + 2 > room) return;
        text += next;
    }
}

// Room for one large file beside a small module.json and a little more.
constexpr std::size_t kRoom = quillmoor::ModuleLoader::kMaxJsonBytes - 4096;

// Items that all read well, each under an id of its own, filling the cap: the
// loader and the validator go through every record.
Bytes distinctItems() {
    std::string items = "[";
    appendWhileRoom(items, kRoom, [](std::size_t i) {
        return R"({"id":"i)" + std::to_string(i) + R"(","name":"I","kind":"weapon"})";
    });
    items += "]";
    return packageOf({{"module.json", kSmallModuleJson}, {"items.json", items}});
}

// A map of a million cells and as many events as fill the cap, each with a
// condition and actions that name what the module lacks: every event is
// parsed, checked and reported by the validator.
Bytes mapOfEvents() {
    constexpr int kSide = 1000;
    std::string map = R"({"id":"m","name":"M","kind":"world","legend":{".":"grass"},"rows":[)";
    for (int y = 0; y < kSide; ++y)
        map += std::string(y ? "," : "") + '"' + std::string(kSide, '.') + '"';
    map += R"(],"events":[)";
    appendWhileRoom(map, kRoom, [](std::size_t i) {
        std::string n = std::to_string(i);
        return R"({"trigger":"step","x":)" + std::to_string(i % kSide) + R"(,"y":)" +
               std::to_string(i / kSide % kSide) + R"(,"if":"seen)" + n + R"( && !gone",)" +
               R"("actions":[{"give":"thing)" + n + R"("},{"message":"{var:v)" + n + R"(}"}]})";
    });
    map += "]}";
    return packageOf(
        {{"module.json",
          R"({"id":"hostile","title":"Hostile","maps":["m"],"start":{"map":"m","x":0,"y":0}})"},
         {"tiles.json", R"([{"id":"grass","flags":["walk"]}])"},
         {"maps/m.json", map}});
}

// One event whose condition names as many variables and functions as fill
// the cap: the condition is parsed once and each of its names checked.
Bytes oneLongCondition() {
    const std::string condition = manyNamesCondition(kRoom / 22);
    std::string map = R"({"id":"m","name":"M","kind":"world","legend":{".":"grass"},)"
                      R"("rows":["."],"events":[{"trigger":"step","x":0,"y":0,"if":")" +
                      condition + R"(","actions":[]}]})";
    return packageOf(
        {{"module.json",
          R"({"id":"hostile","title":"Hostile","maps":["m"],"start":{"map":"m","x":0,"y":0}})"},
         {"tiles.json", R"([{"id":"grass","flags":["walk"]}])"},
         {"maps/m.json", map}});
}

struct Case {
    std::string name;
    std::function<Bytes()> package;
};

// A case that is not a package: made in this process, then opened and played
// in a child of its own by the work it gives.
struct PlayCase {
    std::string name;
    std::function<std::function<std::string()>()> prepare;
};

std::vector<Case> cases() {
    return {
        {"regression/items-zeros-8mib", [] { return regression("items-zeros-8mib.zip"); }},
        {"regression/items-zeros-256mib", [] { return regression("items-zeros-256mib.zip"); }},
        {"regression/lying-size-512mib", [] { return regression("lying-size-512mib.zip"); }},
        {"cap/zeros", [] { return listPackage("0", fillingTheCap("0"), Packing::deflate); }},
        {"cap/empty-objects",
         [] { return listPackage("{}", fillingTheCap("{}"), Packing::deflate); }},
        {"cap/empty-strings",
         [] { return listPackage("\"\"", fillingTheCap("\"\""), Packing::deflate); }},
        {"cap/empty-lists",
         [] { return listPackage("[]", fillingTheCap("[]"), Packing::deflate); }},
        {"cap/objects-with-an-unknown-key",
         [] { return listPackage("{\"a\":0}", fillingTheCap("{\"a\":0}"), Packing::deflate); }},
        {"cap/distinct-items", distinctItems},
        {"cap/map-of-events", mapOfEvents},
        {"cap/one-long-condition", oneLongCondition},
        {"cap/items-with-a-long-unknown-key",
         [] {
             std::string element =
                 R"({"id": "x", "kind": "weapon", ")" + std::string(4000, 'k') + R"(": 1})";
             return listPackage(element, fillingTheCap(element), Packing::deflate);
         }},
    };
}

constexpr std::uint64_t kSparseBytes = 500ull * kMiB;

// A package opened as a ZIP file is.
std::shared_ptr<quillmoor::MemoryModuleSource> decoded(const Bytes& package) {
    return quillmoor::ModulePackage::decode(package, quillmoor::ModuleSourceKind::file,
                                            "hostile.zip");
}

// One turn of a message that names a string variable of 4 MiB four thousand
// times.
std::function<std::string()> hugeMessage() {
    Bytes package = packageOf(hugeMessageModule(4 * kMiB, 4000));
    return [package] { return passWithHugeMessage(*decoded(package)); };
}

// Three turns of 200,000 people on a map of 4200 by 4200 cells, each trying a
// step every turn.
std::function<std::string()> crowdPastTheCellTables() {
    const ModuleFiles files = crowdModule({.width = 4200, .height = 4200, .wanderers = 200000});
    Bytes package = packageOf(files);
    return [package] { return passTurnsInACrowd(*decoded(package), 3); };
}

// A scene whose cast plays 100,000 people, drawn with the map's people, one of
// them walking a million cells.
std::function<std::string()> castOfThousands() {
    Bytes package = packageOf(castModule({.people = 100000, .actors = 100000, .walk = 1000000}));
    return [package] { return playCastScene(*decoded(package)); };
}

// A module folder of forty maps of 500 MiB each.
std::function<std::string()> folderOfHugeMaps() {
    auto folder = std::make_shared<TemporaryFolder>();
    writeFolderOfHugeMaps(folder->path(), 40, kSparseBytes);
    return [folder] { return loadFolder(folder->path()); };
}

// A module folder of forty-eight tiles of 500 MiB each, each declaring a
// picture of `side` by `side` pixels.
std::function<std::string()> folderOfHugePictures(std::uint32_t side) {
    auto folder = std::make_shared<TemporaryFolder>();
    writeFolderOfHugePictures(folder->path(), 48, side, kSparseBytes);
    return [folder] { return preloadFolderPictures(folder->path()); };
}

std::vector<PlayCase> playCases() {
    return {
        {"play/huge-message", hugeMessage},
        {"play/crowd-past-the-cell-tables", crowdPastTheCellTables},
        {"play/cast-of-thousands", castOfThousands},
        {"folder/maps-40-sparse-500mib", folderOfHugeMaps},
        {"folder/tiles-48-sparse-500mib", [] { return folderOfHugePictures(64); }},
        {"folder/tiles-48-sparse-500mib-declaring-the-budget",
         [] { return folderOfHugePictures(8192); }},
    };
}

// What the load ended in, in a few words, for the table.
std::string outcome(const Bytes& package) {
    try {
        auto source = quillmoor::ModulePackage::decode(package, quillmoor::ModuleSourceKind::file,
                                                       "hostile.zip");
        quillmoor::ModuleLoadResult result =
            source->loader(quillmoor::engineModuleLanguage()).load();
        return std::to_string(result.report.errorCount()) + " errors, first: " +
               (result.report.errors.empty() ? "" : result.report.errors.front());
    } catch (const quillmoor::ModulePackageException& refused) {
        return "refused: " + refused.message;
    }
}

double gWorstSeconds = 0;
double gWorstMiB = 0;

// Runs the work in a child of its own and records its time and peak.
void measure(benchmark::State& state, const std::function<std::string()>& work) {
    for (auto _ : state) {
        BoundedRun run = runBounded(work, kTimeLimit);
        if (!run.finished) {
            state.SkipWithError(run.failure.c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
        double mib = static_cast<double>(run.peakBytes) / kMiB;
        state.counters["peak_MiB"] = mib;
        state.counters["cpu_s"] = run.cpuSeconds;
        gWorstSeconds = std::max(gWorstSeconds, run.seconds);
        gWorstMiB = std::max(gWorstMiB, mib);
        state.SetLabel(run.answer.substr(0, 100));
    }
}

void openPackage(benchmark::State& state, const Case& c) {
    Bytes package = c.package();
    state.counters["package_KiB"] = static_cast<double>(package.size()) / 1024;
    measure(state, [&] { return outcome(package); });
}

void playModule(benchmark::State& state, const PlayCase& c) {
    measure(state, c.prepare());
}

// One run of a case, timed by its child process.
void registerCase(const std::string& name, std::function<void(benchmark::State&)> run) {
    benchmark::RegisterBenchmark(name.c_str(), std::move(run))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const Case& c : cases())
        registerCase(c.name, [c](benchmark::State& state) { openPackage(state, c); });
    for (const PlayCase& c : playCases())
        registerCase(c.name, [c](benchmark::State& state) { playModule(state, c); });
    quillmoor::bench::registerSlowTurnCase([](double seconds, double peakMiB) {
        gWorstSeconds = std::max(gWorstSeconds, seconds);
        gWorstMiB = std::max(gWorstMiB, peakMiB);
    });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("worst: %.2f s and %.0f MiB at the peak (limits 10 s and 1024 MiB)\n",
                gWorstSeconds, gWorstMiB);
    return 0;
}
