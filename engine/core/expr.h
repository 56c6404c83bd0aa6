#pragma once

// The condition language of modules: integers, strings, booleans, variables,
// function calls and the usual operators, loosely typed so that evaluation
// never fails. A text is parsed once into an Expr and evaluated against the
// running game as often as needed.
//
// Conditions come from modules that may have been downloaded: any text gives
// an Expr or an ExprError, never a crash. The depth of the tree is capped
// (kMaxDepth), and evaluation recurses no deeper than the tree.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/value.h"

namespace quillmoor {

class Rng;

// The vocabulary of conditions, answered by the running game. The evaluator
// applies the argument rules itself (counts, conversions, clamps, the moon
// index, when rand draws), so each routine gets ready-made arguments. It calls
// them lazily: the right side of && and || is not evaluated when the left side
// decides, so neither its lookups nor its rand draws happen.
class ExprContext {
  public:
    virtual ~ExprContext() = default;

    // An identifier: gold, food, party_size, turn, level, map, x, y, else the
    // module variable of that name; null when none is declared. Case matters.
    virtual Value variable(const std::string& name) = 0;

    // var(id): the module variable of that id, also when it shares its name
    // with a built-in identifier; null when it is not declared.
    virtual Value var(const std::string& id) = 0;
    // visited(id): the id is a map or dungeon the party has entered this game.
    virtual bool wasVisited(const std::string& placeId) = 0;
    // count_item(id): how many of the item the party holds (has_item is a
    // count of one or more).
    virtual std::int64_t countItem(const std::string& itemId) = 0;
    // in_party(id): a member joined as that NPC.
    virtual bool inParty(const std::string& npcId) = 0;

    // The member routines take the member number as written, counted from 1
    // in party order; any number without a member (0, negative, past the
    // party) gives none.
    //
    // class_of(n): the member's class id.
    virtual std::optional<std::string> classOf(std::int64_t member) = 0;
    // stat(n, name): hp, maxhp, mp, level, xp, else the statistic of that id
    // (0 when the member has none). The name is compared exactly.
    virtual std::optional<std::int64_t> stat(std::int64_t member, const std::string& name) = 0;
    // status(n): "G", "P", "S" or "D".
    virtual std::optional<std::string> status(std::int64_t member) = 0;

    // One phase, 0 to 7, per moon of the rules in their order (see moon.h);
    // empty inside a dungeon.
    virtual std::vector<std::int64_t> moonPhases() = 0;

    // The game's generator, from which rand draws.
    virtual Rng& generator() = 0;
};

// The one error of the language, raised only while parsing.
class ExprError : public std::exception {
  public:
    ExprError(std::string message, std::string source, std::size_t position);

    const std::string& message() const { return message_; }
    // The whole text being parsed.
    const std::string& source() const { return source_; }
    // Where the error was found, in UTF-16 code units from 0.
    std::size_t position() const { return position_; }

    // The message, " at ", the position counted from 1, " in " and the source
    // in double quotes: unterminated string at 1 in "'abc"
    std::string toString() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    std::string message_;
    std::string source_;
    std::size_t position_;
    std::string text_;
};

// A parsed condition. Immutable; copies share the tree, and it holds no
// reference to any game.
class Expr {
  public:
    // The deepest tree (and the deepest nesting of parentheses, prefixes and
    // calls) a condition may have. Real conditions stay far below it; deeper
    // texts fail with "expression nested too deeply".
    static constexpr int kMaxDepth = 256;

    // Parses the text; throws ExprError.
    static Expr parse(std::string_view source);
    // Parses the text; on an ExprError hands it to onError and gives none.
    static std::optional<Expr> tryParse(std::string_view source,
                                        const std::function<void(const ExprError&)>& onError);

    const std::string& source() const;

    Value eval(ExprContext& context) const;
    // truthy of eval.
    bool test(ExprContext& context) const;

    // The analysis getters, each name or argument in the order a pre-order
    // walk first meets it (left before right, arguments in order).
    // The names of all calls, each once.
    std::vector<std::string> functions() const;
    // The names of all identifiers, each once; true, false and call names are
    // not identifiers, identifiers inside call arguments are.
    std::vector<std::string> identifiers() const;
    // Every argument that is a string literal, of every call of that exact
    // name; repeats stay.
    std::vector<std::string> stringArgsOf(std::string_view function) const;

    // The conversions shared by every operator and by the variable store.
    // Truth: null, false, 0 and the empty string are false; all else is true
    // (so the strings "0" and "false" are true).
    static bool truthy(const Value& value);
    // Integer reading: null 0, true 1, false 0, an integer itself, a string the
    // integer it spells (surrounding white space, one sign, and the hex prefix
    // 0x accepted), any other string 0.
    static std::int64_t asInt(const Value& value);
    // Text form: a string itself, an integer in decimal, "true" or "false",
    // and null the empty text.
    static std::string text(const Value& value);
    // Equality as == has it: case-blind texts when either side is a string,
    // else truths when either is a boolean, else integer readings.
    static bool equals(const Value& a, const Value& b);

    struct Tree;

  private:
    explicit Expr(std::shared_ptr<const Tree> tree) : tree_(std::move(tree)) {}

    std::shared_ptr<const Tree> tree_;
};

}  // namespace quillmoor
