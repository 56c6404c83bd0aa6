// What one round of a fight costs: every member's input (an attack, the A key
// and a direction, as the play screen sends them), the foes' round that the
// last member's turn lets loose, and the events taken after each input as the
// screen does.
//
// Eight members, half with swords and half with bows, against sixteen foes of
// three kinds on an open arena: brutes that close in and strike, archers that
// shoot along lines, and imps that teleport beside a member. When a fight
// ends it is begun again with the party healed.
//
// The last line is the mean time of one round in microseconds. Measure in a
// Release build without sanitizers.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_module.h"
#include "bench/time_recorder.h"
#include "data/json.h"
#include "engine/game/game.h"

namespace {

using quillmoor::Json;

constexpr int kMembers = 8;
constexpr int kFoesOfEachKind = 16 / 3 + 1;  // 6, 5 and 5: sixteen
constexpr std::int64_t kFoes = 16;

Json cells(const std::vector<std::pair<int, int>>& list) {
    Json out = Json::array();
    for (const auto& [x, y] : list)
        out.push_back({{"x", x}, {"y", y}});
    return out;
}

std::vector<std::pair<std::string, Json>> moduleFiles() {
    std::vector<std::pair<int, int>> party;
    for (int i = 0; i < kMembers; ++i)
        party.emplace_back(1 + i, 9 + i % 2);
    std::vector<std::pair<int, int>> monsters;
    for (int i = 0; i < kFoes; ++i)
        monsters.emplace_back(i % 11, i / 11);
    Json rows = Json::array();
    for (int y = 0; y < 11; ++y)
        rows.push_back(std::string(11, '.'));

    Json members = Json::array();
    for (int i = 0; i < kMembers; ++i) {
        members.push_back({{"name", "Member " + std::to_string(i + 1)},
                           {"class", i % 2 == 0 ? "fighter" : "ranger"},
                           {"sex", "other"}});
    }
    Json town{
        {"id", "town"},
        {"name", "Emberford"},
        {"kind", "town"},
        {"legend", {{".", "grass"}}},
        {"rows", Json::array({".........", ".........", ".........", ".........", "........."})}};
    return {
        {"module.json",
         {{"id", "bench"},
          {"title", "Fight bench"},
          {"start", {{"map", "town"}, {"x", 4}, {"y", 2}}},
          {"maps", {"town"}},
          {"party", {{"gold", 100}, {"food", 9999}, {"members", members}}}}},
        {"rules.json",
         {{"stats", Json::array({{{"id", "str"}, {"name", "Strength"}},
                                 {{"id", "dex"}, {"name", "Dexterity"}}})}}},
        {"classes.json", Json::array({{{"id", "fighter"},
                                       {"name", "Fighter"},
                                       {"stats", {{"str", 14}, {"dex", 10}}},
                                       {"weapons", {"sword"}},
                                       {"startWeapon", "sword"}},
                                      {{"id", "ranger"},
                                       {"name", "Ranger"},
                                       {"stats", {{"str", 10}, {"dex", 16}}},
                                       {"weapons", {"bow"}},
                                       {"startWeapon", "bow"}}})},
        {"tiles.json", Json::array({{{"id", "grass"}, {"flags", {"walk"}}}})},
        {"items.json",
         Json::array(
             {{{"id", "sword"}, {"name", "Sword"}, {"kind", "weapon"}, {"damage", 8}},
              {{"id", "bow"}, {"name", "Bow"}, {"kind", "weapon"}, {"damage", 6}, {"range", 3}}})},
        {"monsters.json",
         Json::array({{{"id", "brute"}, {"name", "Brute"}, {"hp", {20, 30}}, {"damage", {1, 3}}},
                      {{"id", "archer"},
                       {"name", "Archer"},
                       {"hp", {12, 18}},
                       {"damage", {1, 2}},
                       {"flags", {"ranged"}}},
                      {{"id", "imp"},
                       {"name", "Imp"},
                       {"hp", {10, 14}},
                       {"damage", {1, 2}},
                       {"flags", {"teleports"}}}})},
        {"arenas.json", Json::array({{{"id", "field"},
                                      {"legend", {{".", "grass"}}},
                                      {"rows", rows},
                                      {"party", cells(party)},
                                      {"monsters", cells(monsters)}}})},
        {"maps/town.json", town},
    };
}

std::shared_ptr<const quillmoor::GameModule> loadModule() {
    return quillmoor::bench::loadModule(moduleFiles());
}

// The party healed, then brutes on the arena and the archers and imps added
// on the free cells nearest the monster cells that follow.
void begin(quillmoor::Game& game) {
    for (quillmoor::PartyMember& member : game.party.members) {
        member.status = "G";
        member.maxHp = 100000;
        member.hp = member.maxHp;
    }
    const quillmoor::GameModule& module = *game.module;
    if (!game._beginCombat(*module.monsters.find("brute"), kFoesOfEachKind)) {
        std::fprintf(stderr, "the fight does not begin\n");
        std::exit(1);
    }
    quillmoor::Combat& fight = *game.combat;
    std::size_t next = fight.foes.size();
    for (const char* id : {"archer", "imp"}) {
        const auto def =
            std::shared_ptr<const quillmoor::MonsterDef>(game.module, module.monsters.find(id));
        for (int i = 0; i < kFoesOfEachKind - 1; ++i, ++next) {
            const quillmoor::GridPoint wanted =
                fight.arena->monsters[next % fight.arena->monsters.size()];
            const std::optional<quillmoor::GridPoint> cell =
                game._freeCell(fight, wanted, [&def](const quillmoor::TileDef* tile) {
                    return quillmoor::Monster::canStand(*def, tile);
                });
            if (!cell) break;
            const std::int64_t hp = game.rng.range(def->hp.min, def->hp.max);
            fight.add(quillmoor::Foe{.def = def,
                                     .name = def->name,
                                     .sprite = def->sprite,
                                     .x = cell->x,
                                     .y = cell->y,
                                     .hp = hp,
                                     .maxHp = hp});
        }
    }
}

// Toward the nearest foe along the longer way to it.
quillmoor::Direction aim(const quillmoor::Game& game) {
    const quillmoor::Combat& fight = *game.combat;
    const quillmoor::GridPoint* at = fight.positions.find(fight.actor);
    if (at == nullptr || fight.foes.empty()) return quillmoor::Direction::north;
    const quillmoor::Foe* nearest = nullptr;
    std::int64_t best = 0;
    for (const quillmoor::Foe& foe : fight.foes) {
        const std::int64_t d = std::abs(foe.x - at->x) + std::abs(foe.y - at->y);
        if (nearest == nullptr || d < best) {
            nearest = &foe;
            best = d;
        }
    }
    const std::int64_t offX = nearest->x - at->x;
    const std::int64_t offY = nearest->y - at->y;
    if (std::abs(offX) > std::abs(offY))
        return offX > 0 ? quillmoor::Direction::east : quillmoor::Direction::west;
    return offY > 0 ? quillmoor::Direction::south : quillmoor::Direction::north;
}

// Members act until the turn comes back round after the foes' round, or the
// fight ends.
void round(quillmoor::Game& game) {
    if (!game.combat) begin(game);
    std::int64_t last = -1;
    while (game.combat && game.combat->actor > last) {
        last = game.combat->actor;
        const quillmoor::Direction way = aim(game);
        game.handle(quillmoor::CharInput{"a"});
        benchmark::DoNotOptimize(game.takeEvents());
        game.handle(quillmoor::DirectionInput{way});
        benchmark::DoNotOptimize(game.takeEvents());
    }
}

void BM_FightRound(benchmark::State& state) {
    static const std::shared_ptr<const quillmoor::GameModule> module = loadModule();
    quillmoor::Settings settings;
    quillmoor::Game game(module, 12345, settings);
    game.log.setWidth(38);
    std::int64_t fights = 0;
    for (auto _ : state) {
        if (!game.combat) ++fights;
        round(game);
    }
    state.counters["fights"] = static_cast<double>(fights);
    if (fights == 0) state.SkipWithError("no fight began");
}
BENCHMARK(BM_FightRound)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    quillmoor::bench::TimeRecorder reporter;
    reporter.runAll(&argc, argv);
    std::printf("round us: %.2f\n", reporter.micros("BM_FightRound"));
    return 0;
}
