// The title menu, its pages and the endings.

#include "data/engine_version.h"
#include "engine/game.h"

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
    if (std::holds_alternative<CancelInput>(input)) {
        if (endingPage > 0) --endingPage;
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

// Filled by the title work (the ending's text, the leader, the turns). Until
// then the ending is one empty page.
std::vector<std::string> Game::_endingLines(int /*cols*/, int /*rows*/) {
    endingPages = 1;
    endingPage = 0;
    return {};
}

std::string Game::_endingTitle() const {
    if (const EndingSpec* spec = _endingSpec(); spec != nullptr && !spec->title.empty())
        return spec->title;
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
