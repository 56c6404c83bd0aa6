/*
 * Adapts the engine's condition parser and text token finder to the interface the data layer's
 * validator uses. Parsing wraps an Expr in a Condition that answers questions about its names, and
 * token results are converted to the interface's own type. The one shared object holds no state.
 */
#include "engine/core/module_language.h"

#include <utility>

#include "engine/core/expr.h"
#include "engine/core/text_fill.h"

namespace quillmoor {
namespace {

class ParsedCondition final : public ModuleLanguage::Condition {
  public:
    explicit ParsedCondition(Expr expr) : expr_(std::move(expr)) {}

    std::vector<std::string> identifiers() const override { return expr_.identifiers(); }
    std::vector<std::string> functions() const override { return expr_.functions(); }
    std::vector<std::string> stringArgsOf(std::string_view function) const override {
        return expr_.stringArgsOf(function);
    }

  private:
    Expr expr_;
};

class EngineLanguage final : public ModuleLanguage {
  public:
    std::unique_ptr<const Condition> parseCondition(std::string_view text,
                                                    std::string& error) const override {
        // The callback only records the fault's text; error is left as it was when no fault is
        // reported.
        std::optional<Expr> expr =
            Expr::tryParse(text, [&](const ExprError& fault) { error = fault.toString(); });
        if (!expr) return nullptr;
        return std::make_unique<ParsedCondition>(std::move(*expr));
    }

    std::vector<Token> tokensIn(std::string_view text) const override {
        std::vector<Token> tokens;
        // The qualification is needed: inside the class the bare name finds this member, which
        // hides the namespace's function.
        for (TextToken& token : quillmoor::tokensIn(text))
            tokens.push_back({std::move(token.name), std::move(token.argument)});
        return tokens;
    }

    bool isTextToken(std::string_view lowerCaseName) const override {
        return textTokens().contains(lowerCaseName);
    }
};

}  // namespace

const ModuleLanguage& engineModuleLanguage() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const EngineLanguage language;
    return language;
}

}  // namespace quillmoor
