#include "engine/systems/character_creation.h"

namespace quillmoor {

// Filled by the character creation work: until then no step takes an input,
// so a creation never finishes on its own.
void CharacterCreation::handle(const GameInput& /*input*/) {}

// Filled by the character creation work: until then no step has a page.
std::vector<std::string> CharacterCreation::lines(int /*cols*/, int /*rows*/) const {
    return {};
}

}  // namespace quillmoor
