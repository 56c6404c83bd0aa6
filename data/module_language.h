#pragma once

// The two small languages inside module texts whose grammar belongs to the
// engine: conditions (the "if" of events, people, topics, objects, actions
// and cutscene steps) and the brace tokens of authors' texts ({name},
// {var:gold}).
//
// The module validator checks both before anyone plays a module, but the data
// layer may not depend on the engine, which parses and fills them at play. So
// the validator reads them through this interface, and whoever loads a module
// hands it the engine's implementation (engineModuleLanguage() in
// engine/core/module_language.h). There is then exactly one grammar: a
// condition the validator accepts is one the engine can parse.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor {

class ModuleLanguage {
  public:
    // A condition that parsed, as far as the validator looks into it. Every
    // list follows a pre-order walk of the condition (left before right,
    // arguments in order).
    class Condition {
      public:
        virtual ~Condition() = default;
        // The names of all identifiers, each once; true and false and the
        // names of calls are not identifiers.
        virtual std::vector<std::string> identifiers() const = 0;
        // The names of all calls, each once.
        virtual std::vector<std::string> functions() const = 0;
        // Every argument that is a string literal, of every call of exactly
        // that name; repeats stay.
        virtual std::vector<std::string> stringArgsOf(std::string_view function) const = 0;
    };

    // One brace token of a text as written: its name and its argument (none
    // without a colon).
    struct Token {
        std::string name;
        std::optional<std::string> argument;
        bool operator==(const Token&) const = default;
    };

    virtual ~ModuleLanguage() = default;

    // The condition, or null when it does not parse; `error` then holds the
    // parse error's text form (message, position and source). Never throws.
    virtual std::unique_ptr<const Condition> parseCondition(std::string_view text,
                                                            std::string& error) const = 0;

    // Every token of the text, left to right, as filling finds them.
    virtual std::vector<Token> tokensIn(std::string_view text) const = 0;

    // Whether filling knows the name (given in lower case) as a token
    // without an argument: name, name2 to name8, class, he, him ...
    virtual bool isTextToken(std::string_view lowerCaseName) const = 0;
};

}  // namespace quillmoor
