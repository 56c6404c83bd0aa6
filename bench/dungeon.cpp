// What a dungeon costs: one step of the party (an input, as the play screen
// sends it, with the turn it takes and the events taken after it) in a 32 by
// 32 dungeon where four monsters roam and the party has light; and one paint
// of a fresh first-person view into the base layout's map area (176 pixels a
// side at scale 1) with the base theme's pictures, every paint recording its
// picture anew.
//
// The party walks a loop of the level: seven steps ahead, then a turn. The
// monsters wander (they are peaceful, so no fight interrupts the walk) and
// move at every turn; the level holds as many as monsterMax allows, so the
// spawn is looked at and skipped every turn. Chests opened earlier stand in
// the level's changes, which every cell read consults.
//
// The paint alternates between two views of the same corridor that differ in
// one monster's place, so that no paint finds its picture recorded already.
//
// The last two lines are "dungeon step us: T" and "dungeon paint us: T".
// Measure in a Release build without sanitizers.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_module.h"
#include "bench/time_recorder.h"
#include "data/json.h"
#include "engine/game/game.h"
#include "render/dungeon_painter.h"
#include "render/image_store.h"
#include "toolkit/asset_bundle.h"
#include "toolkit/canvas.h"

namespace {

using quillmoor::Json;
using quillmoor::toolkit::Canvas;
using quillmoor::toolkit::Image;

constexpr int kSide = 32;
constexpr int kMonsters = 4;
constexpr double kMapSide = 176;  // the base layout's 11 cells of 16 pixels

// Floor with pillars on every fourth cell of every fourth row, and a chest
// and an altar here and there.
Json levelRows() {
    Json rows = Json::array();
    for (int y = 0; y < kSide; ++y) {
        std::string row;
        for (int x = 0; x < kSide; ++x) {
            char cell = '.';
            if (x % 4 == 2 && y % 4 == 2) cell = '#';
            if (x % 8 == 5 && y % 8 == 1) cell = 'C';
            if (x % 8 == 1 && y % 8 == 5) cell = 'A';
            row += cell;
        }
        rows.push_back(row);
    }
    return rows;
}

std::shared_ptr<const quillmoor::GameModule> loadModule() {
    Json members = Json::array();
    for (const char* name : {"Ayla", "Bran", "Cid", "Dara"})
        members.push_back({{"name", name}, {"class", "fighter"}, {"sex", "other"}});
    const Json crypt{{"id", "crypt"},
                     {"name", "The Crypt"},
                     {"size", kSide},
                     {"legend", {{".", "floor"}, {"#", "wall"}, {"C", "chest"}, {"A", "altar"}}},
                     {"levels", Json::array({{{"rows", levelRows()}}})},
                     {"start", {{"x", 0}, {"y", 0}}},
                     {"encounterPct", 100},
                     {"encounters", {"ghost"}}};
    const std::vector<std::pair<std::string, Json>> files = {
        {"module.json",
         {{"id", "bench"},
          {"title", "Dungeon bench"},
          {"start", {{"map", "town"}, {"x", 1}, {"y", 1}}},
          {"maps", {"town"}},
          {"dungeons", {"crypt"}},
          {"party", {{"gold", 100}, {"food", 9999}, {"members", members}}}}},
        {"rules.json",
         {{"stats", Json::array({{{"id", "str"}, {"name", "Strength"}}})},
          {"constants", {{"monsterMovePct", 100}, {"monsterMax", kMonsters}}}}},
        {"classes.json", Json::array({{{"id", "fighter"}, {"name", "Fighter"}}})},
        {"tiles.json", Json::array({{{"id", "grass"}, {"flags", {"walk"}}}})},
        {"items.json", Json::array()},
        {"monsters.json", Json::array({{{"id", "ghost"},
                                        {"name", "Ghost"},
                                        {"sprite", "monster_ghost"},
                                        {"flags", {"peaceful"}}}})},
        {"arenas.json", Json::array()},
        {"maps/town.json",
         {{"id", "town"},
          {"name", "Emberford"},
          {"legend", {{".", "grass"}}},
          {"rows", Json::array({"...", "...", "..."})}}},
        {"dungeons/crypt.json", crypt},
    };
    return quillmoor::bench::loadModule(files);
}

const std::shared_ptr<const quillmoor::GameModule>& module() {
    static const std::shared_ptr<const quillmoor::GameModule> loaded = loadModule();
    return loaded;
}

// A game in the crypt with light for good, four ghosts on the level and a few
// chests opened.
std::unique_ptr<quillmoor::Game> gameInTheCrypt(quillmoor::Settings& settings) {
    auto game = std::make_unique<quillmoor::Game>(module(), 1, settings);
    game->log.setWidth(38);
    game->_enterDungeon("crypt",
                        {.at = quillmoor::GridPoint{0, 0}, .facing = quillmoor::Direction::east});
    game->party.light = 1'000'000'000;
    quillmoor::DungeonInstance& crypt = *game->dungeon->instance;
    for (int i = 0; i < 6; ++i)
        crypt.setCell(0, 8 * i + 5, 1, "floor");
    const std::shared_ptr<const quillmoor::MonsterDef> ghost(game->module,
                                                             game->module->monsters.find("ghost"));
    for (int i = 0; i < kMonsters; ++i)
        crypt.monstersOn(0).push_back(
            quillmoor::Monster{.def = ghost, .x = 8 + 5 * i, .y = 11 + 3 * i});
    return game;
}

void BM_DungeonStep(benchmark::State& state) {
    quillmoor::Settings settings;
    std::unique_ptr<quillmoor::Game> game = gameInTheCrypt(settings);
    int steps = 0;
    for (auto _ : state) {
        // Ahead, turning right at every eighth input or where the way is
        // shut, so that every input takes its turn.
        const quillmoor::DungeonState& at = *game->dungeon;
        const std::int64_t aheadX = at.x + quillmoor::dx(at.facing);
        const std::int64_t aheadY = at.y + quillmoor::dy(at.facing);
        const bool shut = at.cell(quillmoor::dx(at.facing), quillmoor::dy(at.facing)) == "wall" ||
                          at.instance->monsterAt(at.level, aheadX, aheadY) != nullptr;
        const auto way =
            ++steps % 8 == 0 || shut ? quillmoor::Direction::east : quillmoor::Direction::north;
        // The party eats at its meals as in play; a long run would starve
        // it, and a starved party leaves the dungeon for its defeat.
        game->party.food = 9999;
        game->handle(quillmoor::DirectionInput{way});
        benchmark::DoNotOptimize(game->takeEvents());
    }
    if (!game->dungeon || game->dungeon->instance->monstersOn(0).size() != kMonsters)
        state.SkipWithError("the walk left the dungeon or lost its monsters");
    if (game->turn != steps) state.SkipWithError("an input took no turn");
}
BENCHMARK(BM_DungeonStep)->Unit(benchmark::kMicrosecond);

// The base theme's pictures of the build tree.
const quillmoor::ImageStore& images() {
    static const std::unique_ptr<quillmoor::ImageStore> store = [] {
        auto bundle =
            std::make_shared<quillmoor::toolkit::DirectoryAssetBundle>(QUILLMOOR_BUNDLE_DIR);
        if (bundle->names().size() < 100) {
            std::fprintf(stderr, "no asset bundle at %s\n", QUILLMOOR_BUNDLE_DIR);
            std::exit(1);
        }
        auto source = std::make_shared<quillmoor::MemoryModuleSource>(
            std::vector<std::pair<std::string, quillmoor::SharedBytes>>{},
            quillmoor::ModuleSourceKind::file, "bench.zip");
        auto made = std::make_unique<quillmoor::ImageStore>(32, source, std::nullopt, bundle);
        made->init();
        made->preloadAll();
        return made;
    }();
    return *store;
}

void BM_DungeonPaint(benchmark::State& state) {
    quillmoor::Settings settings;
    std::unique_ptr<quillmoor::Game> game = gameInTheCrypt(settings);
    // Every row in sight: a pillar on the right two cells ahead, an altar
    // three ahead, and a ghost ahead or ahead to the left.
    game->dungeon->x = 1;
    game->dungeon->y = 8;
    game->dungeon->facing = quillmoor::Direction::north;
    std::vector<quillmoor::Monster>& ghosts = game->dungeon->instance->monstersOn(0);
    ghosts.resize(1);
    ghosts[0].x = 1;
    ghosts[0].y = 7;
    const quillmoor::DungeonView first = *game->dungeonView();
    ghosts[0].x = 0;
    const quillmoor::DungeonView second = *game->dungeonView();
    if (first.key() == second.key()) state.SkipWithError("the two views are one");

    quillmoor::DungeonPainter painter(images());
    Image screen(320, 200);
    Canvas canvas(screen);
    bool which = false;
    for (auto _ : state) {
        which = !which;
        painter.paint(canvas, which ? first : second, 8, 12, kMapSide);
        benchmark::DoNotOptimize(screen.pixels().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DungeonPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    quillmoor::bench::TimeRecorder recorder;
    recorder.runAll(&argc, argv);
    std::printf("dungeon step us: %.2f\n", recorder.micros("BM_DungeonStep"));
    std::printf("dungeon paint us: %.2f\n", recorder.micros("BM_DungeonPaint"));
    return 0;
}
