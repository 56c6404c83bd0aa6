// What one step of the party costs, the end of its turn included: a direction
// input handled by the game, then the events it queued taken, as the play
// screen does after every key.
//
// Two places: a 128 by 128 world map that wraps, and a 64 by 64 town with 60
// people. In each the party walks a square of 20 cells a side over and over,
// so that every step moves it, runs its step events and ends a turn (food,
// the people, doors, the wind, the map's turn events).
//
// The last line is the larger of the two means, in microseconds. Measure in a
// Release build without sanitizers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/json.h"
#include "data/module_loader.h"
#include "data/module_source.h"
#include "engine/core/module_language.h"
#include "engine/game.h"

namespace {

using quillmoor::Json;

constexpr int kWorldSide = 128;
constexpr int kTownSide = 64;
constexpr int kPeople = 60;
constexpr int kLoopSide = 20;
constexpr int kLoopStart = 10;

// Rows of grass with scattered trees, water and walls, kept off the square
// the party walks.
Json rows(int side, unsigned seed) {
    Json out = Json::array();
    unsigned state = seed;
    for (int y = 0; y < side; ++y) {
        std::string row;
        for (int x = 0; x < side; ++x) {
            state = state * 1103515245u + 12345u;
            const unsigned roll = (state >> 16) % 100;
            const bool onLoop = x >= kLoopStart - 1 && x <= kLoopStart + kLoopSide + 1 &&
                                y >= kLoopStart - 1 && y <= kLoopStart + kLoopSide + 1;
            char c = '.';
            if (!onLoop) c = roll < 8 ? 'T' : roll < 12 ? '~' : roll < 14 ? '#' : '.';
            row += c;
        }
        out.push_back(row);
    }
    return out;
}

Json events(int count, int side) {
    Json out = Json::array();
    static const char* const kTriggers[] = {"step", "turn", "search", "enter"};
    for (int i = 0; i < count; ++i) {
        // Each 3 by 3 area lies wholly on the map, as the validator wants.
        Json event{{"trigger", kTriggers[i % 4]},
                   {"x", (i * 7) % (side - 2)},
                   {"y", (i * 13) % (side - 2)},
                   {"w", 3},
                   {"h", 3},
                   {"actions", Json::array()}};
        if (i % 3 == 0) event["if"] = "turn > 5 && gold >= 0";
        if (i % 5 == 0) event["once"] = true;
        out.push_back(event);
    }
    return out;
}

Json people() {
    Json out = Json::array();
    static const char* const kMovements[] = {"wander", "fixed", "follow", "wander"};
    for (int i = 0; i < kPeople; ++i) {
        Json npc{{"id", "villager_" + std::to_string(i)},
                 {"name", "Villager " + std::to_string(i)},
                 // Homes well away from the walked square.
                 {"x", 40 + (i % 20)},
                 {"y", 4 + (i / 20) * 18 + (i % 7)},
                 {"movement", kMovements[i % 4]}};
        if (i % 6 == 0) npc["if"] = "turn >= 0";
        out.push_back(npc);
    }
    return out;
}

std::vector<std::pair<std::string, Json>> moduleFiles() {
    const Json legend{{".", "grass"}, {"T", "forest"}, {"~", "water"}, {"#", "wall"}};
    Json world{{"id", "world"},
               {"name", "The Wide World"},
               {"kind", "world"},
               {"wrap", true},
               {"legend", legend},
               {"rows", rows(kWorldSide, 7)},
               {"encounterPct", 0},
               {"entrances", Json::array({{{"x", 100}, {"y", 100}, {"target", "town"}}})},
               {"events", events(40, kWorldSide)}};
    Json town{{"id", "town"},
              {"name", "Emberford"},
              {"kind", "town"},
              {"legend", legend},
              {"rows", rows(kTownSide, 11)},
              {"npcs", people()},
              {"events", events(30, kTownSide)}};
    Json members = Json::array();
    for (const char* name : {"Ayla", "Bran", "Cid", "Dara"})
        members.push_back({{"name", name}, {"class", "fighter"}, {"sex", "other"}});
    return {
        {"module.json",
         {{"id", "bench"},
          {"title", "Turn bench"},
          {"start", {{"map", "world"}, {"x", kLoopStart}, {"y", kLoopStart}}},
          {"maps", {"world", "town"}},
          {"party", {{"gold", 100}, {"food", 9999}, {"members", members}}}}},
        {"rules.json",
         {{"stats", Json::array({{{"id", "str"}, {"name", "Strength"}},
                                 {{"id", "dex"}, {"name", "Dexterity"}}})},
          {"wind", {{"changePct", 10}}}}},
        {"classes.json",
         Json::array({{{"id", "fighter"}, {"name", "Fighter"}, {"stats", {{"str", 12}}}}})},
        {"tiles.json", Json::array({{{"id", "grass"}, {"flags", {"walk"}}},
                                    {{"id", "forest"}, {"flags", {"walk", "opaque"}}, {"slow", 30}},
                                    {{"id", "water"}, {"flags", {"sail", "swim"}}},
                                    {{"id", "wall"}, {"flags", {"opaque"}}}})},
        {"items.json", Json::array()},
        {"monsters.json", Json::array()},
        {"arenas.json", Json::array()},
        {"maps/world.json", world},
        {"maps/town.json", town},
    };
}

std::shared_ptr<const quillmoor::GameModule> loadModule() {
    std::vector<std::pair<std::string, quillmoor::SharedBytes>> contents;
    for (const auto& [path, json] : moduleFiles()) {
        const std::string text = json.dump();
        contents.emplace_back(path,
                              std::make_shared<const quillmoor::Bytes>(text.begin(), text.end()));
    }
    quillmoor::MemoryModuleSource source(std::move(contents), quillmoor::ModuleSourceKind::file,
                                         "bench.zip");
    quillmoor::ModuleLoadResult result = source.loader(quillmoor::engineModuleLanguage()).load();
    if (!result.playable()) {
        std::fprintf(stderr, "bench module does not load:\n%s\n", result.report.toString().c_str());
        std::exit(1);
    }
    return result.module;
}

// One lap of the square: east, south, west, north.
std::vector<quillmoor::GameInput> lap() {
    std::vector<quillmoor::GameInput> steps;
    for (quillmoor::Direction d : quillmoor::kDirections) {
        const quillmoor::Direction way = quillmoor::turnClockwise(d);  // east first
        for (int i = 0; i < kLoopSide; ++i)
            steps.push_back(quillmoor::DirectionInput{way});
    }
    return steps;
}

void walk(benchmark::State& state, const char* mapId) {
    static const std::shared_ptr<const quillmoor::GameModule> module = loadModule();
    quillmoor::Settings settings;
    quillmoor::Game game(module, 12345, settings);
    game.log.setWidth(38);
    game.teleport(mapId, kLoopStart, kLoopStart);
    const std::vector<quillmoor::GameInput> steps = lap();
    std::size_t at = 0;
    for (auto _ : state) {
        game.handle(steps[at]);
        benchmark::DoNotOptimize(game.takeEvents());
        at = at + 1 == steps.size() ? 0 : at + 1;
        // Slow ground holds the party back now and then; keep it on its square.
        if (at == 0) game.teleport(mapId, kLoopStart, kLoopStart);
        game.party.food = 9999;
    }
    if (game.turn == 0) state.SkipWithError("the party never moved");
}

void BM_WorldTurn(benchmark::State& state) {
    walk(state, "world");
}
void BM_TownTurn(benchmark::State& state) {
    walk(state, "town");
}
BENCHMARK(BM_WorldTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TownTurn)->Unit(benchmark::kMicrosecond);

// Keeps the mean time per step of each benchmark while printing as usual.
class TurnReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double us =
                run.GetAdjustedRealTime() * (1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit));
            means.emplace_back(run.benchmark_name(), us);
        }
    }
    std::vector<std::pair<std::string, double>> means;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TurnReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double worst = 0;
    for (const auto& [name, us] : reporter.means) {
        std::printf("%s us: %.2f\n", name.c_str(), us);
        worst = std::max(worst, us);
    }
    std::printf("turn us: %.2f\n", worst);
    return 0;
}
