/*
 * Turns cue requests into sounds playing on the engine. A request goes through _source, which
 * answers at once from the cache or starts a load that later requests of the same key join;
 * _loaded then caches the outcome and answers those waiting. Because a load ends after its request
 * has returned, three counters tell a stale one: generation_ for the music request, moduleEpoch_
 * for the module and theme, session_ for the run of the engine. Effects share one budget of bytes,
 * while music is held by number of tracks, the least recently used going first.
 */
#include "audio/mixer_audio_service.h"

#include <algorithm>
#include <exception>

#include "toolkit/debug_console.h"

namespace quillmoor {

namespace {

// In order of preference within one folder.
constexpr std::string_view kExtensions[] = {"mp3", "ogg", "wav"};

}  // namespace

// Tries all the extensions in one place before the next place, so a module's wav wins over an
// application mp3. For "sfx" and "step" the module is asked for audio/sfx/step.mp3, then .ogg,
// then .wav. The flag in the result tells _source whether to read through the module or load an
// asset.
std::optional<ResolvedAudio> resolveAudio(const std::unordered_set<std::string>& appAssets,
                                          std::string_view kind, std::string_view name,
                                          const ModuleSource* module,
                                          const std::optional<std::string>& theme) {
    const std::string file = std::string(kind) + "/" + std::string(name) + ".";
    if (module) {
        for (std::string_view extension : kExtensions) {
            std::string path = "audio/" + file + std::string(extension);
            if (module->hasFile(path)) return ResolvedAudio{std::move(path), true};
        }
    }
    auto inAssets = [&](const std::string& folder) -> std::optional<ResolvedAudio> {
        for (std::string_view extension : kExtensions) {
            std::string path = folder + file + std::string(extension);
            if (appAssets.contains(path)) return ResolvedAudio{std::move(path), false};
        }
        return std::nullopt;
    };
    if (theme) {
        if (auto found = inAssets("assets/themes/" + *theme + "/audio/")) return found;
    }
    return inAssets("assets/audio/");
}

MixerAudioService::MixerAudioService(std::shared_ptr<AudioEngine> engine,
                                     std::shared_ptr<const toolkit::AssetBundle> assets)
    : engine_(std::move(engine)), assets_(std::move(assets)) {}

void MixerAudioService::init() {
    if (ready_) return;
    try {
        // A failed init may be repeated, so the names are gathered afresh.
        appAssets_.clear();
        if (assets_) appAssets_.insert(assets_->names().begin(), assets_->names().end());
        if (!engine_) throw AudioEngineError("no audio engine");
        if (!engine_->running()) engine_->start();
        engine_->setVoices(kVoices);
        ready_ = true;
        // Applies a mute that was set before the engine ran.
        engine_->setGlobalVolume(muted_ ? 0.0 : 1.0);
    } catch (const std::exception& error) {
        ready_ = false;
        toolkit::debugLine(std::string("Audio init failed, continuing silently: ") + error.what());
    }
}

void MixerAudioService::setModule(std::shared_ptr<const ModuleSource> source,
                                  std::optional<std::string> theme) {
    // Sources compare by pointer: another object for the same module counts as a change.
    if (source == module_ && theme == theme_) return;
    module_ = std::move(source);
    theme_ = std::move(theme);
    ++moduleEpoch_;
    // Also clears currentMusic_, without which playMusic would ignore the same cue asked for in
    // the new module.
    stopMusic(std::chrono::milliseconds(0));
    std::map<std::string, Cached> dropped;
    dropped.swap(cache_);
    // Loads still on their way find the module changed and free what they bring.
    pending_.clear();
    musicOrder_.clear();
    musicVoices_.clear();
    refused_.clear();
    effectBytes_ = 0;
    if (!ready_) return;
    for (const auto& [key, cached] : dropped)
        engine_->free(cached.sound);
}

void MixerAudioService::playMusic(const std::string& cue) {
    if (!ready_ || currentMusic_ == cue) return;
    stopMusic(kMusicFade);
    // A callback that finds another number here belongs to a request since replaced or stopped.
    // Asking for A, B, then A again while A loads leaves two callbacks on that load, and just the
    // second plays.
    const std::uint64_t mine = ++generation_;
    // Set before _source, which may run the callback before it returns: a failure there must be
    // able to clear the cue, and _touchMusic reads it to spare this track.
    currentMusic_ = cue;
    _source("music", cue, [this, mine, cue](std::optional<SoundId> sound) {
        if (generation_ != mine || !ready_) return;
        if (!sound) {
            // Not remembered: a later request of the cue looks again.
            currentMusic_.reset();
            return;
        }
        // Starts silent and rises over the same time in which stopMusic lowers the old track: that
        // is the cross-fade.
        musicHandle_ = engine_->play(*sound, 0.0, true);
        if (musicHandle_) {
            // Kept apart from musicHandle_, which stopMusic drops at once, so that a track still
            // fading out is known to be in use and is not freed.
            musicVoices_.emplace_back("music/" + cue, *musicHandle_);
            engine_->fadeVolume(*musicHandle_, musicVolume_, kMusicFade);
        }
        _touchMusic("music/" + cue);
    });
}

void MixerAudioService::stopMusic(std::chrono::milliseconds fade) {
    // Makes a music load still on its way give up when it arrives.
    ++generation_;
    const std::optional<VoiceHandle> old = musicHandle_;
    musicHandle_.reset();
    currentMusic_.reset();
    if (!ready_ || !old || !engine_->isValid(*old)) return;
    if (fade.count() > 0) {
        engine_->fadeVolume(*old, 0.0, fade);
        // A looping voice faded to zero would otherwise go on holding its channel in silence.
        engine_->scheduleStop(*old, fade);
    } else {
        engine_->stop(*old);
    }
}

void MixerAudioService::playSfx(const std::string& cue) {
    if (!ready_) return;
    _source("sfx", cue, [this](std::optional<SoundId> sound) {
        if (sound && ready_) engine_->play(*sound, sfxVolume_, false);
    });
}

void MixerAudioService::setMusicVolume(double volume) {
    musicVolume_ = std::clamp(volume, 0.0, 1.0);
    // Reaches just the current track; one fading out has left musicHandle_ and keeps its fade. A
    // fade-in under way ends at the new level.
    if (ready_ && musicHandle_ && engine_->isValid(*musicHandle_))
        engine_->setVolume(*musicHandle_, musicVolume_);
}

void MixerAudioService::setSfxVolume(double volume) {
    // Read when an effect starts, so effects already playing keep their volume.
    sfxVolume_ = std::clamp(volume, 0.0, 1.0);
}

void MixerAudioService::setMuted(bool muted) {
    muted_ = muted;
    if (ready_) engine_->setGlobalVolume(muted_ ? 0.0 : 1.0);
}

void MixerAudioService::dispose() {
    if (!ready_) return;
    engine_->shutdown();
    ready_ = false;
    // Loads begun before this must not touch a later run of the engine, where their sound numbers
    // mean nothing.
    ++session_;
    // The engine took every sound with it.
    cache_.clear();
    pending_.clear();
    musicOrder_.clear();
    musicVoices_.clear();
    refused_.clear();
    effectBytes_ = 0;
    musicHandle_.reset();
    currentMusic_.reset();
}

std::vector<std::string> MixerAudioService::cachedKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, cached] : cache_)
        keys.push_back(key);
    return keys;
}

