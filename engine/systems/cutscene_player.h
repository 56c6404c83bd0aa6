#pragma once

// The playing cutscene. Declared with the state that the game's routing, its
// timer step and the play screen read; the cutscene work fills in the cast,
// camera, scene tiles, walks and the stepping itself with its rules.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "data/cutscene_records.h"

namespace quillmoor {

struct CutscenePlayer {
    std::shared_ptr<const CutsceneDef> def;  // the scene being played
    bool waitingKey = false;                 // waits for a key
    bool windowOpen = false;                 // waits until its text window is read
    bool finished = false;
    std::optional<std::int64_t> delay;    // milliseconds until the next timed step
    std::optional<std::string> music;     // the scene's own music cue
    std::string speaker;                  // who last spoke with a portrait
    std::optional<std::string> portrait;  // the portrait shown
};

}  // namespace quillmoor
