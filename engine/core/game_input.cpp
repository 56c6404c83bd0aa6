/*
 * Reduces typed characters and pad letters to one capitalised form, so callers need not tell them
 * apart.
 */
#include "engine/core/game_input.h"

#include "data/text_case.h"

namespace quillmoor {

std::optional<std::string> inputKey(const GameInput& input) {
    if (const auto* typed = std::get_if<CharInput>(&input)) return toUpperCase(typed->text);
    if (const auto* command = std::get_if<CommandInput>(&input))
        return toUpperCase(command->letter);
    // Pasted text ends here too, even a single letter.
    return std::nullopt;
}

}  // namespace quillmoor
