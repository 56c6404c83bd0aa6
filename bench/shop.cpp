// What an open shop costs in a module of many items: the wares of the buy
// list (ShopCatalog::offers) and the side panel of what the party could sell,
// which the play screen asks the game for on every frame while a shop is open
// (Game::panelLines).
//
// The module holds 16,000 items of each of the five kinds, kind after kind,
// reagents last, so that finding the reagents' letters walks past every
// other item. The shop is a reagents shop that stocks every reagent, and the
// party carries one of every item.
//
// The last line is the mean time of one panel in microseconds. Measure in a
// Release build without sanitizers.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_module.h"
#include "bench/time_recorder.h"
#include "data/json.h"
#include "engine/game/game.h"
#include "engine/systems/shop_catalog.h"

namespace {

using quillmoor::Json;

constexpr int kItemsOfEachKind = 16000;
constexpr int kPanelWidth = 14;  // the base layout's roster

const std::vector<std::string>& kinds() {
    static const std::vector<std::string> list = {"weapon", "armour", "consumable", "special",
                                                  "reagent"};
    return list;
}

std::string itemId(const std::string& kind, int i) {
    return kind + "_" + std::to_string(i);
}

// As many as a party can have members.
Json partyCells() {
    Json cells = Json::array();
    for (int x = 1; x <= 8; ++x)
        cells.push_back({{"x", x}, {"y", 9}});
    return cells;
}

std::vector<std::pair<std::string, Json>> moduleFiles() {
    Json items = Json::array();
    Json stock = Json::object();
    for (const std::string& kind : kinds()) {
        for (int i = 0; i < kItemsOfEachKind; ++i) {
            const std::string id = itemId(kind, i);
            items.push_back({{"id", id},
                             {"name", "Item " + std::to_string(i)},
                             {"short", "It" + std::to_string(i % 1000)},
                             {"kind", kind},
                             {"price", 1 + i % 50}});
            if (kind == "reagent") stock[id] = 1 + i % 20;
        }
    }
    Json town{{"id", "town"},
              {"name", "Emberford"},
              {"kind", "town"},
              {"legend", {{".", "grass"}}},
              {"rows", Json::array({".....", ".....", "....."})}};
    return {
        {"module.json",
         {{"id", "bench"},
          {"title", "Shop bench"},
          {"start", {{"map", "town"}, {"x", 2}, {"y", 1}}},
          {"maps", {"town"}},
          {"party",
           {{"gold", 9999},
            {"food", 100},
            {"members", Json::array({{{"name", "Ayla"}, {"class", "mage"}, {"sex", "female"}}})}}}}},
        {"rules.json", {{"stats", Json::array({{{"id", "int"}, {"name", "Intellect"}}})}}},
        {"classes.json", Json::array({{{"id", "mage"}, {"name", "Mage"}}})},
        {"monsters.json", Json::array({{{"id", "rat"}, {"name", "Rat"}}})},
        {"arenas.json", Json::array({{{"id", "yard"},
                                      {"legend", {{".", "grass"}}},
                                      {"rows", Json(std::vector<std::string>(11, "..........."))},
                                      {"party", partyCells()},
                                      {"monsters", Json::array({{{"x", 5}, {"y", 1}}})}}})},
        {"tiles.json", Json::array({{{"id", "grass"}, {"flags", {"walk"}}}})},
        {"items.json", items},
        {"shops.json", Json::array({{{"id", "apothecary"},
                                     {"kind", "reagents"},
                                     {"name", "Apothecary"},
                                     {"stock", stock}}})},
        {"maps/town.json", town},
    };
}

// A game with the party carrying one of every item and the shop open.
std::unique_ptr<quillmoor::Game> openShop(quillmoor::Settings& settings) {
    static const std::shared_ptr<const quillmoor::GameModule> module =
        quillmoor::bench::loadModule(moduleFiles());
    auto game = std::make_unique<quillmoor::Game>(module, 12345, settings);
    game->log.setWidth(38);
    for (const std::string& kind : kinds()) {
        for (int i = 0; i < kItemsOfEachKind; ++i)
            game->giveItem(itemId(kind, i), 1);
    }
    game->_startShop("apothecary", nullptr);
    if (!game->shop) {
        std::fprintf(stderr, "the shop does not open\n");
        std::exit(1);
    }
    return game;
}

void BM_ShopOffers(benchmark::State& state) {
    quillmoor::Settings settings;
    const std::unique_ptr<quillmoor::Game> game = openShop(settings);
    std::size_t offered = 0;
    for (auto _ : state) {
        const std::vector<quillmoor::ShopOffer> offers = game->shop->offers();
        offered = offers.size();
        benchmark::DoNotOptimize(offers.data());
    }
    state.counters["offers"] = static_cast<double>(offered);
    if (offered == 0) state.SkipWithError("the shop offers nothing");
}
BENCHMARK(BM_ShopOffers)->Unit(benchmark::kMicrosecond);

void BM_ShopPanel(benchmark::State& state) {
    quillmoor::Settings settings;
    const std::unique_ptr<quillmoor::Game> game = openShop(settings);
    std::size_t shown = 0;
    for (auto _ : state) {
        const std::optional<std::vector<std::string>> lines = game->panelLines(kPanelWidth);
        shown = lines ? lines->size() : 0;
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(shown);
    if (shown < 2) state.SkipWithError("the panel lists none of the party's goods");
}
BENCHMARK(BM_ShopPanel)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    quillmoor::bench::TimeRecorder reporter;
    reporter.runAll(&argc, argv);
    std::printf("shop offers us: %.2f\n", reporter.micros("BM_ShopOffers"));
    std::printf("shop panel us: %.2f\n", reporter.micros("BM_ShopPanel"));
    return 0;
}
