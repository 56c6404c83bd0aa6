// What one step of the party costs, the end of its turn included: a direction
// input handled by the game, then the events it queued taken, as the play
// screen does after every key.
//
// Three places: a 128 by 128 world map that wraps, a 64 by 64 town with 60
// people who wander, stand or follow, and a town of the same size where a
// third of its 60 people are hostile and hunt the party from homes around the
// walked square (each one not yet beside the party searches a path every
// turn). In each the party walks a square of 20 cells a side over and over,
// so that every step moves it, runs its step events and ends a turn (food,
// the people, doors, the wind, the map's turn events).
//
// After the means come the resident memory of a game after 100 steps in each
// place and after 10,000, the worst town's mean over the world's, and last
// the largest mean, in microseconds. Measure in a Release build without
// sanitizers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/bench_module.h"
#include "bench/time_recorder.h"
#include "data/json.h"
#include "engine/game/game.h"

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
    return quillmoor::bench::scatteredRows(side, seed, [](int x, int y) {
        return x >= kLoopStart - 1 && x <= kLoopStart + kLoopSide + 1 && y >= kLoopStart - 1 &&
               y <= kLoopStart + kLoopSide + 1;
    });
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

// Hunters: every third person is hostile and lives inside or beside the
// walked square; the others live well away from it, as in the plain town.
Json people(bool hunters) {
    Json out = Json::array();
    static const char* const kMovements[] = {"wander", "fixed", "follow", "wander"};
    for (int i = 0; i < kPeople; ++i) {
        // Ids are unique across the module, so the hunters have their own.
        Json npc{{"id", (hunters ? "hunter_" : "villager_") + std::to_string(i)},
                 {"name", "Villager " + std::to_string(i)},
                 // Homes well away from the walked square.
                 {"x", 40 + (i % 20)},
                 {"y", 4 + (i / 20) * 18 + (i % 7)},
                 {"movement", kMovements[i % 4]}};
        if (hunters && i % 3 == 0) {
            const int k = i / 3;  // 0 to 19
            npc["movement"] = "hostile";
            npc["monster"] = "villager";
            npc["x"] = kLoopStart + 2 + (k % 5) * 4;
            npc["y"] = kLoopStart + 2 + (k / 5) * 5;
        }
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
              {"npcs", people(false)},
              {"events", events(30, kTownSide)}};
    Json hunt = town;
    hunt["id"] = "hunt";
    hunt["name"] = "Thornwick";
    hunt["npcs"] = people(true);
    Json members = Json::array();
    for (const char* name : {"Ayla", "Bran", "Cid", "Dara"})
        members.push_back({{"name", name}, {"class", "fighter"}, {"sex", "other"}});
    return {
        {"module.json",
         {{"id", "bench"},
          {"title", "Turn bench"},
          {"start", {{"map", "world"}, {"x", kLoopStart}, {"y", kLoopStart}}},
          {"maps", {"world", "town", "hunt"}},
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
        // What a hunter fights as when it reaches the party.
        {"monsters.json", Json::array({{{"id", "villager"}, {"name", "Villager"}}})},
        {"arenas.json", Json::array()},
        {"maps/world.json", world},
        {"maps/town.json", town},
        {"maps/hunt.json", hunt},
    };
}

std::shared_ptr<const quillmoor::GameModule> loadModule() {
    return quillmoor::bench::loadModule(moduleFiles());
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

// A game standing at the start of the square on the map.
class Walker {
  public:
    explicit Walker(const char* mapId)
        : mapId_(mapId), game_(module(), 12345, settings_), steps_(lap()) {
        game_.log.setWidth(38);
        game_.teleport(mapId_, kLoopStart, kLoopStart);
    }

    // One step of the square with the end of its turn, as the play screen
    // takes it.
    void step() {
        game_.handle(steps_[at_]);
        benchmark::DoNotOptimize(game_.takeEvents());
        at_ = at_ + 1 == steps_.size() ? 0 : at_ + 1;
        // Slow ground, and people in the way, hold the party back now and
        // then; keep it on its square.
        if (at_ == 0) game_.teleport(mapId_, kLoopStart, kLoopStart);
        game_.party.food = 9999;
        // In the hunters' town everybody goes back home: every turn each
        // hunter searches its whole way to the party again, as a pack still
        // closing in would, and nobody ends up standing in the party's way,
        // so that every step is a whole turn.
        if (mapId_ == std::string_view("hunt")) {
            for (quillmoor::Npc& npc : game_.npcs) {
                npc.x = npc.def->at.x;
                npc.y = npc.def->at.y;
            }
        }
    }

    const quillmoor::Game& game() const { return game_; }

  private:
    static std::shared_ptr<const quillmoor::GameModule> module() {
        static const std::shared_ptr<const quillmoor::GameModule> loaded = loadModule();
        return loaded;
    }

    const char* mapId_;
    quillmoor::Settings settings_;
    quillmoor::Game game_;
    std::vector<quillmoor::GameInput> steps_;
    std::size_t at_ = 0;
};

void walk(benchmark::State& state, const char* mapId) {
    Walker walker(mapId);
    const std::int64_t turnBefore = walker.game().turn;
    std::int64_t steps = 0;
    for (auto _ : state) {
        walker.step();
        ++steps;
    }
    if (walker.game().turn == turnBefore) state.SkipWithError("the party never moved");
    // How many inputs ended a turn: a blocked step costs little and would
    // flatter the mean if it were common.
    state.counters["turns/step"] =
        static_cast<double>(walker.game().turn - turnBefore) / static_cast<double>(steps);
}

void BM_WorldTurn(benchmark::State& state) {
    walk(state, "world");
}
void BM_TownTurn(benchmark::State& state) {
    walk(state, "town");
}
void BM_HuntTurn(benchmark::State& state) {
    walk(state, "hunt");
}
BENCHMARK(BM_WorldTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TownTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HuntTurn)->Unit(benchmark::kMicrosecond);

// The process's resident memory in KiB, from /proc; 0 where it cannot be read.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// Resident memory after 100 steps in a place and after 10,000: a turn that
// kept something would show as growth.
void memoryAfterSteps(const char* mapId) {
    Walker walker(mapId);
    long after100 = 0;
    for (int i = 1; i <= 10000; ++i) {
        walker.step();
        if (i == 100) after100 = residentKiB();
    }
    const long after10000 = residentKiB();
    std::printf("%s rss KiB: %ld after 100 steps, %ld after 10000 (%+ld)\n", mapId, after100,
                after10000, after10000 - after100);
    // Where everything stands then, in one number: a change of representation
    // beneath the rules leaves it as it was.
    const quillmoor::Game& game = walker.game();
    std::uint64_t print = 14695981039346656037ull;
    auto mix = [&](std::int64_t value) {
        print = (print ^ static_cast<std::uint64_t>(value)) * 1099511628211ull;
    };
    mix(game.turn);
    mix(game.x);
    mix(game.y);
    mix(game.rng.state());
    for (const quillmoor::Npc& npc : game.npcs) {
        mix(npc.x);
        mix(npc.y);
    }
    std::printf("%s state after 10000 steps: %016llx\n", mapId,
                static_cast<unsigned long long>(print));
}

}  // namespace

int main(int argc, char** argv) {
    quillmoor::bench::TimeRecorder reporter;
    reporter.runAll(&argc, argv);
    for (const char* mapId : {"world", "town", "hunt"})
        memoryAfterSteps(mapId);
    double worst = 0;
    double world = 0;
    double worstTown = 0;
    for (const auto& [name, us] : reporter.runs()) {
        std::printf("%s us: %.2f\n", name.c_str(), us);
        worst = std::max(worst, us);
        if (name == "BM_WorldTurn") {
            world = us;
        } else {
            worstTown = std::max(worstTown, us);
        }
    }
    if (world > 0 && worstTown > 0) std::printf("town/world ratio: %.2f\n", worstTown / world);
    std::printf("turn us: %.2f\n", worst);
    return 0;
}
