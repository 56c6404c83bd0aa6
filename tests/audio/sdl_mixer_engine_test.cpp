#include "audio/sdl_mixer_engine.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <thread>

#include "audio/mixer_audio_service.h"
#include "tests/audio/generated_audio.h"
#include "tests/audio/peak_memory.h"
#include "toolkit/debug_console.h"

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::squareWav;

constexpr SoundLimits kEffect{.use = SoundUse::effect, .fileBytes = 1 << 20, .sampleBytes = 200'000};
constexpr SoundLimits kMusic{.use = SoundUse::music, .fileBytes = 24 << 20};

Bytes fixture(const std::string& name) {
    std::ifstream in(std::string(QUILLMOOR_FIXTURES_DIR) + "/audio/" + name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
}

// The loudest sample the mixer put out lately, taken after all voices are
// mixed and the master volume applied.
std::atomic<int> recentPeak{0};
void measure(void*, Uint8* stream, int length) {
    const auto* samples = reinterpret_cast<const Sint16*>(stream);
    int peak = 0;
    for (int i = 0; i < length / 2; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    recentPeak.store(peak);
}

// Waits for a condition that the audio thread brings about, at most 3 s.
template <typename Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

class SdlMixerEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        engine = std::make_unique<SdlMixerEngine>(nullptr, main);
        ASSERT_NO_THROW(engine->start());
        engine->setVoices(2);
        Mix_SetPostMix(measure, nullptr);
    }
    void TearDown() override {
        if (engine && engine->running()) Mix_SetPostMix(nullptr, nullptr);
        engine.reset();
    }

    SoundLoad load(Bytes bytes, SoundLimits limits = kEffect) {
        auto file = std::make_shared<const Bytes>(std::move(bytes));
        std::optional<SoundLoad> result;
        engine->loadFile([file](std::uint64_t) { return FileRead{.bytes = file}; }, "test", limits,
                         [&](SoundLoad loaded) { result = std::move(loaded); });
        EXPECT_TRUE(main->runUntil([&] { return result.has_value(); }));
        return result.value_or(SoundLoad{.error = "never loaded"});
    }

    // The checks of volumes on a sound that loops at full scale.
    void volumesReachTheOutput(SoundId sound);

    std::shared_ptr<toolkit::ManualMainThread> main = std::make_shared<toolkit::ManualMainThread>();
    std::unique_ptr<SdlMixerEngine> engine;
};

TEST_F(SdlMixerEngineTest, AVoiceIsValidWhilePlayingAndNotAfterItStopsOrEnds) {
    const SoundLoad shortSound = load(squareWav(0.05));
    ASSERT_NE(shortSound.sound, 0u) << shortSound.error;
    EXPECT_GT(shortSound.bytes, 0u);
    std::optional<VoiceHandle> voice = engine->play(shortSound.sound, 1.0, false);
    ASSERT_TRUE(voice);
    EXPECT_TRUE(engine->isValid(*voice));
    EXPECT_TRUE(eventually([&] { return !engine->isValid(*voice); }));  // it ended

    const SoundLoad loop = load(squareWav(0.2));
    std::optional<VoiceHandle> looping = engine->play(loop.sound, 1.0, true);
    ASSERT_TRUE(looping);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(engine->isValid(*looping));  // looping outlasts its sound
    engine->stop(*looping);
    EXPECT_FALSE(engine->isValid(*looping));

    std::optional<VoiceHandle> later = engine->play(loop.sound, 1.0, true);
    ASSERT_TRUE(later);
    engine->scheduleStop(*later, 100ms);
    EXPECT_TRUE(engine->isValid(*later));
    EXPECT_TRUE(eventually([&] { return !engine->isValid(*later); }));
}

TEST_F(SdlMixerEngineTest, AHandleIsNotFooledByItsChannelsNextVoice) {
    engine->setVoices(1);
    const SoundLoad sound = load(squareWav(0.05));
    std::optional<VoiceHandle> first = engine->play(sound.sound, 1.0, false);
    ASSERT_TRUE(first);
    // The only channel is busy.
    EXPECT_EQ(engine->play(sound.sound, 1.0, false), std::nullopt);
    ASSERT_TRUE(eventually([&] { return !engine->isValid(*first); }));
    std::optional<VoiceHandle> second = engine->play(sound.sound, 1.0, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->channel, first->channel);
    EXPECT_TRUE(engine->isValid(*second));
    EXPECT_FALSE(engine->isValid(*first));
    // Calls on the stale handle leave the new voice alone.
    engine->stop(*first);
    engine->setVolume(*first, 0.0);
    EXPECT_TRUE(engine->isValid(*second));
}

TEST_F(SdlMixerEngineTest, FreeingAPlayingSoundStopsItsVoices) {
    for (const SoundLimits& limits : {kEffect, kMusic}) {
        SCOPED_TRACE(limits.use == SoundUse::music ? "music" : "effect");
        const SoundLoad sound = load(squareWav(0.2), limits);
        std::optional<VoiceHandle> voice = engine->play(sound.sound, 1.0, true);
        ASSERT_TRUE(voice);
        engine->free(sound.sound);
        EXPECT_FALSE(engine->isValid(*voice));
        EXPECT_EQ(engine->play(sound.sound, 1.0, false), std::nullopt);
        engine->free(sound.sound);  // unknown now: nothing
        // The channel serves the next voice, at the volume that voice asks.
        const SoundLoad next = load(squareWav(0.2), limits);
        std::optional<VoiceHandle> again = engine->play(next.sound, 0.5, true);
        ASSERT_TRUE(again);
        EXPECT_TRUE(engine->isValid(*again));
        engine->free(next.sound);
    }
}

// Music plays through a channel as effects do, so the voice's gain, fades
// and the global volume reach what its stream writes just the same.
TEST_F(SdlMixerEngineTest, VolumesFadesAndTheGlobalVolumeReachTheOutput) {
    for (const SoundLimits& limits : {kEffect, kMusic}) {
        SCOPED_TRACE(limits.use == SoundUse::music ? "music" : "effect");
        const SoundLoad sound = load(squareWav(0.2, 44100), limits);
        volumesReachTheOutput(sound.sound);
        engine->free(sound.sound);
        ASSERT_TRUE(eventually([] { return recentPeak.load() == 0; }));
    }
}

void SdlMixerEngineTest::volumesReachTheOutput(SoundId sound) {
    std::optional<VoiceHandle> voice = engine->play(sound, 1.0, true);
    ASSERT_TRUE(voice);
    EXPECT_TRUE(eventually([] { return recentPeak.load() > 12000; }));
    engine->setVolume(*voice, 0.25);
    EXPECT_TRUE(eventually([] { return recentPeak.load() > 3000 && recentPeak.load() < 5000; }));
    // A fade up to a level other than the full one, then down to nothing.
    engine->fadeVolume(*voice, 0.5, 100ms);
    EXPECT_TRUE(eventually([] { return recentPeak.load() > 7000 && recentPeak.load() < 9000; }));
    engine->setGlobalVolume(0.0);
    EXPECT_TRUE(eventually([] { return recentPeak.load() == 0; }));
    EXPECT_TRUE(engine->isValid(*voice));  // muted, not stopped
    engine->setGlobalVolume(1.0);
    EXPECT_TRUE(eventually([] { return recentPeak.load() > 7000; }));
    engine->fadeVolume(*voice, 0.0, 100ms);
    EXPECT_TRUE(eventually([] { return recentPeak.load() == 0; }));
    EXPECT_TRUE(engine->isValid(*voice));

    // A voice that starts silent is silent from its first sample.
    engine->stop(*voice);
    std::optional<VoiceHandle> quiet = engine->play(sound, 0.0, true);
    ASSERT_TRUE(quiet);
    int loudest = 0;
    for (int i = 0; i < 40; ++i) {
        loudest = std::max(loudest, recentPeak.load());
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(loudest, 0);

    // Started silent and faded in at once, before the mixer ran, as music
    // starts: it rises from silence, whatever the channel's last voice had.
    engine->stop(*quiet);
    std::optional<VoiceHandle> loud = engine->play(sound, 1.0, true);
    ASSERT_TRUE(loud);
    ASSERT_TRUE(eventually([] { return recentPeak.load() > 12000; }));
    engine->stop(*loud);
    ASSERT_TRUE(eventually([] { return recentPeak.load() == 0; }));
    std::optional<VoiceHandle> rising = engine->play(sound, 0.0, true);
    ASSERT_TRUE(rising);
    engine->fadeVolume(*rising, 1.0, 400ms);
    ASSERT_TRUE(eventually([] { return recentPeak.load() > 0; }));
    EXPECT_LT(recentPeak.load(), 8000);  // under half way up
    EXPECT_TRUE(eventually([] { return recentPeak.load() > 12000; }));
}

TEST_F(SdlMixerEngineTest, LoadsWavOggAndMp3AndRefusesWhatItCannot) {
    for (const SoundLimits& limits : {kEffect, kMusic}) {
        for (const char* name : {"tone.ogg", "tone.mp3"}) {
            const Bytes bytes = fixture(name);
            ASSERT_FALSE(bytes.empty()) << name;
            const SoundLoad loaded = load(bytes, limits);
            EXPECT_NE(loaded.sound, 0u) << name << ": " << loaded.error;
            // An effect holds its samples, music its file.
            if (limits.use == SoundUse::music) {
                EXPECT_EQ(loaded.bytes, bytes.size()) << name;
            } else {
                EXPECT_GT(loaded.bytes, bytes.size()) << name;
            }
        }
        const SoundLoad noise = load(Bytes{'n', 'o', 'i', 's', 'e'}, limits);
        EXPECT_EQ(noise.failure, SoundLoad::Failure::broken);
        EXPECT_NE(noise.error, "");
        EXPECT_EQ(load(Bytes{}, limits).error, "the file is empty");
    }
    // An effect longer than its room (200,000 bytes: about 1.1 s of output)
    // is refused; as music the same file plays.
    EXPECT_EQ(load(squareWav(2.0)).failure, SoundLoad::Failure::overLimit);
    EXPECT_NE(load(squareWav(2.0), kMusic).sound, 0u);
    // A file larger than the load takes is refused whatever it holds.
    const SoundLoad large = load(squareWav(2.0), {.use = SoundUse::music, .fileBytes = 1000});
    EXPECT_EQ(large.failure, SoundLoad::Failure::tooLarge);
}

TEST_F(SdlMixerEngineTest, SoundsOfAnEngineThatShutDownAreGone) {
    const SoundLoad sound = load(squareWav(0.1));
    std::optional<VoiceHandle> voice = engine->play(sound.sound, 1.0, true);
    ASSERT_TRUE(voice);
    Mix_SetPostMix(nullptr, nullptr);
    engine->shutdown();
    EXPECT_FALSE(engine->running());
    EXPECT_FALSE(engine->isValid(*voice));
    EXPECT_EQ(engine->play(sound.sound, 1.0, false), std::nullopt);
    // Started again, it plays afresh.
    engine->start();
    const SoundLoad again = load(squareWav(0.1));
    EXPECT_NE(again.sound, 0u);
}

TEST(SdlMixerEngineStart, AnEngineThatCannotStartLeavesTheServiceSilent) {
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    auto main = std::make_shared<toolkit::ManualMainThread>();
    auto engine = std::make_shared<SdlMixerEngine>(nullptr, main);
    MixerAudioService service(engine, nullptr);
    std::vector<std::string> lines;
    auto previous = toolkit::setDebugSink([&](std::string_view line) { lines.emplace_back(line); });
    service.init();
    toolkit::setDebugSink(previous);
    EXPECT_FALSE(service.ready());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Audio init failed, continuing silently: ")) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("Audio init failed, continuing silently: ").size());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST(SdlMixerEngineStart, TheServicePlaysPackagedAssetsThroughTheRealEngine) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto main = std::make_shared<toolkit::ManualMainThread>();
    auto assets = std::make_shared<toolkit::MemoryAssetBundle>(
        std::map<std::string, Bytes>{{"assets/audio/music/town.wav", squareWav(0.3)},
                                     {"assets/audio/sfx/step.ogg", fixture("tone.ogg")}});
    auto engine = std::make_shared<SdlMixerEngine>(assets, main);
    MixerAudioService service(engine, assets);
    service.init();
    ASSERT_TRUE(service.ready());
    service.playMusic("town");
    service.playSfx("step");
    ASSERT_TRUE(main->runUntil([&] { return service.musicHandle().has_value(); }));
    EXPECT_TRUE(engine->isValid(*service.musicHandle()));
    main->runUntil([&] { return service.cachedKeys().size() == 2; });
    EXPECT_EQ(service.cachedKeys(), (std::vector<std::string>{"music/town", "sfx/step"}));
    const VoiceHandle music = *service.musicHandle();
    service.stopMusic(50ms);
    EXPECT_TRUE(eventually([&] { return !engine->isValid(music); }));
    service.dispose();
    EXPECT_FALSE(engine->running());
}

// Every sound effect the engine asks for is made at build time, decodes, and
// is short enough not to hold the game up.
TEST_F(SdlMixerEngineTest, EverySoundTheGameAsksForIsBundled) {
    std::set<std::string> wanted;
    const std::regex call(R"re(_sfx\("([a-z0-9_]+)"\))re");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::string(QUILLMOOR_SOURCE_DIR) + "/engine")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        for (auto it = std::sregex_iterator(text.begin(), text.end(), call);
             it != std::sregex_iterator(); ++it)
            wanted.insert((*it)[1]);
    }
    ASSERT_GT(wanted.size(), 10u);
    engine = std::make_unique<SdlMixerEngine>(nullptr, main);
    engine->start();
    for (const std::string& id : wanted) {
        std::ifstream in(std::string(QUILLMOOR_BUNDLE_DIR) + "/assets/audio/sfx/" + id + ".wav",
                         std::ios::binary);
        ASSERT_TRUE(in) << id << " has no sound";
        const SoundLoad loaded =
            load(Bytes{std::istreambuf_iterator<char>(in), {}},
                 {.use = SoundUse::effect, .fileBytes = 16 << 20, .sampleBytes = 16 << 20});
        ASSERT_NE(loaded.sound, 0u) << id << ": " << loaded.error;
        const double seconds =
            double(loaded.bytes) / (engine->frequency() * 2.0 * engine->outputChannels());
        EXPECT_LT(seconds, 2.0) << id;
        EXPECT_GT(seconds, 0.03) << id;
    }
}

