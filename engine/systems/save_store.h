#pragma once

// The save slots of one module, and the summary the slot lists show of each.
//
// A store keeps one text per slot. Reads answer at once. A plain write
// returns at once too; a confirmed write also tells, later, whether the text
// really reached the store's lasting medium, which is what the save dialogue
// waits for before it says "Game saved.". The stores are MemorySaveStore
// (slots for the run only) and PrefsSaveStore over the preferences
// (persistence/prefs_save_store.h).

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "data/json.h"

namespace quillmoor {

class SaveStore {
  public:
    // How a confirmed write ended: none when the text is stored for good, else
    // why it is not (a line for the debug console).
    using WriteDone = std::function<void(const std::optional<std::string>& error)>;

    virtual ~SaveStore() = default;

    // 8 for every store of the application.
    virtual int slotCount() const = 0;
    // The text stored in the slot (0 to slotCount - 1), or none when empty.
    virtual std::optional<std::string> read(int slot) const = 0;
    // Whether the slot holds a text, without copying it.
    virtual bool holds(int slot) const { return read(slot).has_value(); }
    // Stores the text in the slot, replacing what was there; returns at once.
    virtual void write(int slot, const std::string& text) = 0;
    // As write, and calls done once, on the application thread, with how the
    // write ended; done may run inside this call when the store knows at once.
    // After a failure the slot reads as it did before. This store keeps its
    // slots where write leaves them, so it knows at once.
    virtual void writeConfirmed(int slot, const std::string& text, WriteDone done) {
        write(slot, text);
        if (done) done(std::nullopt);
    }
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
    bool holds(int slot) const override { return slots_.contains(slot); }
    void write(int slot, const std::string& text) override { slots_[slot] = text; }

  private:
    int slotCount_;
    std::map<int, std::string> slots_;
};

// The short description of a slot in the slot lists: the save document's
// "summary" object.
struct SaveSummary {
    std::string leader;      // the first member's name; empty when none
    std::string className;   // JSON "class": the leader's class name
    std::string place;       // the map or dungeon the party is in
    std::int64_t level = 0;  // the leader's level; 0 when there is none
    std::string savedAt;     // local time of saving, "2025-03-07 09:05"

    bool operator==(const SaveSummary&) const = default;

    // The summary of a slot's text: none for no text, and none when the text
    // is not JSON, is not an object, or its summary lacks a key or holds a
    // value of another type (a level of 3.0 included). A slot without one
    // shows as empty.
    static std::optional<SaveSummary> of(const std::optional<std::string>& text);
    // {"leader", "level", "class", "place", "savedAt"} in this order.
    Json toJson() const;
    // Year-month-day hour:minute of a local time, every part but the year
    // padded to two digits: "2025-03-07 09:05".
    static std::string stamp(const std::tm& local);
};

}  // namespace quillmoor
