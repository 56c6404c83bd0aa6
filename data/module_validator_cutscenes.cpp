// The checks of cutscenes: the stage and its size, the cast, the step script
// and the actions run at the end. The steps stay raw objects in the records,
// so these checks are where the step language is pinned down; the scene
// player runs exactly what passes them.

#include <algorithm>
#include <array>
#include <unordered_set>

#include "data/int_math.h"
#include "data/json_text.h"
#include "data/module_validator.h"
#include "data/module_validator_text.h"
#include "data/text.h"
#include "data/text_case.h"

namespace quillmoor {

using validator_text::given;
using validator_text::inQuotes;
using validator_text::integerOf;
using validator_text::keyOf;
using validator_text::textOf;

namespace {

// The verbs of a step, in the order messages list them.
constexpr std::array<std::string_view, 12> kStepVerbs{"move",  "say",      "wait",     "show",
                                                      "hide",  "place",    "portrait", "sound",
                                                      "music", "set_tile", "camera",   "together"};
// The verbs a together list may play at once.
constexpr std::array<std::string_view, 7> kTogetherVerbs{"move",     "show",  "hide",    "place",
                                                         "portrait", "sound", "set_tile"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Zero passes, so a wait of 0 is allowed, while -1 or a value that is no integer fails.
bool wholeMilliseconds(const Json* value) {
    std::optional<int64_t> ms = integerOf(value);
    return ms && *ms >= 0;
}

// A text of blanks alone counts as missing: a path of "  " gets the same error as no path.
bool isBlank(std::string_view text) {
    return trimAsciiBlanks(text).empty();
}

// An empty text is not handled here. Callers where "" means no picture test for that first.
bool isPictureId(const Json* value) {
    const std::string* id = textOf(value);
    return id != nullptr && matchesIdPattern(*id);
}

const std::string kPictureMessage =
    "must be a picture id " + std::string(validator_text::kPictureIdForm);

// The whole character that begins at a byte of a UTF-8 text (module texts
// are well formed: malformed bytes were replaced when the file was read).
std::string_view characterAt(std::string_view text, std::size_t at) {
    // The lead byte tells the length: 0xC3 gives 2 bytes, 0xE2 gives 3, 0xF0 gives 4, and ASCII
    // gives 1. The index must be the start of a character, since a continuation byte would be cut
    // out by itself.
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return text.substr(at, length);
}

}  // namespace

// Works in two passes over the cutscenes. The first settles each stage's size, places the cast on
// it and hands the resulting cells to _steps; the second looks for scenes that start themselves,
// so those lines come after all the others about cutscenes.
void ModuleValidator::_cutscenes() {
    const std::string file = "cutscenes.json";
    const Path cutscenes("cutscenes");
    for (const auto& [id, scene] : module_.cutscenes) {
        const Path p = cutscenes.id(id);

        // An arena stage is 11 by 11; a map stage is the map's own size.
        int64_t width = 11;
        // These values also stay in force when the named map is unknown, so the cast and the steps
        // are still checked, against 11 by 11.
        int64_t height = 11;
        const CutsceneStage& stage = scene.stage;
        const Path stagePath = p.key("stage");
        if (stage.arena) {
            _ref(file, stagePath.key("arena"), *stage.arena, module_.arenas, "arena");
        } else if (stage.map) {
            // The map itself is needed for its size, so it is looked up directly. In the else
            // branch _ref is called just for the error line it writes.
            if (const MapDef* map = module_.maps.find(*stage.map)) {
                width = map->width();
                height = map->height();
                if (stage.at) _pos(file, stagePath, *stage.at, width, height);
            } else {
                _ref(file, stagePath.key("map"), *stage.map, module_.maps, "map");
            }
        }

        // One table for each scene: the cast fills it, then the steps move the cells in it.
        // Nothing carries over from one scene to the next.
        Positions positions;
        const Path actors = p.key("actors");
        for (std::size_t i = 0; i < scene.actors.size(); ++i) {
            const CutsceneActor& actor = scene.actors[i];
            // The reader has reported the missing id; the steps cannot name it.
            if (actor.id.empty()) continue;
            const Path a = actors.at(i);
            // The error does not stop the entry: its cell replaces the earlier one, and the steps
            // are checked from there.
            if (positions.contains(actor.id))
                _err(file, a, "duplicate actor id " + inQuotes(actor.id));
            positions[actor.id] = actor.at;
            _pos(file, a, actor.at, width, height);
            // NPC ids are kept in a set gathered over the maps, not in a table of records, so _ref
            // does not fit and the message is written out in the same form.
            if (actor.npc && !_npcIds().contains(*actor.npc))
                _err(file, a.key("npc"), "unknown npc " + inQuotes(*actor.npc));
            _ref(file, a.key("monster"), actor.monster, module_.monsters, "monster");
            if (actor.party) {
                // Members count up to and including partyMax: with a partyMax of 4, member 4
                // passes and member 5 is reported. A value that is not an integer is not compared.
                std::optional<int64_t> member = integerOf(&*actor.party);
                if (member && *member > module_.rules.partyMax) {
                    _err(file, a.key("party"),
                         "member " + std::to_string(*member) + " is more than partyMax " +
                             std::to_string(module_.rules.partyMax));
                }
            }
            if (actor.portrait && !actor.portrait->empty() && !matchesIdPattern(*actor.portrait))
                _err(file, a.key("portrait"), kPictureMessage);
        }

        if (scene.steps.empty()) _warn(file, p.key("steps"), "cut-scene has no steps");
        // _steps takes pointers so that it can also work on the list a together step picks out.
        // They point into the module's records, which outlive the call.
        std::vector<const Json*> steps;
        for (const Json& step : scene.steps)
            steps.push_back(&step);
        // The stage counts as a map stage as soon as it names a map, even an unknown one, so
        // camera steps there are checked for their cell and not refused outright.
        _steps(file, p.key("steps"), steps, positions, width, height, stage.map.has_value(), false);

        _actions(file, p.key("then"), scene.then);
    }

    // Only a scene that starts itself directly is caught here: a longer
    // chain is the scene player's to stop at run time.
    for (const auto& [id, scene] : module_.cutscenes) {
        const Path p = cutscenes.id(id);
        // Named, not captured: clang 14 cannot capture a structured binding.
        const std::string& self = id;
        // Looks at the entries of the list itself, not into branches nested in them. A scene
        // "intro" whose list holds {"cutscene": "intro"} is reported once, however many such
        // entries there are.
        const bool loops = std::any_of(scene.then.begin(), scene.then.end(), [&](const Json& a) {
            const std::string* next = textOf(keyOf(a, "cutscene"));
            return next != nullptr && *next == self;
        });
        if (loops) _err(file, p.key("then"), "cut-scene starts itself again (endless loop)");
    }
}

// Checks the steps in script order, because each move or place changes the cell the next one
// starts from. A step that cannot be understood is left with continue: its remaining checks are
// skipped and the cells stay as they were. The together flag narrows the verbs allowed.
void ModuleValidator::_steps(const std::string& file, const Path& prefix,
                             const std::vector<const Json*>& steps, Positions& positions,
                             int64_t width, int64_t height, bool mapStage, bool together) {
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Json& step = *steps[k];
        const Path t = prefix.at(k);

        // A say step speaks whatever else it holds.
        std::string_view verb;
        // This must come before the verbs are counted: "wait" and "portrait" are verbs and also
        // options of say, so {"say": "smith", "text": "Hello", "wait": 500} would otherwise be
        // reported as having several verbs.
        if (keyOf(step, "say") != nullptr) {
            verb = "say";
        } else {
            std::vector<std::string_view> verbs;
            // Keys that are no verbs, such as "path", "ms" or "if", are passed over here.
            for (const auto& [key, value] : step.items()) {
                if (contains(kStepVerbs, key)) verbs.push_back(key);
            }
            // With two verbs, as in {"move": "smith", "show": "smith"}, there is no telling which
            // one is meant, so none of them is checked.
            if (verbs.size() > 1) {
                _err(file, t, "step has several verbs [" + joinWords(verbs, ", ") + "]");
                continue;
            }
            if (verbs.empty()) {
                _err(file, t,
                     "step needs one of: " + (together ? joinWords(kTogetherVerbs, ", ")
                                                       : joinWords(kStepVerbs, ", ")));
                continue;
            }
            verb = verbs.front();
        }
        const Path v = t.key(verb);
        // The verb was found among the step's own keys above, so the result is used without a test
        // for null.
        const Json& value = *keyOf(step, verb);

        // The condition is checked for its form, not decided. A step with an "if" therefore moves
        // its actor in the table as if the condition held. A bad condition does not end the step's
        // checks.
        if (const Json* when = keyOf(step, "if")) {
            const std::string* text = textOf(when);
            if (text != nullptr && !isBlank(*text)) {
                _condition(file, t.key("if"), *text);
            } else {
                _err(file, t.key("if"), "if needs a condition, e.g. has_item(\"key\")");
            }
        }

        // This turns away say, wait, music, camera and a further together. The top-level call
        // passes false, so there every verb goes on.
        if (together && !contains(kTogetherVerbs, verb)) {
            _err(file, v,
                 inQuotes(verb) + " cannot be played together (allowed: " +
                     joinWords(kTogetherVerbs, ", ") + ")");
            continue;
        }

        // The actor the step's value names, with its cell so far; an unknown
        // one is reported at the verb.
        auto actor = [&]() -> GridPoint* {
            // The pointer leads into the positions table, so writing through it moves the actor
            // for all later steps. No step adds an entry to the table; only the cast does.
            if (const std::string* id = textOf(&value)) {
                auto found = positions.find(*id);
                if (found != positions.end()) return &found->second;
            }
            _err(file, v, "unknown actor " + inQuotes(jsonText(value)));
            return nullptr;
        };

        if (verb == "move") {
            GridPoint* cell = actor();
            if (cell == nullptr) continue;
            const std::string* path = textOf(keyOf(step, "path"));
            if (path == nullptr || isBlank(*path)) {
                _err(file, t.key("path"), "move needs a \"path\" of N/E/S/W letters, e.g. \"NNE\"");
            } else {
                // Only where the walk ends must lie on the stage.
                GridPoint at = *cell;
                // Upper-cased as the scene player reads it, in full: a long s
                // or a sharp s walks south there, so it must here too.
                const std::string letters = toUpperCase(*path);
                // y grows to the south. From (5,5) the path "NNE" goes to (5,4), (5,3) and ends at
                // (6,3). Spaces may be used to group the letters.
                for (std::size_t i = 0; i < letters.size(); ++i) {
                    const char letter = letters[i];
                    if (letter == ' ') continue;
                    if (letter == 'N') {
                        // The cell comes from the module and is kept even when it lies off the
                        // stage, so it may already be at the end of the integer range. Saturating
                        // keeps the step from overflowing.
                        at.y = saturatingSub(at.y, 1);
                    } else if (letter == 'S') {
                        at.y = saturatingAdd(at.y, 1);
                    } else if (letter == 'E') {
                        at.x = saturatingAdd(at.x, 1);
                    } else if (letter == 'W') {
                        at.x = saturatingSub(at.x, 1);
                    } else {
                        // The letters before this one were all ASCII, so the index stands at the
                        // start of a character. A longer character is quoted whole, since one byte
                        // of it would put broken UTF-8 into the report.
                        const std::string shown = static_cast<unsigned char>(letter) < 0x80
                                                      ? std::string(1, letter)
                                                      : std::string(characterAt(letters, i));
                        _err(file, t.key("path"),
                             "unknown direction " + inQuotes(shown) + " (use N, E, S, W)");
                        // The first bad letter ends the walk, which gives one error for each path.
                        // The letters before it still count: "NNX" from (5,5) leaves the actor at
                        // (5,3), and that cell is tested below.
                        break;
                    }
                }
                // On a stage 11 wide, "EW" from (10,5) passes through column 11 but ends at 10 and
                // is accepted. An end cell outside is reported and still stored, so the next move
                // starts from it.
                if (at.x < 0 || at.x >= width || at.y < 0 || at.y >= height) {
                    _err(file, t.key("path"),
                         "the move leaves the stage at (" + std::to_string(at.x) + "," +
                             std::to_string(at.y) + ")");
                }
                *cell = at;
            }
            if (keyOf(step, "ms") != nullptr && !wholeMilliseconds(keyOf(step, "ms")))
                _err(file, t.key("ms"), "ms must be a whole number >= 0");
        } else if (verb == "say") {
            // The empty speaker is the narrator.
            const std::string* speaker = textOf(&value);
            // The order matters: actor() writes an error when it finds nobody, so it must not be
            // called for the narrator. An unknown speaker ends the step, and its text and options
            // are not checked.
            if (!(speaker != nullptr && speaker->empty()) && actor() == nullptr) continue;
            const std::string* text = textOf(keyOf(step, "text"));
            if (text != nullptr && !isBlank(*text)) {
                _textTokens(file, t.key("text"), *text);
            } else {
                _err(file, t.key("text"), "say needs \"text\"");
            }
            const Json* wait = given(step, "wait");
            // An absent wait is fine. "key" and 1500 both pass; another word or -1 is reported.
            if (wait != nullptr && !(wait->is_string() && *textOf(wait) == "key") &&
                !wholeMilliseconds(wait)) {
                _err(file, t.key("wait"), "wait is \"key\" (default) or milliseconds");
            }
            const Json* window = given(step, "window");
            if (window != nullptr && !window->is_boolean())
                _err(file, t.key("window"), "expected true/false");
            const Json* portrait = given(step, "portrait");
            // An empty portrait means none is shown. It has to be told apart first, because
            // isPictureId is meant for real ids.
            const bool hidden = textOf(portrait) != nullptr && textOf(portrait)->empty();
            if (portrait != nullptr && !hidden && !isPictureId(portrait))
                _err(file, t.key("portrait"), kPictureMessage);
        } else if (verb == "wait") {
            if (!wholeMilliseconds(&value))
                _err(file, v, "wait needs milliseconds (a whole number >= 0)");
        } else if (verb == "show" || verb == "hide") {
            // Called for the error it may write. Whether an actor is visible is not tracked, so a
            // hidden one may still be moved or speak.
            actor();
        } else if (verb == "place") {
            GridPoint* cell = actor();
            if (cell == nullptr) continue;
            std::optional<int64_t> x = integerOf(keyOf(step, "x"));
            std::optional<int64_t> y = integerOf(keyOf(step, "y"));
            // Both coordinates are needed. Without them the actor keeps its old cell, and later
            // moves are checked from there.
            if (!x || !y) {
                _err(file, t, "place needs \"x\" and \"y\"");
                continue;
            }
            // The answer is not used: a cell outside is reported, yet the actor is still put
            // there, as with a move, so later steps follow the script as written.
            _pos(file, t, {*x, *y}, width, height);
            *cell = {*x, *y};
        } else if (verb == "portrait") {
            if (const std::string* id = textOf(&value)) {
                if (!id->empty() && !matchesIdPattern(*id)) _err(file, v, kPictureMessage);
            } else {
                _err(file, v, "portrait needs a picture id, or \"\" to hide it");
            }
        } else if (verb == "sound" || verb == "music") {
            // The name only has to be a text that is not empty; it is not looked up in any table
            // here.
            const std::string* name = textOf(&value);
            if (name == nullptr || name->empty()) _err(file, v, "expected a name");
        } else if (verb == "set_tile") {
            std::optional<int64_t> x = integerOf(keyOf(value, "x"));
            std::optional<int64_t> y = integerOf(keyOf(value, "y"));
            const std::string* tile = textOf(keyOf(value, "tile"));
            if (!x || !y || tile == nullptr) {
                _err(file, v, "set_tile needs {\"x\", \"y\", \"tile\"}");
                continue;
            }
            // Both checks run whatever the first one finds, so an unknown tile on a cell outside
            // the stage gives two lines.
            _ref(file, v, *tile, module_.tiles, "tile");
            _pos(file, v, {*x, *y}, width, height);
        } else if (verb == "camera") {
            // Tested before the value is read: on any other stage the step is wrong whatever cell
            // it names.
            if (!mapStage) {
                _err(file, v, "camera works on a map stage only");
                continue;
            }
            std::optional<int64_t> x = integerOf(keyOf(value, "x"));
            std::optional<int64_t> y = integerOf(keyOf(value, "y"));
            if (!x || !y) {
                _err(file, v, "camera needs {\"x\", \"y\"}");
                continue;
            }
            _pos(file, v, {*x, *y}, width, height);
        } else if (verb == "together") {
            // An empty list is an error here, while a scene without steps only earns a warning.
            if (!value.is_array() || value.empty()) {
                _err(file, v, "together needs a list of steps");
                continue;
            }
            std::unordered_set<std::string_view> moving;
            // The picked steps go through this same method with the same positions, so where an
            // actor ends inside the together is where the steps after it find that actor.
            std::vector<const Json*> inner;
            for (const Json& element : value) {
                if (!element.is_object()) continue;
                inner.push_back(&element);
                const std::string* mover = textOf(keyOf(element, "move"));
                // insert reports whether the name was new, so a second move of "smith" is caught
                // here. A move and a place of the same actor are not counted against each other.
                if (mover != nullptr && !moving.insert(*mover).second)
                    _err(file, v, "actor " + inQuotes(*mover) + " moves twice in one together");
            }
            // Together lists do not nest (together is not among the verbs a
            // together may play), so this goes one level down at most.
            _steps(file, v, inner, positions, width, height, mapStage, true);
        }
    }
}

}  // namespace quillmoor
