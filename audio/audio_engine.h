#pragma once

// The mixer the audio service plays through, as the service sees it: every
// operation the service needs and nothing else. SdlMixerEngine is the real
// one over SDL2_mixer; tests put a recording stand-in in its place.
//
// Sounds are named by number and are of two uses. An effect is decoded whole
// into memory when it loads. Music keeps only its file: each voice that plays
// it decodes it as it goes, a little ahead of the listener, so that a track
// of any length costs its file and a small buffer. A voice is one sound
// playing on one of the mixer's channels; its handle holds the channel and
// the generation the channel had when the voice started, so a handle stays
// false for good once its voice has ended, was stopped, lost its sound or
// gave its channel to another voice.
//
// Every call comes from the application thread, and nothing in a call reads
// or decodes a file: loads read, check and decode on a worker, and their done
// callbacks run on the application thread later, never inside the call that
// started the load.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillmoor {

// A sound held by the engine; 0 is none.
using SoundId = std::uint64_t;

struct VoiceHandle {
    int channel = -1;
    std::uint64_t generation = 0;
    bool operator==(const VoiceHandle&) const = default;
};

enum class SoundUse { effect, music };

// What a load may take.
struct SoundLimits {
    SoundUse use = SoundUse::effect;
    // A file larger than this is refused by its size, before it is read.
    std::uint64_t fileBytes = 0;
    // An effect whose samples would take more than this is refused; its
    // decoding stops there, whatever the file claims or holds beyond.
    std::size_t sampleBytes = 0;
};

// A file as a load's reader gives it, on the engine's worker.
struct FileRead {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    // Larger than the most the load takes; not read (or not all of it).
    bool tooLarge = false;
    // Why there are no bytes; empty with no bytes: the file is silently none.
    std::string error;
};
// Reads a file for a load, given the most bytes the load takes. Runs on the
// engine's worker, so it may wait for a disk.
using FileReader = std::function<FileRead(std::uint64_t maxBytes)>;

// The outcome of a load: the sound and the memory it holds (an effect's
// samples, music's file), or why there is none.
struct SoundLoad {
    enum class Failure {
        none,
        unread,     // no bytes, silently
        tooLarge,   // the file is larger than the limit; not read
        overLimit,  // an effect's samples passed the limit; decoding stopped there
        broken,     // error says why
    };
    SoundId sound = 0;
    std::size_t bytes = 0;
    Failure failure = Failure::none;
    std::string error;  // when broken
};

// The engine cannot start; the message says why.
class AudioEngineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class AudioEngine {
  public:
    using Loaded = std::function<void(SoundLoad)>;

    virtual ~AudioEngine() = default;

    // Starts the mixer with its own defaults unless it runs. Throws
    // AudioEngineError when it cannot.
    virtual void start() = 0;
    virtual bool running() const = 0;
    // How many voices may play at once.
    virtual void setVoices(int count) = 0;

    // Loads a packaged application asset (assets/audio/sfx/step.wav).
    virtual void loadAsset(const std::string& name, SoundLimits limits, Loaded done) = 0;
    // Loads the file that read gives (on the worker); name tells the sound
    // in messages.
    virtual void loadFile(FileReader read, const std::string& name, SoundLimits limits,
                          Loaded done) = 0;

    // Plays the sound at volume (0 to 1), once or looping, a loop without a
    // seam; none when no voice is free or the sound is unknown.
    virtual std::optional<VoiceHandle> play(SoundId sound, double volume, bool loop) = 0;
    // Moves the voice's volume from where it is to target over duration.
    virtual void fadeVolume(VoiceHandle voice, double target,
                            std::chrono::milliseconds duration) = 0;
    // Stops the voice once duration has passed.
    virtual void scheduleStop(VoiceHandle voice, std::chrono::milliseconds duration) = 0;
    virtual void stop(VoiceHandle voice) = 0;
    // True while the voice plays: not ended, stopped or freed, and its
    // channel not given to another voice since.
    virtual bool isValid(VoiceHandle voice) const = 0;
    // Sets the voice's volume at once (ending any fade).
    virtual void setVolume(VoiceHandle voice, double volume) = 0;
    // The volume of everything (0 to 1); muting sets 0 and skips nothing.
    virtual void setGlobalVolume(double volume) = 0;
    // Forgets the sound; its voices stop. An unknown sound is ignored.
    virtual void free(SoundId sound) = 0;
    // Stops every voice, frees every sound and closes the mixer.
    virtual void shutdown() = 0;
};

}  // namespace quillmoor
