/*
 * Parses conditions written in a small expression language and evaluates them against a context
 * that the caller supplies. Parsing converts the source to UTF-16, lexes it all once to find
 * lexing errors, then lexes it again token by token while a recursive descent parser appends nodes
 * to a flat tree. An Expr keeps that tree by shared pointer; evaluation and the listings of names
 * and string arguments start from its root index. Mistakes in the text surface while parsing, as
 * an ExprError, whereas evaluation reads operands of an unfitting type as 0, false or a text.
 */
#include "engine/core/expr.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "data/text.h"
#include "data/text_case.h"
#include "engine/core/rng.h"

namespace quillmoor {

// The parsed tree, kept flat: nodes refer to each other by index, and names,
// literals and call arguments live in side tables. Destroying a tree is then
// never recursive, however deep it is.
struct Expr::Tree {
    // The kind decides which of a, b and c a node uses and what they index.
    enum class Kind : std::uint8_t { literal, identifier, unary, binary, call };
    // Unary and binary operators share this enum. The value none marks nodes without an operator
    // and is also binaryOp's answer for a text that is no binary operator.
    enum class Op : std::uint8_t {
        none,
        orElse,
        andAlso,
        equal,
        notEqual,
        less,
        lessOrEqual,
        greater,
        greaterOrEqual,
        plus,
        minus,
        times,
        divide,
        remainder,
        negate,
        logicalNot,
    };
    // The functions of the vocabulary, resolved once when parsing.
    enum class Function : std::uint8_t {
        // A call of a name outside the vocabulary still parses; it evaluates its arguments and
        // gives null.
        unknown,
        var,
        visited,
        hasItem,
        countItem,
        classOf,
        inParty,
        stat,
        status,
        moon,
        rand,
    };

    struct Node {
        Kind kind = Kind::literal;
        Op op = Op::none;
        Function function = Function::unknown;
        // literal: index into literals; identifier and call: index into names;
        // unary: the operand; binary: the left operand.
        std::uint32_t a = 0;
        // binary: the right operand; call: first index into args.
        std::uint32_t b = 0;
        // call: the number of arguments.
        std::uint32_t c = 0;
    };

    std::string source;
    // Operands are appended before the node that uses them, so an index inside a node points to an
    // earlier node.
    std::vector<Node> nodes;
    std::vector<Value> literals;
    std::vector<std::string> names;
    // The argument lists of the calls, one after another, each a contiguous run of node indexes.
    // In f(1, g(2)) the list of g is finished first and takes entry 0; f then takes entries 1 and
    // 2.
    std::vector<std::uint32_t> args;
    std::uint32_t root = 0;
};

namespace {

using Tree = Expr::Tree;
using Node = Tree::Node;
using Kind = Tree::Kind;
using Op = Tree::Op;
using Function = Tree::Function;

// ---------------------------------------------------------------- lexing

enum class TokenKind : std::uint8_t { number, string, identifier, op, end };

// Positions and lengths are in UTF-16 code units of the source.
struct Token {
    TokenKind kind = TokenKind::end;
    std::size_t position = 0;
    // For a string this includes both quotes.
    std::size_t length = 0;
    // Set for number tokens; 0 for the others.
    std::int64_t number = 0;
};

// The position counts from 0; the message that ExprError builds shows it counted from 1.
struct LexError {
    std::string message;
    std::size_t position = 0;
};

// ASCII digits only, so that subtracting u'0' in the lexer gives 0 to 9.
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Two-character operators: && || == != <= >=, tried before the one-character
// ones ! < > + - * / % ( ) and the comma.

// Reads one token at a time, so that the parser never holds a list of tokens:
// a hostile text of a million parentheses costs no more than its own size.
class Lexer {
  public:
    // The lexer keeps a view, so the UTF-16 text must outlive it.
    explicit Lexer(std::u16string_view source) : source_(source) {}

