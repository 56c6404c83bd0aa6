#include "engine/core/text_fill.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "engine/core/expr.h"

namespace quillmoor {
namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isWordChar(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_';
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lower(c);
    return out;
}
std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = upper(c);
    return out;
}

// A token found at a brace: where it ends, its name and its argument, as
// views into the text.
struct Match {
    std::size_t end = 0;  // one past the closing brace
    std::string_view name;
    std::optional<std::string_view> argument;
};

// The token that begins at text[at] == '{', if one does.
std::optional<Match> matchAt(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;
    if (i >= text.size() || !isAsciiLetter(text[i])) return std::nullopt;
    const std::size_t nameStart = i;
    while (i < text.size() && isWordChar(text[i]))
        ++i;
    Match match;
    match.name = text.substr(nameStart, i - nameStart);
    if (i < text.size() && text[i] == ':') {
        const std::size_t argStart = ++i;
        while (i < text.size() && isWordChar(text[i]))
            ++i;
        if (i == argStart) return std::nullopt;
        match.argument = text.substr(argStart, i - argStart);
    }
    if (i >= text.size() || text[i] != '}') return std::nullopt;
    match.end = i + 1;
    return match;
}

// Calls found(start, match) for every token, left to right, never
// overlapping, until found gives false.
template <typename Found>
void scanTokens(std::string_view text, Found&& found) {
    std::size_t at = text.find('{');
    while (at != std::string_view::npos) {
        if (std::optional<Match> match = matchAt(text, at)) {
            if (!found(at, *match)) return;
            at = text.find('{', match->end);
        } else {
            at = text.find('{', at + 1);
        }
    }
}

// Appends as much of the piece as keeps the text within one byte past the
// bound (that byte tells cutToBound where a character ends); false once the
// text is past the bound.
bool appendWithinBound(std::string& out, std::string_view piece) {
    if (out.size() <= kMaxFilledBytes)
        out.append(piece.substr(0, kMaxFilledBytes + 1 - out.size()));
    return out.size() <= kMaxFilledBytes;
}

// Cuts a text past the bound back to it, at the start of the character that
// would straddle it.
void cutToBound(std::string& out) {
    if (out.size() <= kMaxFilledBytes) return;
    std::size_t end = kMaxFilledBytes;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80)
        --end;
    out.resize(end);
}

struct SexWord {
    std::string_view word;
    std::string_view male;
    std::string_view female;
    std::string_view other;
};

constexpr std::array<SexWord, 7> kSexWords = {{
    {"he", "he", "she", "they"},
    {"him", "him", "her", "them"},
    {"his", "his", "her", "their"},
    {"himself", "himself", "herself", "themself"},
    {"man", "man", "woman", "person"},
    {"sir", "sir", "madam", "friend"},
    {"lad", "lad", "lass", "youngster"},
}};

// The chosen form in the case the token was written in: HE capitals, he (or
// hIS) as in the table, He (or HiM) with a capital first letter.
std::string inCaseOf(std::string_view written, std::string_view form) {
    if (written == upperAscii(written)) return upperAscii(form);
    std::string out(form);
    if (written.front() != lower(written.front()) && !out.empty()) out.front() = upper(out.front());
    return out;
}

// The replacement of a token, or none to leave it as written.
std::optional<std::string> replacement(const Match& match, const FillParty& party) {
    const std::string name = lowerAscii(match.name);
    if (match.argument) {
        if (name != "var") return std::nullopt;
        if (!party.lookup) return std::string();
        return Expr::text(party.lookup(std::string(*match.argument)));
    }
    if (name == "name") return party.names.empty() ? std::string() : party.names.front();
    if (name.size() == 5 && name.starts_with("name") && name[4] >= '2' && name[4] <= '8') {
        const auto index = static_cast<std::size_t>(name[4] - '1');
        return index < party.names.size() ? party.names[index] : std::string();
    }
    if (name == "class") return party.className;
    for (const SexWord& word : kSexWords) {
        if (word.word != name) continue;
        const std::string_view form =
            party.other ? word.other : (party.female ? word.female : word.male);
        return inCaseOf(match.name, form);
    }
    return std::nullopt;
}

}  // namespace

std::string fillText(std::string_view text, const FillParty& party) {
    std::string out;
    // Most texts hold no brace at all.
    if (text.find('{') == std::string_view::npos) {
        appendWithinBound(out, text);
        cutToBound(out);
        return out;
    }
    out.reserve(std::min(text.size(), kMaxFilledBytes + 1));
    std::size_t copied = 0;
    bool room = true;
    scanTokens(text, [&](std::size_t start, const Match& match) {
        std::optional<std::string> filled = replacement(match, party);
        if (!filled) return true;
        room = appendWithinBound(out, text.substr(copied, start - copied)) &&
               appendWithinBound(out, *filled);
        copied = match.end;
        return room;
    });
    if (room) appendWithinBound(out, text.substr(copied));
    cutToBound(out);
    return out;
}

std::vector<TextToken> tokensIn(std::string_view text) {
    std::vector<TextToken> tokens;
    scanTokens(text, [&](std::size_t, const Match& match) {
        TextToken token{.name = std::string(match.name)};
        if (match.argument) token.argument = std::string(*match.argument);
        tokens.push_back(std::move(token));
        return true;
    });
    return tokens;
}

const std::set<std::string, std::less<>>& textTokens() {
    static const std::set<std::string, std::less<>> tokens = [] {
        std::set<std::string, std::less<>> names = {"name", "class"};
        for (char digit = '2'; digit <= '8'; ++digit)
            names.insert(std::string("name") + digit);
        for (const SexWord& word : kSexWords)
            names.emplace(word.word);
        return names;
    }();
    return tokens;
}

}  // namespace quillmoor
