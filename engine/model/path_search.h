#pragma once

// The step a person takes toward the party: the first step of a shortest
// walkable path from its cell to a cell beside the party, within a fixed
// number of steps of its cell.
//
// The step is the one a breadth-first search from the start would take: one
// that takes cells in order of discovery, looks at each cell's neighbours
// north, east, south, west, stops at the first cell it takes that lies beside
// the target, and steps to that cell's ancestor next to the start. That is
// the neighbour of the start from which a cell beside the target is nearest,
// the earliest of them in that order when several are equally near; so the
// search here finds exactly that neighbour. No path from a neighbour is
// shorter than its Manhattan distance to the target's side, so on open
// ground a walk that only ever steps closer settles it at once; where walls
// and people stand in the way, each neighbour is measured with a search led
// toward the target (A*, by the Manhattan distance). Either looks at a few
// dozen cells where the breadth-first search looks at hundreds.
//
// Its buffers cover the square window around the start that holds every cell
// within reach; they are made once and kept, so a search allocates nothing
// and clears nothing (each search stamps the cells it looks at with its own
// number). Cells are looked at by their own coordinates: nothing wraps, and a
// start or target anywhere, even far off the map, is sound.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "data/int_math.h"
#include "data/values.h"
#include "engine/core/direction.h"

namespace quillmoor {

class PathSearch {
  public:
    // reach: the most steps (Manhattan) a cell of a path may lie from the
    // start, held within 0 and kMaxReach.
    explicit PathSearch(std::int64_t reach);

    static constexpr std::int64_t kMaxReach = 127;  // slots and steps fit 16 bits

    std::int64_t reach() const { return reach_; }

    // The first step from start along a shortest path to a cell one step
    // from target, or none when start is such a cell itself or no path
    // exists. A path's cells other than the start lie on the grid
    // (0 <= x < width, 0 <= y < height), within reach of the start, and are
    // allowed by canEnter(x, y), which is asked only about such cells and at
    // most once each per search. The start is never entered again. Among
    // equally short paths, the one through the start's neighbour that comes
    // first in the order north, east, south, west wins.
    template <typename CanEnter>
    std::optional<GridPoint> firstStep(GridPoint start, GridPoint target, std::int64_t width,
                                       std::int64_t height, CanEnter&& canEnter);

  private:
    using Slot = std::uint32_t;
    static constexpr std::int64_t kFar = INT64_MAX;  // no path within the bound

    // The window slot of an offset from the start; offsets within reach only.
    Slot slotOf(std::int64_t offX, std::int64_t offY) const {
        return static_cast<Slot>((offY + reach_) * side_ + offX + reach_);
    }
    // Steps from the cell at an offset to the nearest cell beside the target,
    // counted as if nothing stood in the way (from the target itself: 1).
    std::int64_t estimate(std::int64_t offX, std::int64_t offY) const {
        const std::int64_t apartX = offX > targetX_ ? offX - targetX_ : targetX_ - offX;
        const std::int64_t apartY = offY > targetY_ ? offY - targetY_ : targetY_ - offY;
        const std::int64_t apart = apartX + apartY;
        return apart == 0 ? 1 : apart - 1;
    }

    // Whether the cell at an offset may be on a path (see firstStep).
    template <typename CanEnter>
    [[gnu::always_inline]] inline bool open(std::int64_t offX, std::int64_t offY, CanEnter& canEnter);
    // Whether a path from the cell at an offset, which may be entered, to a
    // cell beside the target, exactly as long as its estimate, is found by
    // stepping ever closer to the target, along the farther axis first.
    template <typename CanEnter>
    bool straightRun(std::int64_t offX, std::int64_t offY, CanEnter& canEnter);
    // The length of a shortest path from the cell at an offset to a cell
    // beside the target, when it is at most bound; else kFar.
    template <typename CanEnter>
    std::int64_t pathLength(std::int64_t offX, std::int64_t offY, std::int64_t bound,
                            CanEnter& canEnter);

    // Entries of the open stacks: a slot and the steps taken to it.
    static std::uint32_t entry(Slot slot, std::int64_t steps) {
        return slot | static_cast<std::uint32_t>(steps) << 16;
    }

    std::int64_t reach_;
    std::int64_t side_;  // the window's side: 2 * reach + 1

    // Per firstStep: the start, the target's offset, and the offsets that
    // lie on the grid (none when the low bound passes the high one).
    GridPoint start_;
    std::int64_t targetX_ = 0;
    std::int64_t targetY_ = 0;
    std::int64_t lowX_ = 0;
    std::int64_t highX_ = -1;
    std::int64_t lowY_ = 0;
    std::int64_t highY_ = -1;

