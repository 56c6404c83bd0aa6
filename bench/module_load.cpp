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

constexpr int kMaps = 60;
constexpr int kMapSide = 128;
constexpr int kPeoplePerMap = 40;
constexpr int kEventsPerMap = 20;
constexpr int kDungeons = 10;
constexpr int kDungeonLevels = 8;
constexpr int kDungeonSide = 16;
constexpr int kItems = 500;
constexpr int kMonsters = 200;
constexpr int kCutscenes = 100;
constexpr int kVariables = 50;

// A fixed sequence, so that every run measures the same module.
struct Lcg {
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    int next(int bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(bound));
    }
};

std::string num(const char* prefix, int i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%03d", prefix, i);
    return buffer;
}

const char* const kWords[] = {"forge", "ember",  "stone", "river", "tower", "crown", "ghost",
                              "sword", "shield", "moon",  "sun",   "wolf",  "bread", "ale"};

std::string sentence(Lcg& rng, int words) {
    std::string out = "The";
    for (int i = 0; i < words; ++i) {
        out += ' ';
        out += kWords[rng.next(14)];
    }
    return out + '.';
}

Json cell(int x, int y) {
    return Json{{"x", x}, {"y", y}};
}

Json gridRows(Lcg& rng, int width, int height, const std::string& common, const std::string& rare) {
    Json rows = Json::array();
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const std::string& from = rng.next(5) == 0 ? rare : common;
            row += from[static_cast<std::size_t>(rng.next(static_cast<int>(from.size())))];
        }
        rows.push_back(row);
    }
    return rows;
}

Json actions(Lcg& rng) {
    Json list = Json::array();
    list.push_back({{"message", sentence(rng, 8)}});
    list.push_back({{"add", num("var_", rng.next(kVariables))}, {"value", 1}});
    list.push_back({{"give", num("item_", rng.next(kItems))}, {"count", 1 + rng.next(3)}});
    return list;
}

std::string condition(Lcg& rng) {
    return num("var_", rng.next(kVariables)) + " > " + std::to_string(rng.next(5)) +
           " && has_item(\"" + num("item_", rng.next(kItems)) + "\")";
}

Json map(Lcg& rng, int m) {
    Json j;
    j["id"] = num("map_", m);
    j["name"] = "Region " + std::to_string(m);
    j["kind"] = m % 6 == 0 ? "world" : "town";
    j["legend"] = {{".", "grass"}, {"f", "forest"}, {"~", "water"}, {"^", "mountain"},
                   {"=", "road"},  {"#", "wall"},   {",", "floor"}, {"+", "door"}};
    j["rows"] = gridRows(rng, kMapSide, kMapSide, "....ff=", "~^#,+");
    // The module starts in the middle of the first map, on grass.
    j["rows"][kMapSide / 2].get_ref<std::string&>()[kMapSide / 2] = '.';
    j["start"] = cell(kMapSide / 2, kMapSide / 2);
    Json entrances = Json::array();
    for (int i = 0; i < 5; ++i) {
        entrances.push_back({{"x", rng.next(kMapSide)},
                             {"y", rng.next(kMapSide)},
                             {"target", num("map_", rng.next(kMaps))}});
    }
    j["entrances"] = entrances;
    Json npcs = Json::array();
    for (int i = 0; i < kPeoplePerMap; ++i) {
        Json npc;
        npc["id"] = num("npc_", m * kPeoplePerMap + i);
        npc["name"] = "Villager " + std::to_string(i);
        npc["x"] = rng.next(kMapSide);
        npc["y"] = rng.next(kMapSide);
        npc["movement"] = i % 3 == 0 ? "wander" : "fixed";
        npc["look"] = sentence(rng, 6);
        npc["greeting"] = sentence(rng, 8);
        npc["job"] = sentence(rng, 8);
        Json topics = Json::array();
        // Eight different words, so that no topic hides another's.
        const int firstWord = rng.next(14);
        for (int t = 0; t < 4; ++t) {
            Json topic{
                {"words", {kWords[(firstWord + 2 * t) % 14], kWords[(firstWord + 2 * t + 1) % 14]}},
                {"text", sentence(rng, 16)}};
            if (t == 2) {
                topic["if"] = condition(rng);
                topic["actions"] = actions(rng);
            }
            if (t == 3) {
                topic["ask"] = {{"yes", {{"text", sentence(rng, 6)}}},
                                {"no", {{"text", sentence(rng, 6)}}}};
            }
            topics.push_back(topic);
        }
        npc["topics"] = topics;
        if (i % 10 == 0) npc["shop"] = num("shop_", rng.next(20));
        npcs.push_back(npc);
    }
    j["npcs"] = npcs;
    Json objects = Json::array();
    for (int i = 0; i < 8; ++i) {
        objects.push_back({{"type", "chest"},
                           {"x", rng.next(kMapSide)},
                           {"y", rng.next(kMapSide)},
                           {"gold", {5, 50}},
                           {"items", {{num("item_", rng.next(kItems)), 1}}}});
    }
    j["objects"] = objects;
    Json events = Json::array();
    static const char* const kTriggers[] = {"step", "search", "look", "turn"};
    for (int i = 0; i < kEventsPerMap; ++i) {
        Json event{{"trigger", kTriggers[i % 4]}, {"x", rng.next(kMapSide)},
                   {"y", rng.next(kMapSide)},     {"if", condition(rng)},
                   {"once", i % 2 == 0},          {"actions", actions(rng)}};
        events.push_back(event);
    }
    j["events"] = events;
    j["encounterPct"] = 4;
    j["encounters"] = {num("monster_", rng.next(kMonsters)), num("monster_", rng.next(kMonsters))};
    return j;
}