    // The token at or after `from`; on a lexing error, none and the error.
    std::optional<Token> scan(std::size_t from, LexError& error) const {
        const std::size_t n = source_.size();
        std::size_t i = from;
        while (i < n && isBlank(source_[i]))
            ++i;
        // The end token sits at the text's end with length 0, so advancing past it gives the end
        // token again.
        if (i >= n) return Token{TokenKind::end, n, 0, 0};
        const char16_t c = source_[i];
        if (c == u'"' || c == u'\'') {
            // A string runs to the next quote of the kind that opened it, with no escapes: "it's"
            // is one string, and a string cannot hold its own kind of quote. When the closing
            // quote is missing, the error points at the opening one.
            const std::size_t close = source_.find(c, i + 1);
            if (close == std::u16string_view::npos) {
                error = {"unterminated string", i};
                return std::nullopt;
            }
            return Token{TokenKind::string, i, close - i + 1, 0};
        }
        if (isDigit(c)) {
            constexpr auto kMax =
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            std::uint64_t value = 0;
            bool tooLarge = false;
            std::size_t j = i;
            for (; j < n && isDigit(source_[j]); ++j) {
                const auto digit = static_cast<std::uint64_t>(source_[j] - u'0');
                // The limit is tested before multiplying, so value never overflows. For a last
                // digit of 7 the bound is 922337203685477580, which lets 9223372036854775807
                // through; for 8 it is one less, and 9223372036854775808 is refused. A minus sign
                // is a token of its own, so negated numbers have the same limit.
                if (value > (kMax - digit) / 10) tooLarge = true;
                if (!tooLarge) value = value * 10 + digit;
            }
            if (tooLarge) {
                error = {"number too large", i};
                return std::nullopt;
            }
            return Token{TokenKind::number, i, j - i, static_cast<std::int64_t>(value)};
        }
        // A name cannot start with a digit: 2x lexes as the number 2 and the name x, which the
        // parser then refuses as unexpected.
        if (isLetter(c) || c == u'_') {
            std::size_t j = i + 1;
            while (j < n && (isLetter(source_[j]) || isDigit(source_[j]) || source_[j] == u'_'))
                ++j;
            return Token{TokenKind::identifier, i, j - i, 0};
        }
        if (i + 1 < n) {
            const char16_t next = source_[i + 1];
            // Tried first so that <= is not split into < and a stray =. A single &, | or = is no
            // operator and ends as an unexpected character.
            const bool pair = (c == u'&' && next == u'&') || (c == u'|' && next == u'|') ||
                              (next == u'=' && (c == u'=' || c == u'!' || c == u'<' || c == u'>'));
            if (pair) return Token{TokenKind::op, i, 2, 0};
        }
        switch (c) {
            case u'!':
            case u'<':
            case u'>':
            case u'+':
            case u'-':
            case u'*':
            case u'/':
            case u'%':
            case u'(':
            case u')':
            case u',':
                return Token{TokenKind::op, i, 1, 0};
            default:
                break;
        }
        // Name the whole character, not half of a surrogate pair.
        std::size_t width = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && source_[i + 1] >= 0xDC00 &&
            source_[i + 1] <= 0xDFFF) {
            width = 2;
        }
        error = {"unexpected character \"" + fromUtf16(source_.substr(i, width)) + "\"", i};
        return std::nullopt;
    }

  private:
    std::u16string_view source_;
};

// ---------------------------------------------------------------- parsing

constexpr const char* kTooDeep = "expression nested too deeply";

// A higher level binds tighter. Level 0 means no binary operator, which is where parseBinary
// stops.
int binaryLevel(Op op) {
    switch (op) {
        case Op::orElse:
            return 1;
        case Op::andAlso:
            return 2;
        case Op::equal:
        case Op::notEqual:
            return 3;
        case Op::less:
        case Op::lessOrEqual:
        case Op::greater:
        case Op::greaterOrEqual:
            return 4;
        case Op::plus:
        case Op::minus:
            return 5;
        case Op::times:
        case Op::divide:
        case Op::remainder:
            return 6;
        case Op::none:
        case Op::negate:
        case Op::logicalNot:
            return 0;
    }
    return 0;
}

// Parentheses, the comma and ! are operator tokens too, but give none here, so they end a chain of
// binary operators.
Op binaryOp(std::u16string_view text) {
    static constexpr std::pair<std::u16string_view, Op> kOps[] = {
        {u"||", Op::orElse},   {u"&&", Op::andAlso},
        {u"==", Op::equal},    {u"!=", Op::notEqual},
        {u"<", Op::less},      {u"<=", Op::lessOrEqual},
        {u">", Op::greater},   {u">=", Op::greaterOrEqual},
        {u"+", Op::plus},      {u"-", Op::minus},
        {u"*", Op::times},     {u"/", Op::divide},
        {u"%", Op::remainder},
    };
    for (const auto& [spelling, op] : kOps) {
        if (spelling == text) return op;
    }
    return Op::none;
}

// The spelling must match exactly, case included.
Function functionNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Function> kFunctions[] = {
        {"var", Function::var},          {"visited", Function::visited},
        {"has_item", Function::hasItem}, {"count_item", Function::countItem},
        {"class_of", Function::classOf}, {"in_party", Function::inParty},
        {"stat", Function::stat},        {"status", Function::status},
        {"moon", Function::moon},        {"rand", Function::rand},
    };
    for (const auto& [spelling, function] : kFunctions) {
        if (spelling == name) return function;
    }
    return Function::unknown;
}

