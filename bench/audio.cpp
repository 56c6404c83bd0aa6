// What music costs: the audio service over the real mixer (SDL's output
// driver of the bench's environment; the dummy one, which plays in real time
// into nothing, when it names none), playing six-minute tracks of a module
// folder on disk, as the program plays them:
//
//   - MusicStart: from playMusic to the first samples of the track reaching
//     the mixer, for a 6-minute Ogg Vorbis and a 6-minute MP3 file (both
//     CD-rate stereo at about 128 kbit/s), each asked for anew (read from the
//     folder, checked, decoded): the median of nine starts, and the slowest;
//   - MusicMemory: the process's resident memory with no music (the service
//     started, the module open), and its peak while one track cross-fades
//     into the other, then plays on.
//
// The last lines give the figures (here on a busy eight-core machine):
//
//   music start ms, slowest (ogg, mp3): 171.3 34.3
//   music start ms (ogg, mp3): 27.2 25.1
//   music memory above silence MB (cross-fade peak, after): 12.0 12.0
//   music shortfalls: 0
//
// The tracks are made before the measures, in a child process, so that what
// making them took stays out of this one's memory. Measure in a Release build
// without sanitizers.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/mixer_audio_service.h"
#include "audio/sdl_mixer_engine.h"
#include "bench/program_run.h"
#include "tests/audio/generated_audio.h"
#include "toolkit/main_thread.h"

namespace {

using namespace quillmoor;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::filesystem::path gModule;
double gStartMs[2] = {-1, -1};
double gSlowestMs[2] = {-1, -1};
double gCrossFadeMb = -1;
double gAfterMb = -1;
std::uint64_t gShortfalls = 0;

double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024;
        }
    }
    return -1;
}

// The tracks, written by a child process into the module folder.
bool makeTracks(const std::filesystem::path& folder) {
    const pid_t child = fork();
    if (child == 0) {
        const std::filesystem::path music = folder / "audio" / "music";
        std::filesystem::create_directories(music);
        auto write = [&](const char* name, const testing::AudioFile& file) {
            std::ofstream(music / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        };
        write("track_ogg.ogg", testing::oggTone(360, 44100, 2, 0.4, 440, 0.2));
        write("track_mp3.mp3", testing::mp3Tone(360, 44100, 2, 128));
        std::_Exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

struct Audio {
    Audio() {
        service.init();
        service.setModule(std::make_shared<DirectoryModuleSource>(gModule.string()), std::nullopt);
    }
    ~Audio() { service.dispose(); }

    // Waits until the current track's samples reach the mixer; the time it
    // took from the request, in milliseconds, or -1.
    double play(const std::string& cue) {
        const auto asked = Clock::now();
        service.playMusic(cue);
        // The samples arrive on the audio thread, which posts nothing: the
        // application thread looks every millisecond.
        auto started = [&] {
            return service.musicHandle() && engine->playback(*service.musicHandle()).frames > 0;
        };
        while (!started() && Clock::now() - asked < 5s)
            main->runUntil(started, 1ms);
        if (!started()) return -1;
        return std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    }

    std::shared_ptr<toolkit::ManualMainThread> main = std::make_shared<toolkit::ManualMainThread>();
    std::shared_ptr<SdlMixerEngine> engine = std::make_shared<SdlMixerEngine>(nullptr, main);
    MixerAudioService service{engine, nullptr};
};

void MusicStart(benchmark::State& state) {
    const std::string cue = state.range(0) == 0 ? "track_ogg" : "track_mp3";
    std::vector<double> times;
    for (auto _ : state) {
        // A fresh service: nothing read or held before the request.
        Audio audio;
        if (!audio.service.ready()) {
            state.SkipWithError("the audio engine did not start");
            return;
        }
        const double ms = audio.play(cue);
        if (ms < 0) {
            state.SkipWithError("the music did not start");
            return;
        }
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    // The median: on a busy machine a read now and then waits far longer.
    std::sort(times.begin(), times.end());
    gStartMs[state.range(0)] = times.empty() ? -1 : times[times.size() / 2];
    gSlowestMs[state.range(0)] = times.empty() ? -1 : times.back();
    state.counters["start_ms"] = gStartMs[state.range(0)];
}

void MusicMemory(benchmark::State& state) {
    for (auto _ : state) {
        Audio audio;
        if (!audio.service.ready()) {
            state.SkipWithError("the audio engine did not start");
            return;
        }
        std::this_thread::sleep_for(500ms);
        const double silent = residentMb();
        if (audio.play("track_ogg") < 0) {
            state.SkipWithError("the music did not start");
            return;
        }
        audio.main->runUntil([] { return false; }, 2s);
        const auto start = Clock::now();
        double peak = residentMb();
        if (audio.play("track_mp3") < 0) {
            state.SkipWithError("the second track did not start");
            return;
        }
        // The cross-fade, and a while after it.
        while (Clock::now() - start < 1500ms) {
            audio.main->runUntil([] { return false; }, 5ms);
            peak = std::max(peak, residentMb());
        }
        audio.main->runUntil([] { return false; }, 2s);
        const double after = residentMb();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        gCrossFadeMb = peak - silent;
        gAfterMb = after - silent;
        gShortfalls = audio.engine->playback(*audio.service.musicHandle()).shortfalls;
        state.counters["silent_rss_mb"] = silent;
        state.counters["crossfade_above_mb"] = gCrossFadeMb;
        state.counters["after_above_mb"] = gAfterMb;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    quillmoor::bench::TempFolder folder;
    gModule = folder.path();
    if (folder.path().empty() || !makeTracks(gModule)) {
        std::fprintf(stderr, "audio: the tracks could not be made\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    // The memory first, before anything else has used and freed memory
    // that the allocator would keep and hand out again.
    benchmark::RegisterBenchmark("MusicMemory", MusicMemory)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("MusicStart/ogg", MusicStart)
        ->Arg(0)
        ->Iterations(9)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MusicStart/mp3", MusicStart)
        ->Arg(1)
        ->Iterations(9)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("music start ms, slowest (ogg, mp3): %.1f %.1f\n", gSlowestMs[0], gSlowestMs[1]);
    std::printf("music start ms (ogg, mp3): %.1f %.1f\n", gStartMs[0], gStartMs[1]);
    std::printf("music memory above silence MB (cross-fade peak, after): %.1f %.1f\n", gCrossFadeMb,
                gAfterMb);
    std::printf("music shortfalls: %llu\n", static_cast<unsigned long long>(gShortfalls));
    return 0;
}
