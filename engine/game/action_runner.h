#pragma once

// Runs the actions of modules (events, topics, items, dungeon rooms, the end
// of a cutscene) against a game, and answers every condition text of the
// engine through one process-wide cache of parsed conditions.
//
// An action is a JSON object kept as the module wrote it: either a
// conditional ({"if": text, "then": [...], "else": [...]}) or a verb action,
// whose first key that names a verb decides what runs; its value and the
// object's other keys are the verb's arguments. Modules may be downloaded:
// whatever an action or a condition holds, running it never throws. A
// condition that does not parse does not hold.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/json.h"
#include "engine/core/expr.h"

namespace quillmoor {

class Game;

class ActionRunner {
  public:
    ActionRunner() = delete;

    // The cache holds at most this many texts; a new text beyond it empties
    // the cache first.
    static constexpr std::size_t kCacheLimit = 4096;

    // Runs each action of the list in order (elements that are not objects
    // are skipped).
    static void run(const std::vector<Json>& actions, Game& game);
    // Runs one conditional or one verb action.
    static void _one(const Json& action, Game& game);

    // Whether the condition holds: a missing text, or one that is empty after
    // trimming white space, holds; a text that does not parse does not.
    static bool test(const std::optional<std::string>& condition, ExprContext& context);
    static bool test(std::string_view condition, ExprContext& context);
    static bool test(const std::string& condition, ExprContext& context) {
        return test(std::string_view(condition), context);
    }
    static bool test(const char* condition, ExprContext& context) {
        return test(std::string_view(condition), context);
    }

    // The parsed condition, from the cache or parsed and kept; none when the
    // text does not parse (nothing is kept then). The text is the key exactly
    // as written. A blank text does not parse: callers that treat a missing
    // or blank condition as holding test that first (test does).
    static std::optional<Expr> parsed(std::string_view condition);

    // How many texts the cache holds now.
    static std::size_t cacheSize();
    // Whether the text is in the cache.
    static bool cached(std::string_view condition);
};

}  // namespace quillmoor
