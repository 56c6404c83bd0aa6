#include "audio/sdl_mixer_engine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillmoor {

namespace {

// What the audio thread and the application share about one channel. Only
// atomics cross; the ramp's running values belong to the audio thread.
struct ChannelState {
    // Raised when a voice starts on the channel and when SDL_mixer reports
    // its voice finished (on the audio thread, or inside Mix_HaltChannel).
    std::atomic<std::uint64_t> generation{0};
    // Orders, numbered from one counter so that the audio thread can tell
    // which of two came last: a gain set at once, and a ramp to a target over
    // frames. Each number is written after its values. Both kinds are kept,
    // because the application often gives both before the audio thread runs
    // (a voice started silent and faded in at once): the fade then starts
    // from the gain set, not from whatever the channel had before.
    std::atomic<float> setGain{1};
    std::atomic<std::uint64_t> setOrder{0};
    std::atomic<float> target{1};
    std::atomic<std::int64_t> frames{0};
    std::atomic<std::uint64_t> rampOrder{0};
    std::atomic<std::uint64_t> orders{0};

    // The audio thread's own.
    float gain = 1;
    float goal = 1;
    float step = 0;
    std::int64_t left = 0;
    std::uint64_t seenSet = 0;
    std::uint64_t seenRamp = 0;
};

std::array<ChannelState, SdlMixerEngine::kMaxVoices> channels;
std::atomic<int> mixerWidth{2};

void channelFinished(int channel) {
    if (channel >= 0 && channel < SdlMixerEngine::kMaxVoices)
        channels[std::size_t(channel)].generation.fetch_add(1);
}

// The channel effect: the voice's gain, ramped frame by frame, on samples of
// the mixer's 16-bit output format.
void applyGain(int channel, void* stream, int length, void*) {
    if (channel < 0 || channel >= SdlMixerEngine::kMaxVoices) return;
    ChannelState& state = channels[std::size_t(channel)];
    const std::uint64_t set = state.setOrder.load(std::memory_order_acquire);
    const std::uint64_t ramp = state.rampOrder.load(std::memory_order_acquire);
    if (set != state.seenSet) {
        state.seenSet = set;
        state.gain = state.goal = state.setGain.load(std::memory_order_relaxed);
        state.left = 0;
    }
    if (ramp != state.seenRamp) {
        state.seenRamp = ramp;
        // A ramp given before the latest set is overtaken by it.
        if (ramp > set) {
            state.goal = state.target.load(std::memory_order_relaxed);
            const std::int64_t frames =
                std::max<std::int64_t>(1, state.frames.load(std::memory_order_relaxed));
            state.step = (state.goal - state.gain) / float(frames);
            state.left = frames;
        }
    }
    if (state.left == 0 && state.gain == 1.0f) return;

    const int width = std::max(1, mixerWidth.load(std::memory_order_relaxed));
    auto* samples = static_cast<Sint16*>(stream);
    const int frameCount = length / int(sizeof(Sint16)) / width;
    for (int f = 0; f < frameCount; ++f) {
        if (state.left > 0) {
            state.gain += state.step;
            if (--state.left == 0) state.gain = state.goal;
        }
        for (int c = 0; c < width; ++c) {
            Sint16& sample = samples[f * width + c];
            const float scaled = float(sample) * state.gain;
            sample = Sint16(std::clamp(scaled, -32768.0f, 32767.0f));
        }
    }
}

SoundLoad failed(std::string why) {
    return {.error = std::move(why)};
}

std::string mixerError() {
    const char* error = Mix_GetError();
    return error && *error ? error : "unknown error";
}

}  // namespace

SdlMixerEngine::SdlMixerEngine(std::shared_ptr<const toolkit::AssetBundle> assets,
                               std::shared_ptr<toolkit::MainThread> mainThread,
                               std::size_t maxSoundBytes)
    : assets_(std::move(assets)),
      mainThread_(std::move(mainThread)),
      maxSoundBytes_(maxSoundBytes),
      session_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

SdlMixerEngine::~SdlMixerEngine() {
    shutdown();
}

