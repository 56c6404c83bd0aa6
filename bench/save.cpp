// What saving and restoring a long game costs: the large module of
// module_load, every map met, each world map with opened chests, gold drops,
// roaming monsters and changed tiles, each town with changed tiles, every
// dungeon with changed cells and drops, a full party carrying much, and the
// party inside a dungeon.
//
// It times the save document with its text (Game::_saveJson and the dump),
// the restore of that text into a fresh game (Game::_restore), and the
// confirmed write of the text to the real preferences store in a temporary
// folder (PrefsSaveStore::writeConfirmed until the store says it is in the
// file). The closing lines give the document's size, then `save ms:`,
// `store ms:` and last `restore ms:`.
//
// Measure in a Release build without sanitizers.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_module.h"
#include "bench/large_module.h"
#include "bench/time_recorder.h"
#include "engine/game/game.h"
#include "persistence/prefs_save_store.h"

namespace {

using namespace quillmoor;
namespace large = quillmoor::bench::large;

std::shared_ptr<const GameModule> benchModule() {
    static const std::shared_ptr<const GameModule> module = [] {
        std::vector<std::pair<std::string, Json>> files;
        for (auto& [path, json] : large::generate())
            files.emplace_back(path, std::move(json));
        return bench::loadModule(files);
    }();
    return module;
}

// The game of a long play, made the same on every run.
std::unique_ptr<Game> longGame(Settings& settings) {
    auto game = std::make_unique<Game>(benchModule(), 2024, settings);
    Game& g = *game;
    large::Lcg rng;
    const GameModule& module = *g.module;

    for (const std::string& id : module.info.maps) {
        std::shared_ptr<MapInstance> map = g._instance(id);
        const bool world = map->def->kind == "world";
        auto cell = [&] { return rng.next(large::kMapSide); };
        for (int i = 0; i < (world ? 200 : 40); ++i)
            map->setTile(cell(), cell(), i % 2 == 0 ? "road" : "floor");
        if (!world) continue;
        for (int i = 0; i < 20; ++i)
            map->setTemp(cell(), cell(), "water");
        for (int i = 0; i < 5; ++i)
            map->doors.put(map->cellIndex({cell(), cell()}), DoorState{"door", 3});
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(map->def->objects.size()); ++i)
            map->chests.insert(i);
        for (int i = 0; i < 30; ++i)
            map->drops.put(map->cellIndex({cell(), cell()}), 10 + i);
        for (int i = 0; i < 12; ++i) {
            const MonsterDef& def = module.monsters[static_cast<std::size_t>(
                                                        rng.next(large::kMonsters))]
                                        .second;
            map->monsters.push_back(Monster{.def = std::shared_ptr<const MonsterDef>(g.module, &def),
                                            .x = cell(),
                                            .y = cell()});
        }
        g.vehicles.push_back(Vehicle{.kind = Transport::ship, .map = id, .x = cell(), .y = cell()});
    }
    for (const std::string& id : module.info.dungeons) {
        std::shared_ptr<DungeonInstance> dungeon = g._dungeonInstance(id);
        for (int i = 0; i < 60; ++i) {
            dungeon->setCell(rng.next(large::kDungeonLevels), rng.next(large::kDungeonSide),
                             rng.next(large::kDungeonSide), i % 3 == 0 ? "floor" : "chest");
        }
        for (int i = 0; i < 10; ++i) {
            dungeon->drops.put(DungeonInstance::cellKey(rng.next(large::kDungeonLevels),
                                                        rng.next(large::kDungeonSide),
                                                        rng.next(large::kDungeonSide)),
                               25 + i);
        }
        g.visited.insert(id);
    }

    g.party.members.clear();
    for (const char* name : {"Aldric", "Brenna", "Corwin", "Dagny"}) {
        g.party.members.push_back(PartyMember::create(
            module, module.classes[static_cast<std::size_t>(rng.next(4))].second.id, name,
            "male"));
    }
    for (int i = 0; i < 120; ++i)
        g.party.items.put(large::num("item_", rng.next(large::kItems)), 1 + rng.next(20));
    for (int i = 0; i < 16; ++i)
        g.party.mixtures.put(large::num("spell_", i), 1 + rng.next(9));
    for (int i = 0; i < large::kVariables; ++i)
        g.vars.set(large::num("var_", i), Value(std::int64_t{rng.next(1000)}));
    for (int i = 0; i < 300; ++i)
        g.firedOnce.insert(large::num("map_", rng.next(large::kMaps)) + ".event." +
                           std::to_string(i));
    for (int i = 0; i < 60; ++i)
        g.removedNpcs.insert(large::num("npc_", rng.next(large::kMaps * large::kPeoplePerMap)));
    for (int i = 0; i < 8; ++i)
        g.returnStack.push_back(ReturnPoint{.map = large::num("map_", i), .x = i, .y = i});
    g.turn = 48213;
    g._enterDungeon(large::num("dungeon_", 3), EnterDungeonOptions{.level = 2});
    return game;
}

const std::string& documentText() {
    static const std::string text = [] {
        Settings settings;
        return longGame(settings)->_saveJson().dump();
    }();
    return text;
}

void BM_Save(benchmark::State& state) {
    Settings settings;
    std::unique_ptr<Game> game = longGame(settings);
    for (auto _ : state) {
        std::string text = game->_saveJson().dump();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_Restore(benchmark::State& state) {
    const std::string& text = documentText();
    Settings settings;
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<Game>(benchModule(), 1, settings);
        state.ResumeTiming();
        if (!game->_restore(text)) {
            state.SkipWithError("the document was refused");
            break;
        }
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// One slot written over and over, as a player saving into the same slot.
void BM_Store(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmoor-save-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    {
        auto main = std::make_shared<toolkit::ManualMainThread>();
        Preferences preferences(folder, main);
        std::shared_ptr<PrefsSaveStore> store = PrefsSaveStore::open(preferences, "bench");
        const std::string& text = documentText();
        for (auto _ : state) {
            bool told = false;
            std::optional<std::string> error;
            store->writeConfirmed(0, text, [&](const std::optional<std::string>& e) {
                told = true;
                error = e;
            });
            main->runUntil([&] { return told; });
            if (!told || error) {
                state.SkipWithError(("the write failed: " + error.value_or("no answer")).c_str());
                break;
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_Store)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    quillmoor::bench::TimeRecorder reporter;
    reporter.runAll(&argc, argv);
    std::printf("document bytes: %zu\n", documentText().size());
    std::printf("save ms: %.2f\n", reporter.micros("BM_Save") / 1000);
    std::printf("store ms: %.2f\n", reporter.micros("BM_Store") / 1000);
    std::printf("restore ms: %.2f\n", reporter.micros("BM_Restore") / 1000);
    return 0;
}
