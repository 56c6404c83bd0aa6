#pragma once

// A breadth-first search over the cells of a map within a fixed number of
// steps of a start cell, for whoever steps along shortest paths (the people
// who follow or hunt the party).
//
// Its buffers cover the square window around the start that holds every cell
// within reach; they are made once and kept, so a search allocates nothing
// and clears nothing (each search stamps the cells it reaches with its own
// number). Cells are looked at by their own coordinates: nothing wraps, and a
// start anywhere, even far off the map, is sound.

#include <cstdint>
#include <optional>
#include <vector>

#include "data/int_math.h"
#include "data/values.h"
#include "engine/core/direction.h"

namespace quillmoor {

class PathSearch {
  public:
    // reach: the most steps (Manhattan) a reached cell may lie from the start.
    explicit PathSearch(std::int64_t reach);

    std::int64_t reach() const { return reach_; }

    // The first step of a shortest path from start to a goal cell, or none
    // when the start is a goal itself or no goal is reached.
    //
    // Cells are taken in order of discovery, the start first; the first one
    // taken for which isGoal(x, y) holds ends the search. A cell's neighbours
    // are looked at north, east, south, west, which breaks ties among
    // shortest paths. A neighbour is reached when it lies on the grid
    // (0 <= x < width, 0 <= y < height), within reach of the start, was not
    // reached before, and canEnter(x, y) allows it; canEnter is asked only
    // about cells on the grid.
    template <typename CanEnter, typename IsGoal>
    std::optional<GridPoint> firstStep(GridPoint start, std::int64_t width, std::int64_t height,
                                       CanEnter&& canEnter, IsGoal&& isGoal);

  private:
    using Slot = std::int32_t;
    static constexpr Slot kNoSlot = -1;

    // Starts a search: a new stamp, so that no cell counts as reached.
    void nextStamp();

    std::int64_t reach_;
    std::int64_t side_;                // the window's side: 2 * reach + 1
    std::vector<std::uint32_t> seen_;  // per slot: the stamp of the search that reached it
    std::vector<Slot> parent_;         // per slot: the slot it was reached from
    std::vector<Slot> queue_;          // slots in order of discovery
    std::uint32_t stamp_ = 0;
};

template <typename CanEnter, typename IsGoal>
std::optional<GridPoint> PathSearch::firstStep(GridPoint start, std::int64_t width,
                                               std::int64_t height, CanEnter&& canEnter,
                                               IsGoal&& isGoal) {
    nextStamp();
    // A slot is the window cell (offset x + reach, offset y + reach), row by
    // row; the start sits in the middle.
    const Slot startSlot = static_cast<Slot>(reach_ * side_ + reach_);
    std::size_t head = 0;
    std::size_t tail = 0;
    seen_[static_cast<std::size_t>(startSlot)] = stamp_;
    parent_[static_cast<std::size_t>(startSlot)] = kNoSlot;
    queue_[tail++] = startSlot;

    while (head < tail) {
        const Slot taken = queue_[head++];
        const std::int64_t offX = taken % side_ - reach_;
        const std::int64_t offY = taken / side_ - reach_;
        const std::int64_t cellX = saturatingAdd(start.x, offX);
        const std::int64_t cellY = saturatingAdd(start.y, offY);
        if (isGoal(cellX, cellY)) {
            if (taken == startSlot) return std::nullopt;
            Slot step = taken;
            while (parent_[static_cast<std::size_t>(step)] != startSlot)
                step = parent_[static_cast<std::size_t>(step)];
            return GridPoint{saturatingAdd(start.x, step % side_ - reach_),
                             saturatingAdd(start.y, step / side_ - reach_)};
        }
        for (const Direction way : kDirections) {
            const std::int64_t nextX = saturatingAdd(cellX, dx(way));
            const std::int64_t nextY = saturatingAdd(cellY, dy(way));
            if (nextX < 0 || nextY < 0 || nextX >= width || nextY >= height) continue;
            // A cell next to one on the grid: neither coordinate saturated, so
            // the offsets are exact.
            const std::int64_t nextOffX = offX + dx(way);
            const std::int64_t nextOffY = offY + dy(way);
            if ((nextOffX < 0 ? -nextOffX : nextOffX) + (nextOffY < 0 ? -nextOffY : nextOffY) >
                reach_)
                continue;
            const auto slot =
                static_cast<std::size_t>((nextOffY + reach_) * side_ + nextOffX + reach_);
            if (seen_[slot] == stamp_ || !canEnter(nextX, nextY)) continue;
            seen_[slot] = stamp_;
            parent_[slot] = taken;
            queue_[tail++] = static_cast<Slot>(slot);
        }
    }
    return std::nullopt;
}

}  // namespace quillmoor
