#pragma once

// A value of the condition language and of module variables: null (nothing),
// a boolean, a 64-bit signed integer or a UTF-8 string.

#include <cstdint>
#include <string>
#include <variant>

namespace quillmoor {

using Null = std::monostate;
using Value = std::variant<Null, bool, std::int64_t, std::string>;

}  // namespace quillmoor
