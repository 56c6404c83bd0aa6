// How long the program takes from its start to the first painted frame of the
// built-in module, next to a bare load of the same module.
//
// BM_StartToFirstFrame makes the application as the embedder does (the build
// tree's asset bundle, a fresh preferences store in a temporary folder, the
// hand-driven main thread and timers), starts it and runs its main thread
// until the play screen has painted its first frame: the base layout and font,
// the stores, the module's load and checks, its pictures, the first game and
// the first paint. BM_BareLoad only reads the same module through its loader.
//
// Measure in a Release build without sanitizers. The last line reads
// "startup ms: T".

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/module_opener.h"
#include "app/quillmoor_app.h"
#include "audio/recording_audio_service.h"
#include "bench/time_recorder.h"
#include "data/module_loader.h"
#include "engine/core/module_language.h"
#include "toolkit/asset_bundle.h"
#include "toolkit/manual_services.h"

namespace {

using namespace quillmoor;

const std::filesystem::path kBundle = QUILLMOOR_BUNDLE_DIR;

// A folder of its own for each start: a store that has to be made, as on a
// player's first start.
std::filesystem::path freshStore() {
    static int count = 0;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quillmoor-startup-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    std::filesystem::remove_all(folder);
    return folder;
}

// Starts the application and runs it to its first painted frame; none when
// it showed a failure instead.
std::unique_ptr<QuillmoorApp> startToFirstFrame(const std::filesystem::path& store) {
    auto main = std::make_shared<toolkit::ManualMainThread>();
    toolkit::AppImports imports;
    imports.bundleFolder = kBundle;
    imports.mainThread = main;
    imports.scheduler = std::make_shared<toolkit::ManualScheduler>();
    imports.clipboard = std::make_shared<toolkit::MemoryClipboard>(main);
    imports.exitControl = std::make_shared<toolkit::RecordingExitControl>();
    imports.view = {.width = 1280, .height = 720};
    AppOptions options;
    options.preferences = std::make_shared<Preferences>(store, main);
    options.audio = std::make_shared<RecordingAudioService>();
    auto app = std::make_unique<QuillmoorApp>(imports, std::move(options));
    app->start();
    main->runUntil([&] { return app->screen() || app->boot().error(); }, std::chrono::seconds(60));
    if (!app->screen()) return nullptr;
    const toolkit::Frame frame = app->frame();
    benchmark::DoNotOptimize(frame.picture->pixels().data());
    return app;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path store = freshStore();
        state.ResumeTiming();
        std::unique_ptr<QuillmoorApp> app = startToFirstFrame(store);
        if (!app) state.SkipWithError("the built-in module did not start");
        // Ending the run (its stores' writes included) is not starting it.
        state.PauseTiming();
        app.reset();
        std::filesystem::remove_all(store);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareLoad(benchmark::State& state) {
    auto assets = std::make_shared<toolkit::DirectoryAssetBundle>(kBundle.string());
    for (auto _ : state) {
        auto source = AssetModuleSource::open(assets, "assets/modules/brinehollow");
        ModuleLoadResult result = source->loader(engineModuleLanguage()).load();
        if (!result.playable()) state.SkipWithError("the built-in module has errors");
        benchmark::DoNotOptimize(result.module);
    }
}
BENCHMARK(BM_BareLoad)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    quillmoor::bench::TimeRecorder recorder;
    recorder.runAll(&argc, argv);
    if (!recorder.ran("BM_StartToFirstFrame") || !recorder.ran("BM_BareLoad")) {
        for (const auto& [name, us] : recorder.runs())
            std::printf("(%s: %.2f ms)\n", name.c_str(), us / 1000);
        return 1;
    }
    const double start = recorder.micros("BM_StartToFirstFrame") / 1000;
    const double load = recorder.micros("BM_BareLoad") / 1000;
    std::printf("bare load of the built-in module: %.2f ms, ratio %.1f\n", load, start / load);
    std::printf("startup ms: %.1f\n", start);
    return 0;
}
