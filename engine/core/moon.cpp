#include "engine/core/moon.h"

#include <algorithm>

namespace quillmoor {

int moonPhase(std::int64_t turn, std::int64_t phases, std::int64_t turnsPerPhase) {
    const std::int64_t p = std::clamp<std::int64_t>(phases, 1, 8);
    const std::int64_t q = std::max<std::int64_t>(turnsPerPhase, 1);
    const std::int64_t step = ((turn / q) % p + p) % p;
    return static_cast<int>(step * 8 / p);
}

}  // namespace quillmoor
