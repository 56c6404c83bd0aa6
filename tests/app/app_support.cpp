/*
 * Builds what the application tests run on. Asset maps are filled from the build tree, from
 * fixture modules or from text, and TestPlatform turns such a map into an environment with a store
 * and a main thread. ScriptedChooser and requestModule then stand in for the player, one answering
 * choosers, the other sending a request and waiting for its reply.
 */
#include "tests/app/app_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/data/zip_writer.h"

namespace quillmoor::testing {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

namespace {

std::vector<std::uint8_t> readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Does not stop the test: an unreadable file is reported here and comes back as an empty
    // vector. The fatal ASSERT form cannot be used in a function that returns a value.
    EXPECT_TRUE(in) << file;
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

std::vector<std::uint8_t> bundledFile(const std::string& name) {
    return readWhole(fs::path(QUILLMOOR_BUNDLE_DIR) / name);
}

AssetFiles baseAssets() {
    AssetFiles files;
    for (const char* name : {"assets/ui/layout.json", "assets/fonts/font_8x8.png"})
        files[name] = bundledFile(name);
    return files;
}

void addFixtureModule(AssetFiles& assets, const std::string& folder, const std::string& fixture) {
    const fs::path root = fs::path(QUILLMOOR_FIXTURES_DIR) / "modules" / fixture;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        assets[folder + "/" + entry.path().lexically_relative(root).generic_string()] =
            readWhole(entry.path());
    }
}

std::vector<std::uint8_t> zipFixtureModule(const std::string& fixture) {
    AssetFiles files;
    addFixtureModule(files, "game", fixture);
    std::vector<ZipEntry> entries;
    for (const auto& [path, bytes] : files)
        entries.push_back({path, std::string(bytes.begin(), bytes.end())});
    return makeZip(entries);
}

void addModuleFiles(AssetFiles& assets, const std::string& folder,
                    const std::map<std::string, std::string>& files) {
    for (const auto& [path, text] : files)
        assets[folder + "/" + path] = bytesOf(text);
}

// Relies on the order of the members: storeDir and main are declared before preferences, so both
// exist when it is built, and the store is let go before its folder.
TestPlatform::TestPlatform(AssetFiles files)
    : assets(std::make_shared<toolkit::MemoryAssetBundle>(std::move(files))),
      preferences(std::make_shared<Preferences>(storeDir.path() / "store", main)) {}

// Shares the members as they are at the call, so a test that replaces assets or preferences must
// do so before asking for the environment.
AppEnvironment TestPlatform::environment() const {
    AppEnvironment environment;
    environment.assets = assets;
    environment.mainThread = main;
    environment.preferences = preferences;
    environment.audio = audio;
    return environment;
}

std::function<void(std::optional<std::string>)> ModuleAnswer::taker() {
    return [this](std::optional<std::string> text) {
        answered = true;
        message = std::move(text);
    };
}

void ScriptedChooser::push(Answer answer) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(answer));
}

std::vector<std::string> ScriptedChooser::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

std::optional<std::string> ScriptedChooser::chooseFolder(const std::string& title, StopSignal*) {
    return answer(title);
}

std::optional<std::string> ScriptedChooser::chooseFile(const std::string& title,
                                                       const std::string& extension, StopSignal*) {
    return answer(title + " (" + extension + ")");
}

std::optional<std::string> ScriptedChooser::answer(const std::string& shownAs) {
    // Stays empty when the script has run out, which is the same as a chooser closed without a
    // choice.
    Answer next;
    {
        std::lock_guard lock(mutex_);
        shown_.push_back(shownAs);
        if (!script_.empty()) {
            next = std::move(script_.front());
            script_.pop_front();
        }
    }
    if (next.failure) throw std::runtime_error(*next.failure);
    return next.path;
}

std::optional<std::string> requestModule(Boot& boot, toolkit::ManualMainThread& main,
                                         const ModuleRequest& request) {
    ModuleAnswer answer;
    boot.openModule(request, answer.taker());
    // If the wait gives up, this reports it; the returned none alone would look like success.
    EXPECT_TRUE(main.runUntil([&] { return answer.answered; }));
    return answer.message;
}

}  // namespace quillmoor::testing
