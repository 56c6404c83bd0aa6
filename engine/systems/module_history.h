#pragma once

// The modules the player opened: the recent list (newest first, at most four,
// never a built-in module) and the module opened last (built-in ones too).
// The application shell reads it at start, chooses the last module when no
// launch target is given, and stores it whenever it changes.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/module_request.h"

namespace quillmoor {

struct ModuleHistory {
    static constexpr std::size_t kMaxRecent = 4;

    std::vector<ModuleChoice> recent;
    std::optional<ModuleChoice> last;

    // From the stored texts (each may be missing). Text that is not JSON gives
    // nothing; entries that are not modules are dropped one by one; the first
    // four remaining form the recent list.
    static ModuleHistory decode(const std::optional<std::string>& recentText,
                                const std::optional<std::string>& lastText);

    // The choice becomes the last module and any same entry leaves the recent
    // list; a module that is not built in then goes first, the list kept to
    // four.
    void opened(const ModuleChoice& choice);
    // Forgets the recent list, and the last module unless it is built in.
    void clear();

    // The recent list as JSON text.
    std::string encodeRecent() const;
    // The last module as JSON text; none when there is none.
    std::optional<std::string> encodeLast() const;

    bool operator==(const ModuleHistory&) const = default;
};

}  // namespace quillmoor
