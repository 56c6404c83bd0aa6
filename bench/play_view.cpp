// What one paint of the play view costs: a running game's whole logical
// screen (320 by 200 pixels at scale 1) painted by the play view painter with
// the base theme's pictures.
//
// The game is the crowded town of the turn benchmark (64 by 64 cells, 60
// people), with the party among the people, four members in the roster and a
// full message log. Each paint moves the clock on by 50 milliseconds, so tiles
// animate and the cursor blinks as on screen. The paint is set against a
// plain copy of the same number of pixels, measured in the same run, so that
// the figure means something on any machine.
//
// Two more pictures are timed the same way: the module's title screen, its
// scene panning over a wrapping sea (every 50 ms step repaints it, as on
// screen), and a long letter in a reader window over the town.
//
// After the timing, a hundred more paints run with every allocation counted:
// painting must make no picture (strings of the labels may come and go). The
// last lines are "title frame us: T", "reader frame us: T" and
// "play frame us: T". Measure in a Release build without sanitizers.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_module.h"
#include "bench/time_recorder.h"
#include "data/json.h"
#include "engine/game/game.h"
#include "render/bare_play_view.h"
#include "render/hud_painter.h"
#include "render/image_store.h"
#include "toolkit/asset_bundle.h"
#include "toolkit/canvas.h"
#include "toolkit/png.h"

// --- Allocation count ---------------------------------------------------------------

namespace {
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> largest{0};
}  // namespace

