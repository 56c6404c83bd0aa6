// The title menu, its pages and the endings.

#include <algorithm>

#include "data/engine_version.h"
#include "data/text.h"
#include "engine/core/text_pages.h"
#include "engine/game/game.h"

namespace quillmoor {

// Filled by the title work (its pages and their keys). Until then a page
// takes no key.
void Game::_menuInput(const GameInput& /*input*/) {
    titleNote.reset();
}

void Game::_endingInput(const GameInput& input) {
    if (!ending) {
        ending = pendingEnding;
        return;
    }
    if (endingDone) return;
    if (const auto* pass = std::get_if<PassInput>(&input); pass != nullptr && pass->idle) return;
    // Cancel goes back, except on the first page, where like any key it goes on.
    if (std::holds_alternative<CancelInput>(input) && endingPage > 0) {
        --endingPage;
        return;
    }
    if (endingPage + 1 < endingPages) {
        ++endingPage;
        return;
    }
    endingDone = true;
    events.push_back(kTitleEvent);
}

void Game::_settingsChanged() {
    events.push_back(SettingsEvent{settings});
}

void Game::_moduleResult(const std::optional<std::string>& message) {
    modulesBusy = false;
    modulesNote = message;
    if (message && moduleMenu) menuPage = MenuPage::modules;
}

const EndingSpec* Game::_endingSpec() const {
    if (!ending) return nullptr;
    return module->info.endings.find(*ending);
}

std::vector<std::string> Game::_endingLines(int cols, int rows) {
    std::vector<std::string> paragraphs;
    if (const EndingSpec* endingRecord = _endingSpec()) {
        paragraphs = endingRecord->text;
    } else {
        paragraphs = {ending == "victory" ? "Your quest is done." : "Your journey ends here."};
    }
    std::vector<std::string> lines;
    for (const std::string& paragraph : paragraphs) {
        for (std::string& line : MessageLog::wrap(paragraph, cols))
            lines.push_back(std::move(line));
        lines.emplace_back();
    }
    if (const PartyMember* leader = party.leader()) {
        const ClassDef* cls = module->classes.find(leader->classId);
        const std::string line = leader->name + ", level " + std::to_string(leader->level) + " " +
                                 (cls != nullptr ? cls->name : leader->classId);
        lines.push_back(utf16Slice(line, 0, static_cast<std::size_t>(std::max(cols, 0))));
    }
    lines.push_back("Turns: " + std::to_string(turn));
    lines.emplace_back();
    lines.emplace_back("Press any key.");

    std::vector<std::vector<std::string>> pages = textPages(lines, rows);
    endingPages = static_cast<int>(pages.size());
    endingPage = std::clamp(endingPage, 0, endingPages - 1);
    return std::move(pages[static_cast<std::size_t>(endingPage)]);
}

std::string Game::_endingTitle() const {
    if (const EndingSpec* endingRecord = _endingSpec();
        endingRecord != nullptr && !endingRecord->title.empty())
        return endingRecord->title;
    return ending == "victory" ? "Victory!" : "The End";
}

// Filled by the title work: the load, options, modules and address pages.
std::optional<std::vector<std::string>> Game::_menuLines(int /*cols*/, int /*rows*/) {
    return std::nullopt;
}

// The menu entries and credits are filled by the title work.
TitleView Game::_titleView() const {
    const ModuleInfo& info = module->info;
    TitleView view;
    view.name = info.title;
    view.byline =
        info.titleScreen && info.titleScreen->byline ? *info.titleScreen->byline : info.author;
    view.version = "v" + std::string(EngineVersion::current);
    const MapDef* map = _titleMap();
    view.pan = map != nullptr && map->wrap;
    view.note = titleNote;
    return view;
}

const MapDef* Game::_titleMap() const {
    const ModuleInfo& info = module->info;
    if (info.titleScreen && info.titleScreen->map) {
        if (const MapDef* map = module->maps.find(*info.titleScreen->map)) return map;
    }
    return module->maps.find(info.startMap);
}

}  // namespace quillmoor
