/*
 * Checks how cue names become files, and how the mixer service loads, plays, caches and frees the
 * sounds behind them. The service runs against a recording engine that writes down each call as a
 * line of text and holds every load until the test finishes it. A test can therefore choose when
 * and in what order loads end, then compare the exact calls. Taking the calls also empties the
 * record, so each comparison covers what happened since the last one. Failures are seen through
 * the debug console's lines, which are captured for as long as a fixture lives.
 */
#include "audio/mixer_audio_service.h"

#include <gtest/gtest.h>

#include "tests/audio/recording_audio_engine.h"
#include "toolkit/debug_console.h"

namespace quillmoor {
namespace {

using testing::RecordingAudioEngine;
using Calls = std::vector<std::string>;

// Every file holds the same three bytes, which matter only where a test reads them. The location
// becomes the front of the path in the engine's records, as in "m/audio/sfx/a.wav".
std::shared_ptr<const ModuleSource> moduleWith(const std::string& location,
                                               const std::vector<std::string>& paths) {
    std::vector<std::pair<std::string, SharedBytes>> files;
    for (const std::string& path : paths)
        files.emplace_back(path, std::make_shared<const Bytes>(Bytes{1, 2, 3}));
    return std::make_shared<MemoryModuleSource>(std::move(files), ModuleSourceKind::file, location);
}

// The single byte is a filler: whether a sound decodes is decided by the recording engine's
// failDecode, not by the content.
std::shared_ptr<const toolkit::AssetBundle> assetsWith(const std::vector<std::string>& names) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const std::string& name : names)
        files[name] = {0};
    return std::make_shared<toolkit::MemoryAssetBundle>(std::move(files));
}

// Collects the debug console's lines while it lives.
class DebugLines {
  public:
    // The sink holds a pointer to this object, so the object must stay where it was built until
    // the destructor takes the sink away.
    DebugLines() {
        previous_ =
            toolkit::setDebugSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    // Puts back whatever sink was set before, so that later tests do not write into a dead object.
    ~DebugLines() { toolkit::setDebugSink(previous_); }
    std::vector<std::string> lines;

  private:
    std::function<void(std::string_view)> previous_;
};

// The module is looked in first, then the named theme, then the app's own files. Only within one
// place does the extension decide.
TEST(ResolveAudio, ThePlaceBeatsTheExtension) {
    const std::unordered_set<std::string> app = {
        "assets/audio/music/town.mp3", "assets/audio/music/sea.wav",
        "assets/audio/music/sea.mp3",  "assets/themes/dark/audio/music/sea.ogg",
        "assets/audio/sfx/step.wav",   "assets/themes/dark/audio/sfx/door.wav",
    };
    // cave exists twice in the module, and mp3 must win although wav is listed first. music/x.mp3
    // lies outside audio/, so no cue may reach it.
    const auto module =
        moduleWith("m", {"audio/music/town.ogg", "audio/sfx/step.wav", "audio/music/cave.wav",
                         "audio/music/cave.mp3", "music/x.mp3"});
    // One lookup and its expected result. With withModule false the lookup gets a null module,
    // which is how town falls back to the app's mp3.
    struct Case {
        std::string kind, name;
        std::optional<std::string> theme;
        bool withModule;
        std::optional<ResolvedAudio> found;
    };
    // The two town rows show the place winning: the module's ogg is taken over the app's mp3, and
    // the mp3 appears once the module is gone. The sea rows do the same for the theme.
    const std::vector<Case> cases = {
        {"music", "town", std::nullopt, true, ResolvedAudio{"audio/music/town.ogg", true}},
        {"music", "town", std::nullopt, false, ResolvedAudio{"assets/audio/music/town.mp3", false}},
        {"music", "cave", std::nullopt, true, ResolvedAudio{"audio/music/cave.mp3", true}},
        {"music", "sea", std::nullopt, true, ResolvedAudio{"assets/audio/music/sea.mp3", false}},
        {"music", "sea", "dark", true,
         ResolvedAudio{"assets/themes/dark/audio/music/sea.ogg", false}},
        {"sfx", "door", std::nullopt, true, std::nullopt},  // the theme only when named
        {"sfx", "door", "dark", true,
         ResolvedAudio{"assets/themes/dark/audio/sfx/door.wav", false}},
        {"sfx", "step", "dark", true, ResolvedAudio{"audio/sfx/step.wav", true}},
        {"sfx", "town", std::nullopt, true, std::nullopt},  // the kind is part of the path
        {"music", "x", std::nullopt, true, std::nullopt},
        {"music", "../town", std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveAudio(app, c.kind, c.name, c.withModule ? module.get() : nullptr, c.theme),
                  c.found)
            << c.kind << "/" << c.name;
    }
}

class MixerAudioServiceTest : public ::testing::Test {
  protected:
    // Leaves the service uninitialised, so that a test can set volumes or muting first. It builds
    // on whatever engine the fixture holds at the moment, which lets a test swap the engine and
    // call this again.
    void SetUp() override {
        service = std::make_unique<MixerAudioService>(
            engine, assetsWith({"assets/audio/music/town.ogg", "assets/audio/music/sea.ogg",
                                "assets/audio/music/cave.ogg", "assets/audio/sfx/step.wav",
                                "assets/audio/sfx/bad.wav", "assets/ui/layout.json"}));
    }
    // Starts the service and forgets the calls that took.
    void start() {
        service->init();
        ASSERT_TRUE(service->ready());
        engine->takeCalls();
    }

