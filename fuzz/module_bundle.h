#pragma once

// A module's files as one piece of text, so that a fuzzer can change names and
// contents alike:
//
//   @@ module.json
//   {"id": "m", ...}
//   @@ maps/town.json
//   {...}
//
// Each file begins with a line "@@ " and its path, at the start of the input
// or after a line feed; its content runs to the line feed before the next such
// line, or to the end. Bytes before the first file are passed over. A path
// given twice keeps its first content, as a package keeps one file per path.

#include <string>
#include <utility>
#include <vector>

#include "data/module_source.h"
#include "fuzz/fuzz_targets.h"

namespace quillmoor::fuzz {

std::vector<std::pair<std::string, SharedBytes>> splitModuleFiles(Input input);

// The input that splits into these files (contents must not hold a line
// beginning with "@@ ").
std::string joinModuleFiles(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace quillmoor::fuzz
