#include "persistence/prefs_stores.h"

#include "toolkit/debug_console.h"

namespace quillmoor {

namespace {

KeyValueStore::FailureHandler reportAs(std::string prefix) {
    return [prefix = std::move(prefix)](const std::string& error) {
        toolkit::debugLine(prefix + error);
    };
}

}  // namespace

std::shared_ptr<PrefsSettingsStore> PrefsSettingsStore::open(Preferences& preferences) {
    return std::make_shared<PrefsSettingsStore>(preferences.open());
}

std::optional<std::string> PrefsSettingsStore::read() const {
    return store_->get(kKey);
}

void PrefsSettingsStore::write(const std::string& text) {
    store_->set(std::string(kKey), text, reportAs("settings not saved: "));
}

std::shared_ptr<PrefsModuleStore> PrefsModuleStore::open(Preferences& preferences) {
    return std::make_shared<PrefsModuleStore>(preferences.open());
}

std::optional<std::string> PrefsModuleStore::read(std::string_view name) const {
    return store_->get(key(name));
}

void PrefsModuleStore::write(std::string_view name, const std::string& text) {
    store_->set(key(name), text, reportAs("module list not saved: "));
}

void PrefsModuleStore::remove() {
    store_->remove(key("last"), reportAs("module list not saved: "));
}

}  // namespace quillmoor
