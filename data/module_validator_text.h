#pragma once

// Words and small text helpers shared by the source files of the module
// validator. Internal to it.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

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

}  // namespace quillmoor::validator_text
