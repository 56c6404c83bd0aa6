#include "audio/sdl_mixer_engine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/audio_decoder.h"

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
    return {.failure = SoundLoad::Failure::broken, .error = std::move(why)};
}

std::string mixerError() {
    const char* error = Mix_GetError();
    return error && *error ? error : "unknown error";
}

}  // namespace

// ------------------------------------------------------------------- music streams

// Bytes in a ring: the feeder writes, the audio thread reads, each moving
// only its own counter.
class SampleRing {
  public:
    explicit SampleRing(std::size_t capacity) : data_(capacity) {}

    std::size_t room() const {
        return data_.size() - std::size_t(written_.load(std::memory_order_relaxed) -
                                          read_.load(std::memory_order_acquire));
    }
    std::size_t write(const std::uint8_t* in, std::size_t count) {
        const std::uint64_t w = written_.load(std::memory_order_relaxed);
        const std::uint64_t r = read_.load(std::memory_order_acquire);
        count = std::min(count, data_.size() - std::size_t(w - r));
        _copy(std::size_t(w % data_.size()), count, [&](std::size_t at, std::size_t done, std::size_t n) {
            std::memcpy(data_.data() + at, in + done, n);
        });
        written_.store(w + count, std::memory_order_release);
        return count;
    }
    std::size_t read(std::uint8_t* out, std::size_t count) {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        const std::uint64_t w = written_.load(std::memory_order_acquire);
        count = std::min(count, std::size_t(w - r));
        _copy(std::size_t(r % data_.size()), count, [&](std::size_t at, std::size_t done, std::size_t n) {
            std::memcpy(out + done, data_.data() + at, n);
        });
        read_.store(r + count, std::memory_order_release);
        return count;
    }
    // Frees the bytes once neither side reads or writes any more.
    void release() { data_ = {}; }

  private:
    template <typename Copy>
    void _copy(std::size_t at, std::size_t count, Copy copy) {
        const std::size_t first = std::min(count, data_.size() - at);
        if (first > 0) copy(at, 0, first);
        if (count > first) copy(0, first, count - first);
    }

    std::vector<std::uint8_t> data_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
};

// One music voice's samples: its file, its decoder (the feeder's alone) and
// the ring the channel effect drains.
struct MusicStream {
    MusicStream(AudioBytes file, SoundId sound, bool loop, std::size_t ringBytes)
        : file(std::move(file)), sound(sound), loop(loop), ring(ringBytes) {}

    AudioBytes file;  // the feeder's
    const SoundId sound;
    const bool loop;
    VoiceHandle voice;
    SampleRing ring;
    std::unique_ptr<PcmConverter> source;  // the feeder's
    bool haltAsked = false;                // the feeder's
    // The feeder has put its last samples in the ring (a sound played once).
    std::atomic<bool> finished{false};
    // The audio thread has played them all.
    std::atomic<bool> drained{false};
    // The mixer has let go of the voice (halted, expired, replaced, shut
    // down): its effect never runs again.
    std::atomic<bool> detached{false};
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> shortfalls{0};
    int frameBytes = 4;
};

namespace {

// The channel effect of a music voice, on the audio thread: the next samples
// from the ring over the silent chunk; silence where the ring runs short.
void streamSamples(int, void* buffer, int length, void* data) {
    auto* stream = static_cast<MusicStream*>(data);
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Read before the ring, so that an empty ring after it means the end.
    const bool finished = stream->finished.load(std::memory_order_acquire);
    const std::size_t got = stream->ring.read(out, std::size_t(std::max(0, length)));
    if (got < std::size_t(length)) {
        std::memset(out + got, 0, std::size_t(length) - got);
        if (finished) {
            stream->drained.store(true, std::memory_order_release);
        } else if (stream->frames.load(std::memory_order_relaxed) > 0) {
            stream->shortfalls.fetch_add(1, std::memory_order_relaxed);
        }
    }
    stream->frames.fetch_add(got / std::size_t(stream->frameBytes), std::memory_order_relaxed);
}

void streamDetached(int, void* data) {
    static_cast<MusicStream*>(data)->detached.store(true, std::memory_order_release);
}

}  // namespace