Json roomGround(Lcg& rng) {
    return gridRows(rng, 11, 11, "...", "#");
}

Json dungeon(Lcg& rng, int d) {
    Json j;
    j["id"] = num("dungeon_", d);
    j["name"] = "Deep " + std::to_string(d);
    j["size"] = kDungeonSide;
    j["legend"] = {{"#", "wall"},          {".", "floor"},       {"+", "door"},
                   {"U", "ladder_up"},     {"D", "ladder_down"}, {"C", "chest"},
                   {"F", "fountain_heal"}, {"T", "trap_pit"},    {"R", "room"}};
    Json levels = Json::array();
    Json rooms = Json::array();
    for (int l = 0; l < kDungeonLevels; ++l) {
        Json rows = gridRows(rng, kDungeonSide, kDungeonSide, "...#", "+CFT");
        for (int r = 0; r < 2; ++r) {
            int x = 2 + 6 * r, y = 3 + 5 * r;
            rows[y].get_ref<std::string&>()[static_cast<std::size_t>(x)] = 'R';
            Json room{
                {"id", "room_" + std::to_string(l) + "_" + std::to_string(r)},
                {"level", l},
                {"x", x},
                {"y", y},
                {"legend", {{".", "floor"}, {"#", "wall"}}},
                {"rows", roomGround(rng)},
                {"monsters",
                 {{{"monster", num("monster_", rng.next(kMonsters))}, {"x", 5}, {"y", 2}},
                  {{"monster", num("monster_", rng.next(kMonsters))}, {"x", 3}, {"y", 3}},
                  {{"monster", num("monster_", rng.next(kMonsters))}, {"x", 7}, {"y", 3}}}},
                {"party", {{"any", {cell(4, 8), cell(6, 8), cell(3, 9), cell(7, 9)}}}},
                {"events", {{{"trigger", "step"}, {"x", 5}, {"y", 5}, {"actions", actions(rng)}}}}};
            rooms.push_back(room);
        }
        // The party arrives on floor.
        if (l == 0) rows[1].get_ref<std::string&>()[1] = '.';
        levels.push_back({{"rows", rows}});
    }
    j["levels"] = levels;
    j["rooms"] = rooms;
    j["start"] = cell(1, 1);
    j["encounters"] = {num("monster_", rng.next(kMonsters))};
    j["arena"] = "arena_" + std::to_string(d % 5);
    return j;
}

Json cutscene(Lcg& rng, int c) {
    Json steps = Json::array();
    for (int s = 0; s < 12; ++s) {
        switch (s % 4) {
            case 0:
                steps.push_back({{"say", "hero"}, {"text", sentence(rng, 12)}});
                break;
            case 1:
                steps.push_back({{"move", "friend"}, {"path", "NNEE"}});
                break;
            case 2:
                steps.push_back({{"wait", 200}});
                break;
            default:
                steps.push_back(
                    {{"together", {{{"move", "foe"}, {"path", "S"}}, {{"sound", "hit"}}}}});
        }
    }
    return Json{
        {"id", num("scene_", c)},
        {"title", sentence(rng, 3)},
        {"stage", {{"arena", "arena_0"}}},
        {"actors",
         {{{"id", "hero"}, {"party", "leader"}, {"x", 5}, {"y", 8}},
          {{"id", "friend"}, {"sprite", "npc_villager"}, {"x", 3}, {"y", 8}},
          {{"id", "foe"}, {"monster", num("monster_", rng.next(kMonsters))}, {"x", 5}, {"y", 2}}}},
        {"steps", steps},
        {"then", {{{"set", num("var_", rng.next(kVariables))}, {"value", 1}}}}};
}

