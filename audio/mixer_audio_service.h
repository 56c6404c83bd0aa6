#pragma once

// The audio service over an AudioEngine: cues resolved to files of the open
// module, its theme or the application, decoded once and kept, one looping
// music track cross-faded at a time, and effects played once.
//
// Music requests overlap only while their sounds load. Every playMusic and
// stopMusic raises the generation, and a load that finishes under another
// generation is not played: the last request wins. A load that finishes after
// the module changed is freed unused.
//
// Memory: music is decoded as it plays, and the service keeps the files of at
// most two music tracks (the one playing and the one fading out or in), each
// at most kMaxMusicFileBytes; a third evicts the one used longest ago, unless
// that one plays or is the one wanted, which are never evicted. Effects are
// decoded whole and together held to kMaxEffectBytes: an effect's decoding
// stops at the room left. A file larger than any sound of its kind that the
// service keeps is refused by its size before it is read, and is not asked
// for again while the module stays open. Every read and decode happens on
// the engine's worker, never on the application thread.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/audio_service.h"
#include "data/module_source.h"
#include "toolkit/asset_bundle.h"

namespace quillmoor {

// Where a cue's file was found: its path in the module, or its asset name.
struct ResolvedAudio {
    std::string path;
    bool fromModule = false;
    bool operator==(const ResolvedAudio&) const = default;
};

// audio/<kind>/<name>.(mp3|ogg|wav) in the module's files, then
// assets/themes/<theme>/audio/<kind>/<name>.(...) and
// assets/audio/<kind>/<name>.(...) among the application's assets: the first
// present, the place before the extension. Only listed names are ever
// given, so no cue name can point elsewhere.
std::optional<ResolvedAudio> resolveAudio(const std::unordered_set<std::string>& appAssets,
                                          std::string_view kind, std::string_view name,
                                          const ModuleSource* module,
                                          const std::optional<std::string>& theme);

class MixerAudioService final : public AudioService {
  public:
    static constexpr int kVoices = 32;
    static constexpr std::chrono::milliseconds kMusicFade{400};
    static constexpr std::size_t kMusicTracksHeld = 2;
    static constexpr std::size_t kMaxMusicFileBytes = std::size_t(24) << 20;
    static constexpr std::size_t kMaxEffectBytes = std::size_t(16) << 20;

    MixerAudioService(std::shared_ptr<AudioEngine> engine,
                      std::shared_ptr<const toolkit::AssetBundle> assets);

    void init() override;
    bool ready() const override { return ready_; }
    void setModule(std::shared_ptr<const ModuleSource> source,
                   std::optional<std::string> theme) override;
    void playMusic(const std::string& cue) override;
    void stopMusic(std::chrono::milliseconds fade = kMusicFade) override;
    const std::optional<std::string>& currentMusic() const override { return currentMusic_; }
    void playSfx(const std::string& cue) override;
    void setMusicVolume(double volume) override;
    double musicVolume() const override { return musicVolume_; }
    void setSfxVolume(double volume) override;
    double sfxVolume() const override { return sfxVolume_; }
    void setMuted(bool muted) override;
    bool muted() const override { return muted_; }
    void dispose() override;

    // --- State, for tests ----------------------------------------------------------

    std::uint64_t generation() const { return generation_; }
    const std::optional<VoiceHandle>& musicHandle() const { return musicHandle_; }
    // The sounds held, by kind and cue ("music/town").
    std::vector<std::string> cachedKeys() const;

  private:
    using SourceDone = std::function<void(std::optional<SoundId>)>;
    // A load in flight and everyone waiting for it.
    struct PendingLoad {
        std::vector<SourceDone> waiting;
    };

    // The sound of a cue: from the cache, else found and loaded (done comes
    // later), else none after "Audio asset not found: ".
    void _source(const std::string& kind, const std::string& name, SourceDone done);
    void _loaded(const std::string& key, const std::string& kind, const std::string& path,
                 std::shared_ptr<PendingLoad> pending, SoundLoad load);
    // Marks a music track as just used, evicting the tracks used longest ago
    // past kMusicTracksHeld, but never one that plays or is wanted.
    void _touchMusic(const std::string& key);
    bool _musicPlays(const std::string& key);
    void _forget(const std::string& key);

    std::shared_ptr<AudioEngine> engine_;
    std::shared_ptr<const toolkit::AssetBundle> assets_;
    std::shared_ptr<const ModuleSource> module_;
    std::optional<std::string> theme_;
    struct Cached {
        SoundId sound = 0;
        std::size_t bytes = 0;
        bool music = false;
    };
    std::map<std::string, Cached> cache_;
    std::map<std::string, std::shared_ptr<PendingLoad>> pending_;
    std::deque<std::string> musicOrder_;  // held music keys, used longest ago first
    // The voices music has played on, by key: those still valid play (one
    // wanted, or others fading out).
    std::vector<std::pair<std::string, VoiceHandle>> musicVoices_;
    // Keys whose files were refused by their size in this module.
    std::unordered_set<std::string> refused_;
    std::size_t effectBytes_ = 0;
    std::unordered_set<std::string> appAssets_;
    std::optional<VoiceHandle> musicHandle_;
    std::optional<std::string> currentMusic_;
    std::uint64_t generation_ = 0;
    // Raised by every dispose: a load started before belongs to an engine
    // that has since been shut down.
    std::uint64_t session_ = 0;
    // Raised by every setModule that changes the module or its theme.
    std::uint64_t moduleEpoch_ = 0;
    bool muted_ = false;
    bool ready_ = false;
    // Loads that finish after the service is gone find it expired.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
    double musicVolume_ = 0.6;
    double sfxVolume_ = 1.0;
};

}  // namespace quillmoor