void SdlMixerEngine::start() {
    if (running_) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw AudioEngineError(SDL_GetError());
    const int decoders = Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    ogg_ = (decoders & MIX_INIT_OGG) != 0;
    mp3_ = (decoders & MIX_INIT_MP3) != 0;
    // Small buffers: an effect sounds within about 25 ms of its key.
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 1024) != 0) {
        const std::string why = mixerError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw AudioEngineError(why);
    }
    Uint16 format = 0;
    Mix_QuerySpec(&frequency_, &format, &outputChannels_);
    if (format != AUDIO_S16SYS || outputChannels_ < 1) {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw AudioEngineError("the mixer opened with an output format it was not asked for");
    }
    mixerWidth.store(outputChannels_);
    Mix_ChannelFinished(channelFinished);
    voices_ = std::min(Mix_AllocateChannels(-1), kMaxVoices);
    {
        std::lock_guard lock(jobsMutex_);
        stopping_ = false;
    }
    worker_ = std::thread([this] {
        _work();
        // SDL keeps its error text per thread; a thread it did not make must
        // hand that back itself.
        SDL_TLSCleanup();
    });
    running_ = true;
}

void SdlMixerEngine::setVoices(int count) {
    if (!running_) return;
    voices_ = Mix_AllocateChannels(std::clamp(count, 1, kMaxVoices));
}

void SdlMixerEngine::loadAsset(const std::string& name, Loaded done) {
    std::lock_guard lock(jobsMutex_);
    jobs_.push_back({nullptr, name, std::move(done)});
    jobsReady_.notify_one();
}

void SdlMixerEngine::loadBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                               const std::string& name, Loaded done) {
    if (!bytes) bytes = std::make_shared<const std::vector<std::uint8_t>>();
    std::lock_guard lock(jobsMutex_);
    jobs_.push_back({std::move(bytes), name, std::move(done)});
    jobsReady_.notify_one();
}

void SdlMixerEngine::_work() {
    const std::uint64_t session = session_->load();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobsMutex_);
            jobsReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        SoundLoad load;
        if (job.bytes) {
            load = _decode(*job.bytes);
        } else if (toolkit::AssetBytes asset = assets_ ? assets_->read(job.name) : nullptr) {
            load = _decode(*asset);
        } else {
            load = failed("no such asset");
        }
        _deliver(std::move(load), session, std::move(job.done));
    }
}

SoundLoad SdlMixerEngine::_decode(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return failed("the file is empty");
    if (bytes.size() > std::size_t(std::numeric_limits<int>::max()))
        return failed("the file is too large");
    // The length first, from the stream's headers: a sound too long for
    // memory is refused before anything is decoded.
    Mix_Music* stream = Mix_LoadMUS_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1);
    if (!stream) return failed(mixerError());
    const double seconds = Mix_MusicDuration(stream);
    Mix_FreeMusic(stream);
    const double frameBytes = double(outputChannels_) * double(sizeof(Sint16));
    const double limit = double(maxSoundBytes_) / (double(frequency_) * frameBytes);
    if (!(seconds >= 0)) return failed("its length cannot be told");
    if (seconds > limit) return failed("longer than " + std::to_string(int(limit)) + " seconds");

    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1);
    if (!chunk) return failed(mixerError());
    if (chunk->alen > maxSoundBytes_) {
        Mix_FreeChunk(chunk);
        return failed("longer than " + std::to_string(int(limit)) + " seconds");
    }
    const SoundId id = nextSound_.fetch_add(1);
    {
        std::lock_guard lock(soundsMutex_);
        sounds_[id] = chunk;
    }
    return {.sound = id, .bytes = chunk->alen};
}

void SdlMixerEngine::_deliver(SoundLoad load, std::uint64_t session, Loaded done) {
    if (!mainThread_) return;
    mainThread_->post(
        [current = session_, session, load = std::move(load), done = std::move(done)]() mutable {
            // A sound decoded for an engine since shut down went with it.
            if (current->load() != session && load.sound != 0)
                load = failed("the audio engine was shut down");
            if (done) done(std::move(load));
        });
}

