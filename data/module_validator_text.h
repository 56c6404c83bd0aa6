#pragma once

// Words, small text helpers and JSON lookups shared by the source files of
// the module validator. Internal to it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/json.h"
#include "data/json_node.h"

namespace quillmoor::validator_text {

// The value between two double-quote characters.
inline std::string inQuotes(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    out += value;
    out += '"';
    return out;
}

// The identifiers that conditions read from the game itself, in the order
// messages list them.
inline constexpr std::array<std::string_view, 8> kBuiltinIdentifiers{
    "gold", "food", "party_size", "turn", "level", "map", "x", "y"};

inline bool isBuiltinIdentifier(std::string_view name) {
    return std::find(kBuiltinIdentifiers.begin(), kBuiltinIdentifiers.end(), name) !=
           kBuiltinIdentifiers.end();
}

// The functions conditions may call.
inline constexpr std::array<std::string_view, 10> kConditionFunctions{
    "var",  "has_item", "count_item", "class_of", "moon",
    "rand", "in_party", "stat",       "visited",  "status"};

// What a picture id must look like, for every message about one.
inline constexpr std::string_view kPictureIdForm = "(pictures/<id>.png; a-z, 0-9, _)";

// The value of a key of an object; none when the value is no object or
// lacks the key.
inline const Json* keyOf(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A key whose value is there and not null.
inline const Json* given(const Json& object, std::string_view key) {
    const Json* value = keyOf(object, key);
    return value != nullptr && !value->is_null() ? value : nullptr;
}

inline const std::string* textOf(const Json* value) {
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// A JSON integer (never a real, however whole) that fits in 64 bits.
inline std::optional<std::int64_t> integerOf(const Json* value) {
    if (value == nullptr) return std::nullopt;
    return jsonToInt64(*value, false);
}

}  // namespace quillmoor::validator_text
