#pragma once

// The game's one source of chance: a 32-bit xorshift generator whose whole
// state is one number, saved with the game so that a restored game draws
// exactly the numbers it would have drawn. Each operation draws a number only
// when its outcome is uncertain, and the order of draws is part of the rules,
// so callers must not draw "just in case".

#include <cstdint>
#include <iterator>
#include <stdexcept>

namespace quillmoor {

class Rng {
  public:
    // The state that stands in for 0, which xorshift could never leave.
    static constexpr std::uint32_t kZeroReplacement = 625341585;  // 0x2545F491

    // Only the seed's low 32 bits count (the shell passes the time in
    // milliseconds; a negative number keeps its two's complement bits).
    explicit Rng(std::uint64_t seed) { setState(seed); }

    // Never 0. Read for the save game.
    std::uint32_t state() const { return state_; }
    // Keeps the low 32 bits; when they are 0 the state becomes
    // kZeroReplacement. Restoring a save game sets the state through this.
    void setState(std::uint64_t value);

    // Draws the next value, 0 to 4294967295.
    std::uint32_t next();

    // 0 to n - 1; one draw when n >= 2, none (and 0) otherwise.
    std::int64_t nextInt(std::int64_t n);

    // a to b inclusive; one draw when b > a, none (and a) otherwise.
    std::int64_t range(std::int64_t a, std::int64_t b);

    // True with pct percent: false for pct <= 0 and true for pct >= 100 without
    // a draw; otherwise one draw, true when it is below pct modulo 100.
    bool chance(std::int64_t pct);

    // One element of a non-empty list, drawn as nextInt of its length (no draw
    // for a list of one). An empty list is the caller's error and throws
    // std::invalid_argument rather than reading outside the list.
    template <typename List>
    decltype(auto) pick(List& list) {
        const auto size = static_cast<std::int64_t>(std::size(list));
        if (size == 0) throw std::invalid_argument("Rng::pick of an empty list");
        return *std::next(std::begin(list), nextInt(size));
    }

  private:
    std::uint32_t state_ = kZeroReplacement;
};

}  // namespace quillmoor