    // Shared with the service. The test keeps its own hold so that it can finish loads and read
    // the record.
    std::shared_ptr<RecordingAudioEngine> engine = std::make_shared<RecordingAudioEngine>();
    std::unique_ptr<MixerAudioService> service;
    // Constructed with the fixture, before SetUp() runs, so it catches lines from the service's
    // construction onwards.
    DebugLines debug;
};

// The second init() adds no calls. The mute set beforehand reaches the engine as "global 0" once
// it has started.
TEST_F(MixerAudioServiceTest, InitStartsTheEngineOnceAndAFailureLeavesItSilent) {
    service->setMuted(true);
    service->init();
    service->init();
    EXPECT_EQ(engine->takeCalls(), (Calls{"start", "voices 32", "global 0"}));
    EXPECT_TRUE(service->ready());

    auto failing = std::make_shared<RecordingAudioEngine>();
    failing->failStart = true;
    MixerAudioService silent(failing, assetsWith({"assets/audio/sfx/step.wav"}));
    silent.init();
    EXPECT_FALSE(silent.ready());
    EXPECT_EQ(debug.lines, (Calls{"Audio init failed, continuing silently: no audio device"}));
    // With no engine running, requests are dropped before any load: the record below still holds
    // nothing but the failed start.
    silent.playSfx("step");
    silent.playMusic("town");
    EXPECT_EQ(failing->takeCalls(), (Calls{"start"}));
    // A later init tries again.
    failing->failStart = false;
    silent.init();
    EXPECT_TRUE(silent.ready());
}

// Requests for a sound that is still loading join the load under way, and each gets its own play
// when it ends. In the record, "at 0.5 once on 1" gives the volume, the looping and the voice
// number.
TEST_F(MixerAudioServiceTest, EffectsLoadOnceAndACueAskedTwiceWhileLoadingPlaysTwice) {
    start();
    service->setSfxVolume(0.5);
    service->playSfx("step");
    service->playSfx("step");
    EXPECT_EQ(engine->takeCalls(), (Calls{"load assets/audio/sfx/step.wav"}));
    engine->finish("assets/audio/sfx/step.wav");
    EXPECT_EQ(engine->takeCalls(), (Calls{"play assets/audio/sfx/step.wav at 0.5 once on 0",
                                          "play assets/audio/sfx/step.wav at 0.5 once on 1"}));
    service->playSfx("step");  // cached: plays at once
    EXPECT_EQ(engine->takeCalls(), (Calls{"play assets/audio/sfx/step.wav at 0.5 once on 2"}));
    EXPECT_EQ(service->cachedKeys(), (Calls{"sfx/step"}));
}

// A failed decode is not remembered, so the next request loads the file and reports it again. This
// differs from a file refused for its size, which is reported once a module.
TEST_F(MixerAudioServiceTest, MissingAndUndecodableCuesAreReportedEveryTime) {
    start();
    service->playSfx("nothing");
    service->playSfx("nothing");
    engine->failDecode.insert("assets/audio/sfx/bad.wav");
    service->playSfx("bad");
    // Ends the first load before the second request. Otherwise the second would join it and there
    // would be one report, not two.
    engine->finishAll();
    service->playSfx("bad");
    engine->finishAll();
    EXPECT_EQ(debug.lines,
              (Calls{"Audio asset not found: sfx/nothing", "Audio asset not found: sfx/nothing",
                     "Audio load failed for assets/audio/sfx/bad.wav: not a sound",
                     "Audio load failed for assets/audio/sfx/bad.wav: not a sound"}));
    EXPECT_TRUE(service->cachedKeys().empty());
}

// Follows a track through its start, its replacement and its stop. Voices are numbered as they
// start, so the first number in "fade 0 to 0.6 in 400" is the voice and the rest are the target
// volume and the milliseconds.
TEST_F(MixerAudioServiceTest, MusicCrossFadesAndTheCurrentCueIsNotRestarted) {
    start();
    service->playMusic("town");
    EXPECT_EQ(service->currentMusic(), "town");  // set while it loads
    engine->finish("assets/audio/music/town.ogg");
    // Asking for the current cue again must add nothing to the record below.
    service->playMusic("town");
    EXPECT_EQ(engine->takeCalls(), (Calls{"load assets/audio/music/town.ogg",
                                          "play assets/audio/music/town.ogg at 0 looping on 0",
                                          "fade 0 to 0.6 in 400"}));
    // The old track starts to fade at the request, before the new one has loaded, so the fade and
    // stop come ahead of the load. The new voice starts at volume 0 and is faded up.
    service->playMusic("sea");
    engine->finish("assets/audio/music/sea.ogg");
    EXPECT_EQ(engine->takeCalls(),
              (Calls{"fade 0 to 0 in 400", "stop 0 in 400", "load assets/audio/music/sea.ogg",
                     "play assets/audio/music/sea.ogg at 0 looping on 1", "fade 1 to 0.6 in 400"}));
    EXPECT_EQ(service->musicHandle(), (VoiceHandle{1, 1}));

    // A fade of zero length becomes a plain stop, with no fade call before it.
    service->stopMusic(std::chrono::milliseconds(0));
    EXPECT_EQ(engine->takeCalls(), (Calls{"stop 1"}));
    EXPECT_EQ(service->currentMusic(), std::nullopt);
    service->stopMusic();  // nothing plays
    EXPECT_TRUE(engine->takeCalls().empty());
}

TEST_F(MixerAudioServiceTest, OfOverlappingRequestsTheLastPlaysWhicheverLoadEndsFirst) {
    // Runs both finishing orders, each with a new engine and service so that voice numbers and
    // caches start over. The engine must be replaced before SetUp(), which hands it to the
    // service.
    for (bool inOrder : {true, false}) {
        engine = std::make_shared<RecordingAudioEngine>();
        SetUp();
        start();
        service->playMusic("town");
        service->playMusic("sea");
        // Taken after both requests. Loads that end must leave it as it is, whichever of them
        // wins.
        const std::uint64_t generation = service->generation();
        if (inOrder) {
            engine->finish("assets/audio/music/town.ogg");
            engine->finish("assets/audio/music/sea.ogg");
        } else {
            engine->finish("assets/audio/music/sea.ogg");
            engine->finish("assets/audio/music/town.ogg");
        }
        // Only the plays are compared, because the other calls depend on the order in which the
        // loads end.
        Calls plays;
        for (const std::string& call : engine->takeCalls())
            if (call.starts_with("play")) plays.push_back(call);
        EXPECT_EQ(plays, (Calls{"play assets/audio/music/sea.ogg at 0 looping on 0"})) << inOrder;
        EXPECT_EQ(service->currentMusic(), "sea");
        EXPECT_EQ(service->generation(), generation);
        // The track that lost is kept for later: it plays without a load.
        service->playMusic("town");
        // An empty list of pending loads shows that town was served from the cache.
        EXPECT_EQ(engine->loads.size(), 0u);
    }
}

// The stop has to outlive the load: when the bytes arrive later, nothing may start and no cue may
// become current again.
TEST_F(MixerAudioServiceTest, AStopWhileTheMusicLoadsWins) {
    start();
    service->playMusic("town");
    service->stopMusic();
    engine->finishAll();
    for (const std::string& call : engine->takeCalls())
        EXPECT_FALSE(call.starts_with("play"));
    EXPECT_EQ(service->currentMusic(), std::nullopt);
}

// A cue with no file loses its place at the request itself, while one that fails to decode loses
// it when its load ends. If the name stayed current, asking again would be taken for a repeat and
// do nothing.
TEST_F(MixerAudioServiceTest, MusicThatIsNotFoundLeavesNoCurrentCue) {
    start();
    service->playMusic("nowhere");
    EXPECT_EQ(service->currentMusic(), std::nullopt);
    engine->failDecode.insert("assets/audio/music/town.ogg");
    service->playMusic("town");
    engine->finishAll();
    EXPECT_EQ(service->currentMusic(), std::nullopt);
    // A later request of the same cue tries again.
    engine->failDecode.clear();
    service->playMusic("town");
    EXPECT_EQ(service->currentMusic(), "town");
    // One pending load proves that the repeat went to the engine and was not answered from the
    // earlier failure.
    EXPECT_EQ(engine->loads.size(), 1u);
}

TEST_F(MixerAudioServiceTest, AtMostTwoMusicTracksAreHeld) {
    start();
    // With cave there are three tracks for two places. The second request for town makes sea the
    // one used longest ago, so sea is freed even though it was loaded after town.
    for (const char* cue : {"town", "sea", "town", "cave"}) {
        service->playMusic(cue);
        engine->finishAll();
        // Needed because a track still fading out may not be evicted; without it the count could
        // stay above two.
        engine->elapse();  // the track before has faded out
    }
    // town was used after sea: sea goes.
    EXPECT_EQ(service->cachedKeys(), (Calls{"music/cave", "music/town"}));
    // Checks for the engine's free call as well, since dropping the key alone would leave the
    // sound held by the engine.
    const Calls calls = engine->takeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "free assets/audio/music/sea.ogg"),
              calls.end());
}

