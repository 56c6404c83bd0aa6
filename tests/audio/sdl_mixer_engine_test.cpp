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
#include "toolkit/debug_console.h"
#include "toolkit/wav.h"

namespace quillmoor {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A 16-bit mono WAV of a square wave at the given amplitude.
Bytes squareWav(double seconds, int rate = 22050, int amplitude = 16000) {
    std::vector<std::int16_t> samples(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t((i / 25) % 2 ? amplitude : -amplitude);
    return toolkit::encodeWav(samples, rate);
}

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
        engine = std::make_unique<SdlMixerEngine>(nullptr, main, 200'000);
        ASSERT_NO_THROW(engine->start());
        engine->setVoices(2);
        Mix_SetPostMix(measure, nullptr);
    }
    void TearDown() override {
        if (engine && engine->running()) Mix_SetPostMix(nullptr, nullptr);
        engine.reset();
    }

    SoundLoad load(Bytes bytes) {
        std::optional<SoundLoad> result;
        engine->loadBytes(std::make_shared<const Bytes>(std::move(bytes)), "test",
                          [&](SoundLoad loaded) { result = std::move(loaded); });
        EXPECT_TRUE(main->runUntil([&] { return result.has_value(); }));
        return result.value_or(SoundLoad{.error = "never loaded"});
    }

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
    const SoundLoad sound = load(squareWav(0.2));
    std::optional<VoiceHandle> voice = engine->play(sound.sound, 1.0, true);
    ASSERT_TRUE(voice);
    engine->free(sound.sound);
    EXPECT_FALSE(engine->isValid(*voice));
    EXPECT_EQ(engine->play(sound.sound, 1.0, false), std::nullopt);
    engine->free(sound.sound);  // unknown now: nothing
    // The channel serves the next voice, at the volume that voice asks.
    const SoundLoad next = load(squareWav(0.2));
    std::optional<VoiceHandle> again = engine->play(next.sound, 0.5, true);
    ASSERT_TRUE(again);
    EXPECT_TRUE(engine->isValid(*again));
}

TEST_F(SdlMixerEngineTest, VolumesFadesAndTheGlobalVolumeReachTheOutput) {
    const SoundLoad sound = load(squareWav(0.2));
    std::optional<VoiceHandle> voice = engine->play(sound.sound, 1.0, true);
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
    std::optional<VoiceHandle> quiet = engine->play(sound.sound, 0.0, true);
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
    std::optional<VoiceHandle> loud = engine->play(sound.sound, 1.0, true);
    ASSERT_TRUE(loud);
    ASSERT_TRUE(eventually([] { return recentPeak.load() > 12000; }));
    engine->stop(*loud);
    ASSERT_TRUE(eventually([] { return recentPeak.load() == 0; }));
    std::optional<VoiceHandle> rising = engine->play(sound.sound, 0.0, true);
    ASSERT_TRUE(rising);
    engine->fadeVolume(*rising, 1.0, 400ms);
    ASSERT_TRUE(eventually([] { return recentPeak.load() > 0; }));
    EXPECT_LT(recentPeak.load(), 8000);  // under half way up
    EXPECT_TRUE(eventually([] { return recentPeak.load() > 12000; }));
}

TEST_F(SdlMixerEngineTest, DecodesWavOggAndMp3AndRefusesWhatItCannot) {
    EXPECT_TRUE(engine->decodesOgg());
    EXPECT_TRUE(engine->decodesMp3());
    for (const char* name : {"tone.ogg", "tone.mp3"}) {
        const Bytes bytes = fixture(name);
        ASSERT_FALSE(bytes.empty()) << name;
        const SoundLoad loaded = load(bytes);
        EXPECT_NE(loaded.sound, 0u) << name << ": " << loaded.error;
    }
    EXPECT_NE(load(Bytes{'n', 'o', 'i', 's', 'e'}).error, "");
    EXPECT_EQ(load(Bytes{}).error, "the file is empty");
    // Longer than the engine's limit (200,000 bytes: about 1.1 s of output).
    const SoundLoad tooLong = load(squareWav(2.0));
    EXPECT_EQ(tooLong.sound, 0u);
    EXPECT_TRUE(tooLong.error.starts_with("longer than 1 seconds")) << tooLong.error;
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
        const SoundLoad loaded = load(Bytes{std::istreambuf_iterator<char>(in), {}});
        ASSERT_NE(loaded.sound, 0u) << id << ": " << loaded.error;
        const double seconds =
            double(loaded.bytes) / (engine->frequency() * 2.0 * engine->outputChannels());
        EXPECT_LT(seconds, 2.0) << id;
        EXPECT_GT(seconds, 0.03) << id;
    }
}

}  // namespace
}  // namespace quillmoor
