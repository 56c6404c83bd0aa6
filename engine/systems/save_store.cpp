#include "engine/systems/save_store.h"

#include <cstdio>
#include <exception>

#include "data/json_node.h"

namespace quillmoor {
namespace {

// Reads a save document through without building it: only its summary
// object (its values one level deep), its format and whether the whole is
// one JSON object are kept. A slot list reads eight documents each time it
// opens; building each whole would take many times its text in memory.
class SummaryReader {
  public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const string_t&) { return value(v); }
    bool string(string_t& v) { return value(std::move(v)); }
    bool binary(binary_t&) { return value(nullptr); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& k) {
        if (depth_ == 1) {
            top_ = std::move(k);
        } else if (depth_ == 2 && inSummary_) {
            inner_ = std::move(k);
        }
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

    bool rootIsObject() const { return rootIsObject_; }
    const std::optional<Json>& summary() const { return summary_; }
    const std::optional<Json>& format() const { return format_; }

  private:
    // A value inside depth_ containers; a repeated key keeps its last value,
    // as the document's own reader does.
    bool value(Json v) {
        if (depth_ == 1 && rootIsObject_) {
            if (top_ == "summary") summary_ = std::move(v);
            if (top_ == "format") format_ = std::move(v);
        } else if (depth_ == 2 && inSummary_) {
            (*summary_)[inner_] = std::move(v);
        }
        return true;
    }
    bool open(bool object) {
        if (depth_ == 0) {
            rootIsObject_ = object;
        } else if (depth_ == 1 && rootIsObject_) {
            // Only the summary's own values are kept; anything else read
            // here is of the wrong kind for what it names.
            if (top_ == "summary") {
                summary_ = object ? Json::object() : Json::array();
                inSummary_ = object;
            }
            if (top_ == "format") format_ = Json::array();
        } else if (depth_ == 2 && inSummary_) {
            (*summary_)[inner_] = Json::array();
        }
        // As deep as the document's reader takes, and no deeper.
        return ++depth_ <= kMaxJsonDepth;
    }
    bool close() {
        if (--depth_ == 1) inSummary_ = false;
        return true;
    }

    int depth_ = 0;  // containers open
    bool rootIsObject_ = false;
    bool inSummary_ = false;  // inside the summary object, at its own level or deeper
    std::string top_;         // the last key of the document's own object
    std::string inner_;       // the last key of the summary object
    std::optional<Json> summary_;
    std::optional<Json> format_;
};

}  // namespace

std::optional<SaveSummary> SaveSummary::of(const std::optional<std::string>& text) {
    if (!text || text->size() > SaveStore::kMaxTextBytes) return std::nullopt;
    SummaryReader reader;
    try {
        if (!Json::sax_parse(*text, &reader)) return std::nullopt;
    } catch (const std::exception&) {
        // Out of memory among them: the slot cannot be read now.
        return std::nullopt;
    }
    if (!reader.rootIsObject()) return std::nullopt;
    // A format this program cannot load: written by a newer version.
    if (const std::optional<Json>& format = reader.format()) {
        const std::optional<std::int64_t> number = jsonToInt64(*format, false);
        if (!number || *number > 1) return std::nullopt;
    }
    const std::optional<Json>& summary = reader.summary();
    if (!summary || !summary->is_object()) return std::nullopt;

    auto textAt = [&](const char* key) -> const std::string* {
        auto found = summary->find(key);
        if (found == summary->end() || !found->is_string()) return nullptr;
        return &found->get_ref<const std::string&>();
    };
    const std::string* leader = textAt("leader");
    const std::string* className = textAt("class");
    const std::string* place = textAt("place");
    const std::string* savedAt = textAt("savedAt");
    auto level = summary->find("level");
    if (!leader || !className || !place || !savedAt || level == summary->end()) return std::nullopt;
    std::optional<std::int64_t> levelValue = jsonToInt64(*level, false);
    if (!levelValue) return std::nullopt;
    std::optional<std::int64_t> savedAtMs;
    if (auto ms = summary->find("savedAtMs"); ms != summary->end())
        savedAtMs = jsonToInt64(*ms, false);
    return SaveSummary{.leader = *leader,
                       .className = *className,
                       .place = *place,
                       .level = *levelValue,
                       .savedAt = *savedAt,
                       .savedAtMs = savedAtMs};
}

Json SaveSummary::toJson() const {
    Json out = Json::object();
    out["leader"] = leader;
    out["level"] = level;
    out["class"] = className;
    out["place"] = place;
    out["savedAt"] = savedAt;
    if (savedAtMs) out["savedAtMs"] = *savedAtMs;
    return out;
}

std::string SaveSummary::stamp(const std::tm& local) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    return buffer;
}

bool SaveSummary::newerThan(const SaveSummary& other) const {
    // The stamps are written with fixed widths, so the text order is the time
    // order.
    if (savedAt != other.savedAt) return savedAt > other.savedAt;
    return savedAtMs > other.savedAtMs;
}

SaveSlot SaveStore::slot(int slot) const {
    if (!holds(slot)) {
        known_.erase(slot);
        return {};
    }
    // Taken before the text: a text changed in between is read again next
    // time.
    const std::optional<std::uint64_t> now = revision(slot);
    if (now) {
        if (auto found = known_.find(slot); found != known_.end() && found->second.first == *now)
            return found->second.second;
    }
    SaveSlot read{.used = true, .summary = SaveSummary::of(this->read(slot))};
    if (now) known_.insert_or_assign(slot, std::pair(*now, read));
    return read;
}

bool SaveStore::firstWarning() {
    if (lasting() || warned_) return false;
    warned_ = true;
    return true;
}

}  // namespace quillmoor