// A track that plays, or is the one wanted, stays held whatever loads
// after it: here the playing track is asked for again while two others still
// load, and both of those then arrive.
TEST_F(MixerAudioServiceTest, ATrackThatPlaysOrIsWantedIsNeverEvicted) {
    start();
    service->playMusic("town");
    engine->finishAll();
    service->playMusic("sea");
    service->playMusic("cave");
    service->playMusic("town");  // held: plays at once
    // sea joins town and fills the two places. When cave arrives next, sea is the one to go,
    // because town is the track wanted.
    engine->finish("assets/audio/music/sea.ogg");
    engine->finish("assets/audio/music/cave.ogg");
    const Calls calls = engine->takeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "free assets/audio/music/town.ogg"), 0);
    ASSERT_TRUE(service->musicHandle());
    // The voice itself must still be running, not just the cached sound behind it.
    EXPECT_TRUE(engine->isValid(*service->musicHandle()));
    EXPECT_EQ(service->cachedKeys(), (Calls{"music/cave", "music/town"}));

    // Tracks still fading out are not evicted either: three are held while
    // two fade, and once the fades end the next track evicts the oldest.
    engine->elapse();
    // cave is still held and plays at once, while sea was evicted above and must load again. town
    // and cave then both fade as sea starts, so all three stay.
    service->playMusic("cave");
    service->playMusic("sea");
    engine->finishAll();
    EXPECT_EQ(service->cachedKeys(), (Calls{"music/cave", "music/sea", "music/town"}));
    engine->elapse();
    // No load is finished after this request: serving a held track is enough to trigger the
    // eviction. cave goes, as the one used longest ago, while sea is fading out.
    service->playMusic("town");
    EXPECT_EQ(service->cachedKeys(), (Calls{"music/sea", "music/town"}));
}

