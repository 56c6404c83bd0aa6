#pragma once

// The JSON value type of the whole system and its one parser.
//
// Objects keep their keys in document order and integers are told from reals,
// because module authors rely on both. Parsing never throws: module files and
// save games are outside input.

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor {

using Json = nlohmann::ordered_json;

// Deeper nesting than this is refused as a syntax error, so that no later
// recursive walk over a hostile document can exhaust the stack.
inline constexpr int kMaxJsonDepth = 256;

struct JsonParseResult {
    std::optional<Json> value;  // set on success
    std::string error;          // the reader's description of the fault
    std::size_t offset = 0;     // UTF-16 code units before the fault
    // The document needs more memory than the process can get; error says so.
    bool outOfMemory = false;
};

// Parses one JSON document. A key repeated inside an object keeps its last value
// at its first place.
JsonParseResult parseJson(std::string_view text);

// Empties a value from its leaves up, without recursion and without taking
// memory. nlohmann's own destructor first moves a container's elements into a
// list of the same size, which for a list of millions of numbers takes as
// much memory again as the list and much of the time of reading it; a value
// emptied this way is destroyed at once.
void freeJson(Json& value);

// A document shared by its readers; the last of them frees it with freeJson.
std::shared_ptr<const Json> shareJson(Json&& value);

}  // namespace quillmoor