    // Per slot, its offsets from the start.
    std::vector<std::int8_t> slotX_;
    std::vector<std::int8_t> slotY_;
    // Per slot, what canEnter said: this search's stamp times two, plus one
    // when it allowed the cell; any other stamp: not asked yet.
    std::vector<std::uint32_t> known_;
    // Per slot, the fewest steps found to it, valid where stepStamp_ is this
    // measure's.
    std::vector<std::uint32_t> stepStamp_;
    std::vector<std::int32_t> steps_;
    // Cells to look at next: those whose estimate through them is the
    // current one, and those two more (a step changes it by 0 or 2).
    std::vector<std::uint32_t> now_;
    std::vector<std::uint32_t> later_;
    std::uint32_t searchStamp_ = 0;  // below 2^31
    std::uint32_t measureStamp_ = 0;
};

template <typename CanEnter>
bool PathSearch::open(std::int64_t offX, std::int64_t offY, CanEnter& canEnter) {
    if (offX < lowX_ || offX > highX_ || offY < lowY_ || offY > highY_) return false;
    if ((offX < 0 ? -offX : offX) + (offY < 0 ? -offY : offY) > reach_) return false;
    const Slot slot = slotOf(offX, offY);
    const std::uint32_t known = known_[slot];
    if (known >> 1 == searchStamp_) return (known & 1u) != 0;
    // On the grid, so the sums are exact.
    const bool allowed = canEnter(start_.x + offX, start_.y + offY);
    known_[slot] = searchStamp_ << 1 | (allowed ? 1u : 0u);
    return allowed;
}

template <typename CanEnter>
bool PathSearch::straightRun(std::int64_t offX, std::int64_t offY, CanEnter& canEnter) {
    for (;;) {
        const std::int64_t apartX = targetX_ - offX;
        const std::int64_t apartY = targetY_ - offY;
        const std::int64_t farX = apartX < 0 ? -apartX : apartX;
        const std::int64_t farY = apartY < 0 ? -apartY : apartY;
        // Beside the target: every step came closer, so no path is shorter.
        // On the target itself no step comes closer to a cell beside it.
        if (farX + farY <= 1) return farX + farY == 1;
        const std::int64_t stepX = apartX < 0 ? -1 : 1;
        const std::int64_t stepY = apartY < 0 ? -1 : 1;
        // The farther axis first keeps both ways closer open for longest.
        if (farX >= farY) {
            if (open(offX + stepX, offY, canEnter)) {
                offX += stepX;
            } else if (farY != 0 && open(offX, offY + stepY, canEnter)) {
                offY += stepY;
            } else {
                return false;
            }
        } else if (open(offX, offY + stepY, canEnter)) {
            offY += stepY;
        } else if (farX != 0 && open(offX + stepX, offY, canEnter)) {
            offX += stepX;
        } else {
            return false;
        }
    }
}

template <typename CanEnter>
std::int64_t PathSearch::pathLength(std::int64_t offX, std::int64_t offY, std::int64_t bound,
                                    CanEnter& canEnter) {
    if (++measureStamp_ == 0) {
        std::fill(stepStamp_.begin(), stepStamp_.end(), 0u);
        measureStamp_ = 1;
    }
    std::int64_t level = estimate(offX, offY);
    if (level > bound) return kFar;
    if (level == 0) return 0;
    now_.clear();
    later_.clear();
    const Slot first = slotOf(offX, offY);
    stepStamp_[first] = measureStamp_;
    steps_[first] = 0;
    now_.push_back(entry(first, 0));
    // Cells are taken in rising order of steps taken plus estimate left, the
    // newest first among equals, so that on open ground the search runs
    // straight at the target.
    for (;;) {
        if (now_.empty()) {
            if (later_.empty()) return kFar;
            now_.swap(later_);
            level += 2;
            if (level > bound) return kFar;
        }
        const std::uint32_t taken = now_.back();
        now_.pop_back();
        const Slot slot = taken & 0xFFFFu;
        const std::int64_t steps = taken >> 16;
        if (stepStamp_[slot] != measureStamp_ || steps_[slot] != steps) continue;  // bettered
        const std::int64_t cellX = slotX_[slot];
        const std::int64_t cellY = slotY_[slot];
        if (estimate(cellX, cellY) == 0) return steps;
        for (const Direction way : kDirections) {
            const std::int64_t nextX = cellX + dx(way);
            const std::int64_t nextY = cellY + dy(way);
            if (!open(nextX, nextY, canEnter)) continue;
            const Slot next = slotOf(nextX, nextY);
            const std::int64_t nextSteps = steps + 1;
            if (stepStamp_[next] == measureStamp_ && steps_[next] <= nextSteps) continue;
            const std::int64_t through = nextSteps + estimate(nextX, nextY);
            if (through > bound) continue;
            stepStamp_[next] = measureStamp_;
            steps_[next] = static_cast<std::int32_t>(nextSteps);
            (through == level ? now_ : later_).push_back(entry(next, nextSteps));
        }
    }
}

template <typename CanEnter>
std::optional<GridPoint> PathSearch::firstStep(GridPoint start, GridPoint target,
                                               std::int64_t width, std::int64_t height,
                                               CanEnter&& canEnter) {
    const std::int64_t apart =
        saturatingAdd(target.x > start.x ? saturatingSub(target.x, start.x)
                                         : saturatingSub(start.x, target.x),
                      target.y > start.y ? saturatingSub(target.y, start.y)
                                         : saturatingSub(start.y, target.y));
    // Beside the target already; or every cell beside it lies out of reach.
    if (apart == 1 || apart > reach_ + 1) return std::nullopt;
    if (++searchStamp_ == 1u << 31) {
        std::fill(known_.begin(), known_.end(), 0u);
        searchStamp_ = 1;
    }
    start_ = start;
    targetX_ = target.x - start.x;  // exact: the two lie within reach + 1
    targetY_ = target.y - start.y;
    // Saturated bounds of a start far off the grid cross, leaving nothing.
    lowX_ = std::max(-reach_, saturatingSub(0, start.x));
    highX_ = std::min(reach_, saturatingSub(saturatingSub(width, 1), start.x));
    lowY_ = std::max(-reach_, saturatingSub(0, start.y));
    highY_ = std::min(reach_, saturatingSub(saturatingSub(height, 1), start.y));
    // The start is never entered again.
    known_[slotOf(0, 0)] = searchStamp_ << 1;

    // The neighbours are taken most promising first (a neighbour earlier in
    // the order north, east, south, west first among equals), so that the
    // first path found bounds the others' searches at once, and a neighbour
    // earlier in that order still wins a tie. Whether each may be entered is
    // asked only when it is reached.
    struct Neighbour {
        int order;
        std::int64_t offX, offY, estimate;
    };
    Neighbour neighbours[4];
    int count = 0;
    for (const Direction way : kDirections) {
        const std::int64_t offX = dx(way);
        const std::int64_t offY = dy(way);
        Neighbour next{directionIndex(way), offX, offY, estimate(offX, offY)};
        int at = count++;
        for (; at > 0 && neighbours[at - 1].estimate > next.estimate; --at)
            neighbours[at] = neighbours[at - 1];
        neighbours[at] = next;
    }

    // No neighbour's path is shorter than its estimate. A path as short as
    // its estimate, walked straight off from a neighbour, is therefore a
    // shortest one from there: from the first open neighbour, the earliest of
    // the least estimate among the open ones, it makes that neighbour the
    // step at once; from a later one it bounds the measures of those before
    // it, which mostly end at their estimate.
    std::int64_t best = kFar;
    int bestOrder = 4;
    std::optional<GridPoint> choice;
    bool first = true;
    for (const Neighbour& n : neighbours) {
        if (!open(n.offX, n.offY, canEnter)) continue;
        if (straightRun(n.offX, n.offY, canEnter)) {
            const GridPoint step{start.x + n.offX, start.y + n.offY};
            if (first) return step;
            best = n.estimate;
            bestOrder = n.order;
            choice = step;
            break;
        }
        first = false;
    }

    // No path can end when no cell beside the target may be entered.
    if (!choice) {
        bool goalOpen = false;
        for (const Direction way : kDirections) {
            if (open(targetX_ + dx(way), targetY_ + dy(way), canEnter)) goalOpen = true;
        }
        if (!goalOpen) return std::nullopt;
    }

    // A measure that found nothing without a bound looked at the whole of
    // what its neighbour reaches: another neighbour among those cells finds
    // nothing either.
    std::uint32_t fruitless[4] = {};
    int fruitlessCount = 0;
    for (const Neighbour& n : neighbours) {
        if (!open(n.offX, n.offY, canEnter)) continue;
        const Slot slot = slotOf(n.offX, n.offY);
        bool known = false;
        for (int f = 0; f < fruitlessCount; ++f)
            known = known || stepStamp_[slot] == fruitless[f];
        if (known) continue;
        const std::int64_t bound = best == kFar ? kFar : n.order < bestOrder ? best : best - 1;
        const std::int64_t length = pathLength(n.offX, n.offY, bound, canEnter);
        if (length <= bound && length != kFar) {
            best = length;
            bestOrder = n.order;
            choice = GridPoint{start.x + n.offX, start.y + n.offY};
        } else if (best == kFar) {
            fruitless[fruitlessCount++] = measureStamp_;
        }
    }
    return choice;
}

}  // namespace quillmoor
