// Save games and the quit-save dialogue.

#include <algorithm>

#include "data/text.h"
#include "engine/game/game.h"

namespace quillmoor {

// Filled by the saving work (slots, the save document, "Quit to menu"). Until
// then no game is saved, and the player is told so rather than shown a save
// that did not happen.
void Game::_quitSave() {
    _fail("Cannot save!");
}

bool Game::_anySave() const {
    if (!saves) return false;
    const int count = std::min(saves->slotCount(), 8);
    for (int slot = 0; slot < count; ++slot) {
        if (saves->read(slot)) return true;
    }
    return false;
}

std::vector<std::string> Game::_slotPanel(const std::vector<std::optional<SaveSummary>>& summaries,
                                          int width) const {
    std::vector<std::string> lines;
    lines.reserve(summaries.size());
    for (std::size_t slot = 0; slot < summaries.size(); ++slot) {
        const std::string number = std::to_string(slot + 1);
        const std::optional<SaveSummary>& summary = summaries[slot];
        if (!summary) {
            lines.push_back(number + " -");
            continue;
        }
        // The name keeps at least one blank before the level.
        std::string line = utf16Slice(number + " " + summary->leader, 0,
                                      static_cast<std::size_t>(std::max(width - 4, 0)));
        const std::size_t padTo = static_cast<std::size_t>(std::max(width - 3, 0));
        if (const std::size_t length = utf16Length(line); length < padTo)
            line.append(padTo - length, ' ');
        std::string level = "L" + std::to_string(summary->level);
        if (level.size() < 3) level.insert(0, 3 - level.size(), ' ');
        lines.push_back(line + level);
    }
    return lines;
}

}  // namespace quillmoor