void MixerAudioService::_source(const std::string& kind, const std::string& name, SourceDone done) {
    const std::string key = kind + "/" + name;
    if (auto cached = cache_.find(key); cached != cache_.end()) {
        done(cached->second.sound);
        return;
    }
    // Refused by its size once: said once, and not read again.
    if (refused_.contains(key)) {
        done(std::nullopt);
        return;
    }
    std::optional<ResolvedAudio> found =
        resolveAudio(appAssets_, kind, name, module_.get(), theme_);
    if (!found) {
        toolkit::debugLine("Audio asset not found: " + key);
        done(std::nullopt);
        return;
    }
    // A second request while the first loads waits for the same sound.
    if (auto loading = pending_.find(key); loading != pending_.end()) {
        loading->second->waiting.push_back(std::move(done));
        return;
    }

    auto pending = std::make_shared<PendingLoad>();
    pending->waiting.push_back(std::move(done));
    const std::string path = found->path;
    // Holds the load's own list of waiting callbacks and the counters as they stood at its start.
    // The weak pointer is tested first, since the other tests read members of a service that may
    // be gone.
    auto finish = [this, alive = std::weak_ptr<const int>(alive_), key, kind, path, pending,
                   epoch = moduleEpoch_, session = session_](SoundLoad load) {
        if (alive.expired()) return;
        if (session != session_) {
            // Shut down since: the engine has freed it already.
            for (SourceDone& waiting : pending->waiting)
                waiting(std::nullopt);
            return;
        }
        if (epoch != moduleEpoch_) {
            // The module (or its theme) changed while the sound loaded: it
            // may not even be the file the cue now means. Not used, and freed.
            if (load.sound != 0 && ready_) engine_->free(load.sound);
            for (SourceDone& waiting : pending->waiting)
                waiting(std::nullopt);
            return;
        }
        _loaded(key, kind, path, pending, std::move(load));
    };
    // Entered before the load starts, so that the next request for the key finds it.
    pending_[key] = pending;
    const bool music = kind == "music";
    // An effect may take what the others have left: with 70 of 100 bytes held, 30. The min keeps
    // the unsigned subtraction from wrapping.
    const SoundLimits limits{
        .use = music ? SoundUse::music : SoundUse::effect,
        .fileBytes = music ? kMaxMusicFileBytes : kMaxEffectBytes,
        .sampleBytes = kMaxEffectBytes - std::min(effectBytes_, kMaxEffectBytes),
    };
    if (found->fromModule) {
        // Read on the engine's worker: by its size first, so that a file
        // larger than the load takes is never read whole.
        FileReader read = [source = module_, path](std::uint64_t maxBytes) -> FileRead {
            if (std::optional<std::uint64_t> size = source->sizeOf(path); size && *size > maxBytes)
                return {.tooLarge = true};
            // Asks for one byte more than allowed: getting it proves the file too large even when
            // its size was not known. No bytes at all passes on as a silent failure.
            SharedBytes bytes = source->readAtMost(path, maxBytes + 1).get();
            if (bytes && bytes->size() > maxBytes) return {.tooLarge = true};
            return {.bytes = std::move(bytes)};
        };
        engine_->loadFile(std::move(read), module_->location() + "/" + path, limits,
                          std::move(finish));
    } else {
        engine_->loadAsset(path, limits, std::move(finish));
    }
}

