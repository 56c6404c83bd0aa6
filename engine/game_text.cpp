// Filling the tokens of authors' texts.

#include "engine/game.h"

namespace quillmoor {

// Filled by the text filling work (names, class, pronouns, variables). Until
// then every token stays as written, as an unknown token does.
std::string Game::_fillName(const std::string& text) {
    return text;
}

}  // namespace quillmoor