std::optional<VoiceHandle> SdlMixerEngine::play(SoundId sound, double volume, bool loop) {
    if (!running_) return std::nullopt;
    Mix_Chunk* chunk = nullptr;
    {
        std::lock_guard lock(soundsMutex_);
        auto found = sounds_.find(sound);
        if (found == sounds_.end()) return std::nullopt;
        chunk = found->second;
    }
    // The channel is chosen here rather than by the mixer, so that its gain
    // is in place before the first sample plays. Only this thread starts
    // voices, so a free channel stays free until then.
    int channel = -1;
    for (int i = 0; i < voices_; ++i) {
        if (!Mix_Playing(i)) {
            channel = i;
            break;
        }
    }
    if (channel < 0) return std::nullopt;
    // A voice silenced by Mix_FreeChunk never reported its end, so its effect
    // may still be registered.
    Mix_UnregisterAllEffects(channel);
    _ramp(channel, volume, 0);
    Mix_Volume(channel, MIX_MAX_VOLUME);
    Mix_RegisterEffect(channel, applyGain, nullptr, nullptr);
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) return std::nullopt;
    // Raised once the mixer holds the new voice: any report of the old one
    // has come by then.
    const std::uint64_t generation = channels[std::size_t(channel)].generation.fetch_add(1) + 1;
    return VoiceHandle{channel, generation};
}

void SdlMixerEngine::_ramp(int channel, double target, std::int64_t frames) {
    ChannelState& state = channels[std::size_t(channel)];
    const float gain = float(std::clamp(target, 0.0, 1.0));
    const std::uint64_t order = state.orders.fetch_add(1, std::memory_order_relaxed) + 1;
    if (frames <= 0) {
        state.setGain.store(gain, std::memory_order_relaxed);
        state.setOrder.store(order, std::memory_order_release);
    } else {
        state.target.store(gain, std::memory_order_relaxed);
        state.frames.store(frames, std::memory_order_relaxed);
        state.rampOrder.store(order, std::memory_order_release);
    }
}

void SdlMixerEngine::fadeVolume(VoiceHandle voice, double target,
                                std::chrono::milliseconds duration) {
    if (!isValid(voice)) return;
    const std::int64_t ms = std::clamp<std::int64_t>(duration.count(), 0, 3'600'000);
    _ramp(voice.channel, target, ms * frequency_ / 1000);
}

void SdlMixerEngine::scheduleStop(VoiceHandle voice, std::chrono::milliseconds duration) {
    if (!isValid(voice)) return;
    if (duration.count() <= 0) {
        Mix_HaltChannel(voice.channel);
        return;
    }
    Mix_ExpireChannel(voice.channel, int(std::min<std::int64_t>(duration.count(), 3'600'000)));
}

void SdlMixerEngine::stop(VoiceHandle voice) {
    if (isValid(voice)) Mix_HaltChannel(voice.channel);
}

bool SdlMixerEngine::isValid(VoiceHandle voice) const {
    if (!running_ || voice.channel < 0 || voice.channel >= voices_) return false;
    return channels[std::size_t(voice.channel)].generation.load() == voice.generation &&
           Mix_Playing(voice.channel) != 0;
}

void SdlMixerEngine::setVolume(VoiceHandle voice, double volume) {
    if (isValid(voice)) _ramp(voice.channel, volume, 0);
}

void SdlMixerEngine::setGlobalVolume(double volume) {
    if (running_) Mix_MasterVolume(int(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME)));
}

void SdlMixerEngine::free(SoundId sound) {
    Mix_Chunk* chunk = nullptr;
    {
        std::lock_guard lock(soundsMutex_);
        auto found = sounds_.find(sound);
        if (found == sounds_.end()) return;
        chunk = found->second;
        sounds_.erase(found);
    }
    // Stops the chunk's voices (without reporting them finished).
    Mix_FreeChunk(chunk);
}

void SdlMixerEngine::shutdown() {
    if (!running_) return;
    std::deque<Job> dropped;
    {
        std::lock_guard lock(jobsMutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    jobsReady_.notify_all();
    if (worker_.joinable()) worker_.join();
    const std::uint64_t session = session_->fetch_add(1);
    for (Job& job : dropped)
        _deliver(failed("the audio engine was shut down"), session, std::move(job.done));
    Mix_HaltChannel(-1);
    {
        std::lock_guard lock(soundsMutex_);
        for (auto& [id, chunk] : sounds_)
            Mix_FreeChunk(chunk);
        sounds_.clear();
    }
    Mix_ChannelFinished(nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    running_ = false;
    voices_ = 0;
}

}  // namespace quillmoor