// Recursive descent with one token of lookahead. Each parse method starts with current_ on the
// first token of its piece, leaves it on the first token after, and returns the index of the node
// it made. The parser holds views and a reference, so the source, its UTF-16 form and the tree
// must outlive it.
class Parser {
  public:
    Parser(std::string_view source, std::u16string_view units, Tree& tree)
        : source_(source), units_(units), lexer_(units), tree_(tree) {}

    void run() {
        // The whole text is lexed first, so that a lexing error anywhere wins
        // over a syntax error before it.
        LexError error;
        // For the text ) "abc this reports the unterminated string rather than the unexpected
        // parenthesis. The loop ends because every token except the end has a length of at least
        // 1.
        for (std::size_t at = 0;;) {
            const std::optional<Token> token = lexer_.scan(at, error);
            if (!token) fail(std::move(error.message), error.position);
            if (token->kind == TokenKind::end) break;
            at = token->position + token->length;
        }
        current_ = scan(0);
        tree_.root = parseExpr();
        // Whatever follows a complete expression is refused, as the second number in 1 2 or the
        // parenthesis in a).
        if (current_.kind != TokenKind::end) unexpected(current_);
    }

  private:
    // Counts the nesting of the descent (parentheses, prefixes, call
    // arguments), which a text can make deep without making the tree deep.
    class Nesting {
      public:
        explicit Nesting(Parser& parser) : parser_(parser) {
            // When this throws, the destructor does not run and the count stays raised. That does
            // no harm, as the exception ends the whole parse.
            if (++parser_.nesting_ > Expr::kMaxDepth) {
                parser_.fail(kTooDeep, parser_.current_.position);
            }
        }
        // Levels are given back on the way out, so neighbours do not add up: (1)+(1) nests no
        // deeper than (1).
        ~Nesting() { --parser_.nesting_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

      private:
        Parser& parser_;
    };

    [[noreturn]] void fail(std::string message, std::size_t position) const {
        throw ExprError(std::move(message), std::string(source_), position);
    }

    // After the first pass in run, the same positions lex without error, so the failure branch
    // matters only if scan is ever used before that pass.
    Token scan(std::size_t from) const {
        LexError error;
        std::optional<Token> token = lexer_.scan(from, error);
        if (!token) fail(std::move(error.message), error.position);
        return *token;
    }

    void advance() { current_ = scan(current_.position + current_.length); }

    std::u16string_view spelling(const Token& token) const {
        return units_.substr(token.position, token.length);
    }

    bool isOp(const Token& token, std::u16string_view op) const {
        return token.kind == TokenKind::op && spelling(token) == op;
    }

    [[noreturn]] void unexpected(const Token& token) const {
        fail("unexpected \"" + fromUtf16(spelling(token)) + "\"", token.position);
    }

    // The height is the number of nodes on the longest way down to a leaf, 1 for a leaf. It needs
    // its own check beside Nesting, since a chain such as 1+1+1 has height 3 while its operands
    // nest one level deep. Evaluator and walk recurse over the finished tree and rely on this cap.
    std::uint32_t addNode(Node node, int height, std::size_t position) {
        if (height > Expr::kMaxDepth) fail(kTooDeep, position);
        tree_.nodes.push_back(node);
        // Kept in step with the nodes, one height for each under the same index.
        heights_.push_back(static_cast<std::uint16_t>(height));
        return static_cast<std::uint32_t>(tree_.nodes.size() - 1);
    }

    int heightOf(std::uint32_t node) const { return heights_[node]; }

    // Takes its error position from current_, so it must be called before advancing past the
    // literal.
    std::uint32_t addLiteral(Value value) {
        tree_.literals.push_back(std::move(value));
        Node node{.kind = Kind::literal,
                  .a = static_cast<std::uint32_t>(tree_.literals.size() - 1)};
        return addNode(node, 1, current_.position);
    }

    // Names are not merged: each use adds an entry, and the listings drop repeats later.
    std::uint32_t addName(std::string name) {
        tree_.names.push_back(std::move(name));
        return static_cast<std::uint32_t>(tree_.names.size() - 1);
    }

