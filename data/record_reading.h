#pragma once

// Reading rules shared by the definition records: raw action lists, flag sets,
// enumerated texts, cells and destinations.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/json.h"
#include "data/json_node.h"
#include "data/ordered_map.h"
#include "data/values.h"

namespace quillmoor {

// Actions and cutscene steps stay as written: each one a JSON object whose
// meaning belongs to the runner and whose shape the validator checks.
using Actions = std::vector<Json>;

// Item id (or price key) to an integer, in document order.
using IntMap = OrderedMap<int64_t>;

// A set of words that keeps the order in which the module first wrote them.
class FlagSet {
  public:
    FlagSet() = default;
    // Later repeats of a word fall away.
    explicit FlagSet(const std::vector<std::string>& words);

    bool has(std::string_view word) const;
    const std::vector<std::string>& members() const { return members_; }
    std::size_t size() const { return members_.size(); }
    bool empty() const { return members_.empty(); }
    auto begin() const { return members_.begin(); }
    auto end() const { return members_.end(); }
    bool operator==(const FlagSet&) const = default;

  private:
    std::vector<std::string> members_;
};

// The list under a node: every object element is kept as written; any other
// element is reported at its own path ("action must be an object") and left
// out. A missing list is empty.
Actions _actions(const JsonNode& node);

// Reads the words under the key as a set. Each word outside `allowed` is
// reported once at the key itself, as unknownWord, a blank and the word in
// double quotes ("unknown flag \"lava\""), and is kept.
FlagSet readFlagSet(const JsonNode& node, std::string_view key,
                    std::span<const std::string_view> allowed, std::string_view unknownWord);

bool isOneOf(std::string_view value, std::span<const std::string_view> members);

// Reports "must be one of a/b/c" at the key unless the value is a member; the
// value stays as it was written either way.
void checkOneOf(const JsonNode& node, std::string_view key, std::string_view value,
                std::span<const std::string_view> members);

// Joins words with a separator: ("a", "b"), "/" gives "a/b".
std::string joinWords(std::span<const std::string_view> words, std::string_view separator);

// A destination {map, x, y} when the value under the key is an object: its map
// (required text) and then its cell. Any other value, a missing one included,
// gives none and says nothing.
std::optional<MapPoint> readMapPoint(const JsonNode& node, std::string_view key);

// Cells of a list of {x, y} objects: each element's x and y are integers of at
// least 0, required. Other keys of the elements are not looked at.
std::vector<GridPoint> readCells(const JsonNode& list, bool required);

// The integer entries of the object under the key (see JsonNode::intMap).
IntMap readIntMap(const JsonNode& node, std::string_view key);

}  // namespace quillmoor
