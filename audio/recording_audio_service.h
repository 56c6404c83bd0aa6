#pragma once

// An audio service that plays nothing and remembers what it was asked: it
// lets tests see what the screen and the boot screen asked of the audio.
//
// It keeps the service's state as the mixer would for cues that are found:
// the current music, the volumes, the mute flag, readiness, the open module.

#include <string>
#include <vector>

#include "audio/audio_service.h"

namespace quillmoor {

class RecordingAudioService final : public AudioService {
  public:
    void init() override;
    bool ready() const override { return ready_; }
    void setModule(std::shared_ptr<const ModuleSource> source,
                   std::optional<std::string> theme) override;
    void playMusic(const std::string& cue) override;
    void stopMusic(std::chrono::milliseconds fade = std::chrono::milliseconds(400)) override;
    const std::optional<std::string>& currentMusic() const override { return currentMusic_; }
    void playSfx(const std::string& cue) override;
    void setMusicVolume(double volume) override;
    double musicVolume() const override { return musicVolume_; }
    void setSfxVolume(double volume) override;
    double sfxVolume() const override { return sfxVolume_; }
    void setMuted(bool muted) override;
    bool muted() const override { return muted_; }
    void dispose() override;

    // One entry per call that changed or did something, in call order:
    // "init", "module <location> <theme or ->", "music <cue>", "stop <ms>",
    // "sfx <cue>", "dispose". Volume and mute changes are not listed.
    const std::vector<std::string>& calls() const { return calls_; }
    const std::shared_ptr<const ModuleSource>& module() const { return module_; }
    const std::optional<std::string>& theme() const { return theme_; }
    // Makes the next init fail, as an engine that cannot start.
    void failInit(bool fail) { failInit_ = fail; }

  private:
    std::vector<std::string> calls_;
    std::shared_ptr<const ModuleSource> module_;
    std::optional<std::string> theme_;
    std::optional<std::string> currentMusic_;
    double musicVolume_ = 0.6;
    double sfxVolume_ = 1.0;
    bool muted_ = false;
    bool ready_ = false;
    bool failInit_ = false;
};

}  // namespace quillmoor
