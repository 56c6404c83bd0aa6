#pragma once

// The save slots of one module, and the summary the slot lists show of each.
//
// A store keeps one text per slot. Reads answer at once. A plain write
// returns at once too; a confirmed write also tells, later, whether the text
// really reached the store's lasting medium, which is what the save dialogue
// waits for before it says "Game saved.". The stores are MemorySaveStore
// (slots for the run only) and PrefsSaveStore over the preferences
// (persistence/prefs_save_store.h).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "data/json.h"

namespace quillmoor {

// The short description of a slot in the slot lists: the save document's
// "summary" object.
struct SaveSummary {
    std::string leader;      // the first member's name; empty when none
    std::string className;   // JSON "class": the leader's class name
    std::string place;       // the map or dungeon the party is in
    std::int64_t level = 0;  // the leader's level; 0 when there is none
    std::string savedAt;     // local time of saving, "2025-03-07 09:05"
    // JSON "savedAtMs": milliseconds since 1970 (UTC) at saving, which tells
    // saves made in the same minute apart. Older documents lack it; a value
    // that is not an integer is taken as missing.
    std::optional<std::int64_t> savedAtMs;

    bool operator==(const SaveSummary&) const = default;

    // The summary of a slot's text: none for no text, and none when the text
    // is longer than SaveStore::kMaxTextBytes, is not JSON, is not an object,
    // holds a format this program cannot read (not an integer, or above 1),
    // or its summary lacks a key or holds a value of another type (a level
    // of 3.0 included). Only the summary is built: the rest of the document
    // is read through, not kept.
    static std::optional<SaveSummary> of(const std::optional<std::string>& text);
    // {"leader", "level", "class", "place", "savedAt", "savedAtMs"} in this
    // order; the last only when set.
    Json toJson() const;
    // Year-month-day hour:minute of a local time, every part but the year
    // padded to two digits: "2025-03-07 09:05".
    static std::string stamp(const std::tm& local);
    // Whether this save was made after the other: the later minute, and
    // within one minute the later savedAtMs (one without it counting as the
    // earlier).
    bool newerThan(const SaveSummary& other) const;
};

// A slot as the slot lists show it: empty, used with its summary, or used
// but unreadable (a damaged text, one too long to read, or one written by a
// newer version), which cannot be loaded and is not written over unasked.
struct SaveSlot {
    bool used = false;
    std::optional<SaveSummary> summary;  // none for an empty or unreadable slot

    bool unreadable() const { return used && !summary; }
    bool operator==(const SaveSlot&) const = default;
};

class SaveStore {
  public:
    // How a confirmed write ended: none when the text is stored for good, else
    // why it is not (a line for the debug console).
    using WriteDone = std::function<void(const std::optional<std::string>& error)>;

    // The longest text a slot takes, in bytes: a large game's document is
    // about 100 KB. A longer one is neither written nor read.
    static constexpr std::size_t kMaxTextBytes = std::size_t{16} * 1024 * 1024;

    virtual ~SaveStore() = default;

    // 8 for every store of the application.
    virtual int slotCount() const = 0;
    // The text stored in the slot (0 to slotCount - 1), or none when empty (or
    // when its text is too long to be read).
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
    // Makes the slots read as their lasting copy holds them now, which
    // another program may have changed. Nothing for a store that no other
    // program shares.
    virtual void refresh() {}
    // Whether the slots outlive the program.
    virtual bool lasting() const { return true; }

    // The slot as the slot lists show it. Its summary is read from the text
    // once for each text the slot holds (when the store numbers its texts).
    SaveSlot slot(int slot) const;
    // True the first time it is asked of a store whose slots end with the
    // program, so that the player is told once.
    bool firstWarning();

  protected:
    // A number that changes whenever the slot's text changes; none: the store
    // does not keep one, and every summary is read afresh.
    virtual std::optional<std::uint64_t> revision(int /*slot*/) const { return std::nullopt; }

  private:
    // Each slot's summary with the revision of the text it was read from.
    mutable std::map<int, std::pair<std::uint64_t, SaveSlot>> known_;
    bool warned_ = false;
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
    void write(int slot, const std::string& text) override {
        slots_[slot] = text;
        revisions_[slot] = ++written_;
    }
    bool lasting() const override { return false; }

  protected:
    std::optional<std::uint64_t> revision(int slot) const override {
        auto found = revisions_.find(slot);
        return found == revisions_.end() ? 0 : found->second;
    }

  private:
    int slotCount_;
    std::map<int, std::string> slots_;
    std::map<int, std::uint64_t> revisions_;
    std::uint64_t written_ = 0;
};

}  // namespace quillmoor