// Music decodes as it plays: a looping voice goes on past its file's end,
// a voice played once ends by itself after the last sample.
TEST_F(SdlMixerEngineTest, AMusicVoiceLoopsOrEndsAfterItsLastSample) {
    const double seconds = 0.1;
    const SoundLoad sound = load(squareWav(seconds, 44100), kMusic);
    ASSERT_NE(sound.sound, 0u) << sound.error;
    const auto frames = std::uint64_t(seconds * engine->frequency());

    std::optional<VoiceHandle> looping = engine->play(sound.sound, 1.0, true);
    ASSERT_TRUE(looping);
    EXPECT_TRUE(eventually([&] { return engine->playback(*looping).frames > 4 * frames; }));
    EXPECT_TRUE(engine->isValid(*looping));
    engine->stop(*looping);

    std::optional<VoiceHandle> once = engine->play(sound.sound, 1.0, false);
    ASSERT_TRUE(once);
    EXPECT_TRUE(main->runUntil([&] { return !engine->isValid(*once); }, 3s));
    // Every sample of it was played, and nothing more.
    EXPECT_EQ(engine->playback(*once).frames, frames);
    EXPECT_TRUE(eventually([] { return recentPeak.load() == 0; }));
}

// A file is read, checked and decoded on the engine's workers: the
// application thread never waits for a disk or a decoder.
TEST_F(SdlMixerEngineTest, FilesAreReadOnTheWorkerNotTheApplicationThread) {
    const std::thread::id application = std::this_thread::get_id();
    std::atomic<bool> readHere{false};
    auto file = std::make_shared<const Bytes>(squareWav(0.2));
    for (const SoundLimits& limits : {kEffect, kMusic}) {
        std::optional<SoundLoad> result;
        engine->loadFile(
            [&, file](std::uint64_t) {
                if (std::this_thread::get_id() == application) readHere = true;
                return FileRead{.bytes = file};
            },
            "test", limits, [&](SoundLoad loaded) { result = std::move(loaded); });
        ASSERT_TRUE(main->runUntil([&] { return result.has_value(); }));
        EXPECT_NE(result->sound, 0u) << result->error;
    }
    EXPECT_FALSE(readHere.load());
}

