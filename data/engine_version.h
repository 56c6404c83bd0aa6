#pragma once

// The engine's own version and the rule by which a module may demand a newer one.

#include <string>
#include <string_view>

namespace quillmoor {

struct EngineVersion {
    static constexpr std::string_view current = "0.8";

    // One or more groups of ASCII digits separated by single dots, nothing else.
    static bool isValid(std::string_view version);

    // -1 when the engine is older than the given valid version, 0 when equal,
    // 1 when newer. Parts are compared as numbers of any length, a missing part
    // counting as 0. A text that is not valid compares as equal.
    static int compare(std::string_view version);

    // False only for a valid version newer than the engine.
    static bool supports(std::string_view version);
};

// The message for a module that needs a newer engine than this one.
std::string tooNewMessage(std::string_view version);

}  // namespace quillmoor
