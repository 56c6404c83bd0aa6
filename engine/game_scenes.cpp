// Cutscenes in the game. The cutscene work fills in the playing of scenes;
// until then every queued scene of the module plays as an empty scene, which
// ends as soon as it starts.

#include "engine/game.h"

namespace quillmoor {

void Game::_sceneInput(const GameInput& input) {
    if (!cutscene) return;
    if (const auto* pass = std::get_if<PassInput>(&input); pass != nullptr && pass->idle) return;
    if (std::holds_alternative<CancelInput>(input)) {
        if (!cutscene->def || cutscene->def->skippable) _endScene();
        return;
    }
    if (cutscene->waitingKey) _advanceScene();
}

void Game::_resumeScene() {
    if (cutscene && cutscene->windowOpen && readers.empty()) _advanceScene();
}

// Filled by the cutscene work (cast, camera, music, the first steps).
void Game::_startQueuedScene() {
    while (!cutscene && !sceneQueue.empty()) {
        sceneQueue.pop_front();
    }
}

// Filled by the cutscene work (running steps until the scene waits). Until
// then a scene has no steps left and ends.
void Game::_advanceScene() {
    if (!cutscene) return;
    log.setHold(false);
    _endScene();
}

// Filled by the cutscene work (the scene's closing actions, the log's open
// line given back).
void Game::_endScene() {
    cutscene.reset();
    log.setHold(false);
    sceneOpenLine.reset();
}

ViewGrid Game::_sceneTiles(const CutscenePlayer& /*player*/) const {
    return ViewGrid(static_cast<std::size_t>(viewSize) * static_cast<std::size_t>(viewSize));
}

ViewGrid Game::_sceneSprites(const CutscenePlayer& /*player*/) const {
    return ViewGrid(static_cast<std::size_t>(viewSize) * static_cast<std::size_t>(viewSize));
}

std::string Game::_sceneLocation(const CutscenePlayer& player) const {
    if (player.def) {
        if (player.def->title && !player.def->title->empty()) return *player.def->title;
        if (player.def->stage.map) {
            if (const MapDef* stage = module->maps.find(*player.def->stage.map))
                return stage->displayName;
        }
    }
    if (dungeon) return {};
    return mapInstance ? mapInstance->def->displayName : std::string();
}

}  // namespace quillmoor
