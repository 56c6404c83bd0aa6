#pragma once

// Command-line arguments as UTF-8: the conversion the Windows host applies to
// each wide argument, written over plain 16-bit units so that it runs, and is
// tested, on every platform.

#include <cstddef>
#include <string>

namespace quillmoor::host {

// The longest argument taken, in UTF-16 units; a longer one is cut there.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

// The UTF-8 form of a NUL-terminated UTF-16 text (char16_t, or wchar_t on
// Windows). No text, an empty one, or one holding an unpaired surrogate
// anywhere in its first kMaxArgumentUnits units gives "": never a replacement
// character, never half an argument. A cut through a surrogate pair leaves its
// first half unpaired.
template <typename Unit>
std::string ToUtf8(const Unit* text) {
    static_assert(sizeof(Unit) == 2, "UTF-16 units");
    if (!text) return {};
    std::size_t length = 0;
    while (length < kMaxArgumentUnits && text[length] != 0)
        ++length;
    std::string utf8;
    utf8.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t unit = char16_t(text[i]);
        char32_t code = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return {};
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const char32_t low = i + 1 < length ? char16_t(text[i + 1]) : 0;
            if (low < 0xDC00 || low > 0xDFFF) return {};
            code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            utf8 += char(code);
        } else if (code < 0x800) {
            utf8 += char(0xC0 | (code >> 6));
            utf8 += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += char(0xE0 | (code >> 12));
            utf8 += char(0x80 | ((code >> 6) & 0x3F));
            utf8 += char(0x80 | (code & 0x3F));
        } else {
            utf8 += char(0xF0 | (code >> 18));
            utf8 += char(0x80 | ((code >> 12) & 0x3F));
            utf8 += char(0x80 | ((code >> 6) & 0x3F));
            utf8 += char(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

}  // namespace quillmoor::host