    std::uint32_t parseExpr() {
        // Only a piece that is missing altogether counts as empty, as in an empty text or after an
        // opening parenthesis. A missing operand, as in 1 +, is reported by parsePrimary as an
        // unexpected end.
        if (current_.kind == TokenKind::end) fail("empty expression", 0);
        return parseBinary(1);
    }

    // The six binary levels, loosest first, all left-associative.
    std::uint32_t parseBinary(int minLevel) {
        std::uint32_t left = parseUnary();
        while (current_.kind == TokenKind::op) {
            const Op op = binaryOp(spelling(current_));
            const int level = binaryLevel(op);
            // Level 0 covers tokens such as a closing parenthesis, which the caller deals with. An
            // operator looser than minLevel is left for an outer call to pick up.
            if (level == 0 || level < minLevel) break;
            const std::size_t at = current_.position;
            advance();
            // Asking for a tighter level on the right makes equal operators group to the left. In
            // 8-3-2 the right side of the first minus stops at the second, giving (8-3)-2 = 3; in
            // 1+2*3 the right side takes the product, giving 7. The levels also bound this
            // recursion, so it needs no Nesting.
            const std::uint32_t right = parseBinary(level + 1);
            left = addNode({.kind = Kind::binary, .op = op, .a = left, .b = right},
                           1 + std::max(heightOf(left), heightOf(right)), at);
        }
        return left;
    }

    std::uint32_t parseUnary() {
        // Parentheses, arguments and prefixes all come back through this method, so one guard here
        // counts every kind of nesting.
        Nesting nesting(*this);
        if (isOp(current_, u"!") || isOp(current_, u"-")) {
            const Op op = isOp(current_, u"!") ? Op::logicalNot : Op::negate;
            const std::size_t at = current_.position;
            advance();
            // The operand is another unary piece, not a binary one, so prefixes bind tighter than
            // any binary operator: !a == b reads as (!a) == b, and --1 is two negations.
            const std::uint32_t operand = parseUnary();
            return addNode({.kind = Kind::unary, .op = op, .a = operand}, 1 + heightOf(operand),
                           at);
        }
        return parsePrimary();
    }

    std::uint32_t parsePrimary() {
        switch (current_.kind) {
            case TokenKind::number: {
                const std::uint32_t node = addLiteral(current_.number);
                advance();
                return node;
            }
            case TokenKind::string: {
                Token token = current_;
                // Leaves out the quotes at both ends; the text between them is taken as it stands.
                const std::uint32_t node =
                    addLiteral(fromUtf16(units_.substr(token.position + 1, token.length - 2)));
                advance();
                return node;
            }
            case TokenKind::identifier:
                return parseName();
            case TokenKind::op:
                if (isOp(current_, u"(")) {
                    advance();
                    // Parentheses add no node of their own; the grouping lives on in the shape of
                    // the tree.
                    const std::uint32_t inner = parseExpr();
                    expectClose();
                    return inner;
                }
                // An operator where an operand should stand, as in * 2 or (). This throws, so
                // control never falls into the next case.
                unexpected(current_);
            case TokenKind::end:
                fail("unexpected end", current_.position);
        }
        unexpected(current_);
    }

    // An identifier: a boolean literal, a call, or a variable.
    std::uint32_t parseName() {
        // A copy, because advance overwrites current_ while the name and its position are still
        // needed.
        const Token token = current_;
        std::string name = fromUtf16(spelling(token));
        // Checked before looking for a parenthesis, so true(1) is refused at the parenthesis. Only
        // lower case counts: True is a variable.
        if (name == "true" || name == "false") {
            const std::uint32_t node = addLiteral(name == "true");
            advance();
            return node;
        }
        advance();
        // Without a parenthesis any name is a variable, even one from the function table such as
        // moon.
        if (!isOp(current_, u"(")) {
            return addNode({.kind = Kind::identifier, .a = addName(std::move(name))}, 1,
                           token.position);
        }
        advance();
        // Collected apart from the tree, because calls nested in the arguments append their own
        // lists to tree_.args in the meantime. Writing there directly would break up this call's
        // run.
        std::vector<std::uint32_t> args;
        if (isOp(current_, u")")) {
            advance();
        } else {
            args.push_back(parseExpr());
            while (isOp(current_, u",")) {
                advance();
                // The same steps as parseExpr. A comma followed by a closing parenthesis is
                // refused further down, as f(1,) has no operand there.
                if (current_.kind == TokenKind::end) fail("empty expression", 0);
                args.push_back(parseBinary(1));
            }
            expectClose();
        }
        // A call without arguments is a leaf; otherwise it stands one above its highest argument.
        int height = 1;
        for (std::uint32_t arg : args)
            height = std::max(height, 1 + heightOf(arg));
        // Must come before the name is moved into the tree below.
        const Function function = functionNamed(name);
        const auto first = static_cast<std::uint32_t>(tree_.args.size());
        tree_.args.insert(tree_.args.end(), args.begin(), args.end());
        return addNode({.kind = Kind::call,
                        .function = function,
                        .a = addName(std::move(name)),
                        .b = first,
                        .c = static_cast<std::uint32_t>(args.size())},
                       height, token.position);
    }

