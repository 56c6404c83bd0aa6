/*
 * Turns audio requests into text entries in one list, keeping enough state to skip repeated module
 * and music requests. Music and effects count only between a successful init and dispose; module,
 * volume and mute changes are kept at any time.
 */
#include "audio/recording_audio_service.h"

#include <algorithm>

#include "toolkit/debug_console.h"

namespace quillmoor {

void RecordingAudioService::init() {
    if (ready_) return;
    if (failInit_) {
        toolkit::debugLine("Audio init failed, continuing silently: no audio device");
        return;
    }
    ready_ = true;
    calls_.push_back("init");
}

void RecordingAudioService::setModule(std::shared_ptr<const ModuleSource> source,
                                      std::optional<std::string> theme) {
    // Sources compare by pointer: another object for the same module counts as a change.
    if (source == module_ && theme == theme_) return;
    module_ = std::move(source);
    theme_ = std::move(theme);
    // If music plays, this logs "stop 0" ahead of the module entry.
    stopMusic(std::chrono::milliseconds(0));
    calls_.push_back("module " + (module_ ? module_->location() : std::string("-")) + " " +
                     theme_.value_or("-"));
}

void RecordingAudioService::playMusic(const std::string& cue) {
    if (!ready_ || currentMusic_ == cue) return;
    currentMusic_ = cue;
    calls_.push_back("music " + cue);
}

void RecordingAudioService::stopMusic(std::chrono::milliseconds fade) {
    // Read before the reset clears it; a second stop in a row logs nothing.
    const bool playing = currentMusic_.has_value();
    currentMusic_.reset();
    if (ready_ && playing) calls_.push_back("stop " + std::to_string(fade.count()));
}

void RecordingAudioService::playSfx(const std::string& cue) {
    if (ready_) calls_.push_back("sfx " + cue);
}

void RecordingAudioService::setMusicVolume(double volume) {
    musicVolume_ = std::clamp(volume, 0.0, 1.0);
}

void RecordingAudioService::setSfxVolume(double volume) {
    sfxVolume_ = std::clamp(volume, 0.0, 1.0);
}

void RecordingAudioService::setMuted(bool muted) {
    muted_ = muted;
}

void RecordingAudioService::dispose() {
    if (!ready_) return;
    ready_ = false;
    // Cleared without stopMusic, so no stop entry precedes "dispose".
    currentMusic_.reset();
    calls_.push_back("dispose");
}

}  // namespace quillmoor
