#pragma once

// Character counting for module text, and the few byte-level readings of
// text that several parts share.
//
// Module authors count characters the way their editors and the original
// engine did: in UTF-16 code units. Every width, cut, pad, grid cell and legend
// key goes through these helpers so that no caller counts bytes by mistake.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor {

// Decodes UTF-8 leniently: every malformed sequence becomes U+FFFD.
std::u16string toUtf16(std::string_view utf8);

// Encodes UTF-16; an unpaired surrogate becomes U+FFFD.
std::string fromUtf16(std::u16string_view utf16);

// The number of UTF-16 code units of the text (malformed bytes count as one
// replacement character each).
std::size_t utf16Length(std::string_view utf8);

// The code units [start, start + count) of the text, clamped to its length.
// A cut through a surrogate pair leaves a replacement character.
std::string utf16Slice(std::string_view utf8, std::size_t start,
                       std::size_t count = std::u16string::npos);

// The UTF-8 text with every malformed sequence replaced by U+FFFD and a leading
// byte-order mark removed: how every text file of a module is read.
std::string decodeUtf8Text(std::string_view bytes);

// Whether every byte of the text is ASCII (the empty text is); such a text
// needs no decoding to be counted, compared or case-mapped.
bool isAscii(std::string_view text);

// The six ASCII white-space characters: blank, tab, line feed, vertical tab,
// form feed and carriage return.
constexpr bool isAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text without ASCII white space at either end.
std::string_view trimAsciiBlanks(std::string_view text);

// The path a UTF-8 text names. Linux takes its bytes as they are; Windows,
// whose paths are UTF-16, would read a narrow text in the system's code page.
std::filesystem::path pathFromUtf8(std::string_view utf8);

// A decimal integer and nothing else: one optional sign ("+" or "-") and one
// or more ASCII digits, no blanks; none for any other text and for a value
// that does not fit in 64 bits.
std::optional<std::int64_t> parseDecimalInt64(std::string_view text);

}  // namespace quillmoor