    void expectClose() {
        if (!isOp(current_, u")")) fail("expected \")\"", current_.position);
        advance();
    }

    std::string_view source_;
    std::u16string_view units_;
    Lexer lexer_;
    Tree& tree_;
    // The lookahead token: the next one not yet consumed.
    Token current_;
    int nesting_ = 0;
    // Needed only while parsing, so it is not part of the tree.
    std::vector<std::uint16_t> heights_;
};

// ---------------------------------------------------------------- values

bool isString(const Value& v) {
    return std::holds_alternative<std::string>(v);
}

// The integer a text spells: surrounding white space, one sign and the hex
// prefix 0x; none for anything else, including numbers beyond 64 bits.
std::optional<std::int64_t> spelledInteger(std::string_view text) {
    // Declared at this level because text may end up as a view of it for the rest of the function.
    std::string trimmedStorage;
    text = trimAsciiBlanks(text);
    const auto nonAscii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    // The conversion to UTF-16 is skipped unless an end of the text is a non-ASCII byte.
    if (!text.empty() && (nonAscii(text.front()) || nonAscii(text.back()))) {
        // Other Unicode white space (a no-break space, say) trims too.
        std::u16string units = toUtf16(text);
        std::size_t start = 0;
        std::size_t end = units.size();
        // Testing single units is enough: every Unicode white space character lies in the basic
        // plane.
        while (start < end && u_isUWhiteSpace(units[start]))
            ++start;
        while (end > start && u_isUWhiteSpace(units[end - 1]))
            --end;
        trimmedStorage = fromUtf16(std::u16string_view(units).substr(start, end - start));
        text = trimmedStorage;
    }
    bool negative = false;
    // One sign at most, and before the prefix: -0x10 is -16, while --5 and 0x-10 fail at the
    // second sign in the digit loop.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Nothing is left after blanks, a sign or a bare 0x.
    if (text.empty()) return std::nullopt;
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // the magnitude of INT64_MIN
    std::uint64_t magnitude = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            // A blank between digits ends here too, so 1 2 spells no integer.
            return std::nullopt;
        }
        // Tested before multiplying, as in the lexer, but up to 2^63 so that -9223372036854775808
        // can be read. Hex digits are a magnitude, not a bit pattern: 0xFFFFFFFFFFFFFFFF gives
        // none, not -1.
        if (magnitude > (kLimit - digit) / base) return std::nullopt;
        magnitude = magnitude * base + digit;
    }
    // 2^63 itself fits only with a minus sign.
    if (!negative && magnitude == kLimit) return std::nullopt;
    // Two's complement conversion is exact here: the magnitude is at most 2^63.
    return negative ? static_cast<std::int64_t>(0 - magnitude)
                    : static_cast<std::int64_t>(magnitude);
}

// Ordering by UTF-16 code units, which differs from UTF-8 byte order for
// characters beyond the basic plane against those from U+E000 up.
int compareTexts(std::string_view a, std::string_view b) {
    // For ASCII the two orders agree, so the conversion is saved. Otherwise U+1F600, stored as
    // D83D DE00, sorts before U+FF01, although its UTF-8 bytes sort after. Callers may use only
    // the sign of the result.
    if (isAscii(a) && isAscii(b)) return a.compare(b);
    return toUtf16(a).compare(toUtf16(b));
}

// Two's complement arithmetic that wraps on overflow instead of being
// undefined.
std::int64_t wrap(std::uint64_t v) {
    return static_cast<std::int64_t>(v);
}
// Unsigned arithmetic is defined modulo 2^64, so sums, differences and products are worked out on
// these bits and turned back by wrap.
std::uint64_t bits(std::int64_t v) {
    return static_cast<std::uint64_t>(v);
}

