/*
 * Works out a moon's phase from the turn: with 6 phases of 10 turns, turn 57 is step 5, giving 40
 * / 6 = 6.
 */
#include "engine/core/moon.h"

#include <algorithm>

#include "data/int_math.h"

namespace quillmoor {

int moonPhase(std::int64_t turn, std::int64_t phases, std::int64_t turnsPerPhase) {
    const std::int64_t p = clampInt(phases, 1, 8);
    const std::int64_t q = std::max<std::int64_t>(turnsPerPhase, 1);
    const std::int64_t step = floorMod(turn / q, p);
    return static_cast<int>(step * 8 / p);
}

}  // namespace quillmoor
