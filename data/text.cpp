/*
 * Converts text between UTF-8 bytes and UTF-16 code units, and holds small byte-level readers for
 * blanks, integers and paths. Each reading of UTF-8 as code points runs through one template that
 * hands them to a callback, so converting, counting and cleaning treat malformed bytes alike.
 * Slicing goes to UTF-16 and back, because its offsets count code units and not bytes. The
 * functions share no state, and a trimmed view still points into the caller's buffer, which must
 * outlive it.
 */
#include "data/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace quillmoor {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Walks UTF-8 the way the Unicode standard recommends for replacement: each
// maximal ill-formed subpart becomes one U+FFFD.
template <typename Sink>
void decodeUtf8(std::string_view text, Sink&& sink) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            sink(static_cast<char32_t>(b));
            ++i;
            continue;
        }
        int need = 0;
        char32_t cp = 0;
        // These bounds apply to the first continuation byte only. E0 and F0 raise lo to refuse
        // overlong forms, ED lowers hi to refuse surrogates, and F4 lowers it to stop at U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            // A stray continuation byte, C0, C1 or anything from F5 up can start no sequence, so
            // it is replaced alone.
            sink(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= n) {
                ok = false;
                break;
            }
            unsigned char c = p[j];
            unsigned char min = k == 0 ? lo : 0x80;
            unsigned char max = k == 0 ? hi : 0xBF;
            if (c < min || c > max) {
                ok = false;
                break;
            }
            // Each step appends six bits: E2 82 AC starts at 2, becomes 0x82, then 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            sink(kReplacement);
            // j stands on the byte that broke the sequence, which is left to be read again: E2 82
            // 41 gives U+FFFD and then A. As j is at least i + 1, the loop still advances.
            i = j;
            continue;
        }
        sink(cp);
        i = j;
    }
}

// Does not check cp: a surrogate would be encoded as three ill-formed bytes, so callers must
// replace it first.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // The 20 bits left are split in halves: U+1F600 becomes 0xF600, giving D83D and DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for the whole result, since no sequence yields more code units than it has bytes.
    out.reserve(utf8.size());
    decodeUtf8(utf8, [&](char32_t cp) { appendUtf16(out, cp); });
    return out;
}

std::string fromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // Both halves are consumed here, so the extra step of i keeps the low one from being
            // read again as unpaired.
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    decodeUtf8(utf8, [&](char32_t cp) { units += cp >= 0x10000 ? 2 : 1; });
    return units;
}

std::string utf16Slice(std::string_view utf8, std::size_t start, std::size_t count) {
    std::u16string units = toUtf16(utf8);
    // Needed before substr, which throws when start lies past the end; a count that is too large
    // is merely clamped.
    if (start >= units.size()) return {};
    return fromUtf16(std::u16string_view(units).substr(start, count));
}

std::string decodeUtf8Text(std::string_view bytes) {
    // The byte-order mark is U+FEFF as the very first code point.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    // Nearly every file is well formed: take it whole rather than code point
    // by code point.
    bool wellFormed = true;
    // A genuine U+FFFD in the text also clears the flag. The second pass then writes the same
    // bytes again, so only time is lost.
    decodeUtf8(bytes, [&](char32_t cp) { wellFormed = wellFormed && cp != kReplacement; });
    if (wellFormed) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    decodeUtf8(bytes, [&](char32_t cp) { appendUtf8(out, cp); });
    return out;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string_view trimAsciiBlanks(std::string_view text) {
    while (!text.empty() && isAsciiBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::int64_t> parseDecimalInt64(std::string_view text) {
    // from_chars takes a minus sign but not a plus; "+-1" must stay refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "12a", and the error check refuses values out of
    // range.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::filesystem::path pathFromUtf8(std::string_view utf8) {
#ifdef _WIN32
    // The char8_t string is what tells the path constructor that the bytes are UTF-8.
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
#else
    return std::filesystem::path(utf8);
#endif
}

}  // namespace quillmoor