// Dividing by zero gives 0 instead of failing. Other quotients are cut toward zero: -7 / 2 is -3.
std::int64_t quotient(std::int64_t a, std::int64_t b) {
    if (b == 0) return 0;
    if (b == -1) return wrap(0 - bits(a));  // INT64_MIN / -1 wraps to INT64_MIN
    return a / b;
}

// The result takes neither operand's sign: -7 % 3 and -7 % -3 are both 2, from a C++ remainder of
// -1 plus 3.
std::int64_t nonNegativeRemainder(std::int64_t a, std::int64_t b) {
    if (b == 0 || b == -1) return 0;  // x % -1 is 0, and INT64_MIN % -1 is undefined
    const std::int64_t r = a % b;
    if (r >= 0) return r;
    // r + |b| lies in (0, |b|), which fits even when |b| itself does not.
    const std::uint64_t magnitude = b < 0 ? 0 - bits(b) : bits(b);
    return wrap(bits(r) + magnitude);
}

// ---------------------------------------------------------------- evaluation

class Evaluator {
  public:
    // Keeps references, so the tree and the context must outlive the evaluator.
    Evaluator(const Tree& tree, ExprContext& context) : tree_(tree), context_(context) {}

    // Recurses as deep as the tree, which parsing capped.
    Value eval(std::uint32_t index) {
        const Node& node = tree_.nodes[index];
        switch (node.kind) {
            case Kind::literal:
                return tree_.literals[node.a];
            case Kind::identifier:
                return context_.variable(tree_.names[node.a]);
            case Kind::unary: {
                const Value operand = eval(node.a);
                if (node.op == Op::logicalNot) return !Expr::truthy(operand);
                // The operand is read as an integer first: minus the text 5 is -5, and minus a
                // text that spells no integer is 0. INT64_MIN wraps to itself.
                return wrap(0 - bits(Expr::asInt(operand)));
            }
            case Kind::binary:
                return binary(node);
            case Kind::call:
                return call(node);
        }
        return Null{};
    }

  private:
    Value binary(const Node& node) {
        // The right side is evaluated only when the left is true, so a skipped side makes no rand
        // draws and asks the context nothing. The result is always a boolean, never an operand: 5
        // && "a" is true.
        if (node.op == Op::andAlso) {
            if (!Expr::truthy(eval(node.a))) return false;
            return Expr::truthy(eval(node.b));
        }
        if (node.op == Op::orElse) {
            if (Expr::truthy(eval(node.a))) return true;
            return Expr::truthy(eval(node.b));
        }
        // Separate statements fix the order, left before right. C++ leaves it open within most
        // expressions, and rand draws on both sides would otherwise depend on the compiler.
        const Value left = eval(node.a);
        const Value right = eval(node.b);
        switch (node.op) {
            case Op::equal:
                return Expr::equals(left, right);
            case Op::notEqual:
                return !Expr::equals(left, right);
            case Op::plus:
                // One string is enough to join texts: "2" + 3 is 23, though "2" * 3 is 6. Grouping
                // to the left shows in 1 + 2 + "a", which is 3a. Null joins as nothing.
                if (isString(left) || isString(right)) return Expr::text(left) + Expr::text(right);
                return wrap(bits(Expr::asInt(left)) + bits(Expr::asInt(right)));
            case Op::minus:
                return wrap(bits(Expr::asInt(left)) - bits(Expr::asInt(right)));
            case Op::times:
                return wrap(bits(Expr::asInt(left)) * bits(Expr::asInt(right)));
            case Op::divide:
                return quotient(Expr::asInt(left), Expr::asInt(right));
            case Op::remainder:
                return nonNegativeRemainder(Expr::asInt(left), Expr::asInt(right));
            case Op::less:
            case Op::lessOrEqual:
            case Op::greater:
            case Op::greaterOrEqual: {
                int order;
                // Texts are ordered only against texts: "10" < "9" is true, but "10" < 9 compares
                // 10 with 9 and is false. Unlike Expr::equals, this order minds upper and lower
                // case.
                if (isString(left) && isString(right)) {
                    order = compareTexts(std::get<std::string>(left), std::get<std::string>(right));
                } else {
                    const std::int64_t l = Expr::asInt(left);
                    const std::int64_t r = Expr::asInt(right);
                    order = l < r ? -1 : (l > r ? 1 : 0);
                }
                if (node.op == Op::less) return order < 0;
                if (node.op == Op::lessOrEqual) return order <= 0;
                if (node.op == Op::greater) return order > 0;
                return order >= 0;
            }
            case Op::none:
            case Op::orElse:
            case Op::andAlso:
            case Op::negate:
            case Op::logicalNot:
                break;
        }
        // The parser builds no binary node with these operators; null keeps the function total.
        return Null{};
    }

