#pragma once

// How a JSON value is written into a report line, the one form for every
// reader and check: a string as it stands, a number in decimal (a real in the
// shortest form that reads back exactly: 2.5, 3.0, 1e+100), null, true and
// false as such, a list as [a, b] and an object as {key: value, other: value}.

#include <string>

#include "data/json.h"

namespace quillmoor {

// Nesting deeper than kMaxJsonDepth, which only a value built in code can
// have, is cut short with "...".
std::string jsonText(const Json& value);

}  // namespace quillmoor