struct SdlMixerEngine::Sound {
    SoundUse use = SoundUse::effect;
    std::vector<std::uint8_t> pcm;  // an effect's samples
    Mix_Chunk chunk{};              // an effect's chunk, over pcm
    AudioBytes file;                // music's file
};

SdlMixerEngine::SdlMixerEngine(std::shared_ptr<const toolkit::AssetBundle> assets,
                               std::shared_ptr<toolkit::MainThread> mainThread)
    : assets_(std::move(assets)),
      mainThread_(std::move(mainThread)),
      session_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

SdlMixerEngine::~SdlMixerEngine() {
    shutdown();
}

void SdlMixerEngine::start() {
    if (running_) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw AudioEngineError(SDL_GetError());
    // Small buffers: an effect sounds within about 25 ms of its key.
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 1024) != 0) {
        const std::string why = mixerError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw AudioEngineError(why);
    }
    Uint16 format = 0;
    Mix_QuerySpec(&frequency_, &format, &outputChannels_);
    if (format != AUDIO_S16SYS || outputChannels_ < 1 || outputChannels_ > 8 || frequency_ < 1) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw AudioEngineError("the mixer opened with an output format it was not asked for");
    }
    mixerWidth.store(outputChannels_);
    Mix_ChannelFinished(channelFinished);
    voices_ = std::min(Mix_AllocateChannels(-1), kMaxVoices);
    channelStreams_.assign(kMaxVoices, nullptr);
    silence_.assign(std::size_t(outputChannels_) * 2 * 1024, 0);
    silentChunk_ = std::make_unique<Mix_Chunk>();
    *silentChunk_ = {0, silence_.data(), Uint32(silence_.size()), MIX_MAX_VOLUME};
    {
        std::lock_guard lock(jobsMutex_);
        stopping_ = false;
    }
    {
        std::lock_guard lock(feedMutex_);
        feedStopping_ = false;
    }
    // SDL keeps its error text per thread; a thread it did not make must
    // hand that back itself.
    worker_ = std::thread([this] {
        _work();
        SDL_TLSCleanup();
    });
    feeder_ = std::thread([this] {
        _feed();
        SDL_TLSCleanup();
    });
    running_ = true;
}

void SdlMixerEngine::setVoices(int count) {
    if (!running_) return;
    voices_ = Mix_AllocateChannels(std::clamp(count, 1, kMaxVoices));
}

void SdlMixerEngine::loadAsset(const std::string& name, SoundLimits limits, Loaded done) {
    FileReader read = [assets = assets_, name](std::uint64_t maxBytes) -> FileRead {
        toolkit::AssetBytes bytes = assets ? assets->read(name) : nullptr;
        if (!bytes) return {.error = "no such asset"};
        if (bytes->size() > maxBytes) return {.tooLarge = true};
        return {.bytes = std::move(bytes)};
    };
    loadFile(std::move(read), name, limits, std::move(done));
}

void SdlMixerEngine::loadFile(FileReader read, const std::string& name, SoundLimits limits,
                              Loaded done) {
    std::lock_guard lock(jobsMutex_);
    jobs_.push_back({std::move(read), name, limits, std::move(done)});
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
        SoundLoad load = _load(job);
        _deliver(std::move(load), session, std::move(job.done));
    }
}

SoundLoad SdlMixerEngine::_load(Job& job) {
    FileRead file;
    try {
        file = job.read ? job.read(job.limits.fileBytes) : FileRead{};
    } catch (const std::exception& error) {
        return failed(error.what());
    }
    if (file.tooLarge || (file.bytes && file.bytes->size() > job.limits.fileBytes))
        return {.failure = SoundLoad::Failure::tooLarge};
    if (!file.bytes) {
        if (file.error.empty()) return {.failure = SoundLoad::Failure::unread};
        return failed(file.error);
    }

    auto sound = std::make_unique<Sound>();
    sound->use = job.limits.use;
    std::size_t held = 0;
    if (sound->use == SoundUse::music) {
        // Checked now, so that a broken file is told at once; each voice
        // decodes it afresh as it plays.
        std::string error;
        if (!openAudio(file.bytes, error)) return failed(error);
        sound->file = std::move(file.bytes);
        held = sound->file->size();
    } else {
        DecodedSound decoded = decodeWhole(std::move(file.bytes),
                                           {frequency_, outputChannels_}, job.limits.sampleBytes);
        if (decoded.overLimit) return {.failure = SoundLoad::Failure::overLimit};
        if (!decoded.error.empty()) return failed(decoded.error);
        sound->pcm = std::move(decoded.pcm);
        sound->pcm.shrink_to_fit();
        sound->chunk = {0, sound->pcm.data(), Uint32(sound->pcm.size()), MIX_MAX_VOLUME};
        held = sound->pcm.size();
    }
    const SoundId id = nextSound_.fetch_add(1);
    {
        std::lock_guard lock(soundsMutex_);
        sounds_[id] = std::move(sound);
    }
    return {.sound = id, .bytes = held};
}