// The audio service over the real engine with a module of the given files
// open, the debug console's lines collected.
class RealService {
  public:
    explicit RealService(std::vector<std::pair<std::string, Bytes>> files) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<std::pair<std::string, SharedBytes>> contents;
        for (auto& [path, bytes] : files)
            contents.emplace_back(path, std::make_shared<const Bytes>(std::move(bytes)));
        previous_ = toolkit::setDebugSink([this](std::string_view line) { lines.emplace_back(line); });
        service.init();
        service.setModule(std::make_shared<MemoryModuleSource>(std::move(contents),
                                                               ModuleSourceKind::folder, "m"),
                          std::nullopt);
    }
    ~RealService() {
        service.dispose();
        toolkit::setDebugSink(previous_);
    }
    RealService(const RealService&) = delete;
    RealService& operator=(const RealService&) = delete;

    // Plays the cue and gives its voice once the voice's first samples have
    // reached the mixer.
    std::optional<VoiceHandle> play(const std::string& cue) {
        service.playMusic(cue);
        if (!main->runUntil([&] { return service.musicHandle().has_value(); })) return std::nullopt;
        const VoiceHandle voice = *service.musicHandle();
        if (!eventually([&] { return engine->playback(voice).frames > 0; })) return std::nullopt;
        return voice;
    }

    std::shared_ptr<toolkit::ManualMainThread> main = std::make_shared<toolkit::ManualMainThread>();
    std::shared_ptr<SdlMixerEngine> engine = std::make_shared<SdlMixerEngine>(nullptr, main);
    MixerAudioService service{engine, nullptr};
    std::vector<std::string> lines;

  private:
    std::function<void(std::string_view)> previous_;
};

