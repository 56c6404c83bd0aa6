#pragma once

// How the party travels, and the horses, ships and balloons parked on maps.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/json.h"
#include "engine/core/direction.h"

namespace quillmoor {

// Saved by member name (see transportName).
enum class Transport : std::uint8_t { foot, horse, ship, balloon };

// "foot", "horse", "ship" or "balloon": how saves store a transport.
std::string_view transportName(Transport t);
// The transport of a member name, every one of the four; none otherwise.
std::optional<Transport> transportFromName(std::string_view name);

// A parked vehicle. Every parked vehicle of every map is in Game.vehicles; the
// one the party is using is not (the party's transport and facing stand for it).
struct Vehicle {
    Transport kind = Transport::horse;  // horse, ship or balloon
    std::string map;                    // the map it stands on
    std::int64_t x = 0;
    std::int64_t y = 0;
    Direction facing = Direction::west;

    bool operator==(const Vehicle&) const = default;

    // "ship", "horse" or "balloon"; none for any other text, "foot" included,
    // since nobody parks their feet.
    static std::optional<Transport> kindFromName(std::string_view name);
    // The sprite of the party or a vehicle: "party" on foot, "horse_west" or
    // "horse_east" (a horse only looks east or west), "ship_" and the facing's
    // name, "balloon".
    static std::string spriteFor(Transport kind, Direction facing);
    // The word key of the vehicle's name: vehicle.horse, vehicle.ship ...
    std::string termKey() const;

    // {"kind", "map", "x", "y", "facing"}, kinds and facings by member name.
    Json toJson() const;
    // Throws SaveFormatError on a missing key, a wrong type or an unknown name.
    static Vehicle fromJson(const Json& value);
};

// A place that leaving a map returns to.
struct ReturnPoint {
    std::string map;
    std::int64_t x = 0;
    std::int64_t y = 0;

    bool operator==(const ReturnPoint&) const = default;

    // {"map", "x", "y"}.
    Json toJson() const;
    // Throws SaveFormatError unless map is a text and x and y are integers.
    static ReturnPoint fromJson(const Json& value);
};

}  // namespace quillmoor
