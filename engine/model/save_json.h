#pragma once

// Strict reading of the runtime records' saved forms. A save game is outside
// input: a key that is missing or holds the wrong kind of value raises
// SaveFormatError, which the save reader turns into "this save cannot be
// loaded" before it has changed anything of the running game.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "data/json.h"
#include "engine/core/direction.h"
#include "engine/core/linked_map.h"

namespace quillmoor {

class SaveFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace save_json {

// The object itself; SaveFormatError when the value is not an object. `what`
// names the value in the error ("party").
const Json& object(const Json& value, std::string_view what);

// The value under a required key (null counts as present here).
const Json& required(const Json& object, std::string_view key);

// An integer within int64_t; reals, even whole ones, are refused.
std::int64_t integer(const Json& value, std::string_view what);
std::int64_t requiredInt(const Json& object, std::string_view key);
// A missing key or null gives the default.
std::int64_t optionalInt(const Json& object, std::string_view key, std::int64_t def);

std::string requiredString(const Json& object, std::string_view key);
// Missing or null gives none; any other non-string value is refused.
std::optional<std::string> nullableString(const Json& object, std::string_view key);

bool requiredBool(const Json& object, std::string_view key);

// An object of texts to integers, in document order.
LinkedMap<std::string, std::int64_t> intMap(const Json& value, std::string_view what);

// A direction by member name ("north" ...); any other text is refused.
Direction direction(const Json& value, std::string_view what);

// Adds a member under a key the object does not hold yet, without looking
// for it: a saved form's keys are unique by construction, and the ordered
// object's own insertion searches every key before it.
void appendNew(Json& object, std::string key, Json value);

}  // namespace save_json
}  // namespace quillmoor