// The request only hands the engine something that can read the file. The engine chooses the size
// limit when it runs the read.
TEST_F(MixerAudioServiceTest, ModuleFilesAreReadByTheLoadNotByTheRequest) {
    start();
    service->setModule(moduleWith("/games/quest.zip", {"audio/sfx/step.ogg"}), "dark");
    engine->takeCalls();
    service->playSfx("step");
    EXPECT_EQ(engine->takeCalls(), (Calls{"load file /games/quest.zip/audio/sfx/step.ogg"}));
    ASSERT_EQ(engine->loads.size(), 1u);
    // The file is exactly three bytes long, so a limit of 3 lets it through and a limit of 2
    // reports it as too large.
    const FileRead read = engine->loads[0].read(3);
    ASSERT_TRUE(read.bytes);
    EXPECT_EQ(*read.bytes, (Bytes{1, 2, 3}));
    EXPECT_TRUE(engine->loads[0].read(2).tooLarge);
}

// A module's file whose size is told (by the source, or by reading one byte
// more than the limit where the source cannot tell) and is too large.
class SizedSource final : public ModuleSource {
  public:
    // told chooses between the two ways of finding out a size: from sizeOf(), or by reading and
    // counting.
    struct File {
        std::uint64_t size;
        bool told;
    };
    explicit SizedSource(std::map<std::string, File> files) : files_(std::move(files)) {
        for (const auto& [path, file] : files_)
            paths_.push_back(path);
    }
    ModuleSourceKind kind() const override { return ModuleSourceKind::folder; }
    const std::string& location() const override { return location_; }
    const std::vector<std::string>& files() const override { return paths_; }
    bool hasFile(const std::string& path) const override { return files_.contains(path); }
    // Counts its calls so that the test can require that nobody reads a whole file.
    Future<SharedBytes> readBytes(const std::string& path) const override {
        ++wholeReads;
        return readyFuture<SharedBytes>(std::make_shared<const Bytes>(files_.at(path).size));
    }
    // An empty result means that the source cannot tell, which forces the caller to read in order
    // to find out. The path must be one of the source's files, since at() throws for any other.
    std::optional<std::uint64_t> sizeOf(const std::string& path) const override {
        const File& file = files_.at(path);
        return file.told ? std::optional(file.size) : std::nullopt;
    }
    // Gives back zero bytes, as many as the file has but no more than limit. A caller that asks
    // for one byte above its own limit and receives them all knows the file is too large.
    Future<SharedBytes> readAtMost(const std::string& path, std::uint64_t limit) const override {
        read.push_back(path);
        return readyFuture<SharedBytes>(
            std::make_shared<const Bytes>(std::min(limit, files_.at(path).size)));
    }
    // Mutable because the interface's reading methods are const and still have to be counted.
    mutable int wholeReads = 0;
    mutable std::vector<std::string> read;

