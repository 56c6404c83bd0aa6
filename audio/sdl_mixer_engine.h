#pragma once

// The audio engine over SDL2_mixer: the platform's one mixer.
//
// Loads run on a worker thread of the engine's own, which reads the file
// (through the load's reader), refuses it when it is larger than the load
// takes, and checks it decodes: an effect is decoded whole into samples of the
// mixer's format, stopping as soon as they pass the load's limit; music keeps
// its file. The results come back through the application's main thread.
//
// Music streams. SDL_mixer plays one Mix_Music at a time, which would leave
// no room for a cross-fade, so music plays on channels like the effects: the
// channel plays a silent chunk, looping, and a channel effect writes over it
// the voice's samples, which a second worker thread (the feeder) decodes from
// the file into a ring a little ahead of the listener. The channel's volume,
// fades, expiry and halting then apply to music as to any voice. The audio
// thread only copies out of the ring; the feeder alone decodes; the ring is
// the one thing they share.
//
// Voices. Each channel has a generation, raised when a voice starts on it and
// when SDL_mixer reports it finished; a handle is valid while the generation
// is its own and the channel still plays.
//
// Volumes. SDL_mixer fades only from silence up to a channel's volume and
// down to a halt, so every voice carries a gain of its own, applied on the
// audio thread by a channel effect (after the music's) that ramps it towards
// its target: the application sets target and length through atomics, and the
// audio thread touches nothing else (never the mixer, never the application).
// The global volume is Mix_MasterVolume.
//
// The engine plays only while started; shutdown (or destruction) stops the
// workers, frees every sound and closes the mixer. There is one mixer per
// process: only one engine may be started at a time.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "audio/audio_engine.h"
#include "toolkit/asset_bundle.h"
#include "toolkit/main_thread.h"

struct Mix_Chunk;

namespace quillmoor {

struct MusicStream;

class SdlMixerEngine final : public AudioEngine {
  public:
    // The most voices the engine gives out, whatever setVoices asks.
    static constexpr int kMaxVoices = 256;
    // How far the feeder decodes ahead of a music voice.
    static constexpr int kAheadMs = 500;

    SdlMixerEngine(std::shared_ptr<const toolkit::AssetBundle> assets,
                   std::shared_ptr<toolkit::MainThread> mainThread);
    ~SdlMixerEngine() override;
    SdlMixerEngine(const SdlMixerEngine&) = delete;
    SdlMixerEngine& operator=(const SdlMixerEngine&) = delete;

    void start() override;
    bool running() const override { return running_; }
    void setVoices(int count) override;
    void loadAsset(const std::string& name, SoundLimits limits, Loaded done) override;
    void loadFile(FileReader read, const std::string& name, SoundLimits limits,
                  Loaded done) override;
    std::optional<VoiceHandle> play(SoundId sound, double volume, bool loop) override;
    void fadeVolume(VoiceHandle voice, double target, std::chrono::milliseconds duration) override;
    void scheduleStop(VoiceHandle voice, std::chrono::milliseconds duration) override;
    void stop(VoiceHandle voice) override;
    bool isValid(VoiceHandle voice) const override;
    void setVolume(VoiceHandle voice, double volume) override;
    void setGlobalVolume(double volume) override;
    void free(SoundId sound) override;
    void shutdown() override;

    // The mixer's output: frames per second and channels.
    int frequency() const { return frequency_; }
    int outputChannels() const { return outputChannels_; }

    // How a music voice has played so far: the frames its stream gave the
    // mixer, and the mixer's turns that found its ring short after it had
    // begun (each a moment of silence). Zeros for any other voice.
    struct Playback {
        std::uint64_t frames = 0;
        std::uint64_t shortfalls = 0;
    };
    Playback playback(VoiceHandle voice) const;

  private:
    struct Job {
        FileReader read;
        std::string name;
        SoundLimits limits;
        Loaded done;
    };
    struct Sound;

    void _work();
    SoundLoad _load(Job& job);
    void _deliver(SoundLoad load, std::uint64_t session, Loaded done);
    void _feed();
    void _ramp(int channel, double target, std::int64_t frames);
    std::optional<VoiceHandle> _start(int channel, Mix_Chunk* chunk, int loops, double volume,
                                      const std::shared_ptr<MusicStream>& stream);

    std::shared_ptr<const toolkit::AssetBundle> assets_;
    std::shared_ptr<toolkit::MainThread> mainThread_;

    bool running_ = false;
    int frequency_ = 0;
    int outputChannels_ = 0;
    int voices_ = 0;
    // Raised by every shutdown: a decode that ends later is freed, not kept.
    std::shared_ptr<std::atomic<std::uint64_t>> session_;
    // Tasks posted to the application thread find it expired once the
    // engine is gone.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);

    // Sounds by number; the loader adds, the application thread takes and frees.
    mutable std::mutex soundsMutex_;
    std::unordered_map<SoundId, std::unique_ptr<Sound>> sounds_;
    std::atomic<SoundId> nextSound_{1};

    // What music channels stream, as the application thread knows it.
    std::vector<std::shared_ptr<MusicStream>> channelStreams_;
    // What music channels play underneath their streams.
    std::vector<std::uint8_t> silence_;
    std::unique_ptr<Mix_Chunk> silentChunk_;

    std::mutex jobsMutex_;
    std::condition_variable jobsReady_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread worker_;

    // The streams the feeder keeps ahead, until the mixer lets go of them.
    std::mutex feedMutex_;
    std::condition_variable feedWanted_;
    std::vector<std::shared_ptr<MusicStream>> feeding_;
    bool feedStopping_ = false;
    bool feedWake_ = false;
    std::thread feeder_;
};

}  // namespace quillmoor
