// The checks of the small languages inside module data: event actions,
// conditions and the brace tokens of texts, and the module's word overrides.

#include <algorithm>
#include <array>

#include "data/json_text.h"
#include "data/module_validator.h"
#include "data/module_validator_text.h"
#include "data/text.h"

namespace quillmoor {

using validator_text::given;
using validator_text::inQuotes;
using validator_text::integerOf;
using validator_text::keyOf;
using validator_text::textOf;

namespace {

// The verbs of actions, in the order messages list them; "if" is one of
// them, so {if, then, else} is one verb and {if, give} two.
constexpr std::array<std::string_view, 23> kVerbs{
    "set",  "add",        "give",    "take", "message",  "sound",  "music",    "teleport",
    "join", "level_up",   "heal",    "cure", "xp",       "combat", "set_tile", "end_game",
    "shop", "remove_npc", "vehicle", "read", "cutscene", "leave",  "if"};

// The match is exact, capitals included. Other keys of an action, such as "value" or "level", are
// no verbs and do not add to the count in _action.
bool isVerb(std::string_view key) {
    return std::find(kVerbs.begin(), kVerbs.end(), key) != kVerbs.end();
}

// Both ends belong to the range: with 1 and 8, an 8 passes and a 9 does not. A value that is no
// integer is out of any range.
bool integerIn(const Json* value, int64_t lo, int64_t hi) {
    std::optional<int64_t> n = integerOf(value);
    return n && *n >= lo && *n <= hi;
}

// Compares exactly, capitals included; a value that is not a string never matches.
bool isText(const Json* value, std::string_view text) {
    const std::string* held = textOf(value);
    return held != nullptr && *held == text;
}

// The id in a reference message: the text, or "?" for a value of another kind.
std::string idOf(const Json& value) {
    return value.is_string() ? value.get<std::string>() : "?";
}

// Blanks alone count as no text, so a term or a read text made of spaces is treated like an empty
// one.
bool isBlank(std::string_view text) {
    return trimAsciiBlanks(text).empty();
}

// Changes A to Z and nothing else, whatever the locale, so the bytes of characters outside ASCII
// pass through untouched.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- actions

void ModuleValidator::actions(const std::string& file, const std::string& path,
                              const Actions& list) {
    // The way in for callers that hold the path as plain text; the walk itself extends Path
    // values.
    _actions(file, Path(path), list);
}

void ModuleValidator::_actions(const std::string& file, const Path& path, const Actions& list) {
    // Actions are checked one by one and a broken one does not stop the rest, so one run reports
    // the mistakes of the whole list.
    for (std::size_t i = 0; i < list.size(); ++i)
        _action(file, path.at(i), list[i]);
}

// Finds the one verb of the action, then checks what that verb needs. An action with no verb or
// with several gets a single message and no further checks, as it is not clear which rules would
// apply. For an "if" the function calls itself on the actions of both branches.
void ModuleValidator::_action(const std::string& file, const Path& p, const Json& action) {
    const Json* verbValue = nullptr;
    std::string_view verb;
    std::size_t verbCount = 0;
    // An action that is no object, such as a bare string, leaves the count at zero and gets the
    // message for a missing verb.
    if (action.is_object()) {
        for (const auto& [key, value] : action.items()) {
            if (!isVerb(key)) continue;
            // The first verb is kept while the count goes on, so that several verbs can be told
            // from one.
            if (verbCount++ == 0) {
                verb = key;
                verbValue = &value;
            }
        }
    }
    if (verbCount == 0) {
        _err(file, p, "action needs one of: " + joinWords(kVerbs, ", "));
        return;
    }
    if (verbCount > 1) {
        std::vector<std::string_view> verbs;
        // The names are collected in a second pass, needed only for this message: {"give", "take"}
        // lists both.
        for (const auto& [key, value] : action.items()) {
            if (isVerb(key)) verbs.push_back(key);
        }
        _err(file, p, "action has several verbs [" + joinWords(verbs, ", ") + "]");
        return;
    }

    // Two addresses from here on: v is the verb's own value, p the action as a whole, used where a
    // key beside the verb is missing. Exactly one verb was found, so verbValue is set.
    const Path v = p.key(verb);
    const Json& value = *verbValue;
    const Rules& rules = module_.rules;

    if (verb == "set") {
        const std::string* name = textOf(&value);
        if (name == nullptr || !_isDeclared(*name)) _err(file, v, "set needs a declared variable");
        // Only the presence of "value" is checked; its kind is not compared with the variable's
        // type.
        if (keyOf(action, "value") == nullptr) _err(file, p, "set needs \"value\"");
    } else if (verb == "add") {
        const std::string* name = textOf(&value);
        // Gold and food can be added to without being declared. Any other name must be a declared
        // variable of type int, so a variable of another type gets the same message as an unknown
        // one.
        bool known = name != nullptr && (*name == "gold" || *name == "food");
        if (name != nullptr && !known) {
            const VariableDef* variable = module_.variables.find(*name);
            known = variable != nullptr && variable->type == "int";
        }
        if (!known) _err(file, v, "add needs gold, food or a declared int variable");
        if (!integerOf(keyOf(action, "value"))) _err(file, p, "add needs an integer \"value\"");
    } else if (verb == "give" || verb == "take") {
        _ref(file, v, idOf(value), module_.items, "item");
    } else if (verb == "message") {
        if (const std::string* text = textOf(&value)) {
            _textTokens(file, v, *text);
        } else {
            _err(file, v, "expected a string");
        }
    } else if (verb == "sound" || verb == "music") {
        // Only the kind of value is checked; the name is not looked up anywhere.
        if (!value.is_string()) _err(file, v, "expected a string");
    } else if (verb == "teleport") {
        const std::string* map = textOf(keyOf(value, "map"));
        // The target may be a map or a dungeon. The coordinates need only be integers: they are
        // not measured against the target's size.
        if (map != nullptr && integerOf(keyOf(value, "x")) && integerOf(keyOf(value, "y"))) {
            if (!_isPlace(*map)) _err(file, v, "unknown map " + inQuotes(*map));
        } else {
            _err(file, v, "teleport needs {\"map\", \"x\", \"y\"}");
        }
    } else if (verb == "join" || verb == "leave" || verb == "remove_npc") {
        // These three verbs name a person by id, looked up among the people of the whole module.
        // The message for an unknown one uses the JSON text, so that a number or an object put
        // there by mistake is shown as it stands.
        const std::string* id = textOf(&value);
        if (id != nullptr && _npcIds().contains(*id)) {
            // Someone who is only removed needs no class. The missing one is a warning, because
            // the person can still join.
            if (verb != "remove_npc" && !_joinable().contains(*id)) {
                _warn(file, v,
                      "npc " + inQuotes(*id) + " has no \"joinClass\" (joins as the first class)");
            }
        } else {
            _err(file, v, "unknown npc " + inQuotes(jsonText(value)));
        }
        if (verb == "join") {
            const Json* level = given(action, "level");
            // With a maxLevel of 8, "leader", 1 and 8 pass, while 0 and 9 do not. Without a level
            // there is nothing to check.
            if (level != nullptr && !isText(level, "leader") &&
                !integerIn(level, 1, rules.maxLevel)) {
                _err(file, p.key("level"),
                     "level is \"leader\" or 1.." + std::to_string(rules.maxLevel));
            }
        }
        if (verb == "remove_npc") {
            const Json* forever = keyOf(action, "forever");
            if (forever != nullptr && !forever->is_boolean())
                _err(file, p.key("forever"), "forever must be true or false");
        }
    } else if (verb == "level_up") {
        // Takes nothing: whatever its value says is ignored.
    } else if (verb == "heal") {
        // An amount may be any integer here, whereas the number given to cure is a party member
        // and must lie within 1 and partyMax.
        if (!isText(&value, "all") && !isText(&value, "party") && !integerOf(&value))
            _err(file, v, "heal needs \"all\"/\"party\"/amount");
    } else if (verb == "cure") {
        if (!isText(&value, "all") && !isText(&value, "party") &&
            !integerIn(&value, 1, rules.partyMax)) {
            _err(file, v, "cure needs \"all\"/\"party\"/member number");
        }
    } else if (verb == "xp") {
        if (!integerOf(&value)) _err(file, v, "xp needs an integer amount");
        const Json* who = given(action, "who");
        if (who != nullptr && !integerIn(who, 1, rules.partyMax))
            _err(file, p.key("who"),
                 "who must be a member number 1.." + std::to_string(rules.partyMax));
    } else if (verb == "combat") {
        _ref(file, v, idOf(value), module_.monsters, "monster");
    } else if (verb == "set_tile") {
        const std::string* tile = textOf(keyOf(value, "tile"));
        // All three keys must be right before the tile and the map are looked up. As with
        // teleport, x and y are not measured against the map.
        if (tile != nullptr && integerOf(keyOf(value, "x")) && integerOf(keyOf(value, "y"))) {
            _ref(file, v, *tile, module_.tiles, "tile");
            // Without a map the tile changes on the current one.
            if (const Json* map = given(value, "map")) {
                // A map named by a number is the map of that id written out.
                const std::string mapId = jsonText(*map);
                if (!module_.maps.contains(mapId)) {
                    // A dungeon's id does exist in the module, so it gets a message of its own
                    // instead of being called unknown.
                    if (module_.dungeons.contains(mapId)) {
                        _err(file, v,
                             "set_tile works on maps, not dungeons (" + inQuotes(mapId) + ")");
                    } else {
                        _ref(file, v, mapId, module_.maps, "map");
                    }
                }
            }
        } else {
            _err(file, v, "set_tile needs {\"x\", \"y\", \"tile\"}");
        }
    } else if (verb == "vehicle") {
        const std::string* kind = textOf(keyOf(value, "kind"));
        const std::string* map = textOf(keyOf(value, "map"));
        // The null checks come before the comparison of kind, which reads through the pointer.
        // Only a value with all four keys in order goes on to the lookup of its map.
        const bool shaped = kind != nullptr && map != nullptr && integerOf(keyOf(value, "x")) &&
                            integerOf(keyOf(value, "y")) &&
                            (*kind == "ship" || *kind == "horse" || *kind == "balloon");
        if (!shaped) {
            _err(file, v, "vehicle needs {\"kind\": ship/horse/balloon, \"map\", \"x\", \"y\"}");
        } else if (module_.maps.contains(*map)) {
            // Facing is optional, and it is checked only once the map is known to be one a vehicle
            // can stand on.
            const Json* facing = given(value, "facing");
            if (facing != nullptr && !isText(facing, "north") && !isText(facing, "east") &&
                !isText(facing, "south") && !isText(facing, "west")) {
                _err(file, v, "facing is north/east/south/west");
            }
        } else if (module_.dungeons.contains(*map)) {
            _err(file, v, "vehicles stand on maps, not in dungeons (" + inQuotes(*map) + ")");
        } else {
            _ref(file, v, *map, module_.maps, "map");
        }
    } else if (verb == "read") {
        if (const std::string* title = textOf(&value)) {
            _textTokens(file, v, *title);
        } else {
            _err(file, v, "read needs a title string (may be \"\")");
        }
        // The text is a string or a list of paragraph strings; without any
        // words there must be a picture to show.
        const Json* text = given(action, "text");
        // The two flags keep apart a text of the wrong kind and a text that is not there, because
        // a picture makes up for the second but not for the first. Both are judged once, below.
        bool valid = true;
        bool present = false;
        if (const std::string* one = textOf(text)) {
            _textTokens(file, p.key("text"), *one);
            present = !isBlank(*one);
        } else if (text != nullptr && text->is_array()) {
            for (const Json& paragraph : *text) {
                if (const std::string* words = textOf(&paragraph)) {
                    _textTokens(file, p.key("text"), *words);
                } else {
                    // The loop goes on after a paragraph of the wrong kind, so the tokens of the
                    // later ones are still checked, and the message comes once for the whole list.
                    valid = false;
                }
            }
            present = !text->empty();
        } else if (text != nullptr) {
            valid = false;
        }
        const Json* image = given(action, "image");
        const bool hasImage = image != nullptr && !isText(image, "");
        // The kind is tested before get_ref, which needs the value to be a string.
        if (hasImage &&
            !(image->is_string() && matchesIdPattern(image->get_ref<const std::string&>())))
            _err(file, p.key("image"),
                 "image must be a picture id " + std::string(validator_text::kPictureIdForm));
        // An action with a picture and no text passes. One with a picture and a number as its text
        // does not.
        if (!valid || (!present && !hasImage)) {
            _err(file, p.key("text"),
                 "read needs \"text\" (a string or a list of paragraph strings) or an \"image\"");
        }
    } else if (verb == "end_game") {
        if (!isText(&value, "victory") && !isText(&value, "defeat"))
            _err(file, v, "end_game is \"victory\" or \"defeat\"");
    } else if (verb == "shop") {
        _ref(file, v, idOf(value), module_.shops, "shop");
    } else if (verb == "cutscene") {
        _ref(file, v, idOf(value), module_.cutscenes, "cutscene");
    } else if (verb == "if") {
        if (const std::string* text = textOf(&value)) _condition(file, v, *text);
        // The branches nest; a hostile module must not nest them deep enough
        // to exhaust the stack of this walk.
        if (nesting_ >= kMaxNesting) {
            _err(
                file, p,
                "actions nested too deeply (more than " + std::to_string(kMaxNesting) + " levels)");
            return;
        }
        ++nesting_;
        for (const char* branch : {"then", "else"}) {
            const Path at = p.key(branch);
            const std::vector<const Json*> list = _list(keyOf(action, branch));
            for (std::size_t i = 0; i < list.size(); ++i)
                _action(file, at.at(i), *list[i]);
        }
        // Lowered again once both branches are done, so that "if" actions side by side do not add
        // up: only those inside one another count towards the limit.
        --nesting_;
    }
}

// ---------------------------------------------------------------- conditions

void ModuleValidator::condition(const std::string& file, const std::string& path,
                                const std::optional<std::string>& text) {
    // The counterpart of actions() for a single condition: the path comes as plain text and is
    // turned into a Path.
    _condition(file, Path(path), text);
}

void ModuleValidator::_condition(const std::string& file, const Path& path,
                                 const std::optional<std::string>& text) {
    // An absent condition is valid, so callers pass their optional field on without a test of
    // their own.
    if (!text) return;
    std::string error;
    std::unique_ptr<const ModuleLanguage::Condition> parsed =
        language_.parseCondition(*text, error);
    // What does not parse has no names or calls to look at, so the parser's message is the only
    // one.
    if (!parsed) {
        _err(file, path, "condition: " + error);
        return;
    }

    // The names in the condition may be built-in or declared by the module. Each unknown one gets
    // its own message, and the checks of functions follow regardless.
    for (const std::string& name : parsed->identifiers()) {
        if (!validator_text::isBuiltinIdentifier(name) && !_isDeclared(name)) {
            _err(file, path,
                 "condition uses undeclared variable " + inQuotes(name) +
                     " (add it to variables.json)");
        }
    }
    const std::vector<std::string> functions = parsed->functions();
    for (const std::string& name : functions) {
        // An unknown function is reported by name, but its arguments are not: the checks below ask
        // only for the functions they know.
        const auto& known = validator_text::kConditionFunctions;
        if (std::find(known.begin(), known.end(), name) == known.end())
            _err(file, path, "condition calls unknown function " + inQuotes(name));
    }
    // The literal arguments of a function the condition never calls are none.
    const auto argsOf = [&](std::string_view function) {
        const bool called =
            std::find(functions.begin(), functions.end(), function) != functions.end();
        return called ? parsed->stringArgsOf(function) : std::vector<std::string>();
    };

    for (const char* function : {"has_item", "count_item"}) {
        for (const std::string& item : argsOf(function))
            _ref(file, path, item, module_.items, "item");
    }
    // A visited place may be a map or a dungeon, though the message speaks of a map.
    for (const std::string& place : argsOf("visited")) {
        if (!_isPlace(place)) _err(file, path, "visited(" + inQuotes(place) + "): no such map");
    }
    for (const std::string& npc : argsOf("in_party")) {
        if (!_npcIds().contains(npc))
            _err(file, path, "in_party(" + inQuotes(npc) + "): no such npc");
    }
    for (const std::string& stat : argsOf("stat")) {
        constexpr std::array<std::string_view, 5> kMemberValues{"hp", "maxhp", "mp", "level", "xp"};
        // Two sources make a name valid: the fixed values that a member has, or the stats that
        // _isStat knows. The message lists only the fixed ones.
        const bool memberValue =
            std::find(kMemberValues.begin(), kMemberValues.end(), stat) != kMemberValues.end();
        if (!memberValue && !_isStat(stat)) {
            _err(file, path,
                 "stat(n, " + inQuotes(stat) + "): not a stat or " + joinWords(kMemberValues, "/"));
        }
    }
    // var() reads module variables only, also one that shares a built-in name.
    for (const std::string& variable : argsOf("var")) {
        if (!_isDeclared(variable))
            _err(file, path, "var(" + inQuotes(variable) + ") is not declared");
    }
}

// ---------------------------------------------------------------- texts

void ModuleValidator::_textTokens(const std::string& file, const Path& path,
                                  std::string_view text) {
    // Most texts hold no brace at all.
    if (text.find('{') == std::string_view::npos) return;
    // What is found here gives warnings and not errors, as a text with an unknown token can still
    // be shown.
    for (const ModuleLanguage::Token& token : language_.tokensIn(text)) {
        // The name is compared in lower case, so {VAR:x} is treated like {var:x}. Messages use
        // token.name, the spelling of the text.
        const std::string name = lowerAscii(token.name);
        if (!token.argument) {
            if (!language_.isTextToken(name)) {
                _warn(file, path,
                      "unknown text token {" + token.name + "}; it is shown as written");
            }
        } else if (name == "var") {
            // The argument keeps its capitals, unlike the token's name, and is looked up as
            // written. Built-in names are accepted here, while var() in a condition takes declared
            // variables only.
            const std::string& variable = *token.argument;
            if (!validator_text::isBuiltinIdentifier(variable) && !_isDeclared(variable)) {
                _warn(file, path,
                      "{var:" + variable + "}: undeclared variable " + inQuotes(variable) +
                          " (add it to variables.json)");
            }
        } else {
            _warn(file, path,
                  "unknown text token {" + token.name + ":" + *token.argument +
                      "} (only {var:id} takes a value)");
        }
    }
}

// Compares the module's own wordings with the built-in terms. An override gets at most one
// warning, from the first branch that applies.
void ModuleValidator::_terms() {
    const std::string file = "module.json";
    const Path terms("terms");
    for (const auto& [key, text] : module_.info.terms.overrides()) {
        const Path path = terms.key(key);
        const TermDef* term = Terms::byKey(key);
        if (term == nullptr) {
            _warn(file, path, "unknown term (see the editor's Terms page)");
        } else if (isBlank(text)) {
            _warn(file, path, "empty term");
        } else if (term->text.find("{name}") != std::string_view::npos &&
                   text.find("{name}") == std::string::npos) {
            _warn(file, path, "text without {name}");
        }
    }
}

}  // namespace quillmoor
