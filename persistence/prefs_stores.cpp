/*
 * Puts two small stores over the key-value store: settings under one fixed key, remembered modules
 * under keys built from a name. Reads go straight through, while writes and removals carry a
 * callback from reportAs or confirmedAs that prints the store's error behind a prefix. Module
 * refresh instead prints the error the store returns to it.
 */
#include "persistence/prefs_stores.h"

#include "toolkit/debug_console.h"

namespace quillmoor {

namespace {

// The handler owns its prefix, so it can run after the call that made it has returned.
KeyValueStore::FailureHandler reportAs(std::string prefix) {
    return [prefix = std::move(prefix)](const std::string& error) {
        toolkit::debugLine(prefix + error);
    };
}

// Passes the outcome on to done for success and failure alike, after any console line; an empty
// done is skipped.
KeyValueStore::Outcome confirmedAs(std::string prefix, PrefsModuleStore::Done done) {
    return [prefix = std::move(prefix), done = std::move(done)](
               const std::optional<std::string>& error) {
        if (error) toolkit::debugLine(prefix + *error);
        if (done) done(error);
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
    // The name is not checked: "last" reads "modules.last", and any other name simply makes
    // another key.
    return store_->get(key(name));
}

void PrefsModuleStore::refresh() {
    if (std::optional<std::string> error = store_->refresh())
        toolkit::debugLine("module list not read: " + *error);
}

void PrefsModuleStore::write(std::string_view name, const std::string& text) {
    store_->set(key(name), text, reportAs("module list not saved: "));
}

void PrefsModuleStore::remove() {
    // Only the "last" entry goes; the list under "recent" stays.
    store_->remove(key("last"), reportAs("module list not saved: "));
}

void PrefsModuleStore::writeConfirmed(std::string_view name, const std::string& text, Done done) {
    store_->setConfirmed(key(name), text, confirmWait_,
                         confirmedAs("module list not saved: ", std::move(done)));
}

void PrefsModuleStore::removeConfirmed(Done done) {
    // Waits as long as writeConfirmed does, since both use the time set at construction.
    store_->removeConfirmed(key("last"), confirmWait_,
                            confirmedAs("module list not saved: ", std::move(done)));
}

}  // namespace quillmoor
