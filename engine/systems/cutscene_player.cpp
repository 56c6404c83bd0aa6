/*
 * Plays a script of JSON steps that the caller drives by calling advance again and again. A call
 * first moves the walks in progress by one cell and stops there; once none is left, it runs steps
 * until one waits for a key, a window or a positive time, or the script ends. _run picks the kind
 * of step, and _instant and _say change the public fields, which hold the scene's whole state
 * between calls. A step with missing or wrongly typed values mostly does nothing instead of
 * failing.
 */
#include "engine/systems/cutscene_player.h"

#include <algorithm>
#include <utility>

#include "data/int_math.h"
#include "data/json_node.h"
#include "data/text_case.h"

namespace quillmoor {
namespace {

// Gives null both for a value that is no object and for an absent key, so a step of the wrong
// shape reads as one without keys. The pointer leads into the script itself.
const Json* keyOf(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// True for a key of any value, JSON null included; callers that need a certain type test it
// separately.
bool has(const Json& object, std::string_view key) {
    return keyOf(object, key) != nullptr;
}

// Accepts null, so it can wrap keyOf directly: an absent key and a value that is not text look the
// same to the caller.
const std::string* textOf(const Json* value) {
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// A whole number: a JSON integer within range (a real, even 2.0, is not).
std::optional<std::int64_t> wholeOf(const Json* value) {
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    return jsonToInt64(*value, false);
}

// A time in milliseconds. Less than nothing is nothing: a negative time
// neither stops the run nor asks the screen's timer for the past.
std::optional<std::int64_t> millisecondsOf(const Json* value) {
    std::optional<std::int64_t> ms = wholeOf(value);
    if (ms && *ms < 0) return 0;
    return ms;
}

std::string cellKey(std::int64_t column, std::int64_t row) {
    return std::to_string(column) + "," + std::to_string(row);
}

// The letters of a walk: the path in capitals, keeping only N, E, S and W.
std::string walkLetters(const std::string& path) {
    // Digits are dropped, not read as repeat counts: "n 3e" gives NE, one cell north and one east.
    std::string letters;
    for (const char c : toUpperCase(path)) {
        if (c == 'N' || c == 'E' || c == 'S' || c == 'W') letters.push_back(c);
    }
    return letters;
}

}  // namespace

CutscenePlayer::CutscenePlayer(std::shared_ptr<const CutsceneDef> defArg,
                               const std::vector<SceneActor>& cast, GridPoint camera)
    : def(std::move(defArg)), cameraX(camera.x), cameraY(camera.y) {
    for (const SceneActor& actor : cast)
        actors.put(actor.id, actor);
    // Without a script the cast is still on the stage, but there are no actors to read people
    // from.
    if (!def) return;
    for (const CutsceneActor& actor : def->actors) {
        if (actor.npc) playedNpcs.insert(*actor.npc);
    }
}

std::optional<std::int64_t> CutscenePlayer::advance(CutsceneHost& host) {
    // The call itself ends either wait. Nothing checks that a key came or the window closed, so
    // the caller must not advance before then.
    waitingKey = false;
    windowOpen = false;
    if (finished) {
        delay.reset();
        return delay;
    }
    // The script stays where it is until the paths are walked out. With the path EE at 200 ms, the
    // move step takes the first cell, the next advance the second, and the one after drops the
    // finished walk and runs the next step. The last cell thus gets its full time too.
    if (!walks.empty()) {
        if (std::optional<std::int64_t> d = _stepWalks()) {
            delay = d;
            return delay;
        }
    }
    // Every step is taken once, so the run always ends.
    for (;;) {
        if (!def || step >= def->steps.size()) {
            finished = true;
            delay.reset();
            return delay;
        }
        const Json& next = def->steps[step];
        // Counted on before the step runs, so the advance after a wait begins with the following
        // step.
        ++step;
        const std::optional<std::int64_t> ms = _run(next, host);
        // Looked at before the time, because a step that waits for a key or a window returns none,
        // which would otherwise mean carry on.
        if (waitingKey || windowOpen) {
            delay.reset();
            return delay;
        }
        if (ms && *ms > 0) {
            delay = ms;
            return delay;
        }
    }
}

std::optional<std::string> CutscenePlayer::tileAt(std::int64_t column, std::int64_t row) const {
    if (tiles.empty()) return std::nullopt;
    auto found = tiles.find(cellKey(column, row));
    if (found == tiles.end()) return std::nullopt;
    return found->second;
}

bool CutscenePlayer::_wanted(const Json& step, CutsceneHost& host) {
    const std::string* condition = textOf(keyOf(step, "if"));
    return condition == nullptr || host.holds(*condition);
}

std::optional<std::int64_t> CutscenePlayer::_run(const Json& step, CutsceneHost& host) {
    if (!_wanted(step, host)) return std::nullopt;
    if (const Json* together = keyOf(step, "together");
        together != nullptr && together->is_array()) {
        // Parts go to _instant alone, so a say or a wait inside the group has no effect. Each
        // part's condition is tested after the earlier parts have acted. The walks are all added
        // before the one call of _stepWalks, so they set off together.
        for (const Json& part : *together) {
            if (part.is_object() && _wanted(part, host)) _instant(part, host);
        }
        return _stepWalks();
    }
    // Comes before the test for wait, since on a speech step that key is the time the speech
    // stays.
    if (has(step, "say")) return _say(step, host);
    // A wait that is no whole number counts as 0, and 0 does not stop the run.
    if (const Json* wait = keyOf(step, "wait")) return millisecondsOf(wait).value_or(0);
    _instant(step, host);
    if (has(step, "move")) return _stepWalks();
    return std::nullopt;
}

std::optional<std::int64_t> CutscenePlayer::_say(const Json& step, CutsceneHost& host) {
    const SceneActor* who = nullptr;
    // An empty or non-text value of say makes the step narration, with no speaker.
    if (const std::string* id = textOf(keyOf(step, "say")); id != nullptr && !id->empty()) {
        who = actors.find(*id);
        // A speaker the cast does not hold says nothing at all.
        if (who == nullptr) return std::nullopt;
    }
    const std::string* textValue = textOf(keyOf(step, "text"));
    const std::string text = textValue != nullptr ? *textValue : std::string();
    const std::string name = who != nullptr ? who->name : std::string();

    // Narration without a portrait of its own leaves the panel as it is.
    const Json* ownPortrait = keyOf(step, "portrait");
    // The step's own portrait wins over the actor's. An empty or non-text one clears the panel, as
    // does a speaker who has no picture. The speaker field is cleared along with the portrait, so
    // a name never stands there without a picture.
    if (who != nullptr || ownPortrait != nullptr) {
        std::optional<std::string> candidate;
        if (ownPortrait != nullptr) {
            if (const std::string* picture = textOf(ownPortrait)) candidate = *picture;
        } else {
            candidate = who->portrait;
        }
        portrait = candidate && !candidate->empty() ? candidate : std::nullopt;
        speaker = portrait ? name : std::string();
    }

    // Returns before wait is read, so a window stays until it is closed, whatever time the step
    // gives.
    if (const Json* window = keyOf(step, "window");
        window != nullptr && window->is_boolean() && window->get<bool>()) {
        host.sceneWindow(name, text, portrait);
        windowOpen = true;
        return std::nullopt;
    }
    host.sceneSay(name, text);
    // A time replaces the wait for a key, and 0 lets the run go straight on. A value that is no
    // whole number falls back to the key.
    if (std::optional<std::int64_t> wait = millisecondsOf(keyOf(step, "wait"))) return wait;
    waitingKey = true;
    return std::nullopt;
}

void CutscenePlayer::_instant(const Json& step, CutsceneHost& host) {
    // The first verb found takes the step: a move with an unknown actor or no usable path ends
    // here without trying the others.
    if (const Json* move = keyOf(step, "move")) {
        const std::string* id = textOf(move);
        const std::string* path = textOf(keyOf(step, "path"));
        if (id == nullptr || path == nullptr || !actors.contains(*id)) return;
        std::string letters = walkLetters(*path);
        if (letters.empty()) return;
        // The step's own pace comes first, then the scene's, with a negative scene pace taken as
        // 0.
        const std::int64_t ms = millisecondsOf(keyOf(step, "ms"))
                                    .value_or(def ? std::max<std::int64_t>(def->stepMs, 0) : 0);
        walks.push_back(Walk{.actor = *id, .path = std::move(letters), .ms = ms});
        return;
    }
    for (const char* verb : {"show", "hide"}) {
        if (const Json* target = keyOf(step, verb)) {
            const std::string* id = textOf(target);
            SceneActor* actor = id != nullptr ? actors.find(*id) : nullptr;
            if (actor != nullptr) actor->visible = std::string_view(verb) == "show";
            return;
        }
    }
    if (const Json* target = keyOf(step, "place")) {
        const std::string* id = textOf(target);
        SceneActor* actor = id != nullptr ? actors.find(*id) : nullptr;
        const std::optional<std::int64_t> column = wholeOf(keyOf(step, "x"));
        const std::optional<std::int64_t> row = wholeOf(keyOf(step, "y"));
        // Both coordinates are needed; with one missing the actor stays where it was.
        if (actor != nullptr && column && row) {
            actor->x = *column;
            actor->y = *row;
        }
        return;
    }
    // From here a value of the wrong kind lets the next verb have its turn.
    if (const std::string* picture = textOf(keyOf(step, "portrait"))) {
        portrait = picture->empty() ? std::nullopt : std::optional<std::string>(*picture);
        if (!portrait) speaker.clear();
        return;
    }
    if (const std::string* sound = textOf(keyOf(step, "sound"))) {
        host.sound(*sound);
        return;
    }
    if (const std::string* cue = textOf(keyOf(step, "music"))) {
        // Only stored: the host is not told. An empty cue is kept as an empty text, which differs
        // from having no cue.
        music = *cue;
        return;
    }
    if (const Json* change = keyOf(step, "set_tile"); change != nullptr && change->is_object()) {
        const std::optional<std::int64_t> column = wholeOf(keyOf(*change, "x"));
        const std::optional<std::int64_t> row = wholeOf(keyOf(*change, "y"));
        const std::string* tile = textOf(keyOf(*change, "tile"));
        if (column && row && tile != nullptr) {
            tiles[cellKey(*column, *row)] = *tile;
            return;
        }
    }
    if (const Json* camera = keyOf(step, "camera"); camera != nullptr && camera->is_object()) {
        const std::optional<std::int64_t> column = wholeOf(keyOf(*camera, "x"));
        const std::optional<std::int64_t> row = wholeOf(keyOf(*camera, "y"));
        if (column && row) {
            cameraX = *column;
            cameraY = *row;
        }
    }
}

std::optional<std::int64_t> CutscenePlayer::_stepWalks() {
    // Must come before the loop, which reads a letter by index without testing the bound.
    std::erase_if(walks, [](const Walk& walk) { return walk.done(); });
    if (walks.empty()) return std::nullopt;
    std::int64_t slowest = 0;
    // Walks in step with each other: with paces of 100 and 250 ms both move one cell and the
    // result is 250, until the slower one is finished. Two walks of the same actor each move it,
    // so it covers two cells at once.
    for (Walk& walk : walks) {
        // By index: a path may be millions of letters long, walked one a step.
        const char letter = walk.path[walk.next++];
        // The stage is not asked: an actor walks wherever the script says.
        if (SceneActor* actor = actors.find(walk.actor)) {
            // South is the growing y. The arithmetic stops at the ends of the range instead of
            // overflowing.
            if (letter == 'N') actor->y = saturatingSub(actor->y, 1);
            if (letter == 'S') actor->y = saturatingAdd(actor->y, 1);
            if (letter == 'E') actor->x = saturatingAdd(actor->x, 1);
            if (letter == 'W') actor->x = saturatingSub(actor->x, 1);
        }
        slowest = std::max(slowest, walk.ms);
    }
    return slowest;
}

}  // namespace quillmoor
