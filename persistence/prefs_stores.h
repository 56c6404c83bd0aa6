#pragma once

// The stores of the player's settings and of the remembered modules, over the
// preferences store. Each keeps its texts under its own keys:
//
//   settings         the Settings JSON object
//   modules.recent   JSON list of remembered modules, newest first
//   modules.last     JSON object of the module opened last
//
// Writes return at once; a write that cannot be stored prints one line on the
// debug console ("settings not saved: ", "module list not saved: " and the
// error) and the running application keeps the new value.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "persistence/key_value_store.h"

namespace quillmoor {

class PrefsSettingsStore {
  public:
    static constexpr std::string_view kKey = "settings";

    // Opens the preferences; throws StoreError when they cannot be opened.
    static std::shared_ptr<PrefsSettingsStore> open(Preferences& preferences);
    explicit PrefsSettingsStore(std::shared_ptr<KeyValueStore> store) : store_(std::move(store)) {}

    std::optional<std::string> read() const;
    void write(const std::string& text);

  private:
    std::shared_ptr<KeyValueStore> store_;
};

class PrefsModuleStore {
  public:
    // Called once on the application thread: none when the change is in the
    // file, else why it is not.
    using Done = std::function<void(const std::optional<std::string>& error)>;

    // How long a confirmed change may take before it counts as failed.
    static constexpr std::chrono::milliseconds kConfirmWait{5000};

    // name is "recent" or "last".
    static std::string key(std::string_view name) { return "modules." + std::string(name); }

    // Opens the preferences; throws StoreError when they cannot be opened.
    static std::shared_ptr<PrefsModuleStore> open(Preferences& preferences);
    explicit PrefsModuleStore(std::shared_ptr<KeyValueStore> store,
                              std::chrono::milliseconds confirmWait = kConfirmWait)
        : store_(std::move(store)), confirmWait_(confirmWait) {}

    std::optional<std::string> read(std::string_view name) const;
    // Makes reads give what the file holds now, which another copy of the
    // program may have changed; a file that cannot be read prints one line
    // ("module list not read: " and why) and reads stay as they were.
    void refresh();
    void write(std::string_view name, const std::string& text);
    // Forgets the last module.
    void remove();
    // As write and remove, and done tells whether the change reached the
    // file; a failure also goes to the debug console.
    void writeConfirmed(std::string_view name, const std::string& text, Done done);
    void removeConfirmed(Done done);

  private:
    std::shared_ptr<KeyValueStore> store_;
    std::chrono::milliseconds confirmWait_;
};

}  // namespace quillmoor
