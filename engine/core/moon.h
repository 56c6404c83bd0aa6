#pragma once

#include <cstdint>

namespace quillmoor {

// The phase, 0 to 7, of a moon with the given number of phases (1 to 8) and
// turns per phase (1 or more) at a turn: ((turn / turnsPerPhase) mod phases)
// * 8 / phases. A moon of 8 phases steps 0 to 7, one of 4 phases 0, 2, 4, 6,
// one of 3 phases 0, 2, 5. Values outside their ranges are held to them so
// that the phase stays in 0 to 7 and nothing divides by zero.
int moonPhase(std::int64_t turn, std::int64_t phases, std::int64_t turnsPerPhase);

}  // namespace quillmoor
