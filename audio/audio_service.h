#pragma once

// Music and sound effects by cue name.
//
// One service lives for the whole run. The boot screen tells it which module
// is open (setModule) and disposes of it when the application exits; the play
// screen starts it on the player's first input (init) and then drives the
// music, the effects and the volumes. Every call comes from the application
// thread. Until init has succeeded, and after dispose, every call but init and
// setModule does nothing audible (the values given are still kept).
//
// A cue is looked for as audio/<kind>/<cue>.(mp3|ogg|wav) in the open module,
// then in the module's theme, then in the application's assets.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "data/module_source.h"

namespace quillmoor {

class AudioService {
  public:
    virtual ~AudioService() = default;

    // Starts the audio engine once; does nothing when ready. A failure prints
    // "Audio init failed, continuing silently: " and the error to the debug
    // console and leaves the service not ready (a later init tries again).
    virtual void init() = 0;
    virtual bool ready() const = 0;

    // The open module's source and theme. When either differs from the current
    // ones the music stops at once and every loaded sound is forgotten.
    virtual void setModule(std::shared_ptr<const ModuleSource> source,
                           std::optional<std::string> theme) = 0;

    // Plays a music cue, looping, cross-fading from the music before; nothing
    // when the cue is the current one. The last request wins.
    virtual void playMusic(const std::string& cue) = 0;
    // Fades the music out over fade (0: stops it at once).
    virtual void stopMusic(std::chrono::milliseconds fade = std::chrono::milliseconds(400)) = 0;
    // The cue of the music playing or being loaded; none when silent.
    virtual const std::optional<std::string>& currentMusic() const = 0;
    // Plays a sound effect once at the effects volume.
    virtual void playSfx(const std::string& cue) = 0;

    // 0.0 to 1.0. The music's volume applies at once to the playing track.
    virtual void setMusicVolume(double volume) = 0;
    virtual double musicVolume() const = 0;
    virtual void setSfxVolume(double volume) = 0;
    virtual double sfxVolume() const = 0;
    // Muting silences everything without stopping or skipping anything.
    virtual void setMuted(bool muted) = 0;
    virtual bool muted() const = 0;

    // Shuts the engine down; the service is not ready afterwards.
    virtual void dispose() = 0;
};

}  // namespace quillmoor
