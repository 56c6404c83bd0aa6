/*
 * Maps transports to their names and sprites, and saves and reads parked vehicles and return
 * points. The names come from one switch, which the reverse lookup searches, so saving and loading
 * cannot disagree on them. Reading goes through the strict save_json helpers, which throw before
 * an incomplete record is returned.
 */
#include "engine/model/vehicle.h"

#include "engine/model/save_json.h"

namespace quillmoor {

std::string_view transportName(Transport t) {
    switch (t) {
        case Transport::foot:
            return "foot";
        case Transport::horse:
            return "horse";
        case Transport::ship:
            return "ship";
        case Transport::balloon:
            return "balloon";
    }
    // Reached only by a value outside the enum; without a default label the compiler can still
    // warn about an enumerator the switch lacks.
    return "foot";
}

std::optional<Transport> transportFromName(std::string_view name) {
    // A new transport has to join this list as well as the switch, or its saved name would not be
    // found again.
    for (Transport t : {Transport::foot, Transport::horse, Transport::ship, Transport::balloon}) {
        if (transportName(t) == name) return t;
    }
    return std::nullopt;
}

std::optional<Transport> Vehicle::kindFromName(std::string_view name) {
    std::optional<Transport> kind = transportFromName(name);
    if (kind == Transport::foot) return std::nullopt;
    return kind;
}

std::string Vehicle::spriteFor(Transport kind, Direction facing) {
    switch (kind) {
        case Transport::foot:
            return "party";
        case Transport::horse:
            // North and south have no horse sprite of their own and share the east one.
            return facing == Direction::west ? "horse_west" : "horse_east";
        case Transport::ship:
            return "ship_" + std::string(directionName(facing));
        case Transport::balloon:
            return "balloon";
    }
    return "party";
}

std::string Vehicle::termKey() const {
    return "vehicle." + std::string(transportName(kind));
}

Json Vehicle::toJson() const {
    Json out = Json::object();
    out["kind"] = transportName(kind);
    out["map"] = map;
    out["x"] = x;
    out["y"] = y;
    out["facing"] = directionName(facing);
    return out;
}

Vehicle Vehicle::fromJson(const Json& value) {
    const Json& object = save_json::object(value, "vehicle");
    Vehicle v;
    const std::string kindName = save_json::requiredString(object, "kind");
    std::optional<Transport> kind = transportFromName(kindName);
    // The check has to come before the dereference below; the error quotes the text found.
    if (!kind) throw SaveFormatError("kind: unknown transport \"" + kindName + "\"");
    v.kind = *kind;
    v.map = save_json::requiredString(object, "map");
    v.x = save_json::requiredInt(object, "x");
    v.y = save_json::requiredInt(object, "y");
    v.facing = save_json::direction(save_json::required(object, "facing"), "facing");
    return v;
}

Json ReturnPoint::toJson() const {
    Json out = Json::object();
    out["map"] = map;
    out["x"] = x;
    out["y"] = y;
    return out;
}

ReturnPoint ReturnPoint::fromJson(const Json& value) {
    const Json& object = save_json::object(value, "return point");
    // Braced initializers run in written order, so with several bad keys the error names map
    // first, then x, then y.
    return ReturnPoint{.map = save_json::requiredString(object, "map"),
                       .x = save_json::requiredInt(object, "x"),
                       .y = save_json::requiredInt(object, "y")};
}

}  // namespace quillmoor
