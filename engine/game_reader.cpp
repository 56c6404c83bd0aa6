// Long texts shown in a full-screen reader.

#include "engine/game.h"

namespace quillmoor {

void Game::read(const std::string& titleText, const std::vector<std::string>& paragraphs,
                const std::optional<std::string>& image) {
    if (paragraphs.empty() && !image) return;
    Reader reader{.title = _fillName(titleText), .image = image};
    for (const std::string& paragraph : paragraphs)
        reader.paragraphs.push_back(_fillName(paragraph));
    readers.push_back(std::move(reader));
}

// Filled by the reader's work (scrolling and paging). Until then any input
// but an idle pass closes the reader shown.
void Game::_readerInput(const GameInput& input) {
    if (const auto* pass = std::get_if<PassInput>(&input); pass != nullptr && pass->idle) return;
    if (!readers.empty()) readers.pop_front();
}

}  // namespace quillmoor
