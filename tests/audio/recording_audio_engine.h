#pragma once

// An audio engine that plays nothing and writes down what it is asked, for
// the service's tests: it fails to start or to decode on demand, and its loads
// finish only when the test says, in the order the test chooses.

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_engine.h"

namespace quillmoor::testing {

class RecordingAudioEngine final : public AudioEngine {
  public:
    void start() override {
        calls.push_back("start");
        if (failStart) throw AudioEngineError("no audio device");
        running_ = true;
    }
    bool running() const override { return running_; }
    void setVoices(int count) override { calls.push_back("voices " + std::to_string(count)); }

    void loadAsset(const std::string& name, SoundLimits limits, Loaded done) override {
        calls.push_back("load " + name);
        loads.push_back({name, limits, nullptr, std::move(done)});
    }
    void loadFile(FileReader read, const std::string& name, SoundLimits limits,
                  Loaded done) override {
        calls.push_back("load file " + name);
        loads.push_back({name, limits, std::move(read), std::move(done)});
    }

    std::optional<VoiceHandle> play(SoundId sound, double volume, bool loop) override {
        const VoiceHandle voice{int(voices.size()), 1};
        voices.push_back({sound, true});
        calls.push_back("play " + soundName(sound) + " at " + number(volume) +
                        (loop ? " looping" : " once") + " on " + std::to_string(voice.channel));
        return voice;
    }
    void fadeVolume(VoiceHandle voice, double target, std::chrono::milliseconds duration) override {
        calls.push_back("fade " + std::to_string(voice.channel) + " to " + number(target) + " in " +
                        std::to_string(duration.count()));
    }
    void scheduleStop(VoiceHandle voice, std::chrono::milliseconds duration) override {
        calls.push_back("stop " + std::to_string(voice.channel) + " in " +
                        std::to_string(duration.count()));
        voices.at(std::size_t(voice.channel)).stopping = true;
    }
    void stop(VoiceHandle voice) override {
        calls.push_back("stop " + std::to_string(voice.channel));
        voices.at(std::size_t(voice.channel)).playing = false;
    }
    bool isValid(VoiceHandle voice) const override {
        return voice.channel >= 0 && std::size_t(voice.channel) < voices.size() &&
               voices[std::size_t(voice.channel)].playing;
    }
    void setVolume(VoiceHandle voice, double volume) override {
        calls.push_back("volume " + std::to_string(voice.channel) + " " + number(volume));
    }
    void setGlobalVolume(double volume) override { calls.push_back("global " + number(volume)); }
    void free(SoundId sound) override {
        calls.push_back("free " + soundName(sound));
        for (Voice& voice : voices)
            if (voice.sound == sound) voice.playing = false;
    }
    void shutdown() override {
        calls.push_back("shutdown");
        running_ = false;
    }

    // Finishes the load of the given name (the first waiting one), as the
    // engine would: a file load reads its file through its reader (on this
    // thread, standing for the worker) and is refused when that says it is
    // too large, or silently none without bytes; then a sound named after
    // it, or an error when its name is in failDecode.
    void finish(std::string name, std::size_t bytes = 1000) {
        auto it = std::find_if(loads.begin(), loads.end(),
                               [&](const Load& load) { return load.name == name; });
        ASSERT_NE(it, loads.end()) << "no load of " << name;
        Load load = std::move(*it);
        loads.erase(it);
        if (load.read) {
            const FileRead file = load.read(load.limits.fileBytes);
            if (file.tooLarge) {
                load.done({.failure = SoundLoad::Failure::tooLarge});
                return;
            }
            if (!file.bytes) {
                load.done({.failure = file.error.empty() ? SoundLoad::Failure::unread
                                                         : SoundLoad::Failure::broken,
                           .error = file.error});
                return;
            }
        }
        if (failDecode.contains(name)) {
            load.done({.failure = SoundLoad::Failure::broken, .error = "not a sound"});
            return;
        }
        if (load.limits.use == SoundUse::effect && bytes > load.limits.sampleBytes) {
            load.done({.failure = SoundLoad::Failure::overLimit});
            return;
        }
        const SoundId sound = ++lastSound;
        names[sound] = name;
        load.done({.sound = sound, .bytes = bytes});
    }
    // Lets the time pass in which the voices with a scheduled stop end.
    void elapse() {
        for (Voice& voice : voices)
            if (voice.stopping) voice.playing = false;
    }
    void finishAll() {
        while (!loads.empty())
            finish(loads.front().name);
    }
    std::vector<std::string> takeCalls() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    // The name a sound was loaded under, for the calls' log.
    std::string soundName(SoundId sound) const {
        auto it = names.find(sound);
        return it == names.end() ? "?" + std::to_string(sound) : it->second;
    }
    static std::string number(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }

    struct Load {
        std::string name;
        SoundLimits limits;
        FileReader read;  // none for an asset
        Loaded done;
    };
    struct Voice {
        SoundId sound = 0;
        bool playing = false;
        bool stopping = false;
    };
    std::vector<std::string> calls;
    std::vector<Load> loads;
    std::vector<Voice> voices;
    std::set<std::string> failDecode;
    std::map<SoundId, std::string> names;
    SoundId lastSound = 0;
    bool failStart = false;

  private:
    bool running_ = false;
};

}  // namespace quillmoor::testing