void SdlMixerEngine::_deliver(SoundLoad load, std::uint64_t session, Loaded done) {
    if (!mainThread_) return;
    mainThread_->post(
        [current = session_, session, load = std::move(load), done = std::move(done)]() mutable {
            // A sound loaded for an engine since shut down went with it.
            if (current->load() != session && load.sound != 0)
                load = failed("the audio engine was shut down");
            if (done) done(std::move(load));
        });
}

void SdlMixerEngine::_feed() {
    std::vector<std::uint8_t> block(8192);
    std::unique_lock lock(feedMutex_);
    while (!feedStopping_) {
        std::vector<std::shared_ptr<MusicStream>> streams = feeding_;
        lock.unlock();
        std::vector<MusicStream*> gone;
        for (const std::shared_ptr<MusicStream>& stream : streams) {
            if (stream->detached.load(std::memory_order_acquire)) {
                // Its counts stay for playback(); what it decoded with goes.
                stream->source.reset();
                stream->file.reset();
                stream->ring.release();
                gone.push_back(stream.get());
                continue;
            }
            if (!stream->finished.load(std::memory_order_relaxed) && !stream->source) {
                std::string error;
                std::unique_ptr<AudioDecoder> decoder = openAudio(stream->file, error);
                if (decoder) {
                    stream->source = std::make_unique<PcmConverter>(
                        std::move(decoder), OutputSpec{frequency_, outputChannels_}, stream->loop);
                } else {
                    stream->finished.store(true, std::memory_order_release);
                }
            }
            while (!stream->finished.load(std::memory_order_relaxed)) {
                const std::size_t room = stream->ring.room();
                if (room < block.size()) break;
                const std::size_t n = stream->source->read(block.data(), block.size());
                if (n == 0) {
                    stream->finished.store(true, std::memory_order_release);
                    break;
                }
                stream->ring.write(block.data(), n);
            }
            // A voice played once ends when its last sample has sounded.
            if (!stream->loop && !stream->haltAsked &&
                stream->drained.load(std::memory_order_acquire) && mainThread_) {
                stream->haltAsked = true;
                mainThread_->post(
                    [this, alive = std::weak_ptr<const int>(alive_), voice = stream->voice] {
                        if (!alive.expired() && isValid(voice)) Mix_HaltChannel(voice.channel);
                    });
            }
        }
        streams.clear();
        lock.lock();
        // The mixer is done with these: their last references go.
        std::erase_if(feeding_, [&](const std::shared_ptr<MusicStream>& stream) {
            return std::find(gone.begin(), gone.end(), stream.get()) != gone.end();
        });
        // With nothing to play the feeder sleeps until a voice starts; while
        // music plays it tops the rings up a tenth of their length at a time.
        auto woken = [this] { return feedStopping_ || feedWake_; };
        if (feeding_.empty()) {
            feedWanted_.wait(lock, woken);
        } else {
            feedWanted_.wait_for(lock, std::chrono::milliseconds(kAheadMs / 10), woken);
        }
        feedWake_ = false;
    }
}

