#pragma once

// Unicode case mapping for every caller: the capitals setting, upper-cased NPC
// speech and case-blind comparisons. The mappings are the full,
// language-independent ones (German sharp s becomes SS), so a text may change
// its length; never map case byte by byte elsewhere.

#include <string>
#include <string_view>

namespace quillmoor {

std::string toUpperCase(std::string_view utf8);
std::string toLowerCase(std::string_view utf8);

// Whether the two texts are equal once both are lower-cased: 'Key' equals
// 'key', 'STRASSE' equals 'strasse'.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace quillmoor
