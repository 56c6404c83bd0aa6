#pragma once

// The audio engine over SDL2_mixer: the platform's one mixer.
//
// Sounds are Mix_Chunks decoded on a worker thread of the engine's own and
// handed back through the application's main thread. Before a sound is
// decoded its length is read, and a sound whose samples would take more than
// the limit is refused without being decoded: music is decoded whole, and a
// long track (or a hostile one) must not take the program's memory.
//
// Voices. Each channel has a generation, raised when a voice starts on it and
// when SDL_mixer reports it finished; a handle is valid while the generation
// is its own and the channel still plays. Mix_FreeChunk silences channels
// without reporting them finished, which the "still plays" test covers.
//
// Volumes. SDL_mixer fades only from silence up to a channel's volume and
// down to a halt, so every voice carries a gain of its own, applied on the
// audio thread by a channel effect that ramps it towards its target: the
// application sets target and length through atomics, and the audio thread
// touches nothing else (never the mixer, never the application). The global
// volume is Mix_MasterVolume.
//
// The engine plays only while started; shutdown (or destruction) stops the
// worker, frees every sound and closes the mixer. There is one mixer per
// process: only one engine may be started at a time.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "audio/audio_engine.h"
#include "toolkit/asset_bundle.h"
#include "toolkit/main_thread.h"

struct Mix_Chunk;

namespace quillmoor {

class SdlMixerEngine final : public AudioEngine {
  public:
    // The most voices the engine gives out, whatever setVoices asks.
    static constexpr int kMaxVoices = 256;
    // About 142 seconds of 44.1 kHz stereo: two such tracks in a cross-fade
    // stay within the program's 64 MB.
    static constexpr std::size_t kDefaultMaxSoundBytes = std::size_t(24) << 20;

    SdlMixerEngine(std::shared_ptr<const toolkit::AssetBundle> assets,
                   std::shared_ptr<toolkit::MainThread> mainThread,
                   std::size_t maxSoundBytes = kDefaultMaxSoundBytes);
    ~SdlMixerEngine() override;
    SdlMixerEngine(const SdlMixerEngine&) = delete;
    SdlMixerEngine& operator=(const SdlMixerEngine&) = delete;

    void start() override;
    bool running() const override { return running_; }
    void setVoices(int count) override;
    void loadAsset(const std::string& name, Loaded done) override;
    void loadBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes, const std::string& name,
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

    // What the mixer decodes besides WAV, as Mix_Init reported it.
    bool decodesOgg() const { return ogg_; }
    bool decodesMp3() const { return mp3_; }
    // The mixer's output: frames per second and channels.
    int frequency() const { return frequency_; }
    int outputChannels() const { return outputChannels_; }

  private:
    struct Job {
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // none: read the asset
        std::string name;
        Loaded done;
    };

    void _work();
    SoundLoad _decode(const std::vector<std::uint8_t>& bytes);
    void _deliver(SoundLoad load, std::uint64_t session, Loaded done);
    void _ramp(int channel, double target, std::int64_t frames);

    std::shared_ptr<const toolkit::AssetBundle> assets_;
    std::shared_ptr<toolkit::MainThread> mainThread_;
    std::size_t maxSoundBytes_;

    bool running_ = false;
    bool ogg_ = false;
    bool mp3_ = false;
    int frequency_ = 0;
    int outputChannels_ = 0;
    int voices_ = 0;
    // Raised by every shutdown: a decode that ends later is freed, not kept.
    std::shared_ptr<std::atomic<std::uint64_t>> session_;

    // Sounds by number; the worker adds, the application thread takes and frees.
    mutable std::mutex soundsMutex_;
    std::unordered_map<SoundId, Mix_Chunk*> sounds_;
    std::atomic<SoundId> nextSound_{1};

    std::mutex jobsMutex_;
    std::condition_variable jobsReady_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace quillmoor
