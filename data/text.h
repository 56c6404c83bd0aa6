#pragma once

// Character counting for module text.
//
// Module authors count characters the way their editors and the original
// engine did: in UTF-16 code units. Every width, cut, pad, grid cell and legend
// key goes through these helpers so that no caller counts bytes by mistake.

#include <cstddef>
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

}  // namespace quillmoor
