/*
 * Carries out module actions by looking up a verb in a table and handing its JSON arguments to the
 * matching call on the game. Small readers turn JSON into typed arguments and answer a wrong kind
 * with a default or with nothing, which lets the verbs do without exceptions. Conditionals pick a
 * branch and feed it back through the same per-action entry, so they nest. Their condition texts
 * go through a cache of parsed expressions, which are evaluated against the game as context.
 */
#include "engine/game/action_runner.h"

#include <functional>
#include <unordered_map>
#include <utility>

#include "data/json_node.h"
#include "data/text.h"
#include "engine/game/game.h"
#include "engine/model/variable_store.h"
#include "engine/systems/reader.h"

namespace quillmoor {
namespace {

// ---------------------------------------------------------------- the cache

struct TextHash {
    using is_transparent = void;
    // Together with is_transparent and equal_to<>, hashing a view lets the cache be searched
    // without building a std::string for each lookup.
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

using Cache = std::unordered_map<std::string, Expr, TextHash, std::equal_to<>>;

// Shared by every game of the run; games never run at the same time.
Cache& cache() {
    static Cache parsedTexts;
    return parsedTexts;
}

// ---------------------------------------------------------------- arguments

const Json* keyOf(const Json& object, std::string_view key) {
    // The pointer returned leads into the object itself, so it is good only while that object
    // lives unchanged. A key holding JSON null gives a pointer to the null, not nullptr; callers
    // that treat the two alike test for it.
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Accepts nullptr so that it can wrap keyOf directly: a missing key and a value that is not a
// string both come out as nullptr.
const std::string* textOf(const Json* value) {
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// An integer argument: a JSON integer in range, else the default (a real,
// text, null or a missing key alike).
std::int64_t integerOf(const Json& object, std::string_view key, std::int64_t def) {
    const Json* value = keyOf(object, key);
    if (value == nullptr || !value->is_number_integer()) return def;
    return jsonToInt64(*value, false).value_or(def);
}

// Unlike integerOf, this keeps "no integer given" apart from any number, for verbs where that
// difference reaches the game.
std::optional<std::int64_t> optionalInteger(const Json* value) {
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    return jsonToInt64(*value, false);
}

// ---------------------------------------------------------------- the verbs

// value: the verb's own value; action: the whole object, for its other keys.
using Verb = void (*)(const Json& value, const Json& action, Game& game);

void setVerb(const Json& value, const Json& action, Game& game) {
    const std::string* name = textOf(&value);
    const Json* to = keyOf(action, "value");
    // A set without a value has nothing to store.
    if (name == nullptr || to == nullptr || to->is_null()) return;
    game.setVariable(*name, VariableStore::fromJsonValue(*to));
}

void addVerb(const Json& value, const Json& action, Game& game) {
    // Without an integer "value" the amount is 0, but addTo is still called.
    if (const std::string* name = textOf(&value)) game.addTo(*name, integerOf(action, "value", 0));
}

void giveVerb(const Json& value, const Json& action, Game& game) {
    if (const std::string* id = textOf(&value)) game.giveItem(*id, integerOf(action, "count", 1));
}

void takeVerb(const Json& value, const Json& action, Game& game) {
    if (const std::string* id = textOf(&value)) game.takeItem(*id, integerOf(action, "count", 1));
}

void messageVerb(const Json& value, const Json&, Game& game) {
    if (const std::string* text = textOf(&value)) game.message(*text);
}

void soundVerb(const Json& value, const Json&, Game& game) {
    if (const std::string* id = textOf(&value)) game._sfx(*id);
}

void musicVerb(const Json& value, const Json&, Game& game) {
    if (const std::string* id = textOf(&value)) game.music = *id;
}

void teleportVerb(const Json& value, const Json&, Game& game) {
    // Here the verb's value is itself an object. If it is anything else, keyOf finds no map and
    // nothing happens; missing coordinates become 0.
    if (const std::string* map = textOf(keyOf(value, "map")))
        game.teleport(*map, integerOf(value, "x", 0), integerOf(value, "y", 0));
}

void joinVerb(const Json& value, const Json& action, Game& game) {
    const std::string* id = textOf(&value);
    if (id == nullptr) return;
    const Json* level = keyOf(action, "level");
    // A missing level is passed on as Null, leaving the choice to the game.
    game._join(*id, level ? VariableStore::fromJsonValue(*level) : Value(Null{}));
}

void leaveVerb(const Json& value, const Json&, Game& game) {
    if (const std::string* id = textOf(&value)) game._leave(*id);
}

void levelUpVerb(const Json&, const Json&, Game& game) {
    game._levelUp();
}

// "all", "party" or a number: an integer counts as a number, anything else
// as a word.
Value amountOrWord(const Json& value) {
    // The integer is tried first: 5 gives the number 5 and "all" the word, while 2.5, true or an
    // object gives Null.
    if (std::optional<std::int64_t> n = optionalInteger(&value)) return *n;
    return textOf(&value) ? Value(value.get<std::string>()) : Value(Null{});
}

void healVerb(const Json& value, const Json&, Game& game) {
    game.heal(amountOrWord(value));
}

void cureVerb(const Json& value, const Json&, Game& game) {
    game._cure(amountOrWord(value));
}

void xpVerb(const Json& value, const Json& action, Game& game) {
    // An amount that is no integer counts as 0, and "who" without an integer is passed as none.
    game.gainXp(optionalInteger(&value).value_or(0), optionalInteger(keyOf(action, "who")));
}

void combatVerb(const Json& value, const Json& action, Game& game) {
    if (const std::string* id = textOf(&value))
        game.startCombat(*id, integerOf(action, "count", 1));
}

void setTileVerb(const Json& value, const Json&, Game& game) {
    const std::string* tile = textOf(keyOf(value, "tile"));
    if (tile == nullptr) return;
    std::optional<std::string> map;
    // A missing or null map leaves the argument none. A string is used as it is, while dump turns
    // 12 into "12".
    if (const Json* given = keyOf(value, "map"); given != nullptr && !given->is_null()) {
        // A map named by a number is the map of that id written out.
        map = given->is_string() ? given->get<std::string>() : given->dump();
    }
    game.setTile(map, integerOf(value, "x", 0), integerOf(value, "y", 0), *tile);
}

void endGameVerb(const Json& value, const Json&, Game& game) {
    if (const std::string* id = textOf(&value)) game.endGame(*id);
}

void shopVerb(const Json& value, const Json&, Game& game) {
    if (const std::string* id = textOf(&value)) game.openShop(*id);
}

void removeNpcVerb(const Json& value, const Json& action, Game& game) {
    const Json* forever = keyOf(action, "forever");
    // Only a JSON true counts as forever; 1 or "true" is taken as false.
    if (const std::string* id = textOf(&value))
        game.removeNpc(*id, forever != nullptr && forever->is_boolean() && forever->get<bool>());
}

void vehicleVerb(const Json& value, const Json&, Game& game) {
    const std::string* kind = textOf(keyOf(value, "kind"));
    const std::string* map = textOf(keyOf(value, "map"));
    if (kind == nullptr || map == nullptr) return;
    std::optional<std::string> facing;
    if (const std::string* given = textOf(keyOf(value, "facing"))) facing = *given;
    game.placeVehicle(*kind, *map, integerOf(value, "x", 0), integerOf(value, "y", 0), facing);
}

void cutsceneVerb(const Json& value, const Json&, Game& game) {
    if (const std::string* id = textOf(&value)) game.playCutscene(*id);
}

void readVerb(const Json& value, const Json& action, Game& game) {
    const std::string* title = textOf(&value);
    const Json* text = keyOf(action, "text");
    std::optional<std::string> image;
    // An empty image name is treated like a missing one, so read gets none.
    if (const std::string* picture = textOf(keyOf(action, "image")); picture && !picture->empty())
        image = *picture;
    // Neither title nor text is required: a missing one is replaced by an empty title or an empty
    // list, and read is called all the same.
    game.read(title ? *title : std::string(),
              text ? Reader::paragraphsOf(*text) : std::vector<std::string>{}, image);
}

const std::unordered_map<std::string_view, Verb>& verbs() {
    // The keys are views, so each must point to text that outlives the table, as string literals
    // do. The order here has no effect; the order of keys in the action decides.
    static const std::unordered_map<std::string_view, Verb> table = {
        {"set", setVerb},
        {"add", addVerb},
        {"give", giveVerb},
        {"take", takeVerb},
        {"message", messageVerb},
        {"sound", soundVerb},
        {"music", musicVerb},
        {"teleport", teleportVerb},
        {"join", joinVerb},
        {"leave", leaveVerb},
        {"level_up", levelUpVerb},
        {"heal", healVerb},
        {"cure", cureVerb},
        {"xp", xpVerb},
        {"combat", combatVerb},
        {"set_tile", setTileVerb},
        {"end_game", endGameVerb},
        {"shop", shopVerb},
        {"remove_npc", removeNpcVerb},
        {"vehicle", vehicleVerb},
        {"cutscene", cutsceneVerb},
        {"read", readVerb},
    };
    return table;
}

// A list of actions: a vector of a record or a JSON array of a branch.
template <typename List>
void runEach(const List& actions, Game& game) {
    // The list is walked by reference while its verbs change the game, so it must stay alive and
    // unaltered until the loop ends.
    for (const Json& action : actions) {
        if (action.is_object()) ActionRunner::_one(action, game);
    }
}

}  // namespace

void ActionRunner::run(const std::vector<Json>& actions, Game& game) {
    runEach(actions, game);
}

void ActionRunner::_one(const Json& action, Game& game) {
    if (!action.is_object()) return;
    // The "if" key is looked for before any verb, so an action that has one never runs a verb of
    // its own, only those inside its branches.
    if (const Json* condition = keyOf(action, "if")) {
        // Stays true for a null condition, which therefore runs "then".
        bool holds = true;
        if (condition->is_string()) {
            holds = test(condition->get_ref<const std::string&>(), game);
        } else if (!condition->is_null()) {
            // A condition that is neither a text nor missing says nothing the
            // author could have meant: neither branch runs.
            return;
        }
        const Json* branch = keyOf(action, holds ? "then" : "else");
        if (branch != nullptr && branch->is_array()) runEach(*branch, game);
        return;
    }
    // Keys that name no verb are passed over: in {"count": 2, "give": "rope"}, count is skipped
    // and give runs with it as an argument. The first verb found ends the search even if its value
    // is unusable, so {"message": 5, "sound": "bell"} does nothing.
    for (const auto& [key, value] : action.items()) {
        auto verb = verbs().find(key);
        if (verb == verbs().end()) continue;
        verb->second(value, action, game);
        return;
    }
}

bool ActionRunner::test(const std::optional<std::string>& condition, ExprContext& context) {
    return !condition || test(std::string_view(*condition), context);
}

bool ActionRunner::test(std::string_view condition, ExprContext& context) {
    // Blank text must be answered here, since parsed gives none for it and the condition would
    // then fail.
    if (trimAsciiBlanks(condition).empty()) return true;
    // Held by value, not as a reference into the cache, so a clear during evaluation cannot
    // destroy it.
    const std::optional<Expr> expr = parsed(condition);
    return expr && expr->test(context);
}

std::optional<Expr> ActionRunner::parsed(std::string_view condition) {
    Cache& texts = cache();
    if (auto found = texts.find(condition); found != texts.end()) return found->second;
    // Failures are not remembered, so a text that does not parse is parsed again each time it is
    // asked for.
    std::optional<Expr> expr = Expr::tryParse(condition, nullptr);
    if (!expr) return std::nullopt;
    // Emptied only after a successful parse, so a bad text never costs the kept ones. With 4096
    // texts held, a new one leaves the cache holding just itself.
    if (texts.size() >= kCacheLimit) texts.clear();
    // The untrimmed text is the key, so "a>1" and "a > 1" would take two entries.
    texts.emplace(std::string(condition), *expr);
    return expr;
}

std::size_t ActionRunner::cacheSize() {
    return cache().size();
}

bool ActionRunner::cached(std::string_view condition) {
    // Only looks: unlike parsed, it never adds the text.
    return cache().find(condition) != cache().end();
}

}  // namespace quillmoor