std::optional<VoiceHandle> SdlMixerEngine::play(SoundId sound, double volume, bool loop) {
    if (!running_) return std::nullopt;
    Mix_Chunk* chunk = nullptr;
    AudioBytes file;
    {
        std::lock_guard lock(soundsMutex_);
        auto found = sounds_.find(sound);
        if (found == sounds_.end()) return std::nullopt;
        if (found->second->use == SoundUse::music) {
            file = found->second->file;
        } else {
            chunk = &found->second->chunk;
        }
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
    if (chunk) return _start(channel, chunk, loop ? -1 : 0, volume, nullptr);

    const std::size_t frameBytes = std::size_t(outputChannels_) * 2;
    const std::size_t ahead = std::size_t(frequency_) * kAheadMs / 1000 * frameBytes;
    auto stream = std::make_shared<MusicStream>(std::move(file), sound, loop, ahead);
    stream->frameBytes = int(frameBytes);
    std::optional<VoiceHandle> voice = _start(channel, silentChunk_.get(), -1, volume, stream);
    if (!voice) return std::nullopt;
    stream->voice = *voice;
    channelStreams_[std::size_t(channel)] = stream;
    {
        std::lock_guard lock(feedMutex_);
        feeding_.push_back(std::move(stream));
        feedWake_ = true;
    }
    feedWanted_.notify_one();
    return voice;
}

std::optional<VoiceHandle> SdlMixerEngine::_start(int channel, Mix_Chunk* chunk, int loops,
                                                  double volume,
                                                  const std::shared_ptr<MusicStream>& stream) {
    // A voice silenced without a report of its end may still have its
    // effects registered.
    Mix_UnregisterAllEffects(channel);
    channelStreams_[std::size_t(channel)] = nullptr;
    _ramp(channel, volume, 0);
    Mix_Volume(channel, MIX_MAX_VOLUME);
    // The samples first, then the voice's gain over them.
    if (stream && !Mix_RegisterEffect(channel, streamSamples, streamDetached, stream.get()))
        return std::nullopt;
    Mix_RegisterEffect(channel, applyGain, nullptr, nullptr);
    if (Mix_PlayChannel(channel, chunk, loops) < 0) {
        Mix_UnregisterAllEffects(channel);
        return std::nullopt;
    }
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

SdlMixerEngine::Playback SdlMixerEngine::playback(VoiceHandle voice) const {
    if (!running_ || voice.channel < 0 || voice.channel >= kMaxVoices) return {};
    const std::shared_ptr<MusicStream>& stream = channelStreams_[std::size_t(voice.channel)];
    if (!stream || !(stream->voice == voice)) return {};
    return {stream->frames.load(), stream->shortfalls.load()};
}

void SdlMixerEngine::setVolume(VoiceHandle voice, double volume) {
    if (isValid(voice)) _ramp(voice.channel, volume, 0);
}

void SdlMixerEngine::setGlobalVolume(double volume) {
    if (running_) Mix_MasterVolume(int(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME)));
}

void SdlMixerEngine::free(SoundId sound) {
    std::unique_ptr<Sound> freed;
    {
        std::lock_guard lock(soundsMutex_);
        auto found = sounds_.find(sound);
        if (found == sounds_.end()) return;
        freed = std::move(found->second);
        sounds_.erase(found);
    }
    if (!running_) return;
    // Its voices stop; once halted, the mixer reads nothing of it again.
    for (int channel = 0; channel < voices_; ++channel) {
        if (!Mix_Playing(channel)) continue;
        const std::shared_ptr<MusicStream>& stream = channelStreams_[std::size_t(channel)];
        const bool plays = freed->use == SoundUse::music
                               ? stream && stream->sound == sound
                               : Mix_GetChunk(channel) == &freed->chunk;
        if (plays) Mix_HaltChannel(channel);
    }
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
    // Every voice ends, and with it every stream's effect.
    Mix_HaltChannel(-1);
    {
        std::lock_guard lock(feedMutex_);
        feedStopping_ = true;
    }
    feedWanted_.notify_all();
    if (feeder_.joinable()) feeder_.join();
    feeding_.clear();
    channelStreams_.clear();
    {
        std::lock_guard lock(soundsMutex_);
        sounds_.clear();
    }
    Mix_ChannelFinished(nullptr);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    silentChunk_.reset();
    running_ = false;
    voices_ = 0;
}

}  // namespace quillmoor
