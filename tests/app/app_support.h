#pragma once

// Assets and environments of the application tests: the real base layout and
// font from the build tree, fixture modules placed among the assets, a
// preferences store in a temporary folder and a hand-driven main thread.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_base.h"
#include "app/boot.h"
#include "audio/recording_audio_service.h"
#include "tests/support/temp_dir.h"
#include "toolkit/asset_bundle.h"
#include "toolkit/main_thread.h"

namespace quillmoor::testing {

using AssetFiles = std::map<std::string, std::vector<std::uint8_t>>;

std::vector<std::uint8_t> bytesOf(std::string_view text);
// A file of the build tree's bundle, such as assets/ui/layout.json.
std::vector<std::uint8_t> bundledFile(const std::string& name);
// The base layout and the application font.
AssetFiles baseAssets();
// Every file of a fixture module (tests/fixtures/modules/<fixture>) below the
// asset folder (assets/modules/<id>).
void addFixtureModule(AssetFiles& assets, const std::string& folder, const std::string& fixture);
// A ZIP package of a fixture module, its files in a folder "game".
std::vector<std::uint8_t> zipFixtureModule(const std::string& fixture);
// The text files of a fixture module, each changed by the caller, below folder.
void addModuleFiles(AssetFiles& assets, const std::string& folder,
                    const std::map<std::string, std::string>& files);

// One application's platform: assets in memory, a store in a temporary
// folder, the recording audio service and a main thread driven by the test.
struct TestPlatform {
    explicit TestPlatform(AssetFiles files);
    AppEnvironment environment() const;

    TempDir storeDir;
    std::shared_ptr<const toolkit::AssetBundle> assets;
    std::shared_ptr<toolkit::ManualMainThread> main = std::make_shared<toolkit::ManualMainThread>();
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<RecordingAudioService> audio = std::make_shared<RecordingAudioService>();
};

// What a module request of the boot screen came back with, once it has.
struct ModuleAnswer {
    bool answered = false;
    std::optional<std::string> message;
    // The done routine for Boot::openModule; the answer must outlive the request.
    std::function<void(std::optional<std::string>)> taker();
};

// The platform's choosers as a script: each showing takes the next answer (a
// path, a close without a choice, or a failure; closed once the script is
// done) and records its title. Shown on the opener's worker, read by the test.
class ScriptedChooser final : public ModuleChooser {
  public:
    struct Answer {
        std::optional<std::string> path;     // none: closed
        std::optional<std::string> failure;  // thrown as the reason
    };
    static Answer chosen(std::string path) { return {.path = std::move(path)}; }
    static Answer closed() { return {}; }
    static Answer failing(std::string why) { return {.failure = std::move(why)}; }

    void push(Answer answer);
    // The titles shown so far; a file chooser's ends in " (" and the extension ")".
    std::vector<std::string> shown() const;

    std::optional<std::string> chooseFolder(const std::string& title, StopSignal* stop) override;
    std::optional<std::string> chooseFile(const std::string& title, const std::string& extension,
                                          StopSignal* stop) override;

  private:
    std::optional<std::string> answer(const std::string& shownAs);

    mutable std::mutex mutex_;
    std::deque<Answer> script_;
    std::vector<std::string> shown_;
};

// Serves the request and runs the application thread until it is answered:
// the failure text, or none.
std::optional<std::string> requestModule(Boot& boot, toolkit::ManualMainThread& main,
                                         const ModuleRequest& request);

}  // namespace quillmoor::testing
