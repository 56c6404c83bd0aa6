#include "engine/model/path_search.h"

#include <algorithm>

namespace quillmoor {

PathSearch::PathSearch(std::int64_t reach) : reach_(std::max<std::int64_t>(reach, 0)) {
    side_ = 2 * reach_ + 1;
    const auto slots = static_cast<std::size_t>(side_ * side_);
    seen_.assign(slots, 0);
    parent_.assign(slots, kNoSlot);
    queue_.assign(slots, kNoSlot);
}

void PathSearch::nextStamp() {
    ++stamp_;
    if (stamp_ != 0) return;
    // After four billion searches the stamps come round: forget them all once.
    std::fill(seen_.begin(), seen_.end(), 0u);
    stamp_ = 1;
}

}  // namespace quillmoor
