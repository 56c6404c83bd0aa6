#pragma once

#include <cstdint>

namespace quillmoor {

// What an open prompt waits for: a direction, a party member, a line of text,
// one key, or a number.
enum class PromptKind : std::uint8_t { direction, player, text, key, number };

}  // namespace quillmoor