  private:
    std::map<std::string, File> files_;
    std::vector<std::string> paths_;
    std::string location_ = "big";
};

TEST_F(MixerAudioServiceTest, AFileLargerThanAnySoundKeptIsRefusedUnreadOnceAModule) {
    start();
    // One case for each path: far too large and told, one byte too large and not told, and exactly
    // at the limit, which must still be accepted.
    const std::map<std::string, SizedSource::File> files = {
        {"audio/music/huge.ogg", {200'000'000, true}},
        {"audio/sfx/huge.wav", {MixerAudioService::kMaxEffectBytes + 1, false}},
        {"audio/music/fits.ogg", {MixerAudioService::kMaxMusicFileBytes, true}},
    };
    auto source = std::make_shared<SizedSource>(files);
    service->setModule(source, std::nullopt);
    // Asks three times, yet each file is reported once below: a refusal for size is remembered for
    // the module.
    for (int time = 0; time < 3; ++time) {
        service->playMusic("huge");
        service->playSfx("huge");
        engine->finishAll();
        EXPECT_EQ(service->currentMusic(), std::nullopt);
    }
    EXPECT_EQ(debug.lines,
              (Calls{"Audio load failed for audio/music/huge.ogg: the file is larger than 24 MiB",
                     "Audio load failed for audio/sfx/huge.wav: the file is larger than 16 MiB"}));
    // Only the effect, whose size the source cannot tell, was read: as far
    // as one byte past the limit.
    EXPECT_EQ(source->read, (Calls{"audio/sfx/huge.wav"}));
    EXPECT_EQ(source->wholeReads, 0);

    // The earlier refusals must not affect other files, and a file of exactly the limit plays
    // without a new debug line.
    service->playMusic("fits");
    engine->finishAll();
    EXPECT_EQ(service->currentMusic(), "fits");
    EXPECT_EQ(debug.lines.size(), 2u);

    // In another module the file is asked for again.
    service->setModule(std::make_shared<SizedSource>(files), std::nullopt);
    engine->takeCalls();
    service->playMusic("huge");
    EXPECT_EQ(engine->takeCalls(), (Calls{"load file big/audio/music/huge.ogg"}));
}