    Value call(const Node& node) {
        // Every argument is evaluated, left to right, even those the function
        // ignores and those of unknown functions: their rand draws count.
        std::vector<Value> args;
        args.reserve(node.c);
        for (std::uint32_t i = 0; i < node.c; ++i)
            args.push_back(eval(tree_.args[node.b + i]));
        const Value none;
        // A missing argument reads as null, and so as 0 where a number is wanted: class_of() asks
        // about index 0.
        const Value& first = args.empty() ? none : args[0];
        // An id argument reads null, or a missing argument, as the text null.
        const auto id = [&] {
            return std::holds_alternative<Null>(first) ? std::string("null") : Expr::text(first);
        };
        // Turns an empty optional from the context into null.
        const auto orNull = [](auto&& optional) -> Value {
            if (!optional) return Null{};
            return Value(*optional);
        };
        switch (node.function) {
            case Function::var:
                return context_.var(id());
            case Function::visited:
                return context_.wasVisited(id());
            case Function::hasItem:
                return context_.countItem(id()) > 0;
            case Function::countItem:
                return context_.countItem(id());
            case Function::inParty:
                return context_.inParty(id());
            case Function::classOf:
                return orNull(context_.classOf(Expr::asInt(first)));
            case Function::status:
                return orNull(context_.status(Expr::asInt(first)));
            case Function::stat:
                // Without a second argument the context is not asked.
                if (args.size() < 2) return Null{};
                // A null second argument becomes an empty text here, unlike the text null that id
                // gives.
                return orNull(context_.stat(Expr::asInt(first), Expr::text(args[1])));
            case Function::moon: {
                const std::int64_t index = Expr::asInt(first);
                const std::vector<std::int64_t> phases = context_.moonPhases();
                // The range is checked while the index is still signed, so a negative one cannot
                // turn into a huge unsigned index.
                if (index < 0 || index >= static_cast<std::int64_t>(phases.size())) return Null{};
                return phases[static_cast<std::size_t>(index)];
            }
            case Function::rand: {
                // The bound is forced into 1 to 1073741824, so rand(0), rand(-3) and rand() all
                // call the generator with 1. The call is made even then.
                const std::int64_t m = std::clamp<std::int64_t>(Expr::asInt(first), 1, 1073741824);
                return context_.generator().nextInt(m);
            }
            case Function::unknown:
                break;
        }
        return Null{};
    }

    const Tree& tree_;
    ExprContext& context_;
};

// Pre-order: a node before the nodes below it, left before right, arguments
// in order. As deep as the tree, which parsing capped.
template <typename Visit>
void walk(const Tree& tree, std::uint32_t index, Visit& visit) {
    const Node& node = tree.nodes[index];
    visit(node);
    switch (node.kind) {
        case Kind::unary:
            walk(tree, node.a, visit);
            break;
        case Kind::binary:
            walk(tree, node.a, visit);
            walk(tree, node.b, visit);
            break;
        case Kind::call:
            // Arguments come after their call, so in f(g()) the name f is seen first.
            for (std::uint32_t i = 0; i < node.c; ++i)
                walk(tree, tree.args[node.b + i], visit);
            break;
        case Kind::literal:
        case Kind::identifier:
            break;
    }
}

// Names in order of first appearance, each once. The set keeps a condition of
// many names linear to list; room for every name of the tree is taken at once,
// so that a condition of a million names is not copied and rehashed as it
// grows.
class NamesOnce {
  public:
    // The tree's name table holds each use of each name, so its size is an upper limit for both
    // listings.
    explicit NamesOnce(std::size_t most) {
        seen_.reserve(most);
        names_.reserve(most);
    }
    void add(const std::string& name) {
        if (seen_.insert(name).second) names_.push_back(name);
    }
    // Moves the list out, so it must be the last call.
    std::vector<std::string> take() { return std::move(names_); }

  private:
    // Views of the strings passed to add, not of the copies in names_. Those strings must outlive
    // this object; the callers pass names held by the tree.
    std::unordered_set<std::string_view> seen_;
    std::vector<std::string> names_;
};

}  // namespace

