#pragma once

// Typed reading of module JSON that never stops on bad data.
//
// A JsonNode is a value inside one module file, with the file's name and where
// inside the file it stands. Each typed read yields the expected value or
// records one line in the shared report and yields a fallback, so every record
// is always built and the report decides afterwards whether the module plays.
// To a reader that takes a key, a JSON null and a missing key are the same;
// only has() tells them apart. A node whose value is not an object behaves, to
// those readers, as an empty object.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/json.h"
#include "data/validation_report.h"
#include "data/values.h"

namespace quillmoor {

// Named arguments of JsonNode::integer: node.integer("hp", {.def = 10, .min = 1}).
struct IntArgs {
    std::optional<int64_t> def;
    std::optional<int64_t> min;
    std::optional<int64_t> max;
};

class JsonNode {
  public:
    // The root of a file: the path is empty. The document is shared by every
    // node made from this one; the report must outlive them all.
    JsonNode(std::shared_ptr<const Json> document, std::string file, ValidationReport& report);

    // The value, or nullptr for a JSON null or a missing key or index.
    const Json* value() const { return value_ && !value_->is_null() ? value_ : nullptr; }
    bool isNull() const { return value() == nullptr; }
    const std::string& file() const;
    ValidationReport& report() const;
    // Where the value stands inside its file: "npcs[2].name"; empty at the root.
    // Built on request only, since most nodes never need it.
    std::string path() const;
    // The path of the child under a key, without making the child.
    std::string pathOf(std::string_view key) const;

    // --- readers of a key of the node's object (messages at the child's path)

    // The child node; its value is null when the key is missing.
    JsonNode operator[](std::string_view key) const;
    // Missing: def, or "missing string" and "" without def.
    std::string str(std::string_view key, std::optional<std::string_view> def = std::nullopt) const;
    std::optional<std::string> optStr(std::string_view key) const;
    // Accepts integers and whole reals; checks min, then max, returning the value
    // as read even when it is out of range.
    int64_t integer(std::string_view key, IntArgs args = {}) const;
    bool boolean(std::string_view key, bool def = false) const;
    // A lone string counts as a list of that one string.
    std::vector<std::string> strList(std::string_view key, bool required = false) const;
    // An integer n gives (n, n); [a, b] gives (a, b), reported when b < a.
    IntRange range(std::string_view key, IntRange def = {}) const;
    std::vector<int64_t> intList(std::string_view key, std::vector<int64_t> def) const;
    double number(std::string_view key) const;
    // True when the object has the key, also with a null value.
    bool has(std::string_view key) const;

    // --- readers of the node's own value (messages at the node's own path)

    std::vector<JsonNode> items(bool required = false) const;
    std::vector<std::pair<std::string, JsonNode>> entries(bool required = false) const;
    // Whole reals are not accepted; a bad entry is reported at its path and read as 0.
    std::vector<std::pair<std::string, int64_t>> intMap() const;
    // The child at index i; null past the end or when the value is not a list.
    JsonNode at(std::size_t i) const;
    // The value as an object; an empty object when it is not one.
    const Json& map() const;
    void error(std::string_view message) const;
    void warn(std::string_view message) const;
    // Warns once for each key that is neither allowed nor a "_" comment.
    void allowKeys(std::initializer_list<std::string_view> allowed) const;
    void allowKeys(const std::vector<std::string_view>& allowed) const;

  private:
    struct Link;
    static constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

    JsonNode(const Json* value, std::shared_ptr<const Link> link, std::size_t index = kNoIndex)
        : value_(value), link_(std::move(link)), index_(index) {}

    // The step of this node as a link of its own, for a child to hang from.
    std::shared_ptr<const Link> ownLink() const;

    const Json* lookup(std::string_view key) const;
    void errorAt(std::string_view key, std::string_view message) const;
    template <typename Iterator>
    void allowKeysIn(Iterator first, Iterator last) const;

    const Json* value_ = nullptr;
    // The node's own step; for an element of a list, the list's step, and
    // index_ is the element's place in it. Elements share their list's link,
    // so that the elements of a list of millions take no memory of their own
    // beyond the nodes themselves.
    std::shared_ptr<const Link> link_;
    std::size_t index_ = kNoIndex;
};

// Reads a JSON value as an int64_t: integers and whole reals within range.
std::optional<int64_t> jsonToInt64(const Json& value, bool acceptWholeReals);

}  // namespace quillmoor
