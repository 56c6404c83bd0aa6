#pragma once

// The records of cutscenes.json: a short scripted scene on an arena or a
// stretch of a map, its cast, and its steps, kept as written for the
// validator to check and the cutscene player to run.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/grid.h"
#include "data/json.h"
#include "data/json_node.h"
#include "data/record_reading.h"
#include "data/values.h"

namespace quillmoor {

// Where a scene plays: exactly one of an arena and a map should be given.
struct CutsceneStage {
    std::optional<std::string> arena;
    std::optional<std::string> map;
    std::optional<GridPoint> at;  // the map cell the view is centred on; read only with a map
    bool npcs = false;            // on a map, show its present NPCs that no actor plays

    static CutsceneStage fromJson(const JsonNode& node);
    bool operator==(const CutsceneStage&) const = default;
};

// One of the cast. Exactly one of sprite, npc, monster and party says what it
// plays.
struct CutsceneActor {
    std::string id;
    GridPoint at;
    std::optional<std::string> sprite;
    std::optional<std::string> npc;
    std::optional<std::string> monster;
    // As written: "leader" or a member number from 1 when valid; anything else
    // was reported and is kept for the validator.
    std::optional<Json> party;
    std::optional<std::string> name;      // spoken name instead of the played one's
    std::optional<std::string> portrait;  // picture shown when it speaks
    bool hidden = false;

    static CutsceneActor fromJson(const JsonNode& node);
    bool operator==(const CutsceneActor&) const = default;
};

struct CutsceneDef {
    std::string id;
    std::optional<std::string> title;  // place name shown while it plays
    CutsceneStage stage;
    std::vector<CutsceneActor> actors;
    Actions steps;  // the script, one raw step object each
    Actions then;   // actions run when the scene ends
    std::optional<std::string> music;
    bool skippable = true;
    int64_t stepMs = 300;  // milliseconds per cell of a move that gives none

    static CutsceneDef fromJson(const JsonNode& node);
    bool operator==(const CutsceneDef&) const = default;
};

}  // namespace quillmoor
