#include "data/text_case.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <climits>

#include "data/text.h"

namespace quillmoor {
namespace {

using IcuMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Runs one of ICU's whole-string mappings with the root locale. The result can
// be longer than the source, so ICU is asked for the size it needs first when
// the first guess is short.
std::string mapCase(std::string_view utf8, IcuMapping mapping) {
    std::u16string source = toUtf16(utf8);
    if (source.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::string(utf8);
    const auto length = static_cast<int32_t>(source.size());
    std::u16string result(source.size() + 16, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = mapping(result.data(), static_cast<int32_t>(result.size()), source.data(),
                             length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.assign(static_cast<std::size_t>(needed), u'\0');
        status = U_ZERO_ERROR;
        needed = mapping(result.data(), needed, source.data(), length, "", &status);
    }
    // A failure here means ICU itself is unusable; the text then stays as it is
    // rather than being lost.
    if (U_FAILURE(status)) return std::string(utf8);
    result.resize(static_cast<std::size_t>(needed));
    return fromUtf16(result);
}

}  // namespace

std::string toUpperCase(std::string_view utf8) {
    if (isAscii(utf8)) {
        std::string out(utf8);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    return mapCase(utf8, &u_strToUpper);
}

std::string toLowerCase(std::string_view utf8) {
    if (isAscii(utf8)) {
        std::string out(utf8);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    return mapCase(utf8, &u_strToLower);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   auto lower = [](char c) {
                       return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                   };
                   return lower(x) == lower(y);
               });
    }
    return toLowerCase(a) == toLowerCase(b);
}

}  // namespace quillmoor
