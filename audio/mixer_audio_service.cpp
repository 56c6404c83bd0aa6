#include "audio/mixer_audio_service.h"

#include <algorithm>
#include <exception>

#include "toolkit/debug_console.h"

namespace quillmoor {

namespace {

constexpr std::string_view kExtensions[] = {"mp3", "ogg", "wav"};

}  // namespace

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
        appAssets_.clear();
        if (assets_) appAssets_.insert(assets_->names().begin(), assets_->names().end());
        if (!engine_) throw AudioEngineError("no audio engine");
        if (!engine_->running()) engine_->start();
        engine_->setVoices(kVoices);
        ready_ = true;
        engine_->setGlobalVolume(muted_ ? 0.0 : 1.0);
    } catch (const std::exception& error) {
        ready_ = false;
        toolkit::debugLine(std::string("Audio init failed, continuing silently: ") + error.what());
    }
}

void MixerAudioService::setModule(std::shared_ptr<const ModuleSource> source,
                                  std::optional<std::string> theme) {
    if (source == module_ && theme == theme_) return;
    module_ = std::move(source);
    theme_ = std::move(theme);
    ++moduleEpoch_;
    stopMusic(std::chrono::milliseconds(0));
    std::map<std::string, Cached> dropped;
    dropped.swap(cache_);
    // Loads still on their way find the module changed and free what they bring.
    pending_.clear();
    musicOrder_.clear();
    effectBytes_ = 0;
    if (!ready_) return;
    for (const auto& [key, cached] : dropped)
        engine_->free(cached.sound);
}

void MixerAudioService::playMusic(const std::string& cue) {
    if (!ready_ || currentMusic_ == cue) return;
    stopMusic(kMusicFade);
    const std::uint64_t mine = ++generation_;
    currentMusic_ = cue;
    _source("music", cue, [this, mine, cue](std::optional<SoundId> sound) {
        if (generation_ != mine || !ready_) return;
        if (!sound) {
            // Not remembered: a later request of the cue looks again.
            currentMusic_.reset();
            return;
        }
        _touchMusic("music/" + cue);
        musicHandle_ = engine_->play(*sound, 0.0, true);
        if (musicHandle_) engine_->fadeVolume(*musicHandle_, musicVolume_, kMusicFade);
    });
}

void MixerAudioService::stopMusic(std::chrono::milliseconds fade) {
    ++generation_;
    const std::optional<VoiceHandle> old = musicHandle_;
    musicHandle_.reset();
    currentMusic_.reset();
    if (!ready_ || !old || !engine_->isValid(*old)) return;
    if (fade.count() > 0) {
        engine_->fadeVolume(*old, 0.0, fade);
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
    if (ready_ && musicHandle_ && engine_->isValid(*musicHandle_))
        engine_->setVolume(*musicHandle_, musicVolume_);
}

void MixerAudioService::setSfxVolume(double volume) {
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
    ++session_;
    // The engine took every sound with it.
    cache_.clear();
    pending_.clear();
    musicOrder_.clear();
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
    pending_[key] = pending;
    try {
        if (found->fromModule) {
            SharedBytes bytes = module_->readBytes(path).get();
            if (!bytes) {
                pending_.erase(key);
                for (SourceDone& waiting : pending->waiting)
                    waiting(std::nullopt);
                return;
            }
            engine_->loadBytes(std::move(bytes), module_->location() + "/" + path,
                               std::move(finish));
        } else {
            engine_->loadAsset(path, std::move(finish));
        }
    } catch (const std::exception& error) {
        pending_.erase(key);
        toolkit::debugLine("Audio load failed for " + path + ": " + error.what());
        for (SourceDone& waiting : pending->waiting)
            waiting(std::nullopt);
    }
}

void MixerAudioService::_loaded(const std::string& key, const std::string& kind,
                                const std::string& path, std::shared_ptr<PendingLoad> pending,
                                SoundLoad load) {
    if (auto at = pending_.find(key); at != pending_.end() && at->second == pending)
        pending_.erase(at);
    const bool music = kind == "music";
    if (load.sound != 0 && !music && effectBytes_ + load.bytes > kMaxEffectBytes) {
        engine_->free(load.sound);
        load.sound = 0;
        load.error =
            "the effects would take more than " + std::to_string(kMaxEffectBytes >> 20) + " MiB";
    }
    if (load.sound == 0) {
        toolkit::debugLine("Audio load failed for " + path + ": " + load.error);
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

void MixerAudioService::_touchMusic(const std::string& key) {
    std::erase(musicOrder_, key);
    musicOrder_.push_back(key);
    while (musicOrder_.size() > kMusicTracksHeld) {
        const std::string oldest = musicOrder_.front();
        musicOrder_.pop_front();
        _forget(oldest);
    }
}

void MixerAudioService::_forget(const std::string& key) {
    auto cached = cache_.find(key);
    if (cached == cache_.end()) return;
    if (!cached->second.music) effectBytes_ -= std::min(effectBytes_, cached->second.bytes);
    if (ready_) engine_->free(cached->second.sound);
    cache_.erase(cached);
}

}  // namespace quillmoor