std::map<std::string, Json> generate() {
    Lcg rng;
    std::map<std::string, Json> files;

    Json maps = Json::array();
    for (int m = 0; m < kMaps; ++m)
        maps.push_back(num("map_", m));
    Json dungeons = Json::array();
    for (int d = 0; d < kDungeons; ++d)
        dungeons.push_back(num("dungeon_", d));
    files["module.json"] = {{"id", "bench"},
                            {"title", "Benchmark"},
                            {"start", {{"map", "map_000"}, {"x", 64}, {"y", 64}}},
                            {"maps", maps},
                            {"dungeons", dungeons},
                            {"party", {{"gold", 100}, {"food", 100}}}};
    files["rules.json"] = {{"stats",
                            {{{"id", "str"}, {"name", "Strength"}},
                             {{"id", "dex"}, {"name", "Dexterity"}},
                             {{"id", "int"}, {"name", "Intelligence"}}}},
                           {"partyMax", 4},
                           {"constants", {{"torchTurns", 80}, {"monsterMax", 3}}}};

    Json classes = Json::array();
    for (const char* id : {"fighter", "mage", "ranger", "cleric"}) {
        classes.push_back({{"id", id},
                           {"name", id},
                           {"stats", {{"str", 10}, {"dex", 10}, {"int", 10}}},
                           {"weapons", {"*"}},
                           {"armour", {"*"}}});
    }
    files["classes.json"] = classes;

    Json tiles = Json::array();
    for (const char* id : {"grass", "forest", "road", "floor"})
        tiles.push_back({{"id", id}, {"flags", {"walk", "fly"}}});
    for (const char* id : {"water"})
        tiles.push_back({{"id", id}, {"flags", {"sail", "fly"}}});
    for (const char* id : {"mountain", "wall"})
        tiles.push_back({{"id", id}, {"flags", {"opaque"}}});
    tiles.push_back({{"id", "door"}, {"special", "door"}, {"opensTo", "floor"}});
    files["tiles.json"] = tiles;

    static const char* const kKinds[] = {"weapon", "armour", "reagent", "consumable", "special"};
    Json items = Json::array();
    for (int i = 0; i < kItems; ++i) {
        Json item{{"id", num("item_", i)},
                  {"name", "Item " + std::to_string(i)},
                  {"kind", kKinds[i % 5]},
                  {"price", 5 + i % 100}};
        if (i % 5 == 0) item["damage"] = 1 + i % 12;
        if (i % 5 == 1) item["defense"] = 1 + i % 6;
        if (i % 5 == 3) item["use"] = {{{"heal", 10}}, {{"message", sentence(rng, 5)}}};
        items.push_back(item);
    }
    files["items.json"] = items;

    Json spells = Json::array();
    for (int i = 0; i < 16; ++i) {
        spells.push_back({{"id", num("spell_", i)},
                          {"name", "Spell " + std::to_string(i)},
                          {"letter", std::string(1, static_cast<char>('a' + i))},
                          {"mp", 1 + i},
                          {"reagents", {num("item_", 2), num("item_", 7)}},
                          {"effect", "heal"}});
    }
    files["spells.json"] = spells;

    Json monsters = Json::array();
    for (int i = 0; i < kMonsters; ++i) {
        monsters.push_back({{"id", num("monster_", i)},
                            {"name", "Monster " + std::to_string(i)},
                            {"hp", {5 + i % 20, 25 + i % 20}},
                            {"damage", {1, 3 + i % 8}},
                            {"xp", 5 + i},
                            {"flags", i % 7 == 0 ? Json{"poison"} : Json::array()},
                            {"terrains", {"grass", "forest"}}});
    }
    files["monsters.json"] = monsters;

    Json arenas = Json::array();
    for (int i = 0; i < 5; ++i) {
        arenas.push_back({{"id", "arena_" + std::to_string(i)},
                          {"legend", {{".", "grass"}, {"f", "forest"}}},
                          {"rows", gridRows(rng, 11, 11, "...", "f")},
                          {"party", {cell(4, 8), cell(6, 8), cell(3, 9), cell(7, 9)}},
                          {"monsters", {cell(5, 2), cell(3, 3), cell(7, 3)}}});
    }
    files["arenas.json"] = arenas;

    Json variables = Json::array();
    for (int i = 0; i < kVariables; ++i)
        variables.push_back({{"id", num("var_", i)}, {"type", "int"}, {"initial", 0}});
    files["variables.json"] = variables;

    Json shops = Json::array();
    for (int i = 0; i < 20; ++i) {
        shops.push_back({{"id", num("shop_", i)},
                         {"kind", "guild"},
                         {"name", "Shop " + std::to_string(i)},
                         {"stock", {{num("item_", i), 10}, {num("item_", i + 20), 20}}}});
    }
    files["shops.json"] = shops;

    Json cutscenes = Json::array();
    for (int c = 0; c < kCutscenes; ++c)
        cutscenes.push_back(cutscene(rng, c));
    files["cutscenes.json"] = cutscenes;

    for (int m = 0; m < kMaps; ++m)
        files["maps/" + num("map_", m) + ".json"] = map(rng, m);
    for (int d = 0; d < kDungeons; ++d)
        files["dungeons/" + num("dungeon_", d) + ".json"] = dungeon(rng, d);
    return files;
}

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
