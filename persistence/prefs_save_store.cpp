/*
 * Maps numbered save slots onto keys of a shared key-value store. Every call that takes a slot,
 * apart from _key itself, tests the number first, so a bad one never reaches the store. Plain and
 * confirmed writes both pass the store a callback that remembers the slot, and failures of either
 * are worded by failureLine.
 */
#include "persistence/prefs_save_store.h"

#include "toolkit/debug_console.h"

namespace quillmoor {

namespace {

// Code counts slots from 0 and the console from 1: slot 0 with "disk full" gives "save slot 1
// failed: disk full".
std::string failureLine(int slot, const std::string& error) {
    return "save slot " + std::to_string(slot + 1) + " failed: " + error;
}

}  // namespace

// The store's limit is the slots' own: a text the game may write is one the
// store keeps.
static_assert(KeyValueStoreOptions{}.maxValueBytes == SaveStore::kMaxTextBytes);

std::shared_ptr<PrefsSaveStore> PrefsSaveStore::open(Preferences& preferences,
                                                     std::string moduleId,
                                                     std::chrono::milliseconds confirmWait) {
    return std::make_shared<PrefsSaveStore>(preferences.open(), std::move(moduleId), confirmWait);
}

PrefsSaveStore::PrefsSaveStore(std::shared_ptr<KeyValueStore> store, std::string moduleId,
                               std::chrono::milliseconds confirmWait)
    : store_(std::move(store)), moduleId_(std::move(moduleId)), confirmWait_(confirmWait) {}

// Does no range check: slot 9 would give a well-formed key too, so callers test isSlot first.
std::string PrefsSaveStore::_key(int slot) const {
    return "save." + moduleId_ + "." + std::to_string(slot);
}

std::optional<std::string> PrefsSaveStore::read(int slot) const {
    if (!isSlot(slot)) return std::nullopt;
    return store_->get(_key(slot));
}

bool PrefsSaveStore::holds(int slot) const {
    return isSlot(slot) && store_->contains(_key(slot));
}

void PrefsSaveStore::write(int slot, const std::string& text) {
    if (!isSlot(slot)) return;
    // The callback captures the slot by value and not this object, so it stays valid however late
    // it runs.
    store_->set(_key(slot), text,
                [slot](const std::string& error) { toolkit::debugLine(failureLine(slot, error)); });
}

void PrefsSaveStore::writeConfirmed(int slot, const std::string& text, WriteDone done) {
    if (!isSlot(slot)) {
        // Answered before this call returns and without a console line; slot 8 gives "no slot 9".
        if (done) done("no slot " + std::to_string(slot + 1));
        return;
    }
    store_->setConfirmed(_key(slot), text, confirmWait_,
                         [slot, done = std::move(done)](const std::optional<std::string>& error) {
                             // An empty error means success. The console line comes before done,
                             // and done may be empty.
                             if (error) toolkit::debugLine(failureLine(slot, *error));
                             if (done) done(error);
                         });
}

void PrefsSaveStore::refresh() {
    if (std::optional<std::string> error = store_->refresh())
        toolkit::debugLine("save storage not read: " + *error);
}

std::optional<std::uint64_t> PrefsSaveStore::revision(int slot) const {
    // A bad slot gives the constant 0, not an empty optional, so its revision never appears to
    // change.
    if (!isSlot(slot)) return 0;
    return store_->revision(_key(slot));
}

}  // namespace quillmoor