// All effects share one budget of 16 MiB for decoded samples, and each load is told how much of it
// remains.
TEST_F(MixerAudioServiceTest, AnEffectDecodesIntoTheRoomTheOthersLeave) {
    start();
    service->setModule(moduleWith("m", {"audio/sfx/a.wav", "audio/sfx/b.wav"}), std::nullopt);
    service->playSfx("a");
    ASSERT_EQ(engine->loads.size(), 1u);
    EXPECT_EQ(engine->loads[0].limits.use, SoundUse::effect);
    EXPECT_EQ(engine->loads[0].limits.sampleBytes, MixerAudioService::kMaxEffectBytes);
    // The second argument is the decoded size, here 10 MiB, which leaves 6 MiB for the next
    // effect.
    engine->finish("m/audio/sfx/a.wav", 10 << 20);
    service->playSfx("b");
    ASSERT_EQ(engine->loads.size(), 1u);
    EXPECT_EQ(engine->loads[0].limits.sampleBytes, MixerAudioService::kMaxEffectBytes - (10 << 20));
    // 7 MiB does not fit into the 6 that remain, so b is refused. a is not evicted to make room
    // for it.
    engine->finish("m/audio/sfx/b.wav", 7 << 20);
    EXPECT_EQ(debug.lines,
              (Calls{"Audio load failed for audio/sfx/b.wav: the effects would take more than 16 MiB"}));
    EXPECT_EQ(service->cachedKeys(), (Calls{"sfx/a"}));
    service->playMusic("town");
    // The earlier loads are finished and gone from the list, so the music is now at its front. It
    // has a limit of its own on the file's size.
    EXPECT_EQ(engine->loads[0].limits.use, SoundUse::music);
    EXPECT_EQ(engine->loads[0].limits.fileBytes, MixerAudioService::kMaxMusicFileBytes);
}

// The module and the theme together decide whether anything changed. Repeating both must send
// nothing to the engine.
TEST_F(MixerAudioServiceTest, SetModuleKeepsEverythingForTheSameModuleElseStartsAfresh) {
    start();
    // This module has no files, so both cues come from the app. The app's sounds are freed on a
    // change as well, because a new module or theme could supply a different file for the same
    // cue.
    auto first = moduleWith("one", {});
    service->setModule(first, std::nullopt);
    service->playMusic("town");
    service->playSfx("step");
    engine->finishAll();
    engine->takeCalls();

    service->setModule(first, std::nullopt);
    EXPECT_TRUE(engine->takeCalls().empty());
    EXPECT_EQ(service->currentMusic(), "town");

    // Another theme is another module: the music stops at once and every
    // sound is freed.
    service->setModule(first, "dark");
    EXPECT_EQ(engine->takeCalls(), (Calls{"stop 0", "free assets/audio/music/town.ogg",
                                          "free assets/audio/sfx/step.wav"}));
    EXPECT_TRUE(service->cachedKeys().empty());
    EXPECT_EQ(service->currentMusic(), std::nullopt);
}

