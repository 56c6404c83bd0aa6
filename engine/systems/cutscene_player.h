#pragma once

// The playing cutscene: the cast on its stage, the camera, the scene's own
// tiles, the portrait and speaker of the side panel and the scene's music,
// and the script run step by step. The player changes nothing of the game's
// world: it reaches the game only through a CutsceneHost (conditions, sounds,
// speech in the log, text windows), and everything else it changes lives here
// and is gone when the scene ends.
//
// Between two advances the player waits for a key (waitingKey), for its text
// window to be closed (windowOpen), for a time (delay) or has finished. The
// game turns a key or a closed window into the next advance, the play
// screen's timer a delay.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/cutscene_records.h"
#include "data/json.h"
#include "data/values.h"
#include "engine/core/linked_map.h"

namespace quillmoor {

// What a scene may ask of the game it plays in.
class CutsceneHost {
  public:
    virtual ~CutsceneHost() = default;
    // Whether a step's condition holds (a blank text holds).
    virtual bool holds(const std::string& condition) = 0;
    // Queues a sound effect.
    virtual void sound(const std::string& soundId) = 0;
    // Speech in the message log: with a speaker "<speaker> says:" and the
    // text, else the text alone; then a gap.
    virtual void sceneSay(const std::string& speaker, const std::string& text) = 0;
    // A text window titled with the speaker's name, with the picture above.
    virtual void sceneWindow(const std::string& title, const std::string& text,
                             const std::optional<std::string>& picture) = 0;
};

// One actor on the stage, made from the cutscene's cast by the game.
struct SceneActor {
    std::string id;
    std::string sprite;                   // drawn for it
    std::string name;                     // shown as the speaker
    std::optional<std::string> portrait;  // picture shown when it speaks
    std::int64_t x = 0;                   // stage cell
    std::int64_t y = 0;
    bool visible = true;

    bool operator==(const SceneActor&) const = default;
};

class CutscenePlayer {
  public:
    // A walk in progress: the letters N, E, S, W of its path from `next` on
    // are still to walk.
    struct Walk {
        std::string actor;  // the walking actor's id
        std::string path;
        std::int64_t ms = 0;   // milliseconds per cell
        std::size_t next = 0;  // the letter walked at the next step
        bool done() const { return next >= path.size(); }
    };

    // A scene without a script: it finishes at its first advance.
    CutscenePlayer() = default;
    // The scene with its cast (keyed by id in cast order; a later actor of the
    // same id takes the place of the earlier) and the camera's cell.
    CutscenePlayer(std::shared_ptr<const CutsceneDef> def, const std::vector<SceneActor>& cast,
                   GridPoint camera);

    // Runs the scene on as far as it goes without waiting: first the walks
    // take a step, then steps run until one waits for a key, its window or a
    // time, or the script ends. Sets delay and returns it.
    std::optional<std::int64_t> advance(CutsceneHost& host);
    // The scene's own tile at the stage cell, or none.
    std::optional<std::string> tileAt(std::int64_t column, std::int64_t row) const;

    std::shared_ptr<const CutsceneDef> def;  // the scene being played
    LinkedMap<std::string, SceneActor> actors;
    // The people of the map whom an actor of the scene plays, by NPC id: such
    // a person is drawn as its actor only. Made once, with the player.
    std::unordered_set<std::string> playedNpcs;
    std::int64_t cameraX = 0;  // the map cell at the middle of a map stage's view
    std::int64_t cameraY = 0;
    std::map<std::string, std::string> tiles;  // "column,row" to the scene's own tile
    std::optional<std::string> portrait;       // the portrait shown
    std::string speaker;                       // whose portrait shows
    std::optional<std::string> music;          // the scene's own music cue
    std::size_t step = 0;                      // the next step of the script
    std::vector<Walk> walks;
    bool waitingKey = false;  // waits for a key
    bool windowOpen = false;  // waits until its text window is closed
    bool finished = false;
    std::optional<std::int64_t> delay;  // milliseconds until the next timed advance

  private:
    // One step; its number is how long the run should stop (none: not at all).
    std::optional<std::int64_t> _run(const Json& step, CutsceneHost& host);
    std::optional<std::int64_t> _say(const Json& step, CutsceneHost& host);
    // A step that acts at once: move, show, hide, place, portrait, sound,
    // music, set_tile, camera.
    void _instant(const Json& step, CutsceneHost& host);
    // Every walk takes one cell; the slowest walk's ms, none when none walks.
    std::optional<std::int64_t> _stepWalks();
    // A step is played unless its "if" is a text whose condition fails.
    static bool _wanted(const Json& step, CutsceneHost& host);
};

}  // namespace quillmoor
