/*
 * Drives the recorder and compares its log of calls, in order, with the expected text. Each test
 * builds its own recorder, so no log or state carries over, and a successful init must come before
 * a play is logged.
 */
#include "audio/recording_audio_service.h"

#include <gtest/gtest.h>

namespace quillmoor {
namespace {

std::shared_ptr<const ModuleSource> source(const std::string& location) {
    return std::make_shared<MemoryModuleSource>(std::vector<std::pair<std::string, SharedBytes>>{},
                                                ModuleSourceKind::folder, location);
}

TEST(RecordingAudioService, KeepsTheServicesStateAndIsSilentUntilReady) {
    RecordingAudioService audio;
    audio.playMusic("town");
    audio.playSfx("blocked");
    EXPECT_EQ(audio.currentMusic(), std::nullopt);
    EXPECT_TRUE(audio.calls().empty());

    audio.init();
    audio.init();
    audio.playMusic("town");
    audio.playMusic("town");  // the current cue: no restart
    audio.playSfx("blocked");
    audio.stopMusic();
    audio.stopMusic();  // nothing playing
    // Seven calls since the first init leave four entries: the repeated init, cue and stop add
    // none, and a stop given no duration logs 400.
    EXPECT_EQ(audio.calls(),
              (std::vector<std::string>{"init", "music town", "sfx blocked", "stop 400"}));

    audio.setMusicVolume(1.5);
    audio.setSfxVolume(0.3);
    audio.setMuted(true);
    // 1.5 is cut to 1.0, while 0.3 is kept as given.
    EXPECT_EQ(audio.musicVolume(), 1.0);
    EXPECT_EQ(audio.sfxVolume(), 0.3);
    EXPECT_TRUE(audio.muted());

    audio.dispose();
    audio.playSfx("late");
    EXPECT_EQ(audio.calls().back(), "dispose");
    EXPECT_FALSE(audio.ready());
}

TEST(RecordingAudioService, ANewModuleStopsTheMusicAtOnce) {
    RecordingAudioService audio;
    audio.init();
    // Held in a variable so that both calls pass the same object.
    auto first = source("/a");
    audio.setModule(first, std::nullopt);
    audio.playMusic("title");
    audio.setModule(first, std::nullopt);  // the same: nothing changes
    EXPECT_EQ(audio.currentMusic(), "title");
    audio.setModule(source("/b"), "dusk");
    EXPECT_EQ(audio.currentMusic(), std::nullopt);
    // The stop is logged before the new module, and the dash marks an absent second argument.
    EXPECT_EQ(audio.calls(), (std::vector<std::string>{"init", "module /a -", "music title",
                                                       "stop 0", "module /b dusk"}));
}

TEST(RecordingAudioService, AFailedStartLeavesItSilent) {
    RecordingAudioService audio;
    audio.failInit(true);
    audio.init();
    EXPECT_FALSE(audio.ready());
    // A failed init is not final: the same object can start later.
    audio.failInit(false);
    audio.init();
    EXPECT_TRUE(audio.ready());
}

}  // namespace
}  // namespace quillmoor