// GCC takes the free in these replacements for a mismatch with the new they
// replace; they are the pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        std::size_t seen = largest.load(std::memory_order_relaxed);
        while (size > seen && !largest.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using quillmoor::Json;
using quillmoor::toolkit::Canvas;
using quillmoor::toolkit::Image;

constexpr int kTownSide = 64;
constexpr int kPeople = 60;

Json people() {
    Json out = Json::array();
    static const char* const kSprites[] = {"npc_villager", "npc_woman", "npc_guard",
                                           "npc_merchant", "npc_child", "npc_farmer"};
    for (int i = 0; i < kPeople; ++i) {
        out.push_back({{"id", "villager_" + std::to_string(i)},
                       {"name", "Villager " + std::to_string(i)},
                       {"sprite", kSprites[i % 6]},
                       {"x", 40 + (i % 20)},
                       {"y", 4 + (i / 20) * 18 + (i % 7)},
                       {"movement", "fixed"}});
    }
    return out;
}

std::shared_ptr<const quillmoor::GameModule> loadModule() {
    const Json legend{{".", "grass"}, {"T", "forest"}, {"~", "water"}, {"#", "wall"}};
    Json town{{"id", "town"},
              {"name", "Emberford"},
              {"kind", "town"},
              {"legend", legend},
              {"rows", quillmoor::bench::scatteredRows(kTownSide, 11)},
              {"npcs", people()}};
    // The sea behind the title: wide, wrapping, with islands that pan by.
    Json seaRows = Json::array();
    for (int row = 0; row < 16; ++row) {
        std::string line(48, '~');
        for (int col = (row * 7) % 11; col < 48; col += 9 + row % 4)
            line[std::size_t(col)] = row % 3 == 0 ? 'T' : '.';
        seaRows.push_back(line);
    }
    Json sea{{"id", "sea"}, {"name", "The Sea"}, {"kind", "world"}, {"wrap", true},
             {"legend", legend}, {"rows", seaRows}};
    Json members = Json::array();
    for (const char* name : {"Ayla", "Bran", "Cid", "Dara"})
        members.push_back({{"name", name}, {"class", "fighter"}, {"sex", "other"}});
    const std::vector<std::pair<std::string, Json>> files = {
        {"module.json",
         {{"id", "bench"},
          {"title", "Play view bench"},
          {"author", "The bench"},
          {"start", {{"map", "town"}, {"x", 49}, {"y", 7}}},
          {"maps", {"town", "sea"}},
          {"titleScreen", {{"map", "sea"}, {"x", 20}, {"y", 8}}},
          {"party", {{"gold", 100}, {"food", 9999}, {"members", members}}}}},
        {"rules.json", {{"stats", Json::array({{{"id", "str"}, {"name", "Strength"}}})}}},
        {"classes.json", Json::array({{{"id", "fighter"}, {"name", "Fighter"}}})},
        {"tiles.json", Json::array({{{"id", "grass"}, {"flags", {"walk"}}},
                                    {{"id", "forest"}, {"flags", {"walk"}}},
                                    {{"id", "water"}, {"flags", {"sail", "swim"}}},
                                    {{"id", "wall"}, {"flags", {"opaque"}}}})},
        {"items.json", Json::array()},
        {"monsters.json", Json::array()},
        {"arenas.json", Json::array()},
        {"maps/town.json", town},
        {"maps/sea.json", sea},
    };
    return quillmoor::bench::loadModule(files);
}

// The game, its view and the painter, with the packaged base layout, font and
// pictures of the build tree.
struct Screen {
    Screen() {
        const std::string layoutText =
            bundle->readText("assets/ui/layout.json").value_or(std::string());
        quillmoor::LayoutParseResult parsed = quillmoor::ScreenLayout::parse(layoutText);
        quillmoor::toolkit::AssetBytes sheet = bundle->read("assets/fonts/font_8x8.png");
        if (!parsed.layout || !sheet || bundle->names().size() < 100) {
            std::fprintf(stderr, "no asset bundle at %s\n", QUILLMOOR_BUNDLE_DIR);
            std::exit(1);
        }
        layout = *parsed.layout;
        font = std::make_unique<quillmoor::BitmapFont>(
            quillmoor::toolkit::decodePng(*sheet).image.value_or(Image()));
        auto source = std::make_shared<quillmoor::MemoryModuleSource>(
            std::vector<std::pair<std::string, quillmoor::SharedBytes>>{},
            quillmoor::ModuleSourceKind::file, "bench.zip");
        images = std::make_unique<quillmoor::ImageStore>(layout.tileArtSize(), source, std::nullopt,
                                                         bundle);
        images->init();
        images->preloadAll();
        const std::shared_ptr<const quillmoor::GameModule> module = loadModule();
        game = std::make_unique<quillmoor::Game>(module, 1, settings);
        view = std::make_unique<quillmoor::BarePlayView>(*game, layout);
        titleGame = std::make_unique<quillmoor::Game>(
            module, 1, settings,
            quillmoor::GameOptions{.canQuit = true, .create = true, .title = true});
        titleGame->titleNote = "That game cannot be loaded.";
        titleView = std::make_unique<quillmoor::BarePlayView>(*titleGame, layout);
        titlePainter =
            std::make_unique<quillmoor::HudPainter>(*font, *images, layout, *titleView);
        for (int i = 0; i < 30; ++i)
            game->log.add("The villagers of Emberford go about their business " +
                          std::to_string(i));
        game->log.markSeen();
        game->log.commandPrompt();
        view->refresh();
        painter = std::make_unique<quillmoor::HudPainter>(*font, *images, layout, *view);
    }

    std::shared_ptr<quillmoor::toolkit::DirectoryAssetBundle> bundle =
        std::make_shared<quillmoor::toolkit::DirectoryAssetBundle>(QUILLMOOR_BUNDLE_DIR);
    quillmoor::ScreenLayout layout;
    std::unique_ptr<quillmoor::BitmapFont> font;
    std::unique_ptr<quillmoor::ImageStore> images;
    quillmoor::Settings settings;
    std::unique_ptr<quillmoor::Game> game;
    std::unique_ptr<quillmoor::BarePlayView> view;
    std::unique_ptr<quillmoor::HudPainter> painter;
    std::unique_ptr<quillmoor::Game> titleGame;
    std::unique_ptr<quillmoor::BarePlayView> titleView;
    std::unique_ptr<quillmoor::HudPainter> titlePainter;
};

// A letter long enough to page through, in the town's reader window.
void openLetter(quillmoor::Game& game) {
    std::vector<std::string> paragraphs;
    for (int i = 0; i < 6; ++i)
        paragraphs.push_back("The fog came in from the sea on the night of the storm, and with it "
                             "the bells of the old chapel began to ring on their own, " +
                             std::to_string(i) + ".");
    game.read("A Letter from the Keeper", paragraphs, std::nullopt);
}

Screen& screen() {
    static Screen s;
    return s;
}

// Paints the view's screen once (the font tints its sheets), then once per
// iteration with the clock 50 ms on each time, as the screen does.
void paintFrames(benchmark::State& state, quillmoor::BarePlayView& view,
                 quillmoor::HudPainter& painter) {
    Image picture(screen().layout.width(), screen().layout.height());
    Canvas canvas(picture);
    std::int64_t clock = 0;
    painter.paintLogical(canvas);
    for (auto _ : state) {
        view.setClock(clock += 50);
        painter.paintLogical(canvas);
        benchmark::DoNotOptimize(picture.pixels().data());
        benchmark::ClobberMemory();
    }
}

// A hundred paints of the view's screen from the clock 0 on.
void paintHundred(quillmoor::BarePlayView& view, quillmoor::HudPainter& painter, Canvas& canvas) {
    for (int i = 0; i < 100; ++i) {
        view.setClock(50 * i);
        painter.paintLogical(canvas);
    }
}

void BM_PlayFrame(benchmark::State& state) {
    paintFrames(state, *screen().view, *screen().painter);
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMicrosecond);

void BM_TitleFrame(benchmark::State& state) {
    paintFrames(state, *screen().titleView, *screen().titlePainter);
}
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMicrosecond);