void MixerAudioService::_loaded(const std::string& key, const std::string& kind,
                                const std::string& path, std::shared_ptr<PendingLoad> pending,
                                SoundLoad load) {
    // Removed before the callbacks run: one that asked for this key again would otherwise append
    // to the list being walked.
    if (auto at = pending_.find(key); at != pending_.end() && at->second == pending)
        pending_.erase(at);
    const bool music = kind == "music";
    // Loads under way together were each offered the same room, so the sum is checked again. With
    // 70 of 100 held, two effects of 20 both pass their own limit of 30; the first makes 90, and
    // the second is freed here.
    if (load.sound != 0 && !music && effectBytes_ + load.bytes > kMaxEffectBytes) {
        engine_->free(load.sound);
        load = {.failure = SoundLoad::Failure::overLimit};
    }
    if (load.sound == 0) {
        const std::size_t limit = music ? kMaxMusicFileBytes : kMaxEffectBytes;
        switch (load.failure) {
            case SoundLoad::Failure::unread:
                break;
            case SoundLoad::Failure::tooLarge:
                // Remembered until the module changes or the service is disposed of; the other
                // failures are tried again on a later request.
                refused_.insert(key);
                // Shifting by 20 turns bytes into MiB: 8388608 gives 8.
                toolkit::debugLine("Audio load failed for " + path + ": the file is larger than " +
                                   std::to_string(limit >> 20) + " MiB");
                break;
            case SoundLoad::Failure::overLimit:
                toolkit::debugLine("Audio load failed for " + path +
                                   ": the effects would take more than " +
                                   std::to_string(kMaxEffectBytes >> 20) + " MiB");
                break;
            case SoundLoad::Failure::none:
            case SoundLoad::Failure::broken:
                toolkit::debugLine("Audio load failed for " + path + ": " + load.error);
                break;
        }
        for (SourceDone& waiting : pending->waiting)
            waiting(std::nullopt);
        return;
    }
    cache_[key] = Cached{load.sound, load.bytes, music};
    if (music) {
        _touchMusic(key);
    } else {
        effectBytes_ += load.bytes;
    }
    for (SourceDone& waiting : pending->waiting)
        waiting(load.sound);
}

// Marks the track as last used, then frees from the oldest until the number fits. With room for
// two and the order A, B, C, where A is fading out and C is wanted, A is passed over and B goes.
// If too many are in use the number stays above the limit until a later call.
void MixerAudioService::_touchMusic(const std::string& key) {
    std::erase(musicOrder_, key);
    musicOrder_.push_back(key);
    std::size_t held = musicOrder_.size();
    const std::string wanted = currentMusic_ ? "music/" + *currentMusic_ : std::string();
    for (auto it = musicOrder_.begin(); it != musicOrder_.end() && held > kMusicTracksHeld;) {
        if (*it == wanted || _musicPlays(*it)) {
            ++it;
            continue;
        }
        // Copied, as erasing destroys the string that the iterator points to.
        const std::string oldest = *it;
        it = musicOrder_.erase(it);
        --held;
        _forget(oldest);
    }
}

bool MixerAudioService::_musicPlays(const std::string& key) {
    if (!ready_) return false;
    // Ended voices are dropped here, which keeps the list from growing with each track played.
    std::erase_if(musicVoices_, [&](const auto& voice) { return !engine_->isValid(voice.second); });
    return std::any_of(musicVoices_.begin(), musicVoices_.end(),
                       [&](const auto& voice) { return voice.first == key; });
}

void MixerAudioService::_forget(const std::string& key) {
    auto cached = cache_.find(key);
    if (cached == cache_.end()) return;
    // Music is not counted in effectBytes_, so forgetting it leaves the budget alone.
    if (!cached->second.music) effectBytes_ -= std::min(effectBytes_, cached->second.bytes);
    if (ready_) engine_->free(cached->second.sound);
    cache_.erase(cached);
}

}  // namespace quillmoor
