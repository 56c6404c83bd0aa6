// The help tour, the key guide and the about page.

#include "engine/game/game.h"

namespace quillmoor {

Help& Game::_openHelp(bool keysOnly, bool about) {
    help = Help{.keysOnly = keysOnly, .about = about, .page = 0};
    return *help;
}

void Game::_helpInput(const GameInput& input) {
    if (!help) return;
    if (const auto* pass = std::get_if<PassInput>(&input); pass != nullptr && pass->idle) return;
    if (std::holds_alternative<CancelInput>(input)) {
        help.reset();
        return;
    }
    const auto* direction = std::get_if<DirectionInput>(&input);
    if (std::holds_alternative<BackspaceInput>(input) ||
        (direction != nullptr && direction->direction == Direction::west)) {
        if (help->page > 0) --help->page;
        return;
    }
    if (static_cast<std::size_t>(help->page) + 1 >= _helpPages().size()) {
        help.reset();
    } else {
        ++help->page;
    }
}

// Filled by the help work (the tour, the key guide, the about page, laid out
// for pageCols and pageRows). Until then help has no pages.
std::vector<HelpPage> Game::_helpPages() {
    return {};
}

HelpPage Game::_helpPage() {
    std::vector<HelpPage> pages = _helpPages();
    if (pages.empty()) return HelpPage{.lines = std::vector<std::string>{}};
    if (help && static_cast<std::size_t>(help->page) >= pages.size())
        help->page = static_cast<int>(pages.size()) - 1;
    return pages[help ? static_cast<std::size_t>(help->page) : 0];
}

}  // namespace quillmoor
