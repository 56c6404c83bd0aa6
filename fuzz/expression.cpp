/*
 * Parses the input bytes as a condition and, when that works, puts the tree through listing,
 * evaluation, conversion, comparison and testing. Evaluation asks FuzzGame, whose answers follow
 * from the arguments and a generator with a fixed seed, so the same bytes replay the same way. A
 * failed parse leaves its summary through the error callback, and nothing is evaluated.
 */
#include <string>
#include <string_view>

#include "engine/core/expr.h"
#include "engine/core/rng.h"
#include "fuzz/fuzz_targets.h"

namespace quillmoor::fuzz {
namespace {

// A made-up game whose answers depend on the names asked for, so that every
// kind of value reaches the operators.
class FuzzGame : public ExprContext {
  public:
    Value variable(const std::string& name) override { return valueOf(name); }
    // The added "#" makes the name one longer, so one name gives different kinds here and in
    // variable(): "gold" is text there and Null here.
    Value var(const std::string& id) override { return valueOf(id + "#"); }
    bool wasVisited(const std::string& placeId) override { return placeId.size() % 2 == 1; }
    std::int64_t countItem(const std::string& itemId) override {
        // Short ids reach zero and below: "ab" counts 0 and an empty id -2.
        return static_cast<std::int64_t>(itemId.size()) - 2;
    }
    bool inParty(const std::string& npcId) override { return npcId.starts_with("a"); }
    std::optional<std::string> classOf(std::int64_t member) override {
        if (member < 1 || member > 4) return std::nullopt;
        return "class" + std::to_string(member);
    }
    std::optional<std::int64_t> stat(std::int64_t member, const std::string& name) override {
        if (member < 1 || member > 4) return std::nullopt;
        // "hp" is the largest 64-bit value, so that sums on it meet the edge of the range.
        return name == "hp" ? 9223372036854775807 : static_cast<std::int64_t>(name.size());
    }
    std::optional<std::string> status(std::int64_t member) override {
        if (member < 1 || member > 4) return std::nullopt;
        return std::string(1, "GPSD"[member - 1]);
    }
    std::vector<std::int64_t> moonPhases() override { return {0, 3, 7}; }
    Rng& generator() override { return rng_; }

  private:
    static Value valueOf(const std::string& name) {
        switch (name.size() % 5) {
            case 0:
                return Null{};
            case 1:
                // The product wraps as unsigned before the cast; length 1 already gives a negative
                // number.
                return static_cast<std::int64_t>(0x9E3779B97F4A7C15ull * name.size());
            case 2:
                return name;
            case 3:
                return name.size() % 2 == 1;
            default:
                // The length is at least 4 here, so two characters exist: "face" gives " 0xfa",
                // text that resembles a number.
                return std::string(" 0x") + name.substr(0, 2);
        }
    }

    Rng rng_{12345};
};

}  // namespace

std::string expression(Input input) {
    std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    std::string failure;
    // The error's text quotes the whole condition; the summary points into it.
    std::optional<Expr> expr = Expr::tryParse(text, [&](const ExprError& error) {
        (void)error.toString();
        failure = "error: " + error.message() + " at " + std::to_string(error.position() + 1);
    });
    if (!expr) return failure;
    std::vector<std::string> functions = expr->functions();
    std::vector<std::string> identifiers = expr->identifiers();
    // Each walks the whole tree: a few names show it well enough.
    for (std::size_t i = 0; i < functions.size() && i < 4; ++i)
        (void)expr->stringArgsOf(functions[i]);
    (void)expr->stringArgsOf("has_item");
    FuzzGame game;
    Value value = expr->eval(game);
    (void)Expr::asInt(value);
    (void)Expr::text(value);
    (void)Expr::equals(value, expr->eval(game));
    (void)expr->test(game);
    return std::to_string(identifiers.size()) + " identifier(s), " +
           std::to_string(functions.size()) + " function(s)";
}

}  // namespace quillmoor::fuzz
