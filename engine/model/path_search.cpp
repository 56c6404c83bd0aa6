#include "engine/model/path_search.h"

namespace quillmoor {

PathSearch::PathSearch(std::int64_t reach) : reach_(clampInt(reach, 0, kMaxReach)) {
    side_ = 2 * reach_ + 1;
    const auto slots = static_cast<std::size_t>(side_ * side_);
    slotX_.resize(slots);
    slotY_.resize(slots);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        slotX_[slot] = static_cast<std::int8_t>(static_cast<std::int64_t>(slot) % side_ - reach_);
        slotY_[slot] = static_cast<std::int8_t>(static_cast<std::int64_t>(slot) / side_ - reach_);
    }
    known_.assign(slots, 0);
    stepStamp_.assign(slots, 0);
    steps_.assign(slots, 0);
    // A cell goes on a stack each time a shorter way to it is found: rarely
    // more than once, so this much is seldom outgrown, and never given back.
    now_.reserve(2 * slots);
    later_.reserve(2 * slots);
}

}  // namespace quillmoor
