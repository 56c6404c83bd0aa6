/*
 * Turns stored option text into a Settings object and back. Decoding begins with the defaults and
 * overwrites a field only when its key holds a usable value, so a bad entry costs that one field
 * and not the rest. Encoding dumps the JSON form, whose keys are the ones decode looks up.
 */
#include "engine/core/settings.h"

#include <limits>

#include "data/int_math.h"

namespace quillmoor {

namespace {

// A JSON integer of any size, saturated to int64; none for anything else.
std::optional<std::int64_t> integerOf(const Json& value) {
    // Unsigned numbers are tested first because is_number_integer is true for them as well; read
    // straight as int64, 2^63 would turn negative and a volume would clamp to 0 instead of 10.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return u > kMax ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

}  // namespace

Settings Settings::decode(const std::optional<std::string>& text, bool uppercaseDefault) {
    Settings settings;
    // Set before the early returns, so that unreadable text still yields the caller's default.
    settings.uppercase = uppercaseDefault;
    if (!text) return settings;
    JsonParseResult parsed = parseJson(*text);
    if (!parsed.value || !parsed.value->is_object()) return settings;
    const Json& object = *parsed.value;

    auto volume = [&](const char* key, int& field) {
        auto found = object.find(key);
        if (found == object.end()) return;
        if (auto value = integerOf(*found)) field = static_cast<int>(clampInt(*value, 0, 10));
    };
    auto flag = [&](const char* key, bool& field) {
        auto found = object.find(key);
        if (found != object.end() && found->is_boolean()) field = found->get<bool>();
    };
    volume("music", settings.music);
    volume("sfx", settings.sfx);
    flag("sound", settings.sound);
    flag("uppercase", settings.uppercase);
    // Idle keeps 0 (off) apart from none: 90 is stored as 60, -5 as 0, and null leaves it none.
    if (auto found = object.find("idle"); found != object.end()) {
        if (auto value = integerOf(*found)) settings.idle = static_cast<int>(clampInt(*value, 0, 60));
    }
    return settings;
}

Json Settings::toJson() const {
    Json json = Json::object();
    json["music"] = music;
    json["sfx"] = sfx;
    json["sound"] = sound;
    json["uppercase"] = uppercase;
    json["idle"] = idle ? Json(*idle) : Json(nullptr);
    return json;
}

std::string Settings::encode() const {
    return toJson().dump();
}

}  // namespace quillmoor
