#pragma once

// The save slots of one module over the preferences store: slot n (0 to 7)
// of module m is kept under the key "save." + m + "." + n, so slots of
// different modules never meet.
//
// Reads answer from the store's cache; refresh brings it in step with the
// file first, which another copy of the program may have written. A slot
// whose text is longer than SaveStore::kMaxTextBytes holds a text that is
// never read. A confirmed write (what the save
// dialogue uses) is answered once the text is committed to the file, or as
// failed when storing it fails or has not happened within the confirm wait;
// the slot then reads as the file holds it. Every failed write prints one
// line on the debug console: "save slot " and the slot counted from 1,
// " failed: " and why.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/systems/save_store.h"
#include "persistence/key_value_store.h"

namespace quillmoor {

class PrefsSaveStore final : public SaveStore {
  public:
    static constexpr int kSlots = 8;
    // How long a confirmed write may take before the player is told it
    // failed.
    static constexpr std::chrono::milliseconds kConfirmWait{5000};

    // Opens the preferences; throws StoreError when they cannot be opened.
    // moduleId is "none" for resources loaded without a module.
    static std::shared_ptr<PrefsSaveStore> open(Preferences& preferences, std::string moduleId,
                                                std::chrono::milliseconds confirmWait = kConfirmWait);
    PrefsSaveStore(std::shared_ptr<KeyValueStore> store, std::string moduleId,
                   std::chrono::milliseconds confirmWait = kConfirmWait);

    const std::string& moduleId() const { return moduleId_; }
    // The key of a slot: save.brinehollow.0 for slot 0 of brinehollow.
    std::string _key(int slot) const;

    int slotCount() const override { return kSlots; }
    // A slot outside 0 to 7 is always empty and is never written.
    std::optional<std::string> read(int slot) const override;
    bool holds(int slot) const override;
    void write(int slot, const std::string& text) override;
    void writeConfirmed(int slot, const std::string& text, WriteDone done) override;
    // A file that cannot be read now prints one line ("save storage not
    // read: " and why) and the slots stay as they were.
    void refresh() override;

  protected:
    std::optional<std::uint64_t> revision(int slot) const override;

  private:
    static bool isSlot(int slot) { return slot >= 0 && slot < kSlots; }

    std::shared_ptr<KeyValueStore> store_;
    std::string moduleId_;
    std::chrono::milliseconds confirmWait_;
};

}  // namespace quillmoor
