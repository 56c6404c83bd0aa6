#pragma once

// Text drawn with glyphs built into the program: the boot screen's failure
// text, which must show even when the font sheet is what failed to load.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/color.h"
#include "toolkit/image.h"

namespace quillmoor {

// Codes 32 to 126; row r of a glyph has its leftmost pixel in bit 7.
extern const std::array<std::array<std::uint8_t, 8>, 95> kBootGlyphs;

// The text's lines (split at line breaks) wrapped to at most cols characters
// each: at the last blank that fits, else cut. Characters count as UTF-8
// sequences, each one glyph.
std::vector<std::string> wrapBootText(std::string_view text, int cols);

// The lines left-aligned in a transparent picture, 8 pixels a glyph and
// kBootLineHeight a line, in the colour; a character without a glyph shows
// as "?". The picture is as wide as the longest line (at least 1 by 1).
toolkit::Image bootTextPicture(const std::vector<std::string>& lines, toolkit::Color color);

inline constexpr int kBootLineHeight = 10;

}  // namespace quillmoor