// ---------------------------------------------------------------- ExprError

ExprError::ExprError(std::string message, std::string source, std::size_t position)
    : message_(std::move(message)),
      source_(std::move(source)),
      position_(position),
      text_(message_ + " at " + std::to_string(position_ + 1) + " in \"" + source_ + "\"") {}

// ---------------------------------------------------------------- Expr

Expr Expr::parse(std::string_view source) {
    auto tree = std::make_shared<Tree>();
    // Copied because the caller's view may not last as long as the Expr.
    tree->source = std::string(source);
    const std::u16string units = toUtf16(source);
    // Node indexes are 32 bits wide; no condition comes near that size.
    if (units.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw ExprError("expression too long", tree->source, 0);
    }
    Parser(source, units, *tree).run();
    return Expr(std::move(tree));
}

std::optional<Expr> Expr::tryParse(std::string_view source,
                                   const std::function<void(const ExprError&)>& onError) {
    // Only an ExprError becomes none; other exceptions, such as running out of memory, pass
    // through. An empty onError is allowed.
    try {
        return parse(source);
    } catch (const ExprError& error) {
        if (onError) onError(error);
        return std::nullopt;
    }
}

const std::string& Expr::source() const {
    return tree_->source;
}

Value Expr::eval(ExprContext& context) const {
    // The tree is only read, so one Expr can be evaluated again and again, with different
    // contexts.
    return Evaluator(*tree_, context).eval(tree_->root);
}

bool Expr::test(ExprContext& context) const {
    return truthy(eval(context));
}

// Lists names outside the vocabulary too, and calls in branches that evaluation might skip.
std::vector<std::string> Expr::functions() const {
    NamesOnce names(tree_->names.size());
    auto visit = [&](const Node& node) {
        if (node.kind == Kind::call) names.add(tree_->names[node.a]);
    };
    walk(*tree_, tree_->root, visit);
    return names.take();
}

// The words true and false are literals and do not appear, nor do names that are only called.
std::vector<std::string> Expr::identifiers() const {
    NamesOnce names(tree_->names.size());
    auto visit = [&](const Node& node) {
        if (node.kind == Kind::identifier) names.add(tree_->names[node.a]);
    };
    walk(*tree_, tree_->root, visit);
    return names.take();
}

// Finds only literals that are arguments themselves: f("a", 2, "b") gives a and b, while f("a" +
// "b") gives nothing. Repeats are kept. An outer call's literals come before those of a call
// nested in it, so f(f("a"), "b") gives b, then a.
std::vector<std::string> Expr::stringArgsOf(std::string_view function) const {
    std::vector<std::string> found;
    auto visit = [&](const Node& node) {
        if (node.kind != Kind::call || tree_->names[node.a] != function) return;
        for (std::uint32_t i = 0; i < node.c; ++i) {
            const Node& arg = tree_->nodes[tree_->args[node.b + i]];
            if (arg.kind != Kind::literal) continue;
            if (const auto* text = std::get_if<std::string>(&tree_->literals[arg.a])) {
                found.push_back(*text);
            }
        }
    };
    walk(*tree_, tree_->root, visit);
    return found;
}

bool Expr::truthy(const Value& value) {
    return std::visit(
        [](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                return false;
            } else if constexpr (std::is_same_v<T, bool>) {
                return v;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return v != 0;
            } else {
                // Any text but the empty one is true, including 0 and false.
                return !v.empty();
            }
        },
        value);
}

// A text counts only if the whole of it spells an integer: 0x1F is 31, but 12 apples is 0.
std::int64_t Expr::asInt(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::int64_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                return 0;
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? 1 : 0;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return v;
            } else {
                return spelledInteger(v).value_or(0);
            }
        },
        value);
}

// Null gives an empty text, so it vanishes when joined to another.
std::string Expr::text(const Value& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                return {};
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else {
                return v;
            }
        },
        value);
}

// The first rule that fits decides: a string on either side compares texts, then a boolean
// compares truth, then integers. So 1 equals "1" but not "01", null equals 0 and the empty text,
// and true equals 5. Equality does not carry over: 5 and 7 both equal true but not each other.
bool Expr::equals(const Value& a, const Value& b) {
    if (isString(a) || isString(b)) return equalsIgnoringCase(text(a), text(b));
    if (std::holds_alternative<bool>(a) || std::holds_alternative<bool>(b)) {
        return truthy(a) == truthy(b);
    }
    return asInt(a) == asInt(b);
}

}  // namespace quillmoor
