#pragma once

// The brace tokens of authors' texts: {name}, {name2} to {name8}, {class},
// the words that follow the hero's sex ({he}, {Him}, {HIS}, ...) and
// {var:id}. A token is a brace, a letter, then letters, digits and
// underscores, optionally a colon and an argument of letters, digits and
// underscores, and a closing brace; any other text in braces is no token.
//
// Filling is one pass from left to right: what a token is replaced by is
// never scanned again, so a player's name or a variable's text that looks
// like a token is shown as it stands.
//
// A filled text holds at most kMaxFilledBytes: a module can make a variable
// megabytes long and name it thousands of times in one message, and the rest
// past the bound is cut rather than built.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/value.h"

namespace quillmoor {

// The most bytes a filled text holds: hundreds of screens of the log or of a
// reader, far past anything an author writes.
inline constexpr std::size_t kMaxFilledBytes = 64 * 1024;

// What filling needs to know of the party. The hero is the first member.
struct FillParty {
    std::string className;           // the hero's class name; empty without one
    bool female = false;             // the hero's sex is "female"
    std::vector<std::string> names;  // every member in party order, the fallen too
    bool other = false;              // the hero's sex is "other"
    // The value behind {var:id}; none: every such token fills as empty.
    std::function<Value(const std::string&)> lookup;
};

// The text with its tokens replaced. Unknown tokens stay exactly as written;
// a {var:id} whose value is null becomes the empty text. Past kMaxFilledBytes
// the text is cut, between two characters.
std::string fillText(std::string_view text, const FillParty& party);

// One token as written: its name and its argument (none without a colon).
struct TextToken {
    std::string name;
    std::optional<std::string> argument;
    bool operator==(const TextToken&) const = default;
};

// Every token of the text, left to right; nothing is replaced or tested.
std::vector<TextToken> tokensIn(std::string_view text);

// The token names that fill without an argument (lower case): name, name2 to
// name8, class, he, him, his, himself, man, sir, lad.
const std::set<std::string, std::less<>>& textTokens();

}  // namespace quillmoor
