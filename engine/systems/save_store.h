#pragma once

// The save slots of one module. The stores over the preferences and in
// memory, and the save dialogue, are the saving work's; the game reads slots
// through this interface.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quillmoor {

class SaveStore {
  public:
    virtual ~SaveStore() = default;

    // 8 for every store of the application.
    virtual int slotCount() const = 0;
    // The text stored in the slot (0 to slotCount - 1), or none when empty.
    virtual std::optional<std::string> read(int slot) const = 0;
    // Stores the text in the slot, replacing what was there; returns at once.
    virtual void write(int slot, const std::string& text) = 0;
};

// Slots kept in memory for the run only: the store of a game whose slots
// cannot be kept anywhere else.
class MemorySaveStore final : public SaveStore {
  public:
    explicit MemorySaveStore(int slotCount = 8) : slotCount_(slotCount) {}
    int slotCount() const override { return slotCount_; }
    std::optional<std::string> read(int slot) const override {
        auto found = slots_.find(slot);
        if (found == slots_.end()) return std::nullopt;
        return found->second;
    }
    void write(int slot, const std::string& text) override { slots_[slot] = text; }

  private:
    int slotCount_;
    std::map<int, std::string> slots_;
};

// The short description of a slot in the slot lists.
struct SaveSummary {
    std::string leader;      // the first member's name; empty when none
    std::string className;   // JSON "class": the leader's class name
    std::string place;       // the map or dungeon the party is in
    std::int64_t level = 0;  // the leader's level; 0 when there is none

    bool operator==(const SaveSummary&) const = default;
};

}  // namespace quillmoor
