/*
 * Reads typed values out of saved JSON, each reader turning a mismatch into a SaveFormatError that
 * names the key. The required readers go through required, then check the type; the optional and
 * nullable ones treat a null like a missing key but still refuse a wrong type. The references
 * returned by object and required point into the caller's JSON, so it must outlive them.
 */
#include "engine/model/save_json.h"

#include <vector>

#include "data/json_node.h"

namespace quillmoor::save_json {
namespace {

[[noreturn]] void fail(std::string_view what, std::string_view problem) {
    // Gives messages such as "hp: missing".
    throw SaveFormatError(std::string(what) + ": " + std::string(problem));
}

}  // namespace

const Json& object(const Json& value, std::string_view what) {
    if (!value.is_object()) fail(what, "expected an object");
    return value;
}

const Json& required(const Json& object, std::string_view key) {
    auto found = object.find(std::string(key));
    if (found == object.end()) fail(key, "missing");
    return *found;
}

std::int64_t integer(const Json& value, std::string_view what) {
    std::optional<std::int64_t> n = jsonToInt64(value, false);
    if (!n) fail(what, "expected an integer");
    return *n;
}

std::int64_t requiredInt(const Json& object, std::string_view key) {
    return integer(required(object, key), key);
}

std::int64_t optionalInt(const Json& object, std::string_view key, std::int64_t def) {
    auto found = object.find(std::string(key));
    if (found == object.end() || found->is_null()) return def;
    return integer(*found, key);
}

std::string requiredString(const Json& object, std::string_view key) {
    const Json& value = required(object, key);
    if (!value.is_string()) fail(key, "expected a string");
    return value.get<std::string>();
}

std::optional<std::string> nullableString(const Json& object, std::string_view key) {
    auto found = object.find(std::string(key));
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) fail(key, "expected a string or null");
    return found->get<std::string>();
}

bool requiredBool(const Json& object, std::string_view key) {
    const Json& value = required(object, key);
    if (!value.is_boolean()) fail(key, "expected a boolean");
    return value.get<bool>();
}

LinkedMap<std::string, std::int64_t> intMap(const Json& value, std::string_view what) {
    if (!value.is_object()) fail(what, "expected an object");
    LinkedMap<std::string, std::int64_t> out;
    // A bad count is reported under the map's name, not under its own key.
    for (const auto& [key, count] : value.items())
        out.put(key, integer(count, what));
    return out;
}

void appendNew(Json& object, std::string key, Json value) {
    // Anything but an object, null included, is replaced by an empty one, losing what it held.
    if (!object.is_object()) object = Json::object();
    // Appends straight to the vector beneath the ordered object, skipping the search for an equal
    // key that its own insertion makes; the key must therefore be new, or the object would hold it
    // twice.
    auto& members =
        static_cast<std::vector<Json::object_t::value_type>&>(object.get_ref<Json::object_t&>());
    members.emplace_back(std::move(key), std::move(value));
}

Direction direction(const Json& value, std::string_view what) {
    if (!value.is_string()) fail(what, "expected a direction name");
    std::optional<Direction> d = directionFromName(value.get_ref<const std::string&>());
    if (!d) fail(what, "unknown direction");
    return *d;
}

}  // namespace quillmoor::save_json
