/*
 * Converts a module choice to JSON and back without losing a location that is not UTF-8. Writing
 * adds the exact bytes in hexadecimal beside the readable text when the two differ, and reading
 * prefers those bytes when they decode. Kind and location are required on reading, while a title
 * can be replaced.
 */
#include "engine/core/module_request.h"

#include "data/text.h"

namespace quillmoor {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

std::string toHex(std::string_view bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // The unsigned type matters: as a signed char, 0xE9 would be negative and its shift would
    // index outside the digits. Here it gives "e9".
    for (unsigned char byte : bytes) {
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0xF];
    }
    return hex;
}

// None unless the text is pairs of lower-case hexadecimal digits.
std::optional<std::string> fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // A digit's position in the table is its value: "e9" gives 14 and 9, and 14 << 4 | 9 is
        // 233. Capitals are not found, so they are refused.
        const std::size_t high = kHexDigits.find(hex[i]);
        const std::size_t low = kHexDigits.find(hex[i + 1]);
        if (high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

}  // namespace

bool ModuleChoice::textLocation() const {
    // Decoding replaces invalid bytes, so the result equals the input only when there were none.
    return decodeUtf8Text(location) == location;
}

Json ModuleChoice::toJson() const {
    Json json = Json::object();
    // JSON holds only UTF-8, and a JSON writer refuses anything else.
    json["title"] = decodeUtf8Text(title);
    json["kind"] = std::string(moduleSourceKindName(kind));
    if (textLocation()) {
        json["location"] = location;
    } else {
        // A Linux path is bytes, not necessarily UTF-8: it is kept byte for
        // byte in hexadecimal, beside a readable form for whoever looks.
        json["location"] = decodeUtf8Text(location);
        json[std::string(kLocationBytesKey)] = toHex(location);
    }
    return json;
}

std::optional<ModuleChoice> ModuleChoice::fromJson(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto kindValue = value.find("kind");
    if (kindValue == value.end() || !kindValue->is_string()) return std::nullopt;
    std::optional<ModuleSourceKind> kind =
        moduleSourceKindFromName(kindValue->get_ref<const std::string&>());
    if (!kind) return std::nullopt;
    auto locationValue = value.find("location");
    if (locationValue == value.end() || !locationValue->is_string()) return std::nullopt;
    const std::string& location = locationValue->get_ref<const std::string&>();
    if (location.empty()) return std::nullopt;

    ModuleChoice choice;
    choice.kind = *kind;
    choice.location = location;
    if (auto bytes = value.find(std::string(kLocationBytesKey));
        bytes != value.end() && bytes->is_string()) {
        // Malformed or empty hexadecimal does not reject the choice; the readable location set
        // above stays in use.
        if (std::optional<std::string> raw = fromHex(bytes->get_ref<const std::string&>());
            raw && !raw->empty())
            choice.location = std::move(*raw);
    }
    auto titleValue = value.find("title");
    if (titleValue != value.end() && titleValue->is_string() &&
        !titleValue->get_ref<const std::string&>().empty()) {
        choice.title = titleValue->get<std::string>();
    } else {
        // Falls back on the readable text and not on choice.location, which may by now hold bytes
        // that are not UTF-8.
        choice.title = location;
    }
    return choice;
}

}  // namespace quillmoor