// Loads are not called back when the module changes, so their results still arrive. They have to
// be freed on arrival, since the same cue may now mean another file.
TEST_F(MixerAudioServiceTest, ASoundThatLoadedAfterTheModuleChangedIsFreedUnused) {
    start();
    service->setModule(moduleWith("one", {}), std::nullopt);
    service->playSfx("step");
    service->playMusic("town");
    auto two = moduleWith("two", {});
    service->setModule(two, std::nullopt);
    // Drops the record of the loads, so that the frees stand alone in the comparison.
    engine->takeCalls();
    engine->finishAll();
    EXPECT_EQ(engine->takeCalls(),
              (Calls{"free assets/audio/sfx/step.wav", "free assets/audio/music/town.ogg"}));
    EXPECT_TRUE(service->cachedKeys().empty());
    // The new module's requests load afresh.
    service->playSfx("step");
    // One pending load shows that the late sound was neither played nor kept for the new module.
    EXPECT_EQ(engine->loads.size(), 1u);
    // Another theme may mean another file: the same holds.
    service->setModule(two, "dark");
    engine->takeCalls();
    engine->finishAll();
    EXPECT_EQ(engine->takeCalls(), (Calls{"free assets/audio/sfx/step.wav"}));
    EXPECT_TRUE(service->cachedKeys().empty());
}

// Volumes are clamped to the range 0 to 1, so 1.7 is kept as 1 and -1 as 0. Muting goes through
// the engine's global volume and leaves the single volumes alone.
TEST_F(MixerAudioServiceTest, VolumesAndMuting) {
    // Before init the values are kept and nothing reaches the engine.
    service->setMusicVolume(1.7);
    service->setMuted(true);
    EXPECT_DOUBLE_EQ(service->musicVolume(), 1.0);
    EXPECT_TRUE(engine->calls.empty());
    start();
    service->setMuted(false);
    service->setMusicVolume(0.2);  // silent: nothing to change
    EXPECT_EQ(engine->takeCalls(), (Calls{"global 1"}));
    service->playMusic("town");
    engine->finishAll();
    // The volume set while nothing played becomes the target of the new track's fade.
    EXPECT_EQ(engine->takeCalls().back(), "fade 0 to 0.2 in 400");
    // A playing track takes the new volume at once, without a fade. The effects volume makes no
    // call at all; it is applied when an effect is played.
    service->setMusicVolume(0.8);
    service->setMuted(true);
    service->setSfxVolume(-1);
    EXPECT_EQ(engine->takeCalls(), (Calls{"volume 0 0.8", "global 0"}));
    EXPECT_DOUBLE_EQ(service->sfxVolume(), 0.0);
    // Muting skips nothing: the track is still the current one.
    EXPECT_EQ(service->currentMusic(), "town");
}

// Between dispose() and the next init() the service may still be called, but nothing may reach the
// engine. The record ends with one shutdown, although dispose() is called twice.
TEST_F(MixerAudioServiceTest, AfterDisposeOnlyInitActs) {
    start();
    service->playMusic("town");
    service->playSfx("step");
    service->dispose();
    EXPECT_FALSE(service->ready());
    // Sounds that arrive now are neither played nor freed through an engine that has already shut
    // down.
    engine->finishAll();  // loads that end after the engine went
    service->playMusic("sea");
    service->playSfx("step");
    service->stopMusic();
    // Kept although nothing runs: the next init() passes it on as "global 0".
    service->setMuted(true);
    service->setMusicVolume(0.1);
    service->dispose();
    EXPECT_EQ(engine->takeCalls(), (Calls{"load assets/audio/music/town.ogg",
                                          "load assets/audio/sfx/step.wav", "shutdown"}));
    EXPECT_EQ(service->currentMusic(), std::nullopt);

    service->init();
    EXPECT_TRUE(service->ready());
    // The load below shows that the cache started empty. The request made for step before
    // dispose() does not come back either, since no play follows.
    service->playSfx("step");  // nothing was kept from before
    EXPECT_EQ(engine->takeCalls(),
              (Calls{"start", "voices 32", "global 0", "load assets/audio/sfx/step.wav"}));
}

}  // namespace
}  // namespace quillmoor