void BM_ReaderFrame(benchmark::State& state) {
    Screen& s = screen();
    openLetter(*s.game);
    paintFrames(state, *s.view, *s.painter);
    s.game->readers.clear();
}
BENCHMARK(BM_ReaderFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainCopy(benchmark::State& state) {
    Screen& s = screen();
    Image from(s.layout.width(), s.layout.height()), to(s.layout.width(), s.layout.height());
    from.fill(quillmoor::toolkit::Color::rgb(1, 2, 3));
    for (auto _ : state) {
        std::memcpy(to.pixels().data(), from.pixels().data(), from.pixels().size_bytes());
        benchmark::DoNotOptimize(to.pixels().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    quillmoor::bench::TimeRecorder recorder;
    recorder.runAll(&argc, argv);

    // Allocations of a hundred paints of each picture, after the first has
    // tinted the font.
    Screen& s = screen();
    Image picture(s.layout.width(), s.layout.height());
    Canvas canvas(picture);
    s.painter->paintLogical(canvas);
    s.titlePainter->paintLogical(canvas);
    openLetter(*s.game);
    s.painter->paintLogical(canvas);
    s.game->readers.clear();
    const std::size_t tinted = s.font->tintedSheets();
    counting = true;
    paintHundred(*s.view, *s.painter, canvas);
    counting = false;
    const std::size_t playAllocations = allocations;
    const std::size_t playLargest = largest;
    largest = 0;
    counting = true;
    paintHundred(*s.titleView, *s.titlePainter, canvas);
    counting = false;
    const std::size_t titleAllocations = allocations - playAllocations;
    openLetter(*s.game);
    counting = true;
    paintHundred(*s.view, *s.painter, canvas);
    counting = false;
    s.game->readers.clear();
    const std::size_t readerAllocations = allocations - playAllocations - titleAllocations;
    // The title's largest is the grid of its scene's tile ids.
    std::printf("allocations per title frame: %.1f, per reader frame: %.1f, largest %zu bytes\n",
                double(titleAllocations) / 100, double(readerAllocations) / 100,
                std::size_t(largest));
    allocations = playAllocations;
    largest = playLargest;
    const std::size_t smallestPicture = 16 * 16 * sizeof(quillmoor::toolkit::Pixel);
    std::printf("allocations per frame: %.1f, largest %zu bytes (a 16 by 16 picture is %zu)%s\n",
                double(allocations) / 100, std::size_t(largest), smallestPicture,
                s.font->tintedSheets() != tinted ? "; the font tinted more sheets" : "");
    std::printf("pictures allocated per frame: %d\n",
                largest >= smallestPicture || s.font->tintedSheets() != tinted ? 1 : 0);

    for (const char* run : {"BM_PlayFrame", "BM_TitleFrame", "BM_ReaderFrame", "BM_PlainCopy"})
        if (!recorder.ran(run)) return 1;
    const double frame = recorder.micros("BM_PlayFrame");
    const double copy = recorder.micros("BM_PlainCopy");
    std::printf("plain copy of %d pixels: %.2f us, ratio %.1f\n",
                s.layout.width() * s.layout.height(), copy, frame / copy);
    std::printf("title frame us: %.1f\n", recorder.micros("BM_TitleFrame"));
    std::printf("reader frame us: %.1f\n", recorder.micros("BM_ReaderFrame"));
    std::printf("play frame us: %.1f\n", frame);
    return 0;
}