// Files that lie or break, through the service as a module ships them: a
// truncated Ogg file says so at once; an MP3 whose first frame promises a
// short file decodes for hours, and as an effect it is stopped at the
// effects' room, with memory to match, while as music it plays.
TEST(SdlMixerEngineFiles, TruncatedAndLyingFilesAreToldAndBounded) {
    const testing::AudioFile ogg = testing::oggTone(1.0, 22050, 1, 0.4, 440, 0.2);
    const std::vector<std::size_t> pages = testing::oggPages(ogg);
    ASSERT_GT(pages.size(), 3u);
    // About 8 hours at 8000 samples a second: 700 MB at the mixer's rate.
    const testing::AudioFile liar = testing::mp3Frames(
        {.rate = 8000, .channels = 1, .kbps = 8, .frames = 50'000, .firstKbps = 160});
    RealService audio({{"audio/music/cut.ogg", Bytes(ogg.begin(), ogg.begin() + pages[2] + 100)},
                       {"audio/music/liar.mp3", liar},
                       {"audio/sfx/liar.mp3", liar}});
    ASSERT_TRUE(audio.service.ready());

    audio.service.playMusic("cut");
    ASSERT_TRUE(audio.main->runUntil([&] { return !audio.service.currentMusic(); }));

    testing::PeakMemory peak;
    audio.service.playSfx("liar");
    ASSERT_TRUE(audio.main->runUntil([&] { return audio.lines.size() == 2; }));
    if (peak.usable()) {
        EXPECT_LT(peak.growth(), 96 << 20);
    }
    EXPECT_TRUE(audio.play("liar"));
    EXPECT_EQ(audio.lines,
              (std::vector<std::string>{
                  "Audio load failed for audio/music/cut.ogg: the Ogg file is cut short",
                  "Audio load failed for audio/sfx/liar.mp3: the effects would take more than "
                  "16 MiB"}));
}

// Six-minute tracks, which a whole decode could not hold, play from a
// module, and one cross-fades into the other.
TEST(SdlMixerEngineFiles, SixMinuteTracksPlayAndCrossFade) {
    RealService audio({{"audio/music/long.ogg", testing::oggTone(360, 22050, 1, 0.0)},
                       {"audio/music/long2.mp3", testing::mp3Tone(360)}});
    ASSERT_TRUE(audio.service.ready());
    const std::optional<VoiceHandle> first = audio.play("long");
    ASSERT_TRUE(first);
    const std::optional<VoiceHandle> second = audio.play("long2");
    ASSERT_TRUE(second);
    // The first fades out and ends; the second plays on.
    EXPECT_TRUE(eventually([&] { return !audio.engine->isValid(*first); }));
    const std::uint64_t played = audio.engine->playback(*second).frames;
    EXPECT_TRUE(eventually([&] { return audio.engine->playback(*second).frames > played; }));
    EXPECT_TRUE(audio.engine->isValid(*second));
    EXPECT_TRUE(audio.lines.empty()) << audio.lines.front();
}

}  // namespace
}  // namespace quillmoor
